#include "game/scripts/scripts.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"

// The file's stub; the lines are the file's own, the function declarations.
// 1 function do_player_damage(...) { ... }
RValue* vsl_GlobalScript_do_player_damage(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_GlobalScript_do_player_damage", self);
    SetUndefined(result);
    frame.SetLine(1);
    DefineScript(self, var_do_player_damage, vsl_Script_do_player_damage);
    return result;
}

namespace {

constexpr int32_t HurtSound = 2;

}  // namespace

// Hurts every player instance, whatever it is doing, and starts its two-second hit flash again.
// 1 function do_player_damage(amount) {
// 2     audio_play_sound(2, 1, false);
// 3     with (obj_tripp) {
// 4         hp -= amount;
// 5         was_hit = true;
// 6         alarm[1] = game_get_speed(gamespeed_fps) * 2;
// 7         flash_time = game_get_speed(gamespeed_fps) * 2;
// 8     }
// 9 }
RValue* vsl_Script_do_player_damage(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** argv)
{
    CompiledFrame frame("vsl_Script_do_player_damage", self);
    Script_GetStatics(script_do_player_damage.id);
    SetUndefined(result);
    ScriptArgs args;
    ScriptArgs_Init(&args, argc, argv);
    const RValue* amount = args.pointers[0];
    CompiledLocals<2> locals;
    RValue* a = locals[0];
    const RValue two = RValue_Real(2);
    frame.SetLine(2);
    CallB(self, other, a, fn_audio_play_sound, RValue_Real(HurtSound), RValue_Real(1), Bool(false));
    frame.SetLine(3);
    for (With with(self, other, ObjectIndex_Player); with.Visiting(); with.Next()) {
        frame.SetLine(4);
        RValueSubAssign(Var(self, var_hp, a), amount);
        SetVarValue(self, var_hp, a);
        frame.SetLine(5);
        SetVar(self, var_was_hit, Bool(true));
        frame.SetLine(6);
        RValueMulAssign(CallB(self, other, a, fn_game_get_speed, RValue_Real(0)), &two);
        Variable_WriteBySlot(self, var_alarm.id, 1, a);
        frame.SetLine(7);
        RValueMulAssign(CallB(self, other, a, fn_game_get_speed, RValue_Real(0)), &two);
        SetVarValue(self, var_flash_time, a);
    }
    return result;
}
