// The bat drone: its echo's hit test takes the player's place at the test against the cone the
// echo was aimed along, a player between 100 and 175 pixels is approached and never attacked, the
// drone lives at 0 hit points and bursts below, and leaving the room with a drone alive leaves its
// particle system behind in no room.
#include "game/lab_probes.h"
#include "game/probe_actions.h"

#include "core/builtins/builtin_function_table.h"
#include "core/text/shared_text.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t Drone = 22;

bool Exists(const char* builtin, double handle)
{
    RValue argument = RValue_Real(handle);
    RValue* arguments[] = {&argument};
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(GlobalObject, GlobalObject, &result, 1, Builtin_FindIndex(builtin), arguments);
    return RValueToBool(&result);
}

}  // namespace

struct EchoCase {
    const char* name;
    double aimX, aimY;  // the player from the drone while the echo starts
    double testX, testY;  // and from the frame after, up to the test
    double damage;
};

void PrintTo(const EchoCase& c, std::ostream* out) { *out << c.name; }

class EchoHitTest : public GameRun, public testing::WithParamInterface<EchoCase> {};

// The drone is held at one place in the lab; the player stands where the case puts it.
TEST_P(EchoHitTest, TakesThePlayersPlaceAtTheTest)
{
    const EchoCase& c = GetParam();
    auto drone = std::make_shared<std::pair<double, double>>();
    auto hp = std::make_shared<double>();
    auto frames = std::make_shared<int32_t>(0);
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([drone, hp, &c](std::ostream&) {
                                        *drone = {PlayerNumber(var_x) + 150, PlayerNumber(var_y)};
                                        *hp = PlayerNumber(var_hp);
                                        MoveTo(ObjectIndex_Player, drone->first + c.aimX, drone->second + c.aimY);
                                        MakeInstance(Drone, drone->first, drone->second);
                                    })};
    for (int32_t frame = 0; frame < 36; ++frame) {
        steps.push_back(Do([drone, &c, frame](std::ostream&) {
            MoveTo(Drone, drone->first, drone->second);
            const bool aiming = frame < 1;
            MoveTo(ObjectIndex_Player, drone->first + (aiming ? c.aimX : c.testX), drone->second + (aiming ? c.aimY : c.testY));
        }));
    }
    steps.push_back(Do([hp](std::ostream& lines) { lines << "damage=" << *hp - PlayerNumber(var_hp) << "\n"; }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_DOUBLE_EQ(std::stod(values.at("damage")), c.damage) << Output();
}

INSTANTIATE_TEST_SUITE_P(Echoes, EchoHitTest,
                         testing::Values(EchoCase{"StillAlongTheEcho", -60, 0, -90, 0, 1.5},
                                         EchoCase{"MovedFurtherAlongTheEchoAfterTheStart", -40, -20, -80, -40, 1.5},
                                         EchoCase{"PastTheConesFarEdge", -60, 0, -99, 0, 0},
                                         EchoCase{"MovedOutOfTheConeBeforeTheTest", -60, 0, 0, -60, 0},
                                         EchoCase{"Beyond100NeverAttacked", -150, 0, -150, 0, 0}),
                         [](const testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.name); });

// 100 to 175 pixels away the drone drifts toward the player a pixel a draw.
TEST_F(GameRun, ADroneApproachesAPlayerBetween100And175Pixels)
{
    auto start = std::make_shared<double>();
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([start](std::ostream&) {
                                        *start = PlayerNumber(var_x) + 150;
                                        MakeInstance(Drone, *start, PlayerNumber(var_y));
                                    }),
                                    WaitFrames(20), Do([start](std::ostream& lines) {
                                        lines << "moved=" << *start - FindInstance(Drone)->x << "\n";
                                    })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_GE(std::stod(values.at("moved")), 10) << Output();
}

// Zero hit points leave the drone alive with an empty bar; below zero it bursts.
TEST_F(GameRun, ADroneLivesAtZeroHitPointsAndBurstsBelow)
{
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([](std::ostream&) { MakeInstance(Drone, PlayerNumber(var_x) + 300, PlayerNumber(var_y)); }),
                                    Do([](std::ostream&) { Put(Drone, var_hp, RValue_Real(0)); }), WaitFrames(3),
                                    Do([](std::ostream& lines) {
                                        lines << "at zero=" << (FindInstance(Drone) != nullptr) << "\n";
                                        Put(Drone, var_hp, RValue_Real(-1));
                                    }),
                                    WaitFrames(3), Do([](std::ostream& lines) { lines << "below=" << (FindInstance(Drone) != nullptr) << "\n"; })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("at zero"), "1") << Output();
    EXPECT_EQ(values.at("below"), "0");
}

// A drone still echoing when the room ends takes its particle type and system with it.
TEST_F(GameRun, LeavingTheRoomWithADroneAliveLeavesNoParticleSystem)
{
    auto handles = std::make_shared<std::pair<double, double>>();
    std::vector<ProbeStep> steps = {WaitFrames(2), Do([](std::ostream&) { MakeInstance(Drone, PlayerNumber(var_x) + 60, PlayerNumber(var_y)); }),
                                    WaitFrames(4), Do([handles](std::ostream& lines) {
                                        CInstance* drone = FindInstance(Drone);
                                        *handles = {RValueToReal(MemberOf(drone, var_part_system.id)), RValueToReal(MemberOf(drone, var_echo_attack_part.id))};
                                        lines << "before=" << Exists("part_system_exists", handles->first) << Exists("part_type_exists", handles->second) << "\n";
                                        PendingRoomCode = Room_FindByName("rm_lab");
                                    }),
                                    WaitFrames(3), Do([handles](std::ostream& lines) {
                                        lines << "after=" << Exists("part_system_exists", handles->first) << Exists("part_type_exists", handles->second) << "\n";
                                    })};
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("before"), "11") << Output();
    EXPECT_EQ(values.at("after"), "00");
}
