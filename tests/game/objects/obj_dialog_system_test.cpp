// The dialogue box's state as the laboratory starts, and as show_dialog hands it pages.
#include "game/game_run.h"
#include "game/lab_probes.h"
#include "game/objects/objects.h"
#include "game/probe_values.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_function_table.h"
#include "core/objects/global_object.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/scripts/scripts.h"
#include "script/code/compiled_calls.h"
#include "script/variables/variable_targets.h"
#include "shell/input/win_input.h"

#include <string>

namespace {

const LinkRecord* const dialogueVariables[] = {&var_is_visible,      &var_total_pages,  &var_current_page, &var_char_speed,
                                               &var_current_char,    &var_draw_next_char, &var_dialog_spr,
                                               &var_picture_box_position_x, &var_picture_box_position_y,
                                               &var_margin_x_left,   &var_margin_x_right, &var_margin_y_top,
                                               &var_dialog_box_position_x, &var_dialog_box_width,
                                               &var_dialog_box_position_y};


void WriteDialogueState(std::ostream& lines, const char* prefix)
{
    for (const LinkRecord* record : dialogueVariables)
        lines << prefix << record->name << "=" << ObjectVariable(ObjectIndex_DialogSystem, *record) << "\n";
    lines << prefix << "page0=" << ObjectVariable(ObjectIndex_DialogSystem, var_page, 0) << "\n";
}

// An instance of the object beside the room's own, as a later enemy would be.
void CreateInstanceOf(int32_t object)
{
    RValue arguments[] = {RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(object)};
    RValue* pointers[] = {&arguments[0], &arguments[1], &arguments[2], &arguments[3]};
    RValue made{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(GlobalObject, GlobalObject, &made, 4, Builtin_FindIndex("instance_create_depth"), pointers);
}

int32_t InstancesOf(int32_t object)
{
    RValue argument = RValue_Real(object);
    RValue* arguments[] = {&argument};
    RValue count{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(GlobalObject, GlobalObject, &count, 1, Builtin_FindIndex("instance_number"), arguments);
    return int32_t(count.real);
}

// show_dialog(sprite 3, [first, second]) as a pad or the cutscene calls it.
void ShowTwoPages(RValue* pages, const char* first = "first page", const char* second = "second")
{
    RValue texts[2] = {};
    RValueInitString(&texts[0], first);
    RValueInitString(&texts[1], second);
    RValue* elements[] = {&texts[0], &texts[1]};
    *pages = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(GlobalObject, GlobalObject, pages, 2, Builtin_FindIndex("@@NewVSLArray@@"), elements);
    RValueFree(&texts[0]);
    RValueFree(&texts[1]);
    RValue arguments[] = {RValue_Real(3), *pages};
    RValue* pointers[] = {&arguments[0], &arguments[1]};
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    vsl_Script_show_dialog(GlobalObject, GlobalObject, &result, 2, pointers);
}

TEST_F(GameRun, TheDialogueBoxStartsHiddenWithItsLayoutAndFirstPage)
{
    // The lab's opening has used the box by now: its create event runs again on the lab's box.
    const auto values = RunGameInTheLab([](int32_t, std::ostream& lines) {
        CInstance* box = FindInstance(ObjectIndex_DialogSystem);
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        vsl_Object_obj_dialog_system_Create_0(box, box, &result, 0, nullptr);
        WriteDialogueState(lines, "");
        return false;
    });
    const std::pair<const char*, const char*> expected[] = {
        {"is_visible", "false"}, {"total_pages", "1"}, {"current_page", "0"}, {"char_speed", "0.025"},
        {"current_char", "0"}, {"draw_next_char", "true"}, {"dialog_spr", "9"}, {"picture_box_position_x", "0"},
        {"picture_box_position_y", "275"}, {"margin_x_left", "25"}, {"margin_x_right", "30"}, {"margin_y_top", "25"},
        {"dialog_box_position_x", "115"}, {"dialog_box_width", "570"}, {"dialog_box_position_y", "275"},
        {"page0", "Power has been restored!"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(values.at(name), value) << name;
}

TEST_F(GameRun, ShowDialogHandsTheBoxItsPagesAndTakesThePlayersInput)
{
    const auto values = RunGameInTheLab([](int32_t, std::ostream& lines) {
        CreateInstanceOf(ObjectIndex_FrozenByDialogue);
        lines << "frozen before=" << InstancesOf(ObjectIndex_FrozenByDialogue) << "\n";
        RValue pages{};
        ShowTwoPages(&pages);
        WriteDialogueState(lines, "");
        RValue shown{};
        RValueSetUnset(&shown);
        GetObjectVariable(ObjectIndex_DialogSystem, var_page.id, ArrayIndex_None, &shown);
        lines << "shared=" << (RValueKind(&shown) == ValueKind_Array && shown.array == pages.array) << "\n";
        lines << "page1=" << ObjectVariable(ObjectIndex_DialogSystem, var_page, 1) << "\n";
        lines << "input_disabled=" << ObjectVariable(ObjectIndex_Player, var_input_disabled) << "\n";
        lines << "frozen after=" << InstancesOf(ObjectIndex_FrozenByDialogue) << "\n";
        RValueFree(&shown);
        RValueFree(&pages);
        return false;
    });
    EXPECT_EQ(values.at("is_visible"), "true");
    EXPECT_EQ(values.at("total_pages"), "2");
    EXPECT_EQ(values.at("current_page"), "0");
    EXPECT_EQ(values.at("current_char"), "0");
    EXPECT_EQ(values.at("dialog_spr"), "3");
    EXPECT_EQ(values.at("page0"), "first page");
    EXPECT_EQ(values.at("page1"), "second");
    EXPECT_EQ(values.at("shared"), "1") << "the box shows the caller's array, not a copy";
    EXPECT_EQ(values.at("input_disabled"), "true");
    EXPECT_EQ(values.at("frozen before"), "1");
    EXPECT_EQ(values.at("frozen after"), "0") << "object 12 is deactivated while the dialogue is shown";
    EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
}

// The box's progress after each frame's draw: one character per frame at 60 frames per second,
// counted on the wrapped page; Space completes the page, then turns it, then closes the box.
TEST_F(GameRun, TheBoxRevealsACharacterPerFrameAndSpaceCompletesTurnsAndCloses)
{
    const auto values = RunGameInTheLab([](int32_t frame, std::ostream& lines) {
        static RValue pages{};
        if (frame == 1) ShowTwoPages(&pages, "abcdef", "x");
        // Space goes down after the draws of frames 3, 5 and 7, as a window message between frames.
        if (frame == 3 || frame == 5 || frame == 7) WinInput_KeyDown(32, 0, false);
        if (frame == 4 || frame == 6 || frame == 8) WinInput_KeyUp(32, 0);
        lines << "f" << frame << "=" << ObjectVariable(ObjectIndex_DialogSystem, var_current_page) << ":"
              << ObjectVariable(ObjectIndex_DialogSystem, var_current_char) << ":"
              << ObjectVariable(ObjectIndex_DialogSystem, var_is_visible) << "\n";
        lines << "f" << frame << ".input_disabled=" << ObjectVariable(ObjectIndex_Player, var_input_disabled) << "\n";
        if (frame < 9) return true;
        RValueFree(&pages);
        return false;
    });
    const char* expected[] = {"0:0:true",  // shown after the first frame's draw
                              "0:1:true", "0:2:true",
                              "0:6:true",  // the reveal, then Space completes the page
                              "0:6:true",
                              "1:0:true",  // Space on a complete page turns it
                              "1:1:true",
                              "1:1:false",  // Space on the last complete page closes the box
                              "1:1:false"};
    for (int32_t frame = 1; frame <= 9; ++frame)
        EXPECT_EQ(values.at("f" + std::to_string(frame)), expected[frame - 1]) << "frame " << frame;
    EXPECT_EQ(values.at("f7.input_disabled"), "true");
    EXPECT_EQ(values.at("f8.input_disabled"), "false") << "closing gives the player its input back";
    EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
}

// The reveal comes before the key test in the box's draw, so Space held on the frame that reveals
// the last character already turns the page.
TEST_F(GameRun, SpaceOnTheFrameOfTheLastCharacterTurnsThePage)
{
    const auto values = RunGameInTheLab([](int32_t frame, std::ostream& lines) {
        static RValue pages{};
        if (frame == 1) ShowTwoPages(&pages, "ab", "x");
        // Down between frames 2 and 3: frame 3 reveals "b" and sees Space pressed.
        if (frame == 2) WinInput_KeyDown(32, 0, false);
        lines << "f" << frame << "=" << ObjectVariable(ObjectIndex_DialogSystem, var_current_page) << ":"
              << ObjectVariable(ObjectIndex_DialogSystem, var_current_char) << "\n";
        if (frame < 3) return true;
        RValueFree(&pages);
        return false;
    });
    EXPECT_EQ(values.at("f2"), "0:1");
    EXPECT_EQ(values.at("f3"), "1:0");
}

// A new show_dialog while a dialogue is shown replaces its pages and starts again at page 0.
TEST_F(GameRun, ANewDialogueStartsAgainAtItsFirstPage)
{
    const auto values = RunGameInTheLab([](int32_t frame, std::ostream& lines) {
        static RValue pages{}, more{};
        if (frame == 1) ShowTwoPages(&pages, "a", "b");
        if (frame == 2) WinInput_KeyDown(32, 0, false);
        if (frame == 3) {
            WinInput_KeyUp(32, 0);
            lines << "turned=" << ObjectVariable(ObjectIndex_DialogSystem, var_current_page) << "\n";
            ShowTwoPages(&more, "new first", "new second");
        }
        if (frame < 4) return true;
        lines << "page=" << ObjectVariable(ObjectIndex_DialogSystem, var_current_page) << "\n";
        lines << "text=" << ObjectVariable(ObjectIndex_DialogSystem, var_page, 0) << "\n";
        lines << "visible=" << ObjectVariable(ObjectIndex_DialogSystem, var_is_visible) << "\n";
        RValueFree(&pages);
        RValueFree(&more);
        return false;
    });
    EXPECT_EQ(values.at("turned"), "1") << "Space turned to the second page";
    EXPECT_EQ(values.at("page"), "0");
    EXPECT_EQ(values.at("text"), "new first");
    EXPECT_EQ(values.at("visible"), "true");
}

}  // namespace
