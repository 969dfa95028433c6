// The tape computer's tape: a move of one cell commits after 16 tape steps to the left or 15 to
// the right, rotating the cells from the snapshot of its first step and telling the arrow the
// new head cell; a write during a move is replaced at the commit, and a tape reset abandons it.
#include "game/lab_probes.h"

#include <algorithm>
#include <string>

namespace {

// The strip moves left: each cell takes its right neighbour's value.
std::string MovedLeft(std::string cells)
{
    std::rotate(cells.begin(), cells.begin() + 1, cells.end());
    return cells;
}

std::string MovedRight(std::string cells)
{
    std::rotate(cells.rbegin(), cells.rbegin() + 1, cells.rend());
    return cells;
}

// Starts a move and writes, once the tape rests again, "<name>.before", ".after", ".frames"
// (the frames from the start to the rest) and ".arrow" (the arrow's cur_value).
std::vector<ProbeStep> Move(const std::string& name, int32_t direction)
{
    auto frames = std::make_shared<int32_t>(0);
    return {Do([=](std::ostream& lines) {
                lines << name << ".before=" << TapeText() << "\n";
                Put(ObjectIndex_ProgramTape, var_move_tape_dir, RValue_Real(direction));
            }),
            WaitUntil(TapeAtRest, frames), Do([=](std::ostream& lines) {
                lines << name << ".after=" << TapeText() << "\n" << name << ".frames=" << *frames << "\n";
                lines << name << ".arrow=" << ObjectNumber(ObjectIndex_Arrow, var_cur_value) << "\n";
            })};
}

}  // namespace

TEST_F(GameRun, TapeMovesRotateTheCellsAtTheirCommit)
{
    std::vector<ProbeStep> steps = EnterTheLab();
    steps.push_back(Do([](std::ostream&) { WriteTapeFromHead("01"); }));  // cell 10 set
    Append(steps, Move("left", -1));
    steps.push_back(Do([](std::ostream&) { WriteTapeFromHead("0110100111"); }));
    Append(steps, Move("right", 1));
    for (int32_t i = 0; i < 24; ++i) Append(steps, Move("lefts" + std::to_string(i), -1));
    for (int32_t i = 0; i < 24; ++i) Append(steps, Move("rights" + std::to_string(i), 1));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));

    EXPECT_EQ(values.at("left.after")[9], '1');
    EXPECT_EQ(values.at("left.after"), MovedLeft(values.at("left.before")));
    EXPECT_EQ(values.at("left.arrow"), "1");
    EXPECT_EQ(values.at("left.frames"), "16") << "counter 0 to 15, then the commit";
    EXPECT_EQ(values.at("right.after"), MovedRight(values.at("right.before")));
    EXPECT_EQ(values.at("right.after")[9], values.at("right.before")[8]);
    EXPECT_EQ(values.at("right.frames"), "15") << "the right move commits one step earlier";
    EXPECT_EQ(values.at("lefts23.after"), values.at("lefts0.before")) << "24 moves go round the tape";
    EXPECT_EQ(values.at("rights23.after"), values.at("rights0.before"));
    for (int32_t i = 0; i < 24; ++i) {
        EXPECT_EQ(values.at("lefts" + std::to_string(i) + ".after"), MovedLeft(values.at("lefts" + std::to_string(i) + ".before")));
    }
    EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
}

TEST_F(GameRun, AHeadWriteDuringAMoveIsReplacedAtTheCommit)
{
    std::vector<ProbeStep> steps = EnterTheLab();
    steps.push_back(Do([](std::ostream& lines) {
        WriteTapeFromHead("0011");
        lines << "before=" << TapeText() << "\n";
        Put(ObjectIndex_ProgramTape, var_move_tape_dir, RValue_Real(-1));
    }));
    steps.push_back(WaitFrames(5));
    steps.push_back(Do([](std::ostream& lines) {
        Put(ObjectIndex_ProgramTape, var_tape_values, RValue_Real(1), 9);
        lines << "during=" << TapeText() << "\n";
    }));
    steps.push_back(WaitUntil(TapeAtRest));
    steps.push_back(Do([](std::ostream& lines) { lines << "after=" << TapeText() << "\n"; }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("during")[9], '1');
    EXPECT_EQ(values.at("after"), MovedLeft(values.at("before")));
}

TEST_F(GameRun, TheTapeResetAbandonsAMoveAndLeavesABlankTapeAtRest)
{
    std::vector<ProbeStep> steps = EnterTheLab();
    steps.push_back(Do([](std::ostream&) {
        WriteTapeFromHead("110111");
        Put(ObjectIndex_ProgramTape, var_move_tape_dir, RValue_Real(-1));
    }));
    steps.push_back(WaitFrames(4));
    steps.push_back(Do([](std::ostream&) { StandAt(FindReset("tape")); }));
    Append(steps, PressE());
    steps.push_back(Do([](std::ostream& lines) {
        StandClear();
        lines << "reset=" << TapeText() << "\nresting=" << TapeAtRest() << "\n";
    }));
    steps.push_back(WaitFrames(20));
    steps.push_back(Do([](std::ostream& lines) { lines << "later=" << TapeText() << "\n"; }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("reset"), std::string(24, '0'));
    EXPECT_EQ(values.at("resting"), "1");
    EXPECT_EQ(values.at("later"), std::string(24, '0')) << "no rotation after the reset";
}
