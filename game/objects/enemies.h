// What the two enemies draw alike: the burst once their hit points fall below 0, and the health
// bar above them.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class CompiledFrame;
class KWObjectBase;

// From `line` on:
// if (hp < 0) {
//     audio_play_sound(27, 1, false);
//     effect_create_above(ef_explosion, x, y, 0.2, 32768);
//     instance_destroy();
// }
void Enemy_BurstBelowZero(CompiledFrame& frame, int32_t line, KWObjectBase* self, KWObjectBase* other);

// draw_healthbar(x, y - 20, x + 20, y - 25, hp / original_hp * 100, c_white, c_red, 32768, 0, true, true);
void Enemy_DrawHealthBar(KWObjectBase* self, KWObjectBase* other);
