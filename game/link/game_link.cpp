/*
 * Builds the game's function table at compile time and hands it to the runner together with the
 * name records. The list of written functions pairs each name with its code, and the vsl_Script_
 * entries also carry their script's record, where every other entry has null. The code list then
 * decides which entries enter the table and in what order, each being looked up by name.
 * GameLink_Fill stores pointers to that table, to the variable and builtin records and to the
 * stack trace head in the link it is given. Nothing is allocated or copied, so the link and the
 * game code work on the same records.
 */
#include "game/link/game_link.h"

#include "core/errors/stack_trace.h"
#include "game/link/records.h"
#include "game/objects/empty_event.h"
#include "game/objects/objects.h"
#include "game/rooms/room_code.h"
#include "game/scripts/scripts.h"

#include <string_view>

namespace {

// The functions written so far, with their records; the table takes each by name.
constexpr LinkFunctionEntry written[] = {
    {"vsl_GlobalScript_shroud_clear_position", vsl_GlobalScript_shroud_clear_position, nullptr},
    {"vsl_Script_shroud_clear_position", vsl_Script_shroud_clear_position, &script_shroud_clear_position},
    {"vsl_GlobalScript_shroud_clear_grid_setup", vsl_GlobalScript_shroud_clear_grid_setup, nullptr},
    {"vsl_Script_shroud_clear_grid_setup", vsl_Script_shroud_clear_grid_setup, &script_shroud_clear_grid_setup},
    {"vsl_GlobalScript_string_wrap", vsl_GlobalScript_string_wrap, nullptr},
    {"vsl_Script_string_wrap", vsl_Script_string_wrap, &script_string_wrap},
    {"vsl_GlobalScript_lookup_light_by_id", vsl_GlobalScript_lookup_light_by_id, nullptr},
    {"vsl_Script_lookup_light_by_id", vsl_Script_lookup_light_by_id, &script_lookup_light_by_id},
    {"vsl_GlobalScript_show_dialog", vsl_GlobalScript_show_dialog, nullptr},
    {"vsl_Script_show_dialog", vsl_Script_show_dialog, &script_show_dialog},
    {"vsl_GlobalScript_do_player_damage", vsl_GlobalScript_do_player_damage, nullptr},
    {"vsl_Script_do_player_damage", vsl_Script_do_player_damage, &script_do_player_damage},
    {"vsl_GlobalScript_check_collisions", vsl_GlobalScript_check_collisions, nullptr},
    {"vsl_Script_check_x_collision", vsl_Script_check_x_collision, &script_check_x_collision},
    {"vsl_Script_check_y_collision", vsl_Script_check_y_collision, &script_check_y_collision},
    {"vsl_Room_rm_title_Create", vsl_Room_rm_title_Create, nullptr},
    {"vsl_Room_rm_intro_1_Create", vsl_Room_rm_intro_1_Create, nullptr},
    {"vsl_Room_rm_lab_Create", vsl_Room_rm_lab_Create, nullptr},
    {"vsl_Room_rm_outside_Create", vsl_Room_rm_outside_Create, nullptr},
    {"vsl_Room_rm_escape_Create", vsl_Room_rm_escape_Create, nullptr},
    {"vsl_RoomCC_rm_lab_0_PreCreate", vsl_RoomCC_rm_lab_0_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_1_PreCreate", vsl_RoomCC_rm_lab_1_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_2_PreCreate", vsl_RoomCC_rm_lab_2_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_3_PreCreate", vsl_RoomCC_rm_lab_3_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_4_PreCreate", vsl_RoomCC_rm_lab_4_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_5_PreCreate", vsl_RoomCC_rm_lab_5_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_6_PreCreate", vsl_RoomCC_rm_lab_6_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_7_PreCreate", vsl_RoomCC_rm_lab_7_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_8_PreCreate", vsl_RoomCC_rm_lab_8_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_9_PreCreate", vsl_RoomCC_rm_lab_9_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_10_PreCreate", vsl_RoomCC_rm_lab_10_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_11_PreCreate", vsl_RoomCC_rm_lab_11_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_12_PreCreate", vsl_RoomCC_rm_lab_12_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_13_PreCreate", vsl_RoomCC_rm_lab_13_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_14_PreCreate", vsl_RoomCC_rm_lab_14_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_15_Create", vsl_RoomCC_rm_lab_15_Create, nullptr},
    {"vsl_RoomCC_rm_lab_16_PreCreate", vsl_RoomCC_rm_lab_16_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_17_PreCreate", vsl_RoomCC_rm_lab_17_PreCreate, nullptr},
    {"vsl_RoomCC_rm_lab_18_Create", vsl_RoomCC_rm_lab_18_Create, nullptr},
    {"vsl_RoomCC_rm_lab_19_Create", vsl_RoomCC_rm_lab_19_Create, nullptr},
    {"vsl_RoomCC_rm_lab_20_Create", vsl_RoomCC_rm_lab_20_Create, nullptr},
    {"vsl_RoomCC_rm_lab_21_Create", vsl_RoomCC_rm_lab_21_Create, nullptr},
    {"vsl_RoomCC_rm_lab_22_Create", vsl_RoomCC_rm_lab_22_Create, nullptr},
    {"vsl_Object_obj_shroud_PreCreate_0", vsl_Object_obj_shroud_PreCreate_0, nullptr},
    {"vsl_Object_obj_shroud_Create_0", vsl_Object_obj_shroud_Create_0, nullptr},
    {"vsl_Object_obj_shroud_Destroy_0", vsl_Object_obj_shroud_Destroy_0, nullptr},
    {"vsl_Object_obj_shroud_Step_1", vsl_Object_obj_shroud_Step_1, nullptr},
    {"vsl_Object_obj_shroud_Draw_64", vsl_Object_obj_shroud_Draw_64, nullptr},
    {"vsl_Object_obj_shroud_CleanUp_0", vsl_Object_obj_shroud_CleanUp_0, nullptr},
    {"vsl_Object_obj_tripp_Create_0", vsl_Object_obj_tripp_Create_0, nullptr},
    {"vsl_Object_obj_tripp_Alarm_0", vsl_Object_obj_tripp_Alarm_0, nullptr},
    {"vsl_Object_obj_tripp_Step_2", vsl_Object_obj_tripp_Step_2, nullptr},
    {"vsl_Object_obj_tripp_Other_4", vsl_Object_obj_tripp_Other_4, nullptr},
    {"vsl_Object_obj_tripp_Destroy_0", vsl_Object_obj_tripp_Destroy_0, nullptr},
    {"vsl_Object_obj_tripp_Draw_0", vsl_Object_obj_tripp_Draw_0, nullptr},
    {"vsl_Object_obj_tripp_Alarm_1", vsl_Object_obj_tripp_Alarm_1, nullptr},
    {"vsl_Object_obj_tripp_Step_0", vsl_Object_obj_tripp_Step_0, nullptr},
    {"vsl_Object_obj_health_bottle_Create_0", vsl_Object_obj_health_bottle_Create_0, nullptr},
    {"vsl_Object_obj_health_bottle_Collision_obj_tripp", vsl_Object_obj_health_bottle_Collision_obj_tripp, nullptr},
    {"vsl_Object_obj_tripp_Other_7", vsl_Object_obj_tripp_Other_7, nullptr},
    {"vsl_Object_obj_tripp_Draw_64", vsl_Object_obj_tripp_Draw_64, nullptr},
    {"vsl_Object_obj_tripp_CleanUp_0", vsl_Object_obj_tripp_CleanUp_0, nullptr},
    {"vsl_Object_obj_dialog_system_Create_0", vsl_Object_obj_dialog_system_Create_0, nullptr},
    {"vsl_Object_obj_dialog_system_Alarm_0", vsl_Object_obj_dialog_system_Alarm_0, nullptr},
    {"vsl_Object_obj_dialog_system_Draw_64", vsl_Object_obj_dialog_system_Draw_64, nullptr},
    {"vsl_Object_obj_reset_Create_0", vsl_Object_obj_reset_Create_0, nullptr},
    {"vsl_Object_obj_reset_Draw_0", vsl_Object_obj_reset_Draw_0, nullptr},
    {"vsl_Object_obj_button_right_Create_0", vsl_Object_obj_button_right_Create_0, nullptr},
    {"vsl_Object_obj_button_right_Draw_0", vsl_Object_obj_button_right_Draw_0, nullptr},
    {"vsl_Object_obj_maze_key_Step_0", vsl_Object_obj_maze_key_Step_0, nullptr},
    {"vsl_Object_obj_arrow_Create_0", vsl_Object_obj_arrow_Create_0, nullptr},
    {"vsl_Object_obj_arrow_Step_0", vsl_Object_obj_arrow_Step_0, nullptr},
    {"vsl_Object_obj_arrow_Draw_0", vsl_Object_obj_arrow_Draw_0, nullptr},
    {"vsl_Object_obj_binary_light_Create_0", vsl_Object_obj_binary_light_Create_0, nullptr},
    {"vsl_Object_obj_binary_light_Step_0", vsl_Object_obj_binary_light_Step_0, nullptr},
    {"vsl_Object_obj_binary_light_Draw_0", vsl_Object_obj_binary_light_Draw_0, nullptr},
    {"vsl_Object_obj_binary_light_PreCreate_0", vsl_Object_obj_binary_light_PreCreate_0, nullptr},
    {"vsl_Object_obj_not_switch_Create_0", vsl_Object_obj_not_switch_Create_0, nullptr},
    {"vsl_Object_obj_not_switch_Draw_0", vsl_Object_obj_not_switch_Draw_0, nullptr},
    {"vsl_Object_obj_not_switch_PreCreate_0", vsl_Object_obj_not_switch_PreCreate_0, nullptr},
    {"vsl_Object_obj_button_stop_Create_0", vsl_Object_obj_button_stop_Create_0, nullptr},
    {"vsl_Object_obj_button_stop_Draw_0", vsl_Object_obj_button_stop_Draw_0, nullptr},
    {"vsl_Object_obj_run_Create_0", vsl_Object_obj_run_Create_0, nullptr},
    {"vsl_Object_obj_run_Alarm_0", vsl_Object_obj_run_Alarm_0, nullptr},
    {"vsl_Object_obj_run_Step_0", vsl_Object_obj_run_Step_0, nullptr},
    {"vsl_Object_obj_run_Draw_0", vsl_Object_obj_run_Draw_0, nullptr},
    {"vsl_Object_obj_button_left_Create_0", vsl_Object_obj_button_left_Create_0, nullptr},
    {"vsl_Object_obj_button_left_Draw_0", vsl_Object_obj_button_left_Draw_0, nullptr},
    {"vsl_Object_obj_robot_Create_0", vsl_Object_obj_robot_Create_0, nullptr},
    {"vsl_Object_obj_robot_Step_0", vsl_Object_obj_robot_Step_0, nullptr},
    {"vsl_Object_obj_maze_wall_Create_0", vsl_Object_obj_maze_wall_Create_0, nullptr},
    {"vsl_Object_obj_program_tape_Create_0", vsl_Object_obj_program_tape_Create_0, nullptr},
    {"vsl_Object_obj_program_tape_Alarm_0", vsl_Object_obj_program_tape_Alarm_0, nullptr},
    {"vsl_Object_obj_program_tape_Step_0", vsl_Object_obj_program_tape_Step_0, nullptr},
    {"vsl_Object_obj_program_tape_Draw_0", vsl_Object_obj_program_tape_Draw_0, nullptr},
    {"vsl_Object_obj_emergency_light_PreCreate_0", vsl_Object_obj_emergency_light_PreCreate_0, nullptr},
    {"vsl_Object_obj_emergency_light_Create_0", vsl_Object_obj_emergency_light_Create_0, nullptr},
    {"vsl_Object_obj_emergency_light_Draw_0", vsl_Object_obj_emergency_light_Draw_0, nullptr},
    {"vsl_Object_obj_pause_Create_0", vsl_Object_obj_pause_Create_0, nullptr},
    {"vsl_Object_obj_pause_Draw_77", vsl_Object_obj_pause_Draw_77, nullptr},
    {"vsl_Object_obj_pause_CleanUp_0", vsl_Object_obj_pause_CleanUp_0, nullptr},
    {"vsl_Object_obj_door_Create_0", vsl_Object_obj_door_Create_0, nullptr},
    {"vsl_Object_obj_door_Step_0", vsl_Object_obj_door_Step_0, nullptr},
    {"vsl_Object_obj_door_Other_7", vsl_Object_obj_door_Other_7, nullptr},
    {"vsl_Object_obj_door_Draw_0", vsl_Object_obj_door_Draw_0, nullptr},
    {"vsl_Object_obj_lights_on_Create_0", vsl_Object_obj_lights_on_Create_0, nullptr},
    {"vsl_Object_obj_lights_on_Step_0", vsl_Object_obj_lights_on_Step_0, nullptr},
    {"vsl_Object_obj_puzzle_1_Create_0", vsl_Object_obj_puzzle_1_Create_0, nullptr},
    {"vsl_Object_obj_electro_gun_Draw_0", vsl_Object_obj_electro_gun_Draw_0, nullptr},
    {"vsl_Object_obj_electro_ball_Create_0", vsl_Object_obj_electro_ball_Create_0, nullptr},
    {"vsl_Object_obj_electro_ball_Step_0", vsl_Object_obj_electro_ball_Step_0, nullptr},
    {"vsl_Object_obj_electro_ball_Collision_obj_ppine", vsl_Object_obj_electro_ball_Collision_obj_ppine, nullptr},
    {"vsl_Object_obj_electro_ball_Collision_obj_batty_mcbatterson", vsl_Object_obj_electro_ball_Collision_obj_batty_mcbatterson, nullptr},
    {"vsl_Object_obj_electro_ball_Draw_0", vsl_Object_obj_electro_ball_Draw_0, nullptr},
    {"vsl_Object_obj_batty_mcbatterson_Create_0", vsl_Object_obj_batty_mcbatterson_Create_0, nullptr},
    {"vsl_Object_obj_batty_mcbatterson_Destroy_0", vsl_Object_obj_batty_mcbatterson_Destroy_0, nullptr},
    {"vsl_Object_obj_batty_mcbatterson_Alarm_0", vsl_Object_obj_batty_mcbatterson_Alarm_0, nullptr},
    {"vsl_Object_obj_batty_mcbatterson_Alarm_1", vsl_Object_obj_batty_mcbatterson_Alarm_1, nullptr},
    {"vsl_Object_obj_batty_mcbatterson_Alarm_2", vsl_Object_obj_batty_mcbatterson_Alarm_2, nullptr},
    {"vsl_Object_obj_batty_mcbatterson_Step_0", vsl_Object_obj_batty_mcbatterson_Step_0, nullptr},
    {"vsl_Object_obj_batty_mcbatterson_Draw_0", vsl_Object_obj_batty_mcbatterson_Draw_0, nullptr},
    {"vsl_Object_obj_batty_mcbatterson_CleanUp_0", vsl_Object_obj_batty_mcbatterson_CleanUp_0, nullptr},
    {"vsl_Object_obj_ppine_PreCreate_0", vsl_Object_obj_ppine_PreCreate_0, nullptr},
    {"vsl_Object_obj_ppine_Create_0", vsl_Object_obj_ppine_Create_0, nullptr},
    {"vsl_Object_obj_ppine_Alarm_0", vsl_Object_obj_ppine_Alarm_0, nullptr},
    {"vsl_Object_obj_ppine_Alarm_1", vsl_Object_obj_ppine_Alarm_1, nullptr},
    {"vsl_Object_obj_ppine_Step_0", vsl_Object_obj_ppine_Step_0, nullptr},
    {"vsl_Object_obj_ppine_Collision_obj_tripp", vsl_Object_obj_ppine_Collision_obj_tripp, nullptr},
    {"vsl_Object_obj_ppine_Draw_0", vsl_Object_obj_ppine_Draw_0, nullptr},
    {"vsl_Object_obj_ppine_CleanUp_0", vsl_Object_obj_ppine_CleanUp_0, nullptr},
    {"vsl_Object_obj_next_room_Step_0", vsl_Object_obj_next_room_Step_0, nullptr},
    {"vsl_Object_Object37_Create_0", vsl_Object_Object37_Create_0, nullptr},
    {"vsl_Object_Object37_Step_0", vsl_Object_Object37_Step_0, nullptr},
    {"vsl_Object_obj_tumbleroot_Draw_0", vsl_Object_obj_tumbleroot_Draw_0, nullptr},
    {"vsl_Object_obj_server_Draw_0", vsl_Object_obj_server_Draw_0, nullptr},
    {"vsl_Object_obj_toolchest_Draw_0", vsl_Object_obj_toolchest_Draw_0, nullptr},
    {"vsl_Object_obj_cutscene1_Create_0", vsl_Object_obj_cutscene1_Create_0, nullptr},
    {"vsl_Object_obj_cutscene1_Step_0", vsl_Object_obj_cutscene1_Step_0, nullptr},
    {"vsl_Object_obj_cutscene1_Other_4", vsl_Object_obj_cutscene1_Other_4, nullptr},
    {"vsl_Object_obj_flusion_Create_0", vsl_Object_obj_flusion_Create_0, nullptr},
    {"vsl_Object_obj_ppine_Other_7", EmptyEvent, nullptr},
    {"vsl_Object_obj_electro_ball_Collision_obj_server", EmptyEvent, nullptr},
    {"vsl_Object_obj_dialog_system_Draw_0", EmptyEvent, nullptr},
    {"vsl_Object_obj_shroud_Draw_0", EmptyEvent, nullptr},
    {"vsl_Object_obj_box_collider_Create_0", EmptyEvent, nullptr},
    {"vsl_Object_obj_box_collider_allow_projectiles_Collision_obj_box_collider_allow_projectiles", EmptyEvent, nullptr},
};

// Every name of the code list must have its function: a name without one is not a constant
// expression here, so it fails the build instead of running as nothing.
consteval LinkFunctionEntry EntryNamed(const char* name)
{
    // The search is linear and takes the first match, so a second entry with the same name would
    // be ignored without an error. It runs only while compiling, so the length of the list costs
    // nothing when the game starts. Comparing through string_view matches the characters;
    // comparing the two char pointers would only compare addresses. For
    // "vsl_Object_obj_shroud_Draw_0" the scan passes the other shroud entries and returns the one
    // near the end, with EmptyEvent as its function and null as its record.
    for (const LinkFunctionEntry& entry : written)
        if (std::string_view(entry.name) == name) return entry;
    // Reached only when the loop ends without a match. The names must agree character for
    // character: if the code list held vsl_Object_obj_run_Step_1, the entry for
    // vsl_Object_obj_run_Step_0 would not match it, and evaluation would arrive here. Nothing is
    // thrown at run time, because a consteval call has to finish during compilation. An event that
    // does nothing therefore still needs an entry of its own, bound to EmptyEvent.
    throw "a function of the code list has no code";
}

LinkFunctionEntry functionTable[] = {
#define ZOROVE_CODE(name) EntryNamed(#name),
#include "game/code_list.inc"
#undef ZOROVE_CODE
};

}  // namespace

// The link must be a valid object, since it is written to without a null test. Each assignment is
// independent of the others, so their order does not matter, and a second call stores the same
// values again. The tables pointed to have static storage and stay valid after the return.
bool GameLink_Fill(GameLink* link)
{
    // No data block is attached through the link.
    link->builtInData = nullptr;
    // The size is filled in although the pointer above is null, so a non-zero size here does not
    // mean that data is present.
    link->builtInDataSize = 91347504;
    // Tells how many records at the front of VariableRecords are the game's own names, so indices
    // 0 to 126 are own variables and the rest, up to the null, are not. Adding or removing an own
    // name in variable_names.inc means changing this constant too, as it is written by hand and
    // not counted from the list.
    link->ownVariableCount = OwnVariableCount;
    // A literal of its own: it equals OwnVariableCount at present, but a change to that constant
    // does not carry over to it.
    link->instanceSlotCount = 127;
    // The function table has no terminator, unlike the two record lists, so its length has to be
    // given. The count expands the same code_list.inc that fills the table, adding 1 per name, so
    // the two agree whenever the list changes: three names would give 0 +1 +1 +1 = 3 and three
    // entries.
    link->functionCount = GameFunctionCount;
    // The array points at the very records the game code reads, so an id written through it is
    // seen at the next use of that variable. Until then each id is -1.
    link->variableRecords = VariableRecords;
    // These records start with id 0, which is also a possible table index, so a builtin's id alone
    // does not show whether it has been bound yet.
    link->builtinRecords = BuiltinRecords;
    // The table is local to this source, and this pointer is how the runner reaches it. The
    // entries are not const, and the link refers to them in place.
    link->functionTable = functionTable;
    // The address is passed rather than the current head, so whoever reads through the link sees
    // the head as it is at that moment, not as it was when the link was filled.
    link->stackTraceHead = &StackTraceHead;
    // The result is the same on every call, as no step above can fail or branch.
    return false;
}
