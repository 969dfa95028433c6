// The game's link as the runner loads it from the real data file: names bound to the runner's
// variables and to every function, and the script files' stubs run at start-up.
#include "game/game_run.h"
#include "game/probe_values.h"

#include "core/builtins/builtin_variable_table.h"
#include "core/objects/global_object.h"
#include "game/link/records.h"
#include "rooms/rooms/room.h"
#include "script/code/code.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"

#include <string>

namespace {

// The builtin variables the game's code names: unbound, each would silently become a variable
// of the game's own.
const LinkRecord* const builtinVariables[] = {&var_alarm,       &var_x,           &var_y,           &var_depth,
                                              &var_sprite_index, &var_image_angle, &var_image_speed, &var_image_index,
                                              &var_room_width,   &var_room_height, &var_view_camera, &var_room,
                                              &var_application_surface};

// Each record's id is the slot in the global object where the stub test below looks for what
// start-up left.
const LinkRecord* const scriptNames[] = {&var_shroud_clear_position, &var_shroud_clear_grid_setup, &var_string_wrap,
                                         &var_lookup_light_by_id,    &var_show_dialog,             &var_do_player_damage,
                                         &var_check_x_collision,     &var_check_y_collision};

// An id from 0 up to, but not including, BuiltinVariableLimit counts as the runner's own. The ids
// are read inside the probe, once loading has bound them, and compared after the run.
TEST_F(GameRun, BuiltinVariablesBindToTheRunnersOwn)
{
    const auto values = RunGame([](int32_t, std::ostream& lines) {
        for (const LinkRecord* record : builtinVariables) lines << record->name << "=" << record->id << "\n";
        return false;
    });
    for (const LinkRecord* record : builtinVariables) {
        // Stops the test with the missing name, since at() in the next lines would throw instead.
        ASSERT_TRUE(values.contains(record->name)) << record->name;
        EXPECT_LT(std::stoi(values.at(record->name)), BuiltinVariableLimit) << record->name;
        EXPECT_GE(std::stoi(values.at(record->name)), 0) << record->name;
    }
}

// Reads each global through its record's id in the probe's first call, so a stub that had not run
// by then would show up as a different text.
TEST_F(GameRun, EachScriptFilesStubLeavesAMethodInTheGlobalNamedAfterItsScripts)
{
    const auto values = RunGame([](int32_t, std::ostream& lines) {
        for (const LinkRecord* record : scriptNames)
            lines << record->name << "=" << ValueText(MemberOf(GlobalObject, record->id)) << "\n";
        return false;
    });
    for (const LinkRecord* record : scriptNames) EXPECT_EQ(values.at(record->name), "[6]") << record->name;
    EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
}

// Every object's own events reach functions named after the object: the code list and the data
// file agree on every event's index.
TEST_F(GameRun, ObjectEventsNameTheirObjectsFunctions)
{
    // Walks the objects' live events and looks up each one's code index in the function list.
    // Mismatches are written out by object as well as counted.
    const auto values = RunGame([](int32_t, std::ostream& lines) {
        int32_t mismatches = 0, checked = 0;
        ObjectTable_ForEach([&](CObjectDef* object) {
            // The closing underscore keeps an object from matching a longer name:
            // "vsl_Object_obj_cutscene1_" does not begin a function of an obj_cutscene10.
            const std::string prefix = std::string("vsl_Object_") + object->name + "_";
            object->events.ForEachLive([&](auto& entry) {
                const CEvent* event = entry.value;
                // An event owned by another object carries that object's name, so it is passed
                // over here and counted under its owner.
                if (event->owner != object->index) return;
                const LinkFunctionEntry* function = LinkFunction_Get(event->codeIndex);
                ++checked;
                // The null test must come first, as the name is read through the pointer. rfind
                // from position 0 can match just at the start, so a result of 0 means the name
                // begins with the prefix.
                if (function == nullptr || std::string(function->name).rfind(prefix, 0) != 0) {
                    ++mismatches;
                    lines << "mismatch " << object->name << "=" << (function ? function->name : "none") << "\n";
                }
            });
        });
        int32_t listed = 0;
        // Counts the object functions from the list's side, independently of the events walked
        // above.
        for (int32_t index = 0; index < GameFunctionCount; ++index)
            listed += std::string(LinkFunction_Get(index)->name).rfind("vsl_Object_", 0) == 0;
        lines << "mismatches=" << mismatches << "\nchecked=" << checked << "\nlisted=" << listed << "\n";
        return false;
    });
    EXPECT_EQ(values.at("mismatches"), "0");
    // Zero mismatches would also hold if no event were visited or a listed function were never
    // reached; comparing the two totals catches both.
    EXPECT_EQ(values.at("checked"), values.at("listed")) << "every object event of the code list is some object's";
}

// Room code reaches the functions of its rooms' names.
TEST_F(GameRun, RoomCodeNamesItsRoomsFunctions)
{
    const auto values = RunGame([](int32_t, std::ostream& lines) {
        int32_t mismatches = 0, checked = 0;
        // The walk ends at the first index without a room.
        for (int32_t index = 0; Room_GetByIndex(index) != nullptr; ++index) {
            CRoom* room = Room_GetByIndex(index);
            const std::string prefix = std::string("vsl_Room_") + room->name;
            // The increment runs just for rooms that have creation code and always gives a nonzero
            // result, so it counts without changing the condition. The whole name is compared, not
            // a prefix: rm_lab needs vsl_Room_rm_lab_Create.
            if (room->creationCode != nullptr && ++checked)
                mismatches += room->creationCode->name != prefix + "_Create";
        }
        lines << "mismatches=" << mismatches << "\nchecked=" << checked << "\n";
        return false;
    });
    EXPECT_EQ(values.at("mismatches"), "0");
    // Five of the seven rooms have creation code; the fixed count keeps the test from passing with
    // nothing compared.
    EXPECT_EQ(values.at("checked"), "5") << "the title, the first intro room, the lab, the yard and the road past the gate";
}

}  // namespace
