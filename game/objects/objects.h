// The objects' events the game has written so far, each named as the game link lists it.
#pragma once

#include "core/values/value.h"

#include <cstdint>

// Declares the handlers the engine calls for the events of the game's objects, one function per
// object and event with a shared signature. The trailing number is GameMaker's event subtype:
// Step_1, Step_0 and Step_2 are begin, normal and end step, Draw_64 is the GUI layer, Other_4 room
// start and Other_7 animation end. The player's handlers pass data through instance variables, not
// arguments: Create_0 sets them up, Draw_0 turns input into movement, and the alarms, steps and
// GUI event read what it left. Those handlers ignore argc and args and return the result slot they
// were given.
class KWObjectBase;

RValue* vsl_Object_obj_dialog_system_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_dialog_system_Alarm_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_dialog_system_Draw_64(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// Pre-Create runs before Create, so variables set here already exist when Create_0 starts.
RValue* vsl_Object_obj_shroud_PreCreate_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_shroud_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_shroud_Destroy_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// Begin step comes before end step, so this runs before the player clears the fog around itself in
// the same frame.
RValue* vsl_Object_obj_shroud_Step_1(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_shroud_Draw_64(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// Sets max_hp before hp because hp is copied from it, so the player starts with 5 of 5. Arming
// alarm[0] here starts the footstep cycle, and the flash shader's uniform handle is looked up once
// and kept for Draw_0.
RValue* vsl_Object_obj_tripp_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// An alarm fires once and then stays off, so the handler arms itself again for 15 steps even when
// the player stands still; otherwise the first pause would end the footsteps for good.
RValue* vsl_Object_obj_tripp_Alarm_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// End step precedes drawing, and the player walks in Draw_0, so the position cleared is where the
// previous frame's draw left it, unless something moved it during the steps.
RValue* vsl_Object_obj_tripp_Step_2(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// Data structure grids are not garbage collected, so the old one must be destroyed before its id
// is overwritten. The radius is stored first because it is read back as the setup script's
// argument, and the shroud's clear_grid_size must be set by then.
RValue* vsl_Object_obj_tripp_Other_4(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// Frees the grid but leaves its id in shroud_clear_grid, which is why the clean-up event asks
// ds_exists before freeing.
RValue* vsl_Object_obj_tripp_Destroy_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// With hp at 0 or below it draws the death scene and returns before any input. Otherwise opposite
// directions cancel to 0, and the horizontal facing is set last, so up with right faces right.
// Firing must come before the movement step, while h and v are still -1, 0 or 1; afterwards they
// hold pixel offsets. At mov_spd 2, h 1 and v -1 become about 1.41 and -1.41, so diagonals are no
// faster. x is moved before y is tested, so the second collision test sees the new x.
RValue* vsl_Object_obj_tripp_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// Ends the hit flash. Draw_0 passes flash_time - alarm[1] to the shader, so 30 with 20 left gives
// 10; whatever sets was_hit must arm this alarm too, or the flash stays on.
RValue* vsl_Object_obj_tripp_Alarm_1(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// With max_hp 5, hp 1 gives 0.2 and warns, while 2 gives 0.4 and does not. The is-playing test
// stops a new copy starting every step, and the hp test keeps the warning from sounding over the
// death. max_hp is the divisor and must not be 0.
RValue* vsl_Object_obj_tripp_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_health_bottle_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_health_bottle_Collision_obj_tripp(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// Acts on the death sprite alone. An image_index of -1 wraps to the last frame, and the zero speed
// lasts because the death code sets the speed to 1 only on the change from alive to dead.
RValue* vsl_Object_obj_tripp_Other_7(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// Greater depth draws earlier, hence the shroud at the player's depth plus 1. Alpha returns to 1
// for the death art because the death scene leaves it at 0.5. With hp 3.5, full hearts go at x 1,
// 17 and 33 and the half at 48.
RValue* vsl_Object_obj_tripp_Draw_64(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_reset_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_reset_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_button_right_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_button_right_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_maze_key_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_arrow_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_arrow_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_arrow_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_binary_light_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_binary_light_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_binary_light_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_binary_light_PreCreate_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_not_switch_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_not_switch_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_not_switch_PreCreate_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_button_stop_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_button_stop_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_run_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_run_Alarm_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_run_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_run_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_button_left_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_button_left_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_robot_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_robot_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_maze_wall_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_program_tape_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_program_tape_Alarm_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_program_tape_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_program_tape_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_emergency_light_PreCreate_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_emergency_light_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_emergency_light_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_pause_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// Post-draw runs after the normal draw events and before the GUI layer.
RValue* vsl_Object_obj_pause_Draw_77(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_pause_CleanUp_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_door_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_door_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_door_Other_7(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_door_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_lights_on_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_lights_on_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_puzzle_1_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_electro_gun_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// Runs inside instance_create_layer, before the player's firing code writes dir_x, dir_y and
// perhaps tripp_moving, so the direction is not yet known here and those writes replace any
// defaults.
RValue* vsl_Object_obj_electro_ball_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_electro_ball_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_electro_ball_Collision_obj_ppine(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_electro_ball_Collision_obj_batty_mcbatterson(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_electro_ball_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_batty_mcbatterson_Create_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_batty_mcbatterson_Destroy_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_batty_mcbatterson_Alarm_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_batty_mcbatterson_Alarm_1(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_batty_mcbatterson_Alarm_2(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_batty_mcbatterson_Step_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
RValue* vsl_Object_obj_batty_mcbatterson_Draw_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
// Clean Up also follows Destroy when an instance is destroyed, so anything Destroy_0 releases must
// not be released again here unchecked.
RValue* vsl_Object_obj_batty_mcbatterson_CleanUp_0(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);
