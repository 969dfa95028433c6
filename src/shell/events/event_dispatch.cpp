#include "shell/events/event_dispatch.h"

#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/errors/stack_overflow.h"
#include "core/methods/compiled_frame.h"
#include "core/runtime/runner_state.h"
#include "core/values/value_copy.h"
#include "rooms/rooms/room.h"
#include "script/code/compiled_calls.h"
#include "script/code/event_code.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_table.h"
#include "sequences/timelines/timeline_table.h"

int32_t EventDispatchDepth = 0;

namespace {

// Create, destroy, alarm, other and pre-create: the events that still run while a room change
// is pending.
constexpr uint32_t EventsDuringRoomChange = 0x4087;

// Holds the event state of the run it interrupted.
class EventStateScope {
public:
    EventStateScope() : saved_(CurrentEvent) {}
    ~EventStateScope() { CurrentEvent = saved_; }
    EventStateScope(const EventStateScope&) = delete;
    EventStateScope& operator=(const EventStateScope&) = delete;

private:
    EventContext saved_;
};

// Holds one level of dispatch depth as well.
class DispatchScope : public EventStateScope {
public:
    DispatchScope() { ++EventDispatchDepth; }
    ~DispatchScope() { --EventDispatchDepth; }
};

[[gnu::always_inline]] inline bool RoomStateAllows(const CInstance* instance, int32_t type)
{
    if (type == EventType_CleanUp) return !ScriptErrors.pending;
    if (PendingRoomCode == -1) return true;
    if (!(instance->flags & InstanceFlag_Persistent) && !CurrentRoom->persistent) return false;
    return type >= 0 && type <= EventType_PreCreate && ((EventsDuringRoomChange >> type) & 1);
}

// The handler the last dispatch looked up, kept while no definition or event map has changed: a
// pass runs the instances of one object one after another, and each would look up the same
// handler again. A handler that changes a parent or an event moves the version on, so the
// instances after it see the change.
struct FoundHandler {
    uint64_t version = 0;
    int32_t object = -1;
    int32_t type = -1;
    int32_t subtype = -1;
    const CEvent* event = nullptr;
};

FoundHandler LastFound;

[[gnu::noinline]] const CEvent* LookUpHandler(int32_t objectIndex, int32_t type, int32_t subtype)
{
    const CObjectDef* definition = ObjectHash_Find(objectIndex);
    LastFound = {ObjectEventsVersion, objectIndex, type, subtype,
                 definition != nullptr ? definition->FindEvent(type, subtype) : nullptr};
    return LastFound.event;
}

[[gnu::always_inline]] inline const CEvent* FindHandler(int32_t objectIndex, int32_t type, int32_t subtype)
{
    const FoundHandler& last = LastFound;
    if (last.version != ObjectEventsVersion || last.object != objectIndex || last.type != type ||
        last.subtype != subtype) [[unlikely]]
        return LookUpHandler(objectIndex, type, subtype);
    return last.event;
}

// The bodies of PerformObjectEvent and PerformEvent, inline in PerformEventSafe as well: the
// runner's passes dispatch an event to every instance.
[[gnu::always_inline]] inline void RunHandler(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type,
                                              int32_t subtype)
{
    const CEvent* event = FindHandler(objectIndex, type, subtype);
    if (event == nullptr) return;
    DispatchScope scope;
    if (EventDispatchDepth > EventDispatchDepthLimit) {
        ScriptError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;
    }
    CurrentEvent = {event->owner, type, subtype};
    event->Execute(instance, other);
}

[[gnu::always_inline]] inline void Dispatch(KWObjectBase* receiver, CInstance* other, int32_t objectIndex,
                                            int32_t type, int32_t subtype)
{
    NativeStack_Check();  // events that fire events recurse natively
    if (receiver == nullptr || receiver->objectKind != ObjectKind_Instance) {
        ScriptError("Attempt to dispatch event on non-instance object");
        return;
    }
    auto* instance = static_cast<CInstance*>(receiver);
    if (CurrentRoom == nullptr || !RoomStateAllows(instance, type)) return;
    RunHandler(instance, other, objectIndex, type, subtype);
}

}  // namespace

void PerformObjectEvent(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    RunHandler(instance, other, objectIndex, type, subtype);
}

void PerformEvent(KWObjectBase* receiver, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    Dispatch(receiver, other, objectIndex, type, subtype);
}

void Event_PerformInherited(KWObjectBase* self, KWObjectBase* other)
{
    const CObjectDef* owner = ObjectHash_Find(CurrentEvent.object);
    if (owner == nullptr || owner->parentIndex < 0) return;
    CInstance* otherInstance = other && other->objectKind == ObjectKind_Instance ? static_cast<CInstance*>(other) : nullptr;
    PerformEvent(self, otherInstance, owner->parentIndex, CurrentEvent.type, CurrentEvent.subtype);
}

void PerformEventAllInstances(int32_t type, int32_t subtype)
{
    if (PendingRoomCode != -1 || CurrentRoom == nullptr) return;
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->depthNext;
        if (!(instance->flags & InstanceFlags_Inactive))
            PerformEvent(instance, instance, instance->objectIndex, type, subtype);
        instance = next;
    }
}

void PerformTimelineMoment(CInstance* instance, CInstance* other, int32_t timelineIndex, int32_t moment)
{
    if (PendingRoomCode != -1) return;
    const CTimeLine* timeline = TimeLine_Get(timelineIndex);
    if (timeline == nullptr) return;
    const int64_t code = timeline->GetEvent(moment);
    if (code == 0) return;
    EventStateScope scope;
    CurrentEvent = {timelineIndex, EventType_Timeline, timeline->GetTime(moment)};
    if (code & 1) {
        // The word names a builtin or a script by its function id, as a method's target would.
        const RValue function = RValue_Real(double(code >> 1));
        RValue result{};
        CallMethod(instance, other, &result, 0, &function, nullptr);
        RValueFree(&result);
    } else {
        EventCode_Execute(instance, other, int32_t((code >> 1) - 1));
    }
}

namespace {

[[gnu::always_inline]] inline void DispatchCaught(const ScriptStateAtTry& state, CInstance* instance, CInstance* other,
                                                  int32_t type, int32_t subtype)
{
    if (instance == nullptr) return;
    try {
        Dispatch(instance, other, instance->objectIndex, type, subtype);
    } catch (KWVSLException& exception) {
        state.Restore();
        HandleUncaughtException(&exception.value);
    }
}

}  // namespace

void PerformEventSafe(CInstance* instance, CInstance* other, int32_t type, int32_t subtype)
{
    const ScriptStateAtTry state;
    DispatchCaught(state, instance, other, type, subtype);
}

void PerformEventInPass(const ScriptStateAtTry& state, CInstance* instance, int32_t type, int32_t subtype)
{
    DispatchCaught(state, instance, instance, type, subtype);
}
