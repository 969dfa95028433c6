// Entering the laboratory runs the code of its placed instances: every light, switch, door, pad,
// reset button and the emergency light gets what its code gives it.
#include "game/game_run.h"
#include "game/lab_probes.h"
#include "game/probe_values.h"

#include "core/runtime/runner_state.h"
#include "game/link/records.h"
#include "rooms/rooms/room.h"
#include "script/code/code.h"
#include "script/instances/instance.h"
#include "shell/frame/room_change.h"

#include <string>

namespace {

// Changes to the laboratory in a running game and checks the variables that its placed instances'
// own code has set. The first call of the probe asks for the room and returns true to be called
// again; the next one walks the active instances, writes a line for each listed variable found and
// returns false to finish. Those lines come back as a map from the text before "=" to the text
// after it, which the test compares with a fixed table.
const LinkRecord* const instanceCodeVariables[] = {&var_light_number, &var_switch_number, &var_associated_puzzle, &var_draw_dark,
                                                   &var_light_name,   &var_reset_type,    &var_pad_name};

// For each placed instance with code: "<function>.<variable>=<value>" for the variables above
// that it holds.
void WriteInstanceCodeResults(std::ostream& lines)
{
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance; instance = instance->depthNext) {
        // An instance can carry both kinds of code. The variables are read from the instance, not
        // from the code, so one with both would list the same values under each name.
        for (CCode* code : {instance->preCreateCode, instance->creationCode}) {
            if (code == nullptr || code->name == nullptr) continue;
            // MemberOf gives null for an unset variable, so a light writes no switch_number line.
            for (const LinkRecord* record : instanceCodeVariables)
                if (const RValue* value = MemberOf(instance, record->id))
                    lines << code->name << "." << record->name << "=" << ValueText(value) << "\n";
        }
    }
}

TEST_F(GameRun, TheLabsInstanceCodeGivesEachPlacedPieceItsNumberOrName)
{
    const auto values = RunGameInTheLab([](int32_t frame, std::ostream& lines) {
        if (frame == 1) {
            PendingRoomCode = Room_FindByName("rm_lab");
            return true;
        }
        lines << "room=" << CurrentRoomIndex << "\n";
        WriteInstanceCodeResults(lines);
        return false;
    });
    EXPECT_EQ(values.at("room"), "4");
    struct Case {
        const char* key;
        const char* value;
    };
    // Values are compared as ValueText prints them: the number 2 is "2", and draw_dark must be a
    // truth value, since the number 1 would print "1" and not "true". Code 16 sets two variables
    // and so has two entries.
    const Case cases[] = {
        {"vsl_RoomCC_rm_lab_0_PreCreate.light_number", "2"},    {"vsl_RoomCC_rm_lab_1_PreCreate.light_number", "5"},
        {"vsl_RoomCC_rm_lab_2_PreCreate.light_number", "4"},    {"vsl_RoomCC_rm_lab_3_PreCreate.light_number", "7"},
        {"vsl_RoomCC_rm_lab_4_PreCreate.light_number", "3"},    {"vsl_RoomCC_rm_lab_5_PreCreate.light_number", "6"},
        {"vsl_RoomCC_rm_lab_6_PreCreate.light_number", "1"},    {"vsl_RoomCC_rm_lab_7_PreCreate.light_number", "8"},
        {"vsl_RoomCC_rm_lab_8_PreCreate.switch_number", "6"},   {"vsl_RoomCC_rm_lab_9_PreCreate.switch_number", "4"},
        {"vsl_RoomCC_rm_lab_10_PreCreate.switch_number", "2"},  {"vsl_RoomCC_rm_lab_11_PreCreate.switch_number", "3"},
        {"vsl_RoomCC_rm_lab_12_PreCreate.switch_number", "1"},  {"vsl_RoomCC_rm_lab_13_PreCreate.switch_number", "5"},
        {"vsl_RoomCC_rm_lab_14_PreCreate.switch_number", "7"},  {"vsl_RoomCC_rm_lab_15_Create.associated_puzzle", "puzzle1"},
        {"vsl_RoomCC_rm_lab_16_PreCreate.draw_dark", "true"},   {"vsl_RoomCC_rm_lab_16_PreCreate.light_name", "primary"},
        {"vsl_RoomCC_rm_lab_17_PreCreate.switch_number", "1337"}, {"vsl_RoomCC_rm_lab_18_Create.reset_type", "state"},
        {"vsl_RoomCC_rm_lab_19_Create.associated_puzzle", "puzzle2"}, {"vsl_RoomCC_rm_lab_20_Create.pad_name", "puzzle2"},
        {"vsl_RoomCC_rm_lab_21_Create.pad_name", "puzzle1"},    {"vsl_RoomCC_rm_lab_22_Create.reset_type", "tape"},
    };
    for (const Case& c : cases) {
        // Ends the test at the first absent key and names it, so the lookup below is only reached
        // for keys that exist.
        ASSERT_TRUE(values.contains(c.key)) << c.key;
        EXPECT_EQ(values.at(c.key), c.value) << c.key;
    }
}

}  // namespace
