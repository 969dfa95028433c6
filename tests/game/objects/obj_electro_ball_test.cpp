// The electro gun and its balls: the pickup equips the player with the 64-bit integer 1 once; with
// the gun space fires at most three balls the way the player faces, a ball fired while walking jumps
// ahead on its first draw; a ball bursts on box colliders and doors, and passes the low colliders,
// the mascot and a box collider that lets shots through.
#include "game/lab_probes.h"
#include "game/probe_actions.h"

#include "core/builtins/builtin_function_table.h"
#include "core/text/shared_text.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t ElectroBall = 8;
constexpr int32_t ShotSound = 10;
constexpr int32_t PickupSound = 23;
constexpr int32_t BurstSound = 27;
constexpr int32_t SpaceKey = 32;
constexpr int32_t RightKey = 68;  // D


// Gives the player the same kind and value as the pickup does, so the shooting tests need not walk
// to the gun first.
void Equip() { Put(ObjectIndex_Player, var_weapon_equipped, Int64(1)); }

// Key down and key up are two separate steps, so the game sees the key held in between, and
// several presses appended in a row count as separate ones.
std::vector<ProbeStep> PressSpace()
{
    return {Do([](std::ostream&) { WinInput_KeyDown(SpaceKey, 0, false); }), Do([](std::ostream&) { WinInput_KeyUp(SpaceKey, 0); })};
}

}  // namespace

TEST_F(GameRun, TouchingTheGunEquipsThePlayerOnceWithASound)
{
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([](std::ostream& lines) {
                                        NoteSounds();
                                        lines << "before=" << ValueText(MemberOf(FindInstance(ObjectIndex_Player), var_weapon_equipped.id)) << "\n";
                                        StandAt(FindInstance(16));
                                    }),
                                    WaitFrames(5), Do([](std::ostream& lines) {
                                        const RValue* equipped = MemberOf(FindInstance(ObjectIndex_Player), var_weapon_equipped.id);
                                        // The kind is checked beside the number because i64 is
                                        // read straight from the value and means 1 only if an
                                        // Int64 is stored there; a real 1 would fail on the kind.
                                        lines << "kind=" << RValueKind(equipped) << "\nvalue=" << equipped->i64 << "\n";
                                        // The player has stood at the gun's place for five frames
                                        // by now, so one sound and no gun left show that the
                                        // pickup happened a single time.
                                        lines << "sound=" << Played(PickupSound) << "\ngun=" << InstanceCount(GunObject) << "\n";
                                    })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("before"), "0") << Output();
    EXPECT_EQ(values.at("kind"), std::to_string(ValueKind_Int64));
    EXPECT_EQ(values.at("value"), "1");
    EXPECT_EQ(values.at("sound"), "1");
    EXPECT_EQ(values.at("gun"), "0");
}

// Without the gun space does nothing; with it, at most three balls fly at once.
TEST_F(GameRun, SpaceFiresOnlyWithTheGunAndAtMostThreeBalls)
{
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([](std::ostream&) { NoteSounds(); })};
    // This press comes before Equip, so the "unarmed" reading covers a full press and release
    // without the gun.
    Append(steps, PressSpace());
    steps.push_back(Do([](std::ostream& lines) {
        lines << "unarmed=" << InstanceCount(ElectroBall) << Played(ShotSound) << "\n";
        Equip();
    }));
    // Four presses take eight steps, and the first three balls must still be flying when they are
    // counted. The reading "33" is three balls followed by three shot sounds.
    for (int32_t shot = 0; shot < 4; ++shot) Append(steps, PressSpace());
    steps.push_back(Do([](std::ostream& lines) { lines << "armed=" << InstanceCount(ElectroBall) << Played(ShotSound) << "\n"; }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("unarmed"), "00") << Output();
    EXPECT_EQ(values.at("armed"), "33") << "the fourth shot makes no ball and no sound";
}

// Fired while walking right, the ball starts 13 pixels right of the player, jumps 20 and moves 4
// on its first draw, then 4 a draw.
TEST_F(GameRun, ABallFiredWhileWalkingJumpsAheadOnItsFirstDraw)
{
    // The steps run one after another, long after they are built, so the starting place and the
    // track are held in shared pointers that the lambdas own together.
    auto fired = std::make_shared<double>(0);
    auto track = std::make_shared<std::string>();
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([](std::ostream&) {
                                        Equip();
                                        // The key is not released in this test, so the player is
                                        // still walking when the shot is fired three frames later.
                                        WinInput_KeyDown(RightKey, 0, false);
                                    }),
                                    WaitFrames(3), Do([fired](std::ostream&) {
                                        *fired = PlayerNumber(var_x);
                                        // The player's x is stored just before the key goes down,
                                        // and all offsets in the track are measured from that
                                        // value.
                                        WinInput_KeyDown(SpaceKey, 0, false);
                                    })};
    for (int32_t frame = 0; frame < 3; ++frame) {
        steps.push_back(Do([fired, track](std::ostream&) {
            // The first pass ends the press; the later passes release a key that is already up.
            WinInput_KeyUp(SpaceKey, 0);
            CInstance* ball = FindInstance(ElectroBall);
            *track += (ball ? std::to_string(int32_t(ball->x - *fired)) : "none") + " ";
        }));
    }
    steps.push_back(Do([track](std::ostream& lines) { lines << "track=" << *track << "\n"; }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    const std::string& seen = values.at("track");
    // 13 at the start plus the jump of 20 plus a move of 4 gives 37, then 41 and 45. If the first
    // sample falls before the ball's first draw, the track begins with the bare 13 and is one
    // entry behind.
    EXPECT_TRUE(seen == "37 41 45 " || seen == "13 37 41 ") << seen << Output();
}

struct BlockerCase {
    const char* name;
    // Object numbers, all made at the same point. An empty list leaves the ball on the open floor.
    std::vector<int32_t> objects;  // made where the ball flies
    // Decides both expectations: true means no ball left and one burst sound, false means one ball
    // left and no sound.
    bool bursts;
};

void PrintTo(const BlockerCase& c, std::ostream* out) { *out << c.name; }

class BallBlockers : public GameRun, public testing::WithParamInterface<BlockerCase> {};

TEST_P(BallBlockers, BurstOnBoxCollidersAndDoorsOnly)
{
    const BlockerCase& c = GetParam();
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([&c](std::ostream&) {
                                        NoteSounds();
                                        // The spot is 120 pixels right of the player and 40 above,
                                        // so the blockers and the ball are made clear of the
                                        // player's own place.
                                        const double x = PlayerNumber(var_x) + 120, y = PlayerNumber(var_y) - 40;
                                        for (int32_t object : c.objects) MakeInstance(object, x, y);
                                        // The ball is made directly, after its blockers, so
                                        // neither the gun nor a key press is involved and the
                                        // blockers are in place from its first step.
                                        MakeInstance(ElectroBall, x - 4, y + 4);
                                    }),
                                    WaitFrames(3), Do([](std::ostream& lines) {
                                        lines << "balls=" << InstanceCount(ElectroBall) << "\nbursts=" << Played(BurstSound) << "\n";
                                    })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("balls"), c.bursts ? "0" : "1") << Output();
    EXPECT_EQ(values.at("bursts"), c.bursts ? "1" : "0");
}

// The open floor proves that nothing else at that spot bursts a ball. The pair 28 and 37 differs
// from the plain box collider by the added 37 alone, so that object is what lets the shot through.
INSTANTIATE_TEST_SUITE_P(Blockers, BallBlockers,
                         testing::Values(BlockerCase{"OpenFloor", {}, false}, BlockerCase{"BoxCollider", {28}, true},
                                         BlockerCase{"LowCollider", {21}, false}, BlockerCase{"Mascot", {25}, false},
                                         BlockerCase{"BoxColliderThatLetsShotsPass", {28, 37}, false},
                                         BlockerCase{"Door", {27}, true}),
                         [](const testing::TestParamInfo<BlockerCase>& info) { return std::string(info.param.name); });

// Fired up with a box collider right above the player, the ball bursts on its first draw.
TEST_F(GameRun, ABallFiredUpUnderAWallBurstsOnItsFirstDraw)
{
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([](std::ostream&) {
                                        NoteSounds();
                                        Equip();
                                        // The player is turned upwards by its sprite and not by
                                        // walking, so its place stays fixed for the collider made
                                        // below.
                                        RValue up = RValue_Real(60);
                                        Variable_SetOnTarget(ObjectIndex_Player, var_sprite_index.id, ArrayIndex_None, &up);
                                        // The collider's origin goes 8 pixels left of the player's
                                        // and 24 above it, into the path of a ball fired upwards.
                                        MakeInstance(28, PlayerNumber(var_x) - 8, PlayerNumber(var_y) - 24);
                                    })};
    Append(steps, PressSpace());
    // One more frame after the key is released gives the ball time for its first draw before the
    // counts are taken.
    steps.push_back(WaitFrames(1));
    // No ball left would also be true if none had been fired, so the shot sound is counted too:
    // one shot, one burst and no ball tell the whole course.
    steps.push_back(Do([](std::ostream& lines) { lines << "shots=" << Played(ShotSound) << "\nbursts=" << Played(BurstSound) << "\nballs=" << InstanceCount(ElectroBall) << "\n"; }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("shots"), "1") << Output();
    EXPECT_EQ(values.at("bursts"), "1");
    EXPECT_EQ(values.at("balls"), "0");
}
