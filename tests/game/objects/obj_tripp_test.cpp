// The player walks under the keys: 2 pixels per drawn frame along each held direction (the same
// length on a diagonal), facing its last direction, standing on frame 1 of its sprite.
#include "game/game_run.h"
#include "game/lab_probes.h"
#include "game/playback_script.h"
#include "game/probe_actions.h"
#include "game/probe_values.h"

#include "core/builtins/builtin_function_table.h"
#include "core/objects/global_object.h"
#include "core/runtime/runner_state.h"
#include "core/values/value_conversion.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"
#include "rooms/rooms/room.h"
#include "script/code/compiled_calls.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "shell/frame/room_change.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Frame 1 asks for the room and frame 2 prepares it and records the start, so frame 3 is the first
// on which a key may be down.
constexpr int32_t FirstWalkFrame = 3;
// Long enough for errors to add up: 30 frames at 2 pixels make the 60 of the straight rows.
constexpr int32_t WalkFrames = 30;

// One row of keys held together for the whole walk, with the displacement and the look expected on
// its last frame.
struct WalkCase {
    const char* name;
    std::vector<int> keys;
    double dx;
    double dy;
    int32_t sprite;  // -1: the sprite it started with
    bool walking;
    // Defaults to false so that only the row testing it has to name it.
    bool inputDisabled = false;
};

}  // namespace

class PlayerWalk : public GameRun, public testing::WithParamInterface<WalkCase> {};

// The probe records the start on frame 2 and the end on frame 32, and the expectations compare the
// two after the run, so the player's absolute place in the room does not matter.
TEST_P(PlayerWalk, MovesFacesAndStandsAsTheKeysSay)
{
    const WalkCase& walk = GetParam();
    std::vector<HeldKey> held;
    // Both ends count: frames 3 to 32 are the 30 walking frames.
    for (int key : walk.keys) held.push_back({key, FirstWalkFrame, FirstWalkFrame + WalkFrames - 1});
    playback = folder / "walk.playback";
    WritePlayback(playback, held, FirstWalkFrame + WalkFrames + 2);
    const auto values = RunGameInTheLab([&walk](int32_t frame, std::ostream& lines) {
        if (frame == 1) {
            PendingRoomCode = Room_FindByName("rm_lab");
            return true;
        }
        // The colliders go before the first key is down, since one in the way would shorten the
        // walk and look like a wrong speed.
        if (frame == 2) {
            DeactivateColliders();
            // False is written too, so the row decides this and not whatever the room start left
            // there.
            RValue disabled = Bool(walk.inputDisabled);
            Variable_WriteOnTarget(ObjectIndex_Player, var_input_disabled.id, ArrayIndex_None, &disabled);
            lines << "x0=" << PlayerNumber(var_x) << "\ny0=" << PlayerNumber(var_y) << "\nsprite0=" << PlayerNumber(var_sprite_index) << "\n";
            return true;
        }
        // Frame 32 is the last with the keys held, so the player is read while still walking; a
        // frame later the keys are up and the walking rows could find it standing.
        if (frame < FirstWalkFrame + WalkFrames - 1) return true;
        lines << "x=" << PlayerNumber(var_x) << "\ny=" << PlayerNumber(var_y) << "\nsprite=" << PlayerNumber(var_sprite_index) << "\n";
        lines << "image_index=" << PlayerNumber(var_image_index) << "\nwalking=" << PlayerNumber(var_walking) << "\n";
        return false;
    });
    EXPECT_NEAR(std::stod(values.at("x")) - std::stod(values.at("x0")), walk.dx, 0.01);
    EXPECT_NEAR(std::stod(values.at("y")) - std::stod(values.at("y0")), walk.dy, 0.01);
    // The values are compared as text. A row with -1 expects the sprite recorded on frame 2, which
    // shows that the player did not turn.
    EXPECT_EQ(values.at("sprite"), walk.sprite < 0 ? values.at("sprite0") : std::to_string(walk.sprite));
    EXPECT_EQ(values.at("walking"), walk.walking ? "1" : "0");
    // A walking player's frame is left unchecked, as no row says which one it should be on.
    if (!walk.walking) {
        EXPECT_EQ(values.at("image_index"), "1") << "standing shows frame 1";
    }
}

// 30 x 2 x 0.7071, about 42.43 along each axis, so that the diagonal path itself is 60 long.
const double diagonal = WalkFrames * 2 * std::sqrt(0.5);

// Opposite keys add up to no direction, hence no movement, no turn and no walking. Two keys for
// the same direction count once: W with the up arrow gives -60, not -120. Up with left shows the
// same sprite as left alone, 45.
INSTANTIATE_TEST_SUITE_P(
    Keys, PlayerWalk,
    testing::Values(WalkCase{"Right", {68}, 60, 0, 27, true}, WalkCase{"Left", {65}, -60, 0, 45, true},
                    WalkCase{"Up", {87}, 0, -60, 60, true}, WalkCase{"Down", {83}, 0, 60, 65, true},
                    WalkCase{"RightArrow", {39}, 60, 0, 27, true}, WalkCase{"DownArrow", {40}, 0, 60, 65, true},
                    WalkCase{"UpLeftFacesLeft", {87, 65}, -diagonal, -diagonal, 45, true},
                    WalkCase{"LeftAndRightCancel", {65, 68}, 0, 0, -1, false},
                    WalkCase{"WAndUpArrowAreOneUp", {87, 38}, 0, -60, 60, true},
                    WalkCase{"InputDisabledStands", {68}, 0, 0, -1, false, true}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

namespace {

// The displacements are totals over BlockedFrames, measured from the start recorded on frame 2.
struct BlockedCase {
    const char* name;
    int32_t gap;  // free pixels between the player's mask and the collider's, to its right
    std::vector<int> keys;
    double dx;
    double dy;
};

// Enough for a free step followed by blocked ones: a gap of 3 allows one step of 2, and the two
// frames after it must add nothing.
constexpr int32_t BlockedFrames = 3;

// Looks the variable up by name on the given instance. The number is taken out before the value is
// freed, so the caller has nothing to release.
double BuiltinOf(CInstance* instance, const char* name)
{
    RValue value{};
    Variable_GetBuiltinDirect(instance, Variable_FindBuiltin(name), ArrayIndex_None, &value);
    const double number = RValueToReal(&value);
    RValueFree(&value);
    return number;
}

// Searches the current room's active list and gives null when it holds no player. The helpers
// below use the result directly, so they may only run once the room has its player.
CInstance* FirstPlayer()
{
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance; instance = instance->depthNext)
        if (instance->objectIndex == ObjectIndex_Player) return instance;
    return nullptr;
}

// Whether the player, moved right by dx, meets a box collider.
bool MeetsABoxColliderAfter(double dx)
{
    // Asks place_meeting about the shifted position with the player as the calling instance, so
    // the player's own mask is tested and the player itself never moves.
    CInstance* player = FirstPlayer();
    RValue arguments[] = {RValue_Real(BuiltinOf(player, "x") + dx), RValue_Real(BuiltinOf(player, "y")), RValue_Real(ColliderObjects[0])};
    RValue* pointers[] = {&arguments[0], &arguments[1], &arguments[2]};
    RValue meets{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(player, player, &meets, 3, Builtin_FindIndex("place_meeting"), pointers);
    return RValueToBool(&meets);
}

// A box collider `gap` free pixels right of the player's mask, its top level with the player's.
void PlaceColliderRightOfThePlayer(int32_t gap)
{
    CInstance* player = FirstPlayer();
    // Created at 0, 0 on purpose: there the collider's bbox_left and bbox_top are the offsets of
    // its mask from its origin, which the placement below subtracts.
    RValue arguments[] = {RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(ColliderObjects[0])};
    RValue* pointers[] = {&arguments[0], &arguments[1], &arguments[2], &arguments[3]};
    RValue made{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(GlobalObject, GlobalObject, &made, 4, Builtin_FindIndex("instance_create_depth"), pointers);
    CInstance* collider = static_cast<CInstance*>(Instance_FindById(RValueToInt32(&made)));
    // With the player's right edge at 100, a gap of 3 and a mask offset of -8, x becomes 111 and
    // the collider's left edge lands on 103. Both coordinates are worked out before either is
    // written, while the collider is still at the origin.
    RValue x = RValue_Real(BuiltinOf(player, "bbox_right") + gap - BuiltinOf(collider, "bbox_left"));
    RValue y = RValue_Real(BuiltinOf(player, "bbox_top") - BuiltinOf(collider, "bbox_top"));
    Variable_WriteBySlot(collider, var_x.id, ArrayIndex_None, &x);
    Variable_WriteBySlot(collider, var_y.id, ArrayIndex_None, &y);
}

}  // namespace

class PlayerBlocked : public GameRun, public testing::WithParamInterface<BlockedCase> {};

// Proves the collider's placement first, then holds the keys for frames 3 to 5 and compares the
// displacement.
TEST_P(PlayerBlocked, StopsWholeStepsShortOfAColliderAndSlidesAlongIt)
{
    const BlockedCase& blocked = GetParam();
    std::vector<HeldKey> held;
    for (int key : blocked.keys) held.push_back({key, FirstWalkFrame, FirstWalkFrame + BlockedFrames - 1});
    playback = folder / "blocked.playback";
    WritePlayback(playback, held, FirstWalkFrame + BlockedFrames + 2);
    const auto values = RunGameInTheLab([&blocked](int32_t frame, std::ostream& lines) {
        if (frame == 1) {
            PendingRoomCode = Room_FindByName("rm_lab");
            return true;
        }
        if (frame == 2) {
            // The room's own colliders go first; the one placed next is then the only one that can
            // stop the player.
            DeactivateColliders();
            PlaceColliderRightOfThePlayer(blocked.gap);
            // Checks the gap from both sides before any movement: for a gap of 3, a shift of 3
            // must be free and a shift of 4 must meet the collider.
            lines << "free=" << !MeetsABoxColliderAfter(blocked.gap) << "\nmeets=" << MeetsABoxColliderAfter(blocked.gap + 1) << "\n";
            lines << "x0=" << PlayerNumber(var_x) << "\ny0=" << PlayerNumber(var_y) << "\n";
            return true;
        }
        if (frame < FirstWalkFrame + BlockedFrames - 1) return true;
        lines << "x=" << PlayerNumber(var_x) << "\ny=" << PlayerNumber(var_y) << "\n";
        return false;
    });
    // These are assertions because a misplaced collider would make the distances below
    // meaningless.
    ASSERT_EQ(values.at("free"), "1") << "the gap is free";
    ASSERT_EQ(values.at("meets"), "1") << "one pixel more meets the collider";
    EXPECT_NEAR(std::stod(values.at("x")) - std::stod(values.at("x0")), blocked.dx, 0.01);
    EXPECT_NEAR(std::stod(values.at("y")) - std::stod(values.at("y0")), blocked.dy, 0.01);
}

// A step that does not fit is dropped whole: a gap of 1 gives 0, not 1, and a gap of 3 gives 2,
// with the last pixel left open. Sliding keeps the diagonal's share of the speed: up and right
// against the collider moves 3 x 2 x 0.7071, about 4.24 up, not 6.
INSTANTIATE_TEST_SUITE_P(
    Colliders, PlayerBlocked,
    testing::Values(BlockedCase{"GapShorterThanAStep", 1, {68}, 0, 0}, BlockedCase{"OneStepThenTooClose", 3, {68}, 2, 0},
                    BlockedCase{"SlidesUpAlongIt", 0, {68, 87}, 0, -BlockedFrames * 2 * std::sqrt(0.5)}),
    [](const testing::TestParamInfo<BlockedCase>& info) { return std::string(info.param.name); });

namespace {

// Marks the first stencil, enters the room again and looks at both the old handle and the player's
// current one on the next frame.
TEST_F(GameRun, EachRoomStartGivesThePlayerANewStencilAndFreesTheOldOne)
{
    const auto values = RunGameInTheLab([](int32_t frame, std::ostream& lines) {
        // Static so that the handle read on frame 1 is still known on the second call.
        static int32_t first = -1;
        RValue stencil{};
        ObjVar(ObjectIndex_Player, var_shroud_clear_grid, &stencil);
        const int32_t handle = RValueToInt32(&stencil);
        if (frame == 1) {
            first = handle;
            lines << "first=" << FogGridText(first).size() << "\n";
            // The mark tells the grids apart by content, since a reused handle number would make
            // comparing handles useless. It sits in the first cell because the later check looks
            // at the first character of the text.
            const RValue marker = RValue_Real(7);
            DsGrid_SetCell(first, 0, 0, &marker);
            PendingRoomCode = Room_FindByName("rm_lab");
            return true;
        }
        lines << "marked=" << (FogGridText(first).front() == '?') << "\nnew=" << FogGridText(handle).size() << "\n";
        return false;
    });
    // Each row is 15 characters and a separator stands between rows but not after the last: 15 x
    // 16 - 1 = 239.
    EXPECT_EQ(values.at("first"), std::to_string(15 * 16 - 1)) << "15 rows of 15 cells";
    EXPECT_EQ(values.at("new"), values.at("first"));
    EXPECT_EQ(values.at("marked"), "0") << "the marked stencil is gone (its handle may be the new one's)";
    EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
}

// game_restart lets the persistent player go with neither its destroy event nor a next room start:
// its clean-up frees the stencil, so restarts and lab entries one after another keep as many grids
// alive as the first entry did.
TEST_F(GameRun, RestartsLeaveNoPlayerStencilBehind)
{
    // The base count is taken before any restart. Each lap ends by entering the lab again, so the
    // last count is made in the same situation.
    std::vector<ProbeStep> steps = {Do([](std::ostream& lines) { lines << "first=" << LiveGrids() << "\n"; })};
    // One grid left behind per lap would leave the last count 3 above the first.
    for (int32_t lap = 0; lap < 3; ++lap) {
        steps.push_back(Do([](std::ostream&) { PendingRoomCode = RoomCode_Restart; }));
        steps.push_back(WaitFrames(2));
        // Shows that the restart really dropped the player; had it stayed, equal counts would say
        // nothing about its clean-up.
        steps.push_back(Do([](std::ostream& lines) { lines << "player after restart=" << (FindInstance(ObjectIndex_Player) != nullptr) << "\n"; }));
        Append(steps, EnterTheLab());
    }
    steps.push_back(Do([](std::ostream& lines) { lines << "last=" << LiveGrids() << "\n"; }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("player after restart"), "0") << "the title holds no player";
    EXPECT_EQ(values.at("last"), values.at("first")) << Output();
    EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
}

}  // namespace
