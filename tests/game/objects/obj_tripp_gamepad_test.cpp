// The player walks with gamepad 0's left stick, attached as SDL's virtual controller: past half of
// the stick's travel beyond the 0.5 dead zone it walks 2 pixels a frame, short of that it stands;
// without a gamepad the keys alone walk it. A played-back run reads no live device, so only the
// keys case plays a frame file.
#include "game/game_run.h"
#include "game/lab_probes.h"
#include "game/playback_script.h"
#include "game/probe_actions.h"
#include "game/probe_values.h"

#include "core/builtins/builtin_function_table.h"
#include "core/objects/global_object.h"
#include "core/values/value_conversion.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"
#include "rooms/rooms/room.h"
#include "script/code/compiled_calls.h"

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int32_t StickFrom = 3;
constexpr int32_t StickFrames = 30;

struct StickCase {
    const char* name;
    std::optional<int> axis;  // SDL's left stick axis 0 (x) or 1 (y, negative up); none: no gamepad
    int16_t value;
    std::vector<int> keys;
    double dx, dy;
};

void PrintTo(const StickCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class PlayerStick : public GameRun, public testing::WithParamInterface<StickCase> {};

TEST_P(PlayerStick, WalksPastHalfTheStickAndStandsShortOfIt)
{
    const StickCase& c = GetParam();
    if (!c.keys.empty()) {
        std::vector<HeldKey> held;
        for (int key : c.keys) held.push_back({key, StickFrom, StickFrom + StickFrames - 1});
        playback = folder / "keys.playback";
        WritePlayback(playback, held, StickFrom + StickFrames + 2);
    }
    const auto values = RunGameInTheLab([&c](int32_t frame, std::ostream& lines) {
        static SDL_Joystick* stick = nullptr;
        if (frame == 1 && c.axis) {
            stick = SDL_JoystickOpen(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0));
        }
        if (frame == StickFrom - 1) {
            DeactivateColliders();
            if (stick) SDL_JoystickSetVirtualAxis(stick, *c.axis, c.value);
            lines << "x0=" << PlayerNumber(var_x) << "\ny0=" << PlayerNumber(var_y) << "\n";
        }
        if (frame < StickFrom + StickFrames - 1) return true;
        lines << "x=" << PlayerNumber(var_x) << "\ny=" << PlayerNumber(var_y) << "\n";
        return false;
    });
    EXPECT_NEAR(std::stod(values.at("x")) - std::stod(values.at("x0")), c.dx, 0.01);
    EXPECT_NEAR(std::stod(values.at("y")) - std::stod(values.at("y0")), c.dy, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Sticks, PlayerStick,
    testing::Values(StickCase{"ThreeQuartersRightStands", 0, 24575, {}, 0, 0},
                    StickCase{"FourFifthsRightWalks", 0, 26213, {}, 60, 0},
                    StickCase{"FourFifthsLeftWalks", 0, -26213, {}, -60, 0},
                    StickCase{"FourFifthsUpWalks", 1, -26213, {}, 0, -60},
                    StickCase{"NoGamepadKeysWalk", std::nullopt, 0, {68}, 60, 0}),
    [](const testing::TestParamInfo<StickCase>& info) { return std::string(info.param.name); });
