// The game's script files: each file's global-script stub, which runs once at start-up and makes
// the file's scripts reachable by name as methods, and the scripts themselves.
#pragma once

#include "core/values/value.h"

#include <cstdint>

// Pairs each script file's stub with the scripts it registers. A stub has to run before its
// scripts are called by name, since it is what stores them as methods under those names.
class KWObjectBase;

RValue* vsl_GlobalScript_shroud_clear_position(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Script_shroud_clear_position(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_GlobalScript_shroud_clear_grid_setup(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Script_shroud_clear_grid_setup(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_GlobalScript_string_wrap(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Script_string_wrap(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_GlobalScript_lookup_light_by_id(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// Takes an index counted from 0, so 0 gives L1, and rebuilds light_list on the caller at each
// call.
RValue* vsl_Script_lookup_light_by_id(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_GlobalScript_show_dialog(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Script_show_dialog(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_GlobalScript_do_player_damage(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// Takes the amount to subtract from hp and returns undefined. At 60 frames per second the flash is
// set to 60 * 2 = 120 steps.
RValue* vsl_Script_do_player_damage(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// One stub registers both collision scripts below.
RValue* vsl_GlobalScript_check_collisions(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// Takes a displacement, not a coordinate: with the player at x 100, a dx of 4 tests x 104. The
// player is not moved; the caller acts on the true or false returned.
RValue* vsl_Script_check_x_collision(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Script_check_y_collision(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
