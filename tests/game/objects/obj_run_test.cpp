// The tape computer runs its tape from the run button: one transition at least 50 steps after
// the last and never while the tape moves, each pair of cells one robot instruction, halting on
// 00 with the state that halted kept; the stop button halts a run where it stands.
#include "game/lab_probes.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>

namespace {

// Objects the game's code does not name by index.
constexpr int32_t ButtonStopObject = 18;

// What one run did, written when it has ended: the robot's moves, the tape's moves and the
// fewest frames between two of them, the final state, and the arrow's lowest row.
struct RunWatch {
    int32_t frame = 0;
    int32_t headMoves = 0;
    int32_t robotMoves = 0;
    int32_t lastTransition = -1;
    int32_t fewestFramesApart = 1000;
    double lastX = 0, lastY = 0, lastAngle = 0;
    double arrowLowest = 0;
    bool wasMoving = false;

    void Start()
    {
        lastX = ObjectNumber(ObjectIndex_Robot, var_x);
        lastY = ObjectNumber(ObjectIndex_Robot, var_y);
        lastAngle = ObjectNumber(ObjectIndex_Robot, var_image_angle);
    }

    void Transition()
    {
        if (lastTransition >= 0) fewestFramesApart = std::min(fewestFramesApart, frame - lastTransition);
        lastTransition = frame;
    }

    // Called each frame of the run.
    void Watch()
    {
        ++frame;
        const bool moving = !TapeAtRest();
        if (moving && !wasMoving) ++headMoves;
        wasMoving = moving;
        const double x = ObjectNumber(ObjectIndex_Robot, var_x), y = ObjectNumber(ObjectIndex_Robot, var_y);
        const double angle = ObjectNumber(ObjectIndex_Robot, var_image_angle);
        if (x != lastX || y != lastY || angle != lastAngle) {
            ++robotMoves;
            Transition();
        }
        lastX = x, lastY = y, lastAngle = angle;
        arrowLowest = std::max(arrowLowest, ObjectNumber(ObjectIndex_Arrow, var_y) - ObjectNumber(ObjectIndex_Arrow, var_orig_y));
    }
};

bool Running() { return ObjectNumber(ObjectIndex_Run, var_running) != 0; }

// Writes the tape from the head, sets the machine's state, presses run and watches until the
// program has halted and the tape rests; then writes what it saw.
std::vector<ProbeStep> RunProgram(const std::string& cells, double startState)
{
    auto watch = std::make_shared<RunWatch>();
    std::vector<ProbeStep> steps = EnterTheLab();
    steps.push_back(Do([=](std::ostream& lines) {
        WriteTapeFromHead(cells);
        Put(ObjectIndex_Run, var_cur_state, RValue_Real(startState));
        watch->Start();
        lines << "x0=" << watch->lastX << "\ny0=" << watch->lastY << "\n";
        StandAt(FindInstance(ObjectIndex_Run));
    }));
    // The press is seen in the draw pass of the frame after the key went down, after that
    // frame's step: the run has started and made no transition yet.
    steps.push_back(Do([](std::ostream&) { WinInput_KeyDown(69, 0, false); }));
    steps.push_back(Do([](std::ostream& lines) {
        WinInput_KeyUp(69, 0);
        lines << "started=" << Running() << "\n";
        StandClear();
    }));
    steps.push_back([=](std::ostream&) {
        watch->Watch();
        return (!Running() && TapeAtRest()) || watch->frame > 3000;
    });
    steps.push_back(Do([=](std::ostream& lines) {
        lines << "robot moves=" << watch->robotMoves << "\nhead moves=" << watch->headMoves << "\nstate=" << ObjectNumber(ObjectIndex_Run, var_cur_state)
              << "\nfewest apart=" << watch->fewestFramesApart << "\narrow lowest=" << watch->arrowLowest
              << "\nx=" << ObjectNumber(ObjectIndex_Robot, var_x) << "\ny=" << ObjectNumber(ObjectIndex_Robot, var_y)
              << "\nangle=" << ObjectNumber(ObjectIndex_Robot, var_image_angle) << "\n";
    }));
    return steps;
}

struct ProgramCase {
    const char* name;
    const char* cells;  // from the head on
    double startState;
    int32_t robotMoves;
    int32_t headMoves;
    double angle;
    double down;  // pixels the robot went down
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class TapeProgram : public GameRun, public testing::WithParamInterface<ProgramCase> {};

TEST_P(TapeProgram, RunsToItsHaltInStateTwo)
{
    const ProgramCase& c = GetParam();
    const auto values = RunGameInTheLab(StepsProbe(RunProgram(c.cells, c.startState)));
    EXPECT_EQ(values.at("started"), "1");
    EXPECT_EQ(values.at("state"), "2") << "the halt keeps the state that halted";
    EXPECT_EQ(values.at("robot moves"), std::to_string(c.robotMoves));
    EXPECT_EQ(values.at("head moves"), std::to_string(c.headMoves));
    EXPECT_EQ(values.at("angle"), (std::ostringstream() << c.angle).str());
    EXPECT_EQ(std::stod(values.at("y")) - std::stod(values.at("y0")), c.down);
    if (c.robotMoves > 1) {
        EXPECT_GE(std::stoi(values.at("fewest apart")), 50);
    }
    EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
}

INSTANTIATE_TEST_SUITE_P(
    Tapes, TapeProgram,
    testing::Values(ProgramCase{"blank", "", 1, 0, 1, 0, 0},
                    ProgramCase{"again after a halt, 0 under the head", "", 2, 0, 0, 0, 0},
                    ProgramCase{"again after a halt, 1 under the head", "1", 2, 1, 2, 270, 0},
                    ProgramCase{"forward then halt", "1100", 1, 1, 3, 0, 16},
                    ProgramCase{"right then halt", "0100", 1, 1, 3, 270, 0},
                    ProgramCase{"left then halt", "1000", 1, 1, 3, 90, 0},
                    ProgramCase{"forward twice then left", "11111000", 1, 3, 7, 90, 32}),
    [](const testing::TestParamInfo<ProgramCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST_F(GameRun, TheArrowStandsOnTheRowOfStateThreeReadingOne)
{
    const auto values = RunGameInTheLab(StepsProbe(RunProgram("1100", 1)));
    EXPECT_EQ(values.at("arrow lowest"), "50");
}

TEST_F(GameRun, TheStopButtonHaltsARunKeepingItsState)
{
    auto frames = std::make_shared<int32_t>(0);
    std::vector<ProbeStep> steps = EnterTheLab();
    steps.push_back(Do([](std::ostream&) {
        WriteTapeFromHead("111111111100");
        StandAt(FindInstance(ObjectIndex_Run));
    }));
    Append(steps, PressE());
    steps.push_back(Do([](std::ostream&) { StandClear(); }));
    // Into the first pause: state 3 has been entered.
    steps.push_back(WaitUntil([] { return ObjectNumber(ObjectIndex_Run, var_cur_state) == 3; }));
    steps.push_back(Do([](std::ostream&) { StandAt(FindInstance(ButtonStopObject)); }));
    Append(steps, PressE());
    steps.push_back(Do([](std::ostream& lines) {
        StandClear();
        lines << "running=" << ObjectNumber(ObjectIndex_Run, var_running) << "\npaused=" << ObjectNumber(ObjectIndex_Run, var_paused)
              << "\nstate=" << ObjectNumber(ObjectIndex_Run, var_cur_state) << "\n";
    }));
    steps.push_back(WaitFrames(200));
    steps.push_back(Do([](std::ostream& lines) {
        lines << "later state=" << ObjectNumber(ObjectIndex_Run, var_cur_state) << "\ny=" << ObjectNumber(ObjectIndex_Robot, var_y)
              << "\ny0=" << ObjectNumber(ObjectIndex_Robot, var_orig_y) << "\n";
    }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("running"), "0");
    EXPECT_EQ(values.at("paused"), "0");
    EXPECT_EQ(values.at("state"), "3");
    EXPECT_EQ(values.at("later state"), "3") << "nothing runs after the stop";
    EXPECT_EQ(values.at("y"), values.at("y0")) << "the robot never got its forward step";
}

TEST_F(GameRun, WhileAProgramRunsTheTapeButtonsIgnoreEAndTheResetsWork)
{
    std::vector<ProbeStep> steps = EnterTheLab();
    steps.push_back(Do([](std::ostream&) {
        WriteTapeFromHead("111111111100");
        Put(ObjectIndex_Run, var_running, Bool(true));
        Put(ObjectIndex_Run, var_paused, Bool(true));  // no transition while the buttons are tried
        StandAt(FindInstance(ButtonLeftObject));
    }));
    Append(steps, PressE());
    steps.push_back(Do([](std::ostream& lines) {
        lines << "left sprite=" << ObjectNumber(ButtonLeftObject, var_sprite_index) << "\nleft dir=" << ObjectNumber(ObjectIndex_ProgramTape, var_move_tape_dir) << "\n";
        StandAt(FindReset("state"));
    }));
    Append(steps, PressE());
    steps.push_back(Do([](std::ostream& lines) {
        StandClear();
        lines << "running=" << ObjectNumber(ObjectIndex_Run, var_running) << "\nstate=" << ObjectNumber(ObjectIndex_Run, var_cur_state) << "\n";
    }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("left sprite"), "70") << "the running look";
    EXPECT_EQ(values.at("left dir"), "0");
    EXPECT_EQ(values.at("running"), "0");
    EXPECT_EQ(values.at("state"), "1");
}
