// What probes do to the running game besides reading it.
#pragma once

#include "core/builtins/builtin_function_table.h"
#include "script/code/compiled_calls.h"
#include "core/objects/global_object.h"
#include "script/instances/instance.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/scripts/scripts.h"
#include "rooms/rooms/room.h"

#include <algorithm>
#include <vector>

// Sends the game's calls of one builtin to a test's own builtin, registered under `name`. The
// game's compiled calls are bound to their builtin's entry, so the record is bound again.
inline void RedirectBuiltin(LinkRecord& record, const char* name, BuiltinFn function, int32_t argumentCount)
{
    Builtin_Register(name, function, argumentCount);
    record.id = Builtin_FindIndex(name);
    CompiledBuiltin_Bind(&record);
}

// The sounds the game played, in order, once NoteSounds has sent audio_play_sound here.
inline std::vector<int32_t> SoundsPlayed;

inline void NoteSound(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SoundsPlayed.push_back(RValueToInt32(&args[0]));
    result = RValue_Real(0);
}

inline void NoteSounds() { RedirectBuiltin(fn_audio_play_sound, "test_note_sound", NoteSound, 3); }

// How often `sound` was played.
inline int32_t Played(int32_t sound) { return int32_t(std::count(SoundsPlayed.begin(), SoundsPlayed.end(), sound)); }

// The cutscene rooms have no fog for the persistent player's room start to read, so the player
// leaves before a run enters one, as it does in the game.
inline void DestroyThePlayer()
{
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance; instance = instance->depthNext) {
        if (instance->objectIndex != ObjectIndex_Player) continue;
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        CallBuiltinByIndex(instance, instance, &result, 0, Builtin_FindIndex("instance_destroy"), nullptr);
        return;
    }
}

// The player hurt as the game hurts it: do_player_damage with `amount`.
inline void DamageThePlayer(double amount)
{
    RValue argument = RValue_Real(amount);
    RValue* arguments[] = {&argument};
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    vsl_Script_do_player_damage(GlobalObject, GlobalObject, &result, 1, arguments);
}

// The objects that block the player in the laboratory: walls, doors and props.
inline constexpr int32_t ColliderObjects[] = {28, 21, 25, 27};

// Out of the player's way, whatever the room's layout, so that only the input decides the walk.
inline void DeactivateColliders()
{
    for (int32_t object : ColliderObjects) {
        RValue argument = RValue_Real(object);
        RValue* arguments[] = {&argument};
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        CallBuiltinByIndex(GlobalObject, GlobalObject, &result, 1, Builtin_FindIndex("instance_deactivate_object"), arguments);
    }
}

// An instance of `object` made at (x, y) on the room's "instances" layer, as the game makes one.
inline void MakeInstance(int32_t object, double x, double y)
{
    RValue layer{};
    RValueInitString(&layer, "instances");
    RValue arguments[] = {RValue_Real(x), RValue_Real(y), layer, RValue_Real(object)};
    RValue* pointers[] = {&arguments[0], &arguments[1], &arguments[2], &arguments[3]};
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(GlobalObject, GlobalObject, &result, 4, Builtin_FindIndex("instance_create_layer"), pointers);
    RValueFree(&layer);
}
