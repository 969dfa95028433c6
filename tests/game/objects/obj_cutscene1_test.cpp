// The opening: Space moves the title and the intro rooms on, and the lab's reactor test runs as
// its dialogue script, from the announcer to the power cut.
#include "game/game_run.h"
#include "game/lab_probes.h"

#include "game/dialogue_texts.h"
#include "shell/frame/room_change.h"

#include <memory>
#include <string>
#include <vector>

class OpeningRoom : public GameRun, public testing::WithParamInterface<int32_t> {};

// Space pressed in an opening room goes on to the next room of the order in the same frame; the
// room has started its sequence first.
TEST_P(OpeningRoom, SpaceMovesToTheNextRoomAtOnce)
{
    static int32_t room = GetParam();
    room = GetParam();
    std::vector<ProbeStep> steps = {Do([](std::ostream&) { PendingRoomCode = room; }), WaitFrames(2),
                                    Do([](std::ostream& lines) {
                                        lines << "room=" << CurrentRoomIndex << "\n";
                                        RValue sequence{};
                                        GlobalVar(var_current_seqence, &sequence);
                                        lines << "sequence=" << ValueText(&sequence) << "\n";
                                        RValueFree(&sequence);
                                        WinInput_KeyDown(32, 0, false);
                                    }),
                                    Do([](std::ostream& lines) {
                                        WinInput_KeyUp(32, 0);
                                        lines << "after=" << CurrentRoomIndex << "\n";
                                    })};
    const auto values = RunGame(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("room"), std::to_string(room)) << Output();
    EXPECT_NE(values.at("sequence"), "-1") << "the room's sequence element";
    EXPECT_EQ(values.at("after"), std::to_string(room + 1));
}

INSTANTIATE_TEST_SUITE_P(Opening, OpeningRoom, testing::Values(0, 1, 2, 3));

// The lab's script as a player meets it: the announcer at once with fog and darkness off, the
// mascot's looks on the way, and after the last page of the test the power cut.
TEST_F(GameRun, TheLabsOpeningTellsTheReactorTestAndCutsThePower)
{
    auto seen = std::make_shared<std::vector<std::string>>();
    std::vector<ProbeStep> steps = {
        Do([](std::ostream&) { PendingRoomCode = Room_FindByName("rm_lab"); }), WaitFrames(1),
        Do([](std::ostream& lines) {
            lines << "first step=" << ObjectNumber(ObjectIndex_Cutscene1, var_dialog_seq) << "\n";
            lines << "fog=" << ObjectVariable(ObjectIndex_Shroud, var_fog_on) << "\n";
            lines << "dark=" << ObjectVariable(ObjectIndex_EmergencyLight, var_draw_dark) << "\n";
            lines << "visible=" << ObjectVariable(ObjectIndex_DialogSystem, var_is_visible) << "\n";
            lines << "portrait=" << ObjectVariable(ObjectIndex_DialogSystem, var_dialog_spr) << "\n";
            lines << "page=" << ObjectVariable(ObjectIndex_DialogSystem, var_page, 0) << "\n";
            lines << "input disabled=" << ObjectVariable(ObjectIndex_Player, var_input_disabled) << "\n";
        }),
        // Space until the last dialogue opens (step 8), noting the mascot's sprite at each step.
        WaitUntil([seen] {
            const std::string step = ObjectVariable(ObjectIndex_Cutscene1, var_dialog_seq);
            const std::string note = step + ":" + ObjectVariable(25, var_sprite_index);
            if (seen->empty() || seen->back() != note) seen->push_back(note);
            if (step == "8") {
                WinInput_KeyUp(32, 0);
                return true;
            }
            static bool down = false;
            if (down) {
                WinInput_KeyUp(32, 0);
            } else {
                WinInput_KeyDown(32, 0, false);
            }
            down = !down;
            return false;
        }),
        Do([seen](std::ostream& lines) {
            lines << "steps=";
            for (const std::string& note : *seen) lines << note << " ";
            lines << "\nlights=" << InstanceCount(ObjectIndex_LabLights) << "\nhologram=" << InstanceCount(ObjectIndex_ReactorHologram) << "\n";
            lines << "fog after=" << ObjectVariable(ObjectIndex_Shroud, var_fog_on) << "\n";
            lines << "dark after=" << ObjectVariable(ObjectIndex_EmergencyLight, var_draw_dark) << "\n";
            lines << "pages=" << ObjectVariable(ObjectIndex_DialogSystem, var_total_pages) << "\nlast page="
                  << ObjectVariable(ObjectIndex_DialogSystem, var_page, 1) << "\n";
            lines << "reactor behind=" << ObjectNumber(20, var_depth) - PlayerNumber(var_depth) << "\n";
        })};
    const auto values = RunGame(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("first step"), "2") << Output();
    EXPECT_EQ(values.at("fog"), "false");
    EXPECT_EQ(values.at("dark"), "false");
    EXPECT_EQ(values.at("visible"), "true");
    EXPECT_EQ(values.at("portrait"), "3");
    EXPECT_EQ(values.at("page"), dialogue::ReactorTest);
    EXPECT_EQ(values.at("input disabled"), "true");
    // Steps 3 and 4 run in one frame, as do 5 and 6: the script is never seen resting on 4 or 6.
    EXPECT_EQ(values.at("steps"), "2:25 3:24 5:6 7:6 8:6 ") << "step:mascot sprite";
    EXPECT_EQ(values.at("lights"), "0");
    EXPECT_EQ(values.at("hologram"), "0");
    EXPECT_EQ(values.at("fog after"), "true");
    EXPECT_EQ(values.at("dark after"), "true");
    EXPECT_EQ(values.at("pages"), "2");
    EXPECT_EQ(values.at("last page"), dialogue::TakeTheGun);
    EXPECT_EQ(values.at("reactor behind"), "1");
}
