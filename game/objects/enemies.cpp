// The enemies' shared draw steps; each takes its scratch values of its own.
#include "game/objects/enemies.h"

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/statements.h"

namespace {

constexpr int32_t DeathSound = 27;
constexpr int32_t Explosion = 0;
// Colours hold red in the low byte and green in the next, so 32768 is 128 * 256, a half-strength
// green.
constexpr int32_t Green = 32768;
constexpr int32_t Red = 255;
constexpr int32_t White = 16777215;

}  // namespace

void Enemy_BurstBelowZero(CompiledFrame& frame, int32_t line, KWObjectBase* self, KWObjectBase* other)
{
    CompiledLocals<3> locals;
    RValue* a = locals[0];
    RValue* b = locals[1];
    RValue* c = locals[2];
    const RValue zero = RValue_Real(0);
    frame.SetLine(line);
    // Exactly 0 hit points does not burst; the value must drop below it.
    if (!Less(Var(self, var_hp, a), &zero)) return;
    frame.SetLine(line + 1);
    CallB(self, other, a, fn_audio_play_sound, RValue_Real(DeathSound), RValue_Real(1), Bool(false));
    frame.SetLine(line + 2);
    Var(self, var_x, b);
    Var(self, var_y, c);
    CallB(self, other, a, fn_effect_create_above, RValue_Real(Explosion), *b, *c, RValue_Real(0.2), RValue_Real(Green));
    frame.SetLine(line + 3);
    // Control still returns to the caller, whose remaining draw steps run for this event.
    CallB(self, other, a, fn_instance_destroy);
}

void Enemy_DrawHealthBar(KWObjectBase* self, KWObjectBase* other)
{
    CompiledLocals<7> locals;
    RValue* a = locals[0];
    RValue* x = locals[1];
    RValue* y = locals[2];
    RValue* right = locals[3];
    RValue* bottom = locals[4];
    RValue* top = locals[5];
    RValue* amount = locals[6];
    Var(self, var_x, x);
    Var(self, var_y, y);
    *right = *x;
    // Each edge is adjusted on a copy, because x and y themselves are still needed. With y growing
    // downward, an enemy at (100, 200) gets a bar from (100, 180) to (120, 175).
    RValueAddAssignInt(right, 20);
    *bottom = *y;
    RValueAddAssignInt(bottom, -20);
    *top = *y;
    RValueAddAssignInt(top, -25);
    Var(self, var_hp, amount);
    // The bar takes a percentage: 4 of 10 hit points gives 0.4, then 40.
    RValueDivAssign(amount, Var(self, var_original_hp, a));
    const RValue hundred = RValue_Real(100);
    RValueMulAssign(amount, &hundred);
    // White is the backing, and the fill runs from red when empty to green when full, anchored at
    // the left by direction 0.
    CallB(self, other, a, fn_draw_healthbar, *x, *bottom, *right, *top, *amount, RValue_Real(White), RValue_Real(Red), RValue_Real(Green),
          RValue_Real(0), Bool(true), Bool(true));
}
