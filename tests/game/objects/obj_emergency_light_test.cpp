// The emergency light in the laboratory: the beacon turns 5 degrees a frame and reaches 360 before
// it wraps, the primary light lays its darkness over the room and everything in it (the player
// too) with the beacon red in it, and however often a light is made, one light surface stays.
#include "game/frame_readback.h"
#include "game/lab_probes.h"

#include "gfx/textures/surfaces.h"

#include <cmath>
#include <map>
#include <string>

namespace {

constexpr double RoomDarkness = 0.35;

// The room-sized surfaces that exist: the lights' surfaces.
int32_t LightSurfaces()
{
    int32_t count = 0;
    for (int32_t id = 0; id < 1024; ++id) {
        if (GR_Surface_Exists(id) && GR_Surface_GetWidth(id) == 1408 && GR_Surface_GetHeight(id) == 768) ++count;
    }
    return count;
}

}  // namespace

TEST_F(GameRun, TheBeaconReaches360BeforeItWrapsToZero)
{
    auto turns = std::make_shared<std::string>();
    const auto values = RunGameInTheLab([turns](int32_t frame, std::ostream& lines) {
        *turns += std::to_string(int32_t(ObjectNumber(ObjectIndex_EmergencyLight, var_light_rotation))) + ",";
        if (frame < 80) return true;
        lines << "turns=" << *turns << "\n";
        return false;
    });
    const std::string& seen = values.at("turns");
    EXPECT_NE(seen.find(",350,355,360,0,5,"), std::string::npos) << seen;
    EXPECT_EQ(seen.find(",355,0,"), std::string::npos) << seen;
}

TEST_F(GameRun, EnteringTheLabAgainLeavesOneLightSurface)
{
    std::vector<ProbeStep> steps = {WaitFrames(2)};
    Append(steps, EnterTheLab());
    Append(steps, EnterTheLab());
    steps.push_back(Do([](std::ostream& lines) { lines << "after three labs=" << LightSurfaces() << "\n"; }));
    // A surface lost as on a display change is made again by the light's next draw.
    steps.push_back(Do([](std::ostream& lines) {
        RValue surface{};
        GlobalVar(var_light_surf, &surface);
        GR_Surface_Free(RValueToInt32(&surface), true);
        lines << "lost=" << LightSurfaces() << "\n";
    }));
    steps.push_back(WaitFrames(2));
    steps.push_back(Do([](std::ostream& lines) {
        RValue surface{};
        GlobalVar(var_light_surf, &surface);
        lines << "made again=" << LightSurfaces() << "\n";
        lines << "global exists=" << GR_Surface_Exists(RValueToInt32(&surface)) << "\n";
    }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("after three labs"), "1") << Output();
    EXPECT_EQ(values.at("lost"), "0");
    EXPECT_EQ(values.at("made again"), "1");
    EXPECT_EQ(values.at("global exists"), "1");
}

// The same frame with the light off and with the room dark; the beacon stands still at 0 degrees
// beside the player, the fog is off.
class Darkness : public ReadBack {
protected:
    struct Spots {
        uint32_t floor, player, beacon;
    };

    Spots Capture(bool dark)
    {
        const auto values = RunUntilCaptured(
            [dark](int32_t) {
                Put(ObjectIndex_Shroud, var_fog_on, Bool(false));
                Put(ObjectIndex_EmergencyLight, var_light_enabled, Bool(dark));
                Put(ObjectIndex_EmergencyLight, var_draw_dark, Bool(dark));
                Put(ObjectIndex_EmergencyLight, var_light_rotation, RValue_Real(-5));
                MoveTo(ObjectIndex_EmergencyLight, PlayerNumber(var_x) + 80, PlayerNumber(var_y) - 60);
            },
            [](const CapturedFrame& window, std::ostream& lines) {
                const auto [cameraX, cameraY] = CameraPosition();
                const auto at = [&](double x, double y) { return window.At(int32_t(x - cameraX), int32_t(y - cameraY)); };
                const double x = PlayerNumber(var_x);
                const double y = PlayerNumber(var_y);
                lines << "floor=" << at(x - 60, y - 60) << "\n";
                lines << "player=" << at(x, y) << "\n";
                lines << "beacon=" << at(x + 80, y - 72) << "\n";
            },
            12);
        return {uint32_t(std::stoul(values.at("floor"))), uint32_t(std::stoul(values.at("player"))),
                uint32_t(std::stoul(values.at("beacon")))};
    }
};

TEST_F(Darkness, ThePrimaryLightDarkensTheRoomAndThePlayerAndShowsTheBeaconRed)
{
    const Spots light = Capture(false);
    const Spots dark = Capture(true);
    for (const auto& [name, bright, darkened] : {std::tuple{"floor", light.floor, dark.floor}, std::tuple{"player", light.player, dark.player}}) {
        EXPECT_GT(Channel(bright, 0) + Channel(bright, 1) + Channel(bright, 2), 60u) << name << " is too dark to tell";
        for (int32_t channel = 0; channel < 3; ++channel) {
            const double expected = Channel(bright, channel) * (1 - RoomDarkness);
            EXPECT_NEAR(double(Channel(darkened, channel)), expected, 2.0) << name << " channel " << channel;
        }
    }
    EXPECT_GE(double(Channel(dark.beacon, 0)), Channel(light.beacon, 0) * (1 - RoomDarkness) + 40) << "the beacon adds red";
    EXPECT_LT(Channel(dark.beacon, 1), Channel(light.beacon, 1)) << "and no green";
}
