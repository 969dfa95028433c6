// The laboratory's doors and trigger pads: each door unlocks once its puzzle is solved (with
// sound 6, once), an unlocked door opens within 50 pixels of the player and closes beyond 70, a
// locked door or one of no puzzle never opens, the lamp shows red then green; each pad speaks once,
// and the second restores the power.
#include "game/probe_actions.h"
#include "game/frame_readback.h"
#include "game/lab_probes.h"

#include "core/builtins/builtin_function_table.h"
#include "core/text/shared_text.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t UnlockSound = 6;
// Ids of eight single lamps, passed one by one to PutText as targets. The first test keeps 100020,
// the last in the list, red until its second stage.
constexpr int32_t PanelLights[] = {100013, 100015, 100019, 100017, 100016, 100014, 100018, 100020};

// Writes a string variable on a target, which can be the id of one instance, such as door->id or a
// lamp of PanelLights. The temporary value is built here and freed here, so the write has to come
// between the two.
void PutText(int32_t target, const LinkRecord& record, const char* text)
{
    RValue value{};
    RValueInitString(&value, text);
    Variable_WriteOnTarget(target, record.id, ArrayIndex_None, &value);
    RValueFree(&value);
}

// Finds the door by the text in its puzzle variable, so once a test rewrites that text the door
// answers to the new name and no longer to the old one.
CInstance* Door(const char* puzzle) { return FindWithText(var_associated_puzzle, puzzle); }

// The player `distance` pixels below the door's box, in line with its middle.
void PlayerBelow(CInstance* door, double distance)
{
    // The box is computed afresh before its bottom edge, boundingBox[3], is read. With a distance
    // of 60 the player's origin lands 60 pixels under that edge; a negative distance puts it above
    // the edge.
    door->ComputeBoundingBox(false);
    MoveTo(ObjectIndex_Player, CentreX(door), door->boundingBox[3] + distance);
}

}  // namespace

// Runs in two stages in one game: seven green lamps and one red, a reading after five frames, then
// the last lamp turns green and a second reading follows after ten.
TEST_F(GameRun, SevenGreenLampsKeepTheDoorLockedAndTheEighthUnlocksItWithOneSound)
{
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([](std::ostream&) { NoteSounds(); }), Do([](std::ostream&) {
                                        // All eight lamps are written in one step, so whatever
                                        // state the room gave them does not matter to the result.
                                        for (int32_t light : PanelLights) PutText(light, var_state, light == 100020 ? "red" : "green");
                                    }),
                                    WaitFrames(5), Do([](std::ostream& lines) {
                                        // The lock state and the number of plays are written with
                                        // nothing between them: "true0" means still locked with no
                                        // sound, "false1" unlocked with one.
                                        lines << "seven=" << InstanceVariable(Door("puzzle1"), var_locked) << Played(UnlockSound) << "\n";
                                        PutText(100020, var_state, "green");
                                    }),
                                    WaitFrames(10), Do([](std::ostream& lines) {
                                        // Ten frames pass after the last lamp turns green, so a
                                        // door that repeated its sound in each step would give a
                                        // count above 1 here.
                                        lines << "eight=" << InstanceVariable(Door("puzzle1"), var_locked) << Played(UnlockSound) << "\n";
                                        // The robot gets no key in this test, so the door of the
                                        // other puzzle has to stay locked although the panel is
                                        // solved.
                                        lines << "other door=" << InstanceVariable(Door("puzzle2"), var_locked) << "\n";
                                    })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("seven"), "true0") << Output();
    EXPECT_EQ(values.at("eight"), "false1");
    EXPECT_EQ(values.at("other door"), "true");
}

// The robot's door unlocks in the first step in which the robot holds the key and no program runs.
TEST_F(GameRun, TheComputersDoorUnlocksOnceTheRobotHoldsTheKeyAndNoProgramRuns)
{
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([](std::ostream&) { NoteSounds(); }), Do([](std::ostream&) {
                                        Put(ObjectIndex_Robot, var_has_key, Bool(true));
                                        // The key and the running program are set in the same
                                        // step. With the key set a step earlier, the door could
                                        // unlock before the program counted as running.
                                        Put(ObjectIndex_Run, var_running, Bool(true));
                                    }),
                                    WaitFrames(5), Do([](std::ostream& lines) {
                                        lines << "running=" << InstanceVariable(Door("puzzle2"), var_locked) << "\n";
                                        // Halting comes after the reading above, so that reading
                                        // still describes five frames with the key held and a
                                        // program running.
                                        Put(ObjectIndex_Run, var_running, Bool(false));
                                    }),
                                    Do([](std::ostream& lines) {
                                        // No WaitFrames stands before this step: the door has to
                                        // react in the very next step after the halt, and its
                                        // sound must have played once by then.
                                        lines << "halted=" << InstanceVariable(Door("puzzle2"), var_locked) << Played(UnlockSound) << "\n";
                                    })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("running"), "true") << Output();
    EXPECT_EQ(values.at("halted"), "false1") << "in the next step";
}

// One starting state of the door, the place where the player is held, and the door state expected
// at the end.
struct DoorDistanceCase {
    const char* name;
    const char* puzzle;  // the door's puzzle: "none" never unlocks
    // Written to the door at the start and also expected at the end: no case may change the lock,
    // not even the one that meets both unlocking conditions.
    bool locked;
    // True puts the door into the "open" state with its sprite before the run; false leaves the
    // state and sprite the room gave it.
    bool open;
    // Handed to PlayerBelow, so it counts from the bottom edge of the door's box, and below zero
    // the player stands above that edge.
    double distance;
    const char* state;  // after 40 steps
};

// GoogleTest calls this to print a parameter, so a failing case shows its name instead of the raw
// bytes of the struct.
void PrintTo(const DoorDistanceCase& c, std::ostream* out) { *out << c.name; }

class DoorDistance : public GameRun, public testing::WithParamInterface<DoorDistanceCase> {};

TEST_P(DoorDistance, OpensWithin50AndClosesBeyond70OnlyWhenUnlocked)
{
    // The steps capture this reference and run later, inside RunGameInTheLab. The parameter lives
    // as long as the test, so it is still valid then.
    const DoorDistanceCase& c = GetParam();
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([&c](std::ostream&) {
                                        CInstance* door = Door("puzzle2");
                                        // From here on the door may carry another puzzle name, so
                                        // the later steps look it up with c.puzzle and this step
                                        // goes on through the pointer it already holds.
                                        PutText(door->id, var_associated_puzzle, c.puzzle);
                                        Put(door->id, var_locked, Bool(c.locked));
                                        // Both ways to unlock are satisfied here, the key and the
                                        // eight green lamps, so a door that stays locked does so
                                        // because of its puzzle "none". The std::string makes this
                                        // a comparison of the text, not of two pointers.
                                        if (c.puzzle == std::string("none")) {
                                            Put(ObjectIndex_Robot, var_has_key, Bool(true));
                                            for (int32_t light : PanelLights) PutText(light, var_state, "green");
                                        }
                                        if (c.open) {
                                            PutText(door->id, var_state, "open");
                                            // The sprite is set together with the state so that
                                            // the door starts out consistently open.
                                            RValue sprite = RValue_Real(84);
                                            Variable_SetOnTarget(door->id, var_sprite_index.id, ArrayIndex_None, &sprite);
                                        }
                                        PlayerBelow(door, c.distance);
                                    })};
    // The player is put back in each of the 40 steps, measured from a freshly computed box, so the
    // distance holds even if the box changes as the door moves.
    for (int32_t i = 0; i < 40; ++i) {
        steps.push_back(Do([&c](std::ostream&) {
            // This loop runs its body at most once: it declares the pointer, skips the work when
            // no door is found, and ends by clearing it.
            for (CInstance* door = Door(c.puzzle); door; door = nullptr) PlayerBelow(door, c.distance);
        }));
    }
    steps.push_back(Do([&c](std::ostream& lines) {
        CInstance* door = Door(c.puzzle);
        lines << "state=" << InstanceVariable(door, var_state) << "\nlocked=" << InstanceVariable(door, var_locked) << "\n";
    }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("state"), c.state) << Output();
    EXPECT_EQ(values.at("locked"), c.locked ? "true" : "false");
}

// The cases surround the two limits. 40 is under 50 and opens a closed door, 80 is over 70 and
// closes an open one, and 60 lies between them, where a closed door stays closed and an open one
// stays open.
INSTANTIATE_TEST_SUITE_P(
    Doors, DoorDistance,
    testing::Values(DoorDistanceCase{"ClosedAt40Opens", "puzzle2", false, false, 40, "open"},
                    DoorDistanceCase{"ClosedAt60StaysClosed", "puzzle2", false, false, 60, "closed"},
                    DoorDistanceCase{"OpenAt60StaysOpen", "puzzle2", false, true, 60, "open"},
                    DoorDistanceCase{"OpenAt80Closes", "puzzle2", false, true, 80, "closed"},
                    DoorDistanceCase{"LockedAtZeroStaysClosed", "puzzle2", true, false, -16, "closed"},
                    DoorDistanceCase{"NoPuzzleNeverUnlocks", "none", true, false, 10, "closed"}),
    [](const testing::TestParamInfo<DoorDistanceCase>& info) { return std::string(info.param.name); });

// The lock lamp at (x + 16, y + 2), read back from the window: red while locked, green once open.
TEST_F(ReadBack, TheLockLampShowsRedThenGreen)
{
    std::map<bool, uint32_t> lamp;
    // The game is run and captured once for each lock state, and the two colours are compared
    // after both runs.
    for (bool locked : {true, false}) {
        const auto values = RunUntilCaptured(
            [locked](int32_t frame) {
                // Frames 0 and 1 pass untouched, like the WaitFrames(2) that opens the other
                // tests; the objects are changed from frame 2 on.
                if (frame < 2) return;
                // Fog and darkness would tint the lamp, and the colours below are compared
                // exactly, so both are switched off in each frame before the capture.
                Put(ObjectIndex_Shroud, var_fog_on, Bool(false));
                Put(ObjectIndex_EmergencyLight, var_draw_dark, Bool(false));
                CInstance* door = Door("puzzle2");
                Put(door->id, var_locked, Bool(locked));
                // 100 pixels is beyond the closing distance of 70, so the unlocked door stays shut
                // and the two captures differ in the lock alone.
                PlayerBelow(door, 100);
            },
            [](const CapturedFrame& window, std::ostream& lines) {
                CInstance* door = Door("puzzle2");
                const auto [cameraX, cameraY] = CameraPosition();
                // Subtracting the camera turns room coordinates into window ones: a door at x 200
                // with the camera at 50 is read at 200 + 16 - 50 = 166. The mask drops the top
                // byte and keeps the three colour bytes.
                lines << "lamp=" << (window.At(int32_t(door->x + 16 - cameraX), int32_t(door->y + 2 - cameraY)) & 0xFFFFFF) << "\n";
            },
            8);
        lamp[locked] = uint32_t(std::stoul(values.at("lamp")));
    }
    // Red sits in the lowest byte, so 0x0000FF is full red and 0x008000 is a green of 128.
    EXPECT_EQ(lamp[true], 0x0000FFu) << "red";
    EXPECT_EQ(lamp[false], 0x008000u) << "green";
}

// The first pad speaks once however long the player stands on it; the second also ends the
// darkness, the beacon and the fog.
TEST_F(GameRun, EachPadSpeaksOnceAndTheSecondRestoresThePower)
{
    // The player is put on the first pad, left there for 20 frames, then moved to the second for
    // 20 more, with the dialog read at the end of each stay.
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([](std::ostream&) { StandAt(FindWithText(var_pad_name, "puzzle1")); }),
                                    WaitFrames(20), Do([](std::ostream& lines) {
                                        CInstance* box = FindInstance(ObjectIndex_DialogSystem);
                                        lines << "first pages=" << InstanceVariable(box, var_total_pages) << "\n";
                                        // A dialog started again in each step would keep falling
                                        // back to its first characters, so more than 5 revealed
                                        // shows that it was started once and left to run.
                                        lines << "first revealed=" << (RValueToReal(MemberOf(box, var_current_char.id)) > 5) << "\n";
                                        // Read before the player moves to the second pad, to show
                                        // that the first pad left the darkness on and that the
                                        // later 0 is the second pad's work.
                                        lines << "dark before=" << ObjectNumber(ObjectIndex_EmergencyLight, var_draw_dark) << "\n";
                                        StandAt(FindWithText(var_pad_name, "puzzle2"));
                                    }),
                                    WaitFrames(20), Do([](std::ostream& lines) {
                                        CInstance* box = FindInstance(ObjectIndex_DialogSystem);
                                        lines << "second pages=" << InstanceVariable(box, var_total_pages) << "\n";
                                        lines << "second revealed=" << (RValueToReal(MemberOf(box, var_current_char.id)) > 5) << "\n";
                                        // Three numbers in a row: darkness, beacon and fog. "000"
                                        // means that all three are off.
                                        lines << "power=" << ObjectNumber(ObjectIndex_EmergencyLight, var_draw_dark)
                                              << ObjectNumber(ObjectIndex_EmergencyLight, var_light_enabled)
                                              << ObjectNumber(ObjectIndex_Shroud, var_fog_on) << "\n";
                                    })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("first pages"), "1") << Output();
    EXPECT_EQ(values.at("first revealed"), "1") << "started once, not every step";
    EXPECT_EQ(values.at("dark before"), "1");
    EXPECT_EQ(values.at("second pages"), "7");
    EXPECT_EQ(values.at("second revealed"), "1");
    EXPECT_EQ(values.at("power"), "000");
}
