// Alarms set in seconds, as the enemies set them: the game's speed in steps a second times the
// seconds, which the alarm keeps as whole steps.
#pragma once

#include "core/values/value_operators.h"
#include "game/link/records.h"
#include "game/statements.h"

// alarm[n] = game_get_speed(gamespeed_fps) * seconds; `steps` is the scratch that holds the product.
inline void SetAlarmSeconds(KWObjectBase* self, KWObjectBase* other, int32_t alarm, const RValue* seconds, RValue* steps)
{
    CallB(self, other, steps, fn_game_get_speed, RValue_Real(0));
    RValueMulAssign(steps, seconds);
    Variable_WriteBySlot(self, var_alarm.id, alarm, steps);
}

// The same with the seconds read from self's variable `record` into the scratch `seconds`.
inline void SetAlarmSeconds(KWObjectBase* self, KWObjectBase* other, int32_t alarm, const LinkRecord& record, RValue* steps, RValue* seconds)
{
    SetAlarmSeconds(self, other, alarm, Var(self, record, seconds), steps);
}
