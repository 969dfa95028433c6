// Room exits and the laboratory's music. An exit sends a player who steps on it to the next room
// of the order, the fog switched off first. Object37 keeps the lab's two tracks alternating:
// whenever neither plays it starts the one that did not play last, and it stays silent while the
// death sound plays.
#include "game/objects/objects.h"

#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

namespace {

constexpr int32_t DeathSound = 0;
constexpr int32_t FirstTrack = 11;
constexpr int32_t SecondTrack = 5;
constexpr int32_t LabRoom = 4;

bool Playing(KWObjectBase* self, KWObjectBase* other, RValue* scratch, int32_t sound)
{
    return RValueToBool(CallB(self, other, scratch, fn_audio_is_playing, RValue_Real(sound)));
}

}  // namespace

// 1 if (place_meeting(x, y, obj_tripp)) {
// 2     obj_shroud.fog_on = false;
// 3     room_goto_next();
// 4 }
RValue* vsl_Object_obj_next_room_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_next_room_Step_0", self);
    CompiledLocals<3> locals;
    RValue* a = locals[0];
    RValue* x = locals[1];
    RValue* y = locals[2];
    frame.SetLine(1);
    Var(self, var_x, x);
    Var(self, var_y, y);
    if (!RValueToBool(CallB(self, other, a, fn_place_meeting, *x, *y, RValue_Real(ObjectIndex_Player)))) return result;
    frame.SetLine(2);
    RValue off = Bool(false);
    Variable_WriteOnTarget(ObjectIndex_Shroud, var_fog_on.id, ArrayIndex_None, &off);
    frame.SetLine(3);
    CallB(self, other, a, fn_room_goto_next);
    return result;
}

// 1 last_played = -4;
RValue* vsl_Object_Object37_Create_0(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_Object37_Create_0", self);
    frame.SetLine(1);
    SetVar(self, var_last_played, RValue_Real(-4));
    return result;
}

// 1  if (audio_is_playing(0)) exit;
// 2  if (room == 4) {
// 3      if (audio_is_playing(11) || audio_is_playing(5)) {
// 4          if (audio_is_playing(11)) last_played = 11;
// 5          if (audio_is_playing(5)) last_played = 5;
// 6      } else {
// 7          if (last_played == 11) audio_play_sound(5, 1, false);
// 8          if (last_played == 5) audio_play_sound(11, 1, false);
// 9      }
// 10 }
RValue* vsl_Object_Object37_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_Object37_Step_0", self);
    CompiledLocals<2> locals;
    RValue* a = locals[0];
    RValue* last = locals[1];
    frame.SetLine(1);
    if (Playing(self, other, a, DeathSound)) return result;
    frame.SetLine(2);
    const RValue lab = RValue_Real(LabRoom);
    if (!Equal(RoomVar(self, var_room, a), &lab)) return result;
    frame.SetLine(3);
    if (Playing(self, other, a, FirstTrack) || Playing(self, other, a, SecondTrack)) {
        frame.SetLine(4);
        if (Playing(self, other, a, FirstTrack)) SetVar(self, var_last_played, RValue_Real(FirstTrack));
        frame.SetLine(5);
        if (Playing(self, other, a, SecondTrack)) SetVar(self, var_last_played, RValue_Real(SecondTrack));
        return result;
    }
    const RValue first = RValue_Real(FirstTrack);
    const RValue second = RValue_Real(SecondTrack);
    frame.SetLine(7);
    if (Equal(Var(self, var_last_played, last), &first)) {
        CallB(self, other, a, fn_audio_play_sound, second, RValue_Real(1), Bool(false));
    }
    frame.SetLine(8);
    if (Equal(last, &second)) CallB(self, other, a, fn_audio_play_sound, first, RValue_Real(1), Bool(false));
    return result;
}
