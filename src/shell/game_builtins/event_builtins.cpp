/*
 * Thin adapters between script calls and the event, alarm and speed code: each converts its
 * arguments, narrows self and other to instances where needed, and passes the work on. The event
 * builtins differ mainly in how they dispatch, and the speed pair shares the GameSpeed timer,
 * which stores a rate per second.
 */
#include "shell/game_builtins/event_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/errors/script_error.h"
#include "io/async/async_requests.h"
#include "script/instances/object_definition.h"
#include "shell/events/event_dispatch.h"
#include "shell/frame/game_speed_timer.h"
#include "shell/game_builtins/game_builtin_support.h"

#include <cstdint>

namespace {

constexpr int32_t UserEventBase = 10;
constexpr double MicrosecondsPerSecond = 1000000.0;

}  // namespace

void F_EventInherited(RValue&, KWObjectBase* self, KWObjectBase* other, int, RValue*)
{
    Event_PerformInherited(self, other);
}

void F_EventPerform(RValue&, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    PerformEventSafe(AsInstance(self), AsInstance(other), ArgInt32(args, 0), ArgInt32(args, 1));
}

void F_EventUser(RValue&, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    // A number past the last subtype names no event.
    const int64_t subtype = int64_t{ArgInt32(args, 0)} + UserEventBase;
    if (subtype > INT32_MAX) return;
    PerformEventSafe(AsInstance(self), AsInstance(other), EventType_Other, static_cast<int32_t>(subtype));
}

void F_EventPerformObject(RValue&, KWObjectBase* self, KWObjectBase* other, int, RValue* args)
{
    PerformEvent(self, AsInstance(other), ArgInt32(args, 0), ArgInt32(args, 1), ArgInt32(args, 2));
}

void F_EventPerformAsync(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The script passes the subtype first, but PostAsyncEvent takes the map first.
    PostAsyncEvent(ArgInt32(args, 1), ArgInt32(args, 0));
}

void F_AlarmGet(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    const CInstance* instance = AsInstance(self);
    result = RValue_Real(instance != nullptr ? instance->GetAlarm(ArgInt32(args, 0)) : -1);
}

void F_AlarmSet(RValue&, KWObjectBase* self, KWObjectBase*, int, RValue* args)
{
    if (CInstance* instance = AsInstance(self)) instance->SetAlarm(ArgInt32(args, 0), ArgInt32(args, 1));
}

void F_GameSetSpeed(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const double value = ArgReal(args, 0);
    const int32_t kind = ArgInt32(args, 1);
    if (value < 0) return ScriptError("game_set_speed() - game time can't run backwards");
    // Zero is handled before the kind, which also keeps it out of the division below.
    if (value == 0) return GameSpeed.SetFPS(0);
    if (kind == 0) return GameSpeed.SetFPS(value);
    // A frame of 20000 microseconds gives 50 frames per second. Kinds other than 0 and 1 change
    // nothing.
    if (kind == 1) GameSpeed.SetFPS(MicrosecondsPerSecond / value);
}

void F_GameGetSpeed(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Returning here also keeps a zero rate out of the division below.
    if (GameSpeed.fixedRate <= 0) {
        result = RValue_Real(0);
        return;
    }
    const double framesPerSecond = GameSpeed.GetFPS();
    result = RValue_Real(ArgInt32(args, 0) == 0 ? framesPerSecond : MicrosecondsPerSecond / framesPerSecond);
}
