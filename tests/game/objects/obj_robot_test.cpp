// The robot carries out one instruction a step: quarter turns to its own left and right, and a
// forward step that a maze wall stops with a bump; it takes the key chip for good.
#include "game/probe_actions.h"
#include "game/lab_probes.h"

#include "core/builtins/builtin_function_table.h"

#include <string>
#include <vector>

namespace {

constexpr int32_t MazeKeyObject = 2;  // the code names it by its own instance only

// These live at namespace scope because the steps built by Instruct refer to them long after that
// call has returned.
const RValue left = ConstString("L");
const RValue right = ConstString("R");
const RValue forward = ConstString("FWD");

// Gives the robot one instruction and lets it carry it out.
std::vector<ProbeStep> Instruct(const RValue& instruction)
{
    // The step holds a reference to the instruction, not a copy, and runs only when the probe
    // plays the steps. The argument must therefore outlive the run: pass one of the constants
    // above, not a temporary.
    return {Do([&instruction](std::ostream&) {
                // The flag and the instruction are set in one step, so no frame passes with only
                // one of them in place; the wait then gives the robot a frame to act.
                Put(ObjectIndex_Robot, var_do_move, Bool(true));
                Put(ObjectIndex_Robot, var_move_description, instruction);
            }),
            WaitFrames(1)};
}

std::vector<ProbeStep> WriteAngle(const std::string& key)
{
    // The key is captured by value, since the caller's string may be gone by the time this step
    // runs.
    return {Do([key](std::ostream& lines) { lines << key << "=" << ObjectNumber(ObjectIndex_Robot, var_image_angle) << "\n"; })};
}

}  // namespace

// Checks that angles wrap within one turn: four lefts go 90, 180, 270, 0, and a right from 0 gives
// 270, not -90. Each block starts from the angle the one before left, so the order of the steps
// matters.
TEST_F(GameRun, FourTurnsEitherWayAndLeftThenRightComeBackToTheStartAngle)
{
    std::vector<ProbeStep> steps = EnterTheLab();
    Append(steps, Instruct(left));
    Append(steps, WriteAngle("one left"));
    for (int i = 0; i < 3; ++i) Append(steps, Instruct(left));
    Append(steps, WriteAngle("four lefts"));
    Append(steps, Instruct(right));
    Append(steps, WriteAngle("one right"));
    for (int i = 0; i < 3; ++i) Append(steps, Instruct(right));
    Append(steps, WriteAngle("four rights"));
    Append(steps, Instruct(left));
    Append(steps, Instruct(right));
    Append(steps, WriteAngle("left then right"));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("one left"), "90");
    EXPECT_EQ(values.at("four lefts"), "0");
    EXPECT_EQ(values.at("one right"), "270");
    EXPECT_EQ(values.at("four rights"), "0");
    EXPECT_EQ(values.at("left then right"), "0");
}

// An unchanged position alone would also fit an instruction that was never carried out; the sounds
// show that the step was tried.
TEST_F(GameRun, AForwardStepIntoAWallBumpsAndStays)
{
    std::vector<ProbeStep> steps = EnterTheLab();
    steps.push_back(Do([](std::ostream& lines) {
        NoteSounds();
        MoveTo(ObjectIndex_Robot, ObjectNumber(ObjectIndex_Robot, var_orig_x), ObjectNumber(ObjectIndex_Robot, var_orig_y));
        lines << "x0=" << ObjectNumber(ObjectIndex_Robot, var_x) << "\ny0=" << ObjectNumber(ObjectIndex_Robot, var_y) << "\n";
    }));
    // Facing up from the start, whose cell above is the maze's wall.
    steps.push_back(Do([](std::ostream&) {
        // At angle 0 a forward step goes down the room, so half a turn faces up.
        RValue up = RValue_Real(180);
        Variable_SetOnTarget(ObjectIndex_Robot, var_image_angle.id, ArrayIndex_None, &up);
        // Empties the list just before the instruction, so that sounds from placing the robot
        // don't count.
        SoundsPlayed.clear();
    }));
    Append(steps, Instruct(forward));
    steps.push_back(Do([](std::ostream& lines) {
        lines << "x=" << ObjectNumber(ObjectIndex_Robot, var_x) << "\ny=" << ObjectNumber(ObjectIndex_Robot, var_y) << "\nsounds=";
        // A space follows each sound, the last included, hence the trailing space in the expected
        // text.
        for (int32_t sound : SoundsPlayed) lines << sound << " ";
        lines << "\n";
    }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("x"), values.at("x0"));
    EXPECT_EQ(values.at("y"), values.at("y0"));
    EXPECT_EQ(values.at("sounds"), "26 20 ");
}

TEST_F(GameRun, TheRobotTakesTheKeyForGoodAndAStateResetKeepsIt)
{
    std::vector<ProbeStep> steps = EnterTheLab();
    steps.push_back(Do([](std::ostream&) {
        CInstance* key = FindInstance(MazeKeyObject);
        MoveTo(ObjectIndex_Robot, key->x, key->y);
    }));
    steps.push_back(WaitFrames(2));
    steps.push_back(Do([](std::ostream& lines) {
        // Looks the key up afresh, as the instance found in the earlier step should be gone by
        // now.
        lines << "has key=" << ObjectNumber(ObjectIndex_Robot, var_has_key) << "\nkey left=" << (FindInstance(MazeKeyObject) != nullptr) << "\n";
        // The robot is turned away from 0 and stands on the key's cell, so the angle and position
        // checked after the reset can't pass by having never changed.
        RValue turned = RValue_Real(90);
        Variable_SetOnTarget(ObjectIndex_Robot, var_image_angle.id, ArrayIndex_None, &turned);
        StandAt(FindReset("state"));
    }));
    Append(steps, PressE());
    steps.push_back(Do([](std::ostream& lines) {
        StandClear();
        lines << "after reset=" << ObjectNumber(ObjectIndex_Robot, var_has_key) << "\nat start="
              << (ObjectNumber(ObjectIndex_Robot, var_x) == ObjectNumber(ObjectIndex_Robot, var_orig_x) &&
                  ObjectNumber(ObjectIndex_Robot, var_y) == ObjectNumber(ObjectIndex_Robot, var_orig_y))
              << "\nangle=" << ObjectNumber(ObjectIndex_Robot, var_image_angle) << "\n";
    }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("has key"), "1");
    EXPECT_EQ(values.at("key left"), "0");
    EXPECT_EQ(values.at("after reset"), "1");
    EXPECT_EQ(values.at("at start"), "1");
    EXPECT_EQ(values.at("angle"), "0");
}
