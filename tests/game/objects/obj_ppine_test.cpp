// The pine-cone enemy: it wakes within 200 pixels with the detection sound at most once in two
// seconds, reaches a player behind a wall by walking round it, walks up to a still player from any
// side and hits it there, hits once per 30 steps of contact,
// lives at 0 hit points and bursts below, stands still once the player is dead, steps straight at
// a player outside its planning area, frees its grid and path when it dies or its room ends, and
// named "pip" lays its grid over the room.
#include "game/frame_readback.h"
#include "game/lab_probes.h"
#include "game/probe_actions.h"

#include "core/builtins/builtin_function_table.h"
#include "motion/paths/path_table.h"
#include "motion/planning/grid.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t Enemy = 3;
constexpr int32_t StandSprite = 19;
constexpr int32_t MoveSprite = 76;

std::string EnemyValue(const LinkRecord& record, int32_t index = ArrayIndex_None) { return ObjectVariable(Enemy, record, index); }

// The lab's walls, doors and props out of the way, the player kept alive at (x, y).
void ClearFloorWithThePlayerAt(double x, double y)
{
    DeactivateColliders();
    MoveTo(ObjectIndex_Player, x, y);
    Put(ObjectIndex_Player, var_hp, RValue_Real(100));
}

}  // namespace

// Detection takes the distance between the two boxes; the sound's two-second pause is the alarm
// of 120 steps, and a second approach inside it wakes the enemy without the sound.
TEST_F(GameRun, APineConeWakesWithin200PixelsAndSoundsAtMostOnceInTwoSeconds)
{
    auto at = std::make_shared<std::pair<double, double>>();
    auto rearm = std::make_shared<int32_t>(0);
    const auto pin = [at] { MoveTo(Enemy, at->first, at->second); };
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([at](std::ostream&) {
                                        ClearFloorWithThePlayerAt(240, 440);
                                        *at = {240 + 400, 440};
                                        MakeInstance(Enemy, at->first, at->second);
                                    }),
                                    Do([pin](std::ostream& lines) {
                                        pin();
                                        lines << "far=" << EnemyValue(var_state) << "\n";
                                        MoveTo(ObjectIndex_Player, 240 + 250, 440);
                                    }),
                                    Do([pin](std::ostream& lines) {
                                        pin();
                                        lines << "near=" << EnemyValue(var_state) << " " << EnemyValue(var_play_detect) << " "
                                              << EnemyValue(var_alarm, 1) << "\n";
                                        MoveTo(ObjectIndex_Player, 240, 440);
                                    }),
                                    Do([pin](std::ostream& lines) {
                                        pin();
                                        lines << "left=" << EnemyValue(var_state) << " " << EnemyValue(var_sprite_index) << "\n";
                                        MoveTo(ObjectIndex_Player, 240 + 250, 440);
                                    }),
                                    Do([pin](std::ostream& lines) {
                                        pin();
                                        lines << "again=" << EnemyValue(var_state) << " " << EnemyValue(var_play_detect) << "\n";
                                        MoveTo(ObjectIndex_Player, 240, 440);
                                    }),
                                    WaitUntil(
                                        [pin] {
                                            pin();
                                            return ObjectVariable(Enemy, var_play_detect) == "true";
                                        },
                                        rearm),
                                    Do([rearm](std::ostream& lines) { lines << "rearmed after=" << *rearm + 2 << "\n"; })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("far"), "idle") << Output();
    EXPECT_EQ(values.at("near"), "attacking false 120");
    EXPECT_EQ(values.at("left"), "idle " + std::to_string(StandSprite));
    EXPECT_EQ(values.at("again"), "attacking false");
    EXPECT_EQ(values.at("rearmed after"), "120");
}

// A wall of box colliders stands between the two, made before the enemy so that its grid marks
// it: the enemy walks round and reaches the player, its origin never inside the wall.
TEST_F(GameRun, APineConeReachesAPlayerBehindAWallByWalkingRoundIt)
{
    constexpr double WallX = 400, WallTop = 360, WallBottom = 536;
    auto crossed = std::make_shared<bool>(false);
    auto sprite = std::make_shared<double>(0);
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([](std::ostream&) {
                                        ClearFloorWithThePlayerAt(470, 448);
                                        for (double y = WallTop; y < WallBottom; y += 16) MakeInstance(ObjectIndex_BoxCollider, WallX, y);
                                        MakeInstance(Enemy, 330, 448);
                                    }),
                                    WaitUntil([crossed, sprite] {
                                        CInstance* enemy = FindInstance(Enemy);
                                        if (enemy->x >= WallX && enemy->x < WallX + 16 && enemy->y >= WallTop && enemy->y < WallBottom)
                                            *crossed = true;
                                        if (enemy->spriteIndex == MoveSprite) *sprite = MoveSprite;
                                        return PlayerNumber(var_hp) < 100 || enemy->x > 700;
                                    }),
                                    Do([crossed, sprite](std::ostream& lines) {
                                        lines << "hit=" << (PlayerNumber(var_hp) < 100) << "\nthrough=" << *crossed << "\nmoving=" << *sprite
                                              << "\n";
                                    })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("hit"), "1") << Output();
    EXPECT_EQ(values.at("through"), "0");
    EXPECT_EQ(values.at("moving"), std::to_string(MoveSprite));
}

struct ArrivalCase {
    const char* name;
    double dx, dy;  // where the enemy is made, from the player
};

class PineConeArrival : public GameRun, public testing::WithParamInterface<ArrivalCase> {};

// Made 100 pixels from a player who never moves, on open floor, the enemy walks up by itself (its
// path ends on the player's origin, where its box covers the player's feet) and hits on arrival,
// then once every 30 steps while it stays.
TEST_P(PineConeArrival, ReachesAStillPlayerByItselfAndHitsOncePer30Steps)
{
    constexpr double PlayerX = 240, PlayerY = 440;
    constexpr int32_t Made = 3, GiveUp = 400;
    const ArrivalCase& side = GetParam();
    auto hits = std::make_shared<std::vector<int32_t>>();
    auto last = std::make_shared<double>(100);
    const auto values = RunGameInTheLab([&side, hits, last](int32_t frame, std::ostream& lines) {
        if (frame == Made) {
            ClearFloorWithThePlayerAt(PlayerX, PlayerY);
            MakeInstance(Enemy, PlayerX + side.dx, PlayerY + side.dy);
        }
        if (frame <= Made) return true;
        const double hp = PlayerNumber(var_hp);
        if (hp < *last) hits->push_back(frame);
        *last = hp;
        if (hits->size() < 3 && frame < GiveUp) return true;
        lines << "first hit after=" << (hits->empty() ? -1 : hits->front() - Made) << "\nhits=";
        for (size_t i = 1; i < hits->size(); ++i) lines << (*hits)[i] - (*hits)[i - 1] << " ";
        lines << "\n";
        return false;
    });
    const int32_t first = std::stoi(values.at("first hit after"));
    EXPECT_GT(first, 0) << "the enemy never reached the player\n" << Output();
    // Under 100 pixels at 1.3 pixels a step is under 77 steps, and a few more wake it and plan.
    EXPECT_LT(first, 100);
    EXPECT_EQ(values.at("hits"), "30 30 ");
}

INSTANTIATE_TEST_SUITE_P(FromEachSide, PineConeArrival,
                         testing::Values(ArrivalCase{"Left", -100, 0}, ArrivalCase{"Right", 100, 0}, ArrivalCase{"Above", 0, -100},
                                         ArrivalCase{"Below", 0, 100}),
                         [](const testing::TestParamInfo<ArrivalCase>& info) { return std::string(info.param.name); });

// Held on the player, the enemy hits at once and then every 30 steps (half a second), not every
// step; the attack animation stops it for the frames it plays.
TEST_F(GameRun, APineConeInContactHitsOncePer30Steps)
{
    // The enemy on the player's origin, where its path ends: its box covers the player's feet.
    constexpr double OnThePlayerX = 240, OnThePlayerY = 440;
    auto hits = std::make_shared<std::vector<int32_t>>();
    auto frame = std::make_shared<int32_t>(0);
    auto last = std::make_shared<double>(100);
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([](std::ostream&) {
                                        ClearFloorWithThePlayerAt(240, 440);
                                        MakeInstance(Enemy, OnThePlayerX, OnThePlayerY);
                                    })};
    for (int32_t step = 0; step < 75; ++step) {
        steps.push_back(Do([hits, frame, last](std::ostream&) {
            MoveTo(Enemy, OnThePlayerX, OnThePlayerY);
            MoveTo(ObjectIndex_Player, 240, 440);
            const double hp = PlayerNumber(var_hp);
            if (hp < *last) hits->push_back(*frame);
            *last = hp;
            ++*frame;
        }));
    }
    steps.push_back(Do([hits](std::ostream& lines) {
        lines << "hits=";
        for (size_t i = 1; i < hits->size(); ++i) lines << (*hits)[i] - (*hits)[i - 1] << " ";
        lines << "\ncount=" << hits->size() << "\n";
    }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("count"), "3") << Output();
    EXPECT_EQ(values.at("hits"), "30 30 ");
}

// Zero hit points leave the enemy alive with an empty bar; below zero it bursts, and its grid and
// path go with it.
TEST_F(GameRun, APineConeLivesAtZeroHitPointsAndBurstsBelowFreeingItsGridAndPath)
{
    auto handles = std::make_shared<std::pair<int32_t, int32_t>>();
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([](std::ostream&) { MakeInstance(Enemy, PlayerNumber(var_x) + 300, PlayerNumber(var_y)); }),
                                    Do([handles](std::ostream& lines) {
                                        CInstance* enemy = FindInstance(Enemy);
                                        *handles = {RValueToInt32(MemberOf(enemy, var_mp_grid_id.id)), RValueToInt32(MemberOf(enemy, var_path.id))};
                                        lines << "made=" << (MPGrid_Get(handles->first) != nullptr) << (Path_Get(handles->second) != nullptr)
                                              << "\n";
                                        Put(Enemy, var_hp, RValue_Real(0));
                                    }),
                                    WaitFrames(3), Do([](std::ostream& lines) {
                                        lines << "at zero=" << (FindInstance(Enemy) != nullptr) << "\n";
                                        Put(Enemy, var_hp, RValue_Real(-1));
                                    }),
                                    WaitFrames(3), Do([handles](std::ostream& lines) {
                                        lines << "below=" << (FindInstance(Enemy) != nullptr) << "\n";
                                        lines << "freed=" << (MPGrid_Get(handles->first) == nullptr) << (Path_Get(handles->second) == nullptr)
                                              << "\n";
                                    })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("made"), "11") << Output();
    EXPECT_EQ(values.at("at zero"), "1");
    EXPECT_EQ(values.at("below"), "0");
    EXPECT_EQ(values.at("freed"), "11");
}

// An enemy alive when its room ends frees its grid and path with it.
TEST_F(GameRun, LeavingTheRoomWithAPineConeAliveFreesItsGridAndPath)
{
    auto handles = std::make_shared<std::pair<int32_t, int32_t>>();
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([](std::ostream&) { MakeInstance(Enemy, PlayerNumber(var_x) + 300, PlayerNumber(var_y)); }),
                                    Do([handles](std::ostream&) {
                                        CInstance* enemy = FindInstance(Enemy);
                                        *handles = {RValueToInt32(MemberOf(enemy, var_mp_grid_id.id)), RValueToInt32(MemberOf(enemy, var_path.id))};
                                        PendingRoomCode = Room_FindByName("rm_lab");
                                    }),
                                    WaitFrames(3), Do([handles](std::ostream& lines) {
                                        lines << "freed=" << (MPGrid_Get(handles->first) == nullptr) << (Path_Get(handles->second) == nullptr)
                                              << "\n";
                                    })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("freed"), "11") << Output();
}

// Once the player is dead (its hit points at 0) the enemy goes idle beside it and no longer moves
// or hits.
TEST_F(GameRun, APineConeStandsIdleOnceThePlayerIsDead)
{
    auto start = std::make_shared<double>();
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([](std::ostream&) {
                                        ClearFloorWithThePlayerAt(240, 440);
                                        MakeInstance(Enemy, 240 + 100, 440);
                                    }),
                                    WaitFrames(5), Do([start](std::ostream& lines) {
                                        lines << "chasing=" << EnemyValue(var_state) << "\n";
                                        Put(ObjectIndex_Player, var_hp, RValue_Real(0));
                                    }),
                                    // The player's draw sees its death, the enemy's next step the dead player.
                                    WaitFrames(2), Do([start](std::ostream&) { *start = FindInstance(Enemy)->x; }),
                                    WaitFrames(40), Do([start](std::ostream& lines) {
                                        lines << "after=" << EnemyValue(var_state) << " " << EnemyValue(var_can_attack) << " "
                                              << EnemyValue(var_image_speed) << "\nmoved=" << FindInstance(Enemy)->x - *start << "\n";
                                    })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("chasing"), "attacking") << Output();
    EXPECT_EQ(values.at("after"), "idle false 0");
    EXPECT_EQ(values.at("moved"), "0");
}

// With the player left of the planning area no path exists, and the enemy steps toward it with the
// potential step (1.3 pixels a step, turning aside where it finds instances ahead), without a path.
TEST_F(GameRun, APineConeStepsStraightAtAPlayerOutsideItsPlanningArea)
{
    constexpr double PlayerX = 20, PlayerY = 440;
    auto start = std::make_shared<double>();
    const auto distance = [PlayerX, PlayerY] {
        CInstance* enemy = FindInstance(Enemy);
        return std::hypot(enemy->x - PlayerX, enemy->y - PlayerY);
    };
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([PlayerX, PlayerY](std::ostream&) {
                                        ClearFloorWithThePlayerAt(PlayerX, PlayerY);
                                        MakeInstance(Enemy, 150, PlayerY);
                                    }),
                                    Do([start, distance](std::ostream&) { *start = distance(); }),
                                    WaitFrames(10), Do([start, distance](std::ostream& lines) {
                                        CInstance* enemy = FindInstance(Enemy);
                                        lines << "state=" << EnemyValue(var_state) << "\ncloser=" << *start - distance() << "\npath="
                                              << (enemy->pathAndTimeline ? enemy->pathAndTimeline->pathIndex : -1) << "\n";
                                    })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("state"), "attacking") << Output();
    EXPECT_GT(std::stod(values.at("closer")), 10 * 1.3 / 2);
    EXPECT_EQ(values.at("path"), "-1");
}

// The same frame with an enemy beside the player, unnamed and named "pip"; fog and darkness off.
class DebugView : public ReadBack {
protected:
    uint32_t FloorWith(const char* name)
    {
        auto made = std::make_shared<bool>(false);
        const auto values = RunUntilCaptured(
            [made, name](int32_t) {
                Put(ObjectIndex_Shroud, var_fog_on, Bool(false));
                Put(ObjectIndex_EmergencyLight, var_draw_dark, Bool(false));
                if (*made) return;
                *made = true;
                MakeInstance(Enemy, PlayerNumber(var_x) + 120, PlayerNumber(var_y));
                RValue text{};
                RValueInitString(&text, name);
                Put(Enemy, var_minion_name, text);
                RValueFree(&text);
            },
            [](const CapturedFrame& window, std::ostream& lines) {
                const auto [cameraX, cameraY] = CameraPosition();
                lines << "floor=" << window.At(int32_t(PlayerNumber(var_x) - 60 - cameraX), int32_t(PlayerNumber(var_y) - 60 - cameraY)) << "\n";
            },
            12);
        return uint32_t(std::stoul(values.at("floor")));
    }
};

// A free cell of the grid is drawn in green (0, 128, 0) at alpha 0.3 over the floor.
TEST_F(DebugView, NamedPipTheEnemyLaysItsGridOverTheRoom)
{
    const uint32_t plain = FloorWith("");
    const uint32_t grid = FloorWith("pip");
    const double green[] = {0, 128, 0};
    for (int32_t channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(double(Channel(grid, channel)), 0.7 * Channel(plain, channel) + 0.3 * green[channel], 2.0)
            << "channel " << channel << std::hex << " of " << plain << " and " << grid;
    }
}

// An enemy at full health 300 pixels right of the player, idle out of its reach; fog and darkness
// off. The frame shows its sprite whole at its drawn box, and its bar's fill, every green pixel of
// it, is one rectangle 20 by 3 whose lowest row lies right above that box's top: the bar's lower
// border shares the sprite's top row, under its tip.
TEST_F(ReadBack, APineConesHealthBarSitsRightAboveItsSprite)
{
    constexpr uint32_t FullBar = 0x008000;  // the bar's colour at full health, as the window holds it
    auto made = std::make_shared<bool>(false);
    const auto values = RunUntilCaptured(
        [made](int32_t) {
            Put(ObjectIndex_Shroud, var_fog_on, Bool(false));
            Put(ObjectIndex_EmergencyLight, var_draw_dark, Bool(false));
            if (*made) return;
            *made = true;
            ClearFloorWithThePlayerAt(240, 440);
            MakeInstance(Enemy, 540, 440);
        },
        [](const CapturedFrame& window, std::ostream& lines) {
            const CSprite* sprite = Sprite_GetByIndex(StandSprite);
            const auto [cameraX, cameraY] = CameraPosition();
            CInstance* enemy = FindInstance(Enemy);
            const int32_t left = int32_t(enemy->x - sprite->originX - cameraX), top = int32_t(enemy->y - sprite->originY - cameraY);
            lines << "state=" << EnemyValue(var_state) << "\nsprite=" << enemy->spriteIndex << "\nshown=" << ShowsFrame(window, StandSprite, 0, left, top)
                  << "\n";
            // Every pixel from 40 rows above the box to its bottom, over its columns and 8 on each side.
            int32_t count = 0, lowest = -1, highest = window.height, leftmost = window.width, rightmost = -1;
            for (int32_t y = top - 40; y < top + sprite->height; ++y) {
                for (int32_t x = left - 8; x < left + sprite->width + 8; ++x) {
                    if ((window.At(x, y) & 0xFFFFFF) != FullBar) continue;
                    ++count;
                    lowest = std::max(lowest, y - top);
                    highest = std::min(highest, y - top);
                    leftmost = std::min(leftmost, x - left);
                    rightmost = std::max(rightmost, x - left);
                }
            }
            lines << "green=" << count << "\nrows=" << highest << ".." << lowest << "\ncolumns=" << leftmost << ".." << rightmost << "\n";
        },
        12);
    EXPECT_EQ(values.at("state"), "idle") << Output();
    EXPECT_EQ(values.at("sprite"), std::to_string(StandSprite));
    EXPECT_EQ(values.at("shown"), "1") << "the sprite drawn whole at its box";
    EXPECT_EQ(values.at("rows"), "-3..-1") << "the fill's rows, from the box's top";
    EXPECT_EQ(values.at("columns"), "1..20") << "the fill's columns, from the box's left";
    EXPECT_EQ(values.at("green"), std::to_string(20 * 3)) << "the fill is one rectangle";
}
