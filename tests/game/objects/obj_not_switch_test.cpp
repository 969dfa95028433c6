// The light panel: each NOT switch, pressed with E from where the player stands, inverts the
// lamps of its row in their next step; switches 1, 2, 4, 6 and 7 together are the one set that
// turns all eight green. Switch 1337 is the tape computer's write key. No switch works while a
// program runs.
#include "game/lab_probes.h"

#include <bitset>
#include <string>
#include <vector>

namespace {

// Each test queues its presses and reads as a list of steps, which run only when RunGameInTheLab
// plays them inside the game. The steps write key=value lines, and the expectations check the
// values returned afterwards. Presses add up within a run, so what a lamp text means depends on
// every press queued before it.
constexpr int32_t ObjectIndex_NotSwitch = 15;

const char* const AllRed = "rrrrrrrr";
const char* const AllGreen = "gggggggg";

// Presses switch `number` and writes the lamps a few frames later under `key`.
std::vector<ProbeStep> PressSwitch(double number, const std::string& key = "")
{
    // The lambda copies the number because it runs long after this function has returned.
    std::vector<ProbeStep> steps = {Do([number](std::ostream&) { StandAt(FindInstance(ObjectIndex_NotSwitch, &var_switch_number, number)); })};
    Append(steps, PressE());
    steps.push_back(Do([](std::ostream&) { StandClear(); }));
    // The lamps change in their own next step, so reading them straight after the press could show
    // the old row.
    steps.push_back(WaitFrames(2));
    if (!key.empty()) steps.push_back(Do([key](std::ostream& lines) { lines << key << "=" << LampsText() << "\n"; }));
    return steps;
}

// A lamp row as a bit set: bit i for lamp L(i + 1).
std::bitset<8> LampRow(const std::string& lamps)
{
    std::bitset<8> row;
    // The leftmost character becomes bit 0, so "ggrgrrrr" sets bits 0, 1 and 3. The text must hold
    // at least eight characters.
    for (size_t i = 0; i < 8; ++i) row[i] = lamps[i] == 'g';
    return row;
}

}  // namespace

TEST_F(GameRun, EachSwitchInvertsItsRowAndOneSetOfSwitchesTurnsAllGreen)
{
    std::vector<ProbeStep> steps = EnterTheLab();
    for (int32_t number = 1; number <= 7; ++number) {
        Append(steps, PressSwitch(number, "row" + std::to_string(number)));
        // The second press takes the row back to all red, so the next switch's row is read on its
        // own.
        Append(steps, PressSwitch(number, "twice" + std::to_string(number)));
    }
    for (int32_t number : {7, 4, 1, 6, 2}) Append(steps, PressSwitch(number));
    steps.push_back(Do([](std::ostream& lines) { lines << "solved=" << LampsText() << "\n"; }));
    // The same five switches in another order: each row is inverted a second time, which cancels
    // the first whatever the order.
    for (int32_t number : {1, 2, 4, 6, 7}) Append(steps, PressSwitch(number));
    steps.push_back(Do([](std::ostream& lines) { lines << "undone=" << LampsText() << "\n"; }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));

    const char* const expectedRows[] = {"ggrgrrrr", "rggrgrrr", "grrgrgrr", "rgrggrgr", "rrgrgrrg", "rrrgrggr", "rrrrgrgg"};
    std::vector<std::bitset<8>> rows;
    for (int32_t number = 1; number <= 7; ++number) {
        EXPECT_EQ(values.at("row" + std::to_string(number)), expectedRows[number - 1]) << "switch " << number;
        EXPECT_EQ(values.at("twice" + std::to_string(number)), AllRed) << "switch " << number << " pressed twice";
        rows.push_back(LampRow(values.at("row" + std::to_string(number))));
    }
    // From the rows seen: the sets of distinct switches that turn every lamp green.
    std::vector<int32_t> solutions;
    // Bit s stands for switch s + 1. The empty set is left out, as it inverts nothing. In
    // 0b1101011, L2 lies in rows 1, 2 and 4, and three inversions leave it green.
    for (int32_t set = 1; set < 128; ++set) {
        std::bitset<8> lamps;
        for (int32_t s = 0; s < 7; ++s)
            if (set & (1 << s)) lamps ^= rows[s];
        if (lamps.all()) solutions.push_back(set);
    }
    EXPECT_EQ(solutions, std::vector<int32_t>{0b1101011}) << "switches 1, 2, 4, 6 and 7 alone";
    EXPECT_EQ(values.at("solved"), AllGreen);
    EXPECT_EQ(values.at("undone"), AllRed);
}

TEST_F(GameRun, StandingAtTwoSwitchesOnePressFiresBothAndASharedLampInvertsOnce)
{
    std::vector<ProbeStep> steps = EnterTheLab();
    steps.push_back(Do([](std::ostream&) {
        CInstance* first = FindInstance(ObjectIndex_NotSwitch, &var_switch_number, 1);
        CInstance* second = FindInstance(ObjectIndex_NotSwitch, &var_switch_number, 2);
        // Switch 2 is put 8 pixels right of switch 1, so a player standing at the first is within
        // reach of both.
        MoveTo(second->id, first->x + 8, first->y);
        StandAt(first);
    }));
    Append(steps, PressE());
    steps.push_back(WaitFrames(2));
    steps.push_back(Do([](std::ostream& lines) { lines << "lamps=" << LampsText() << "\n"; }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    // Rows 1, 2, 4 and 2, 3, 5 together cover L1 to L5. Inverting L2 once per switch would give
    // "grgggrrr" instead.
    EXPECT_EQ(values.at("lamps"), "gggggrrr") << "L2 lies in both rows";
}

TEST_F(GameRun, TheWriteKeyFlipsTheHeadCellAndNoSwitchWorksWhileAProgramRuns)
{
    std::vector<ProbeStep> steps = EnterTheLab();
    Append(steps, PressSwitch(1337));
    steps.push_back(Do([](std::ostream& lines) {
        lines << "head=" << TapeText()[9] << "\narrow=" << ObjectNumber(ObjectIndex_Arrow, var_cur_value) << "\n";
    }));
    Append(steps, PressSwitch(1337));
    steps.push_back(Do([](std::ostream& lines) {
        lines << "head again=" << TapeText()[9] << "\narrow again=" << ObjectNumber(ObjectIndex_Arrow, var_cur_value) << "\n";
        // The flags are set only after the second press has put the cell back to 0, so a key that
        // still worked would show as 1 below.
        Put(ObjectIndex_Run, var_running, Bool(true));
        Put(ObjectIndex_Run, var_paused, Bool(true));
    }));
    // No lamp switch was pressed earlier in this run, so all red here means the press changed
    // nothing.
    Append(steps, PressSwitch(1, "running"));
    Append(steps, PressSwitch(1337));
    steps.push_back(Do([](std::ostream& lines) {
        lines << "head running=" << TapeText()[9] << "\nkey sprite=";
        lines << ObjectNumber(FindInstance(ObjectIndex_NotSwitch, &var_switch_number, 1337)->id, var_sprite_index) << "\n";
    }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("head"), "1");
    EXPECT_EQ(values.at("arrow"), "1");
    EXPECT_EQ(values.at("head again"), "0");
    EXPECT_EQ(values.at("arrow again"), "0");
    EXPECT_EQ(values.at("running"), AllRed);
    EXPECT_EQ(values.at("head running"), "0");
    EXPECT_EQ(values.at("key sprite"), "33");
}
