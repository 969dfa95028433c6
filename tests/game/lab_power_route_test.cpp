// The lab played through its keys from the game's start to the power coming back: the player takes
// the gun, fires at a wall, pauses and resumes, solves the light panel, walks through door 1 as it
// opens onto the second pad and pages through its dialogue with Space. The run is recorded, and the
// real executable plays the recording back to its last frame, which is no longer dark.
#include "game/game_run.h"
#include "game/route_driver.h"

#include "core/memory/memory_manager.h"
#include "draw/frame/captured_frame.h"
#include "gfx/device/graphics_device.h"
#include "gfx/textures/render_target_stack.h"
#include "shell/input/input_recording.h"
#include "tools/gamedata/real_executable.h"

#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr int32_t BallObject = 8;
constexpr int KeySpace = 32;
// The play area the brightness is taken over: below the hearts, inside every capture.
constexpr int32_t AreaTop = 24, AreaRight = 640, AreaBottom = 387;


// The mean of the three channels over the play area of a picture read as 32-bit pixels.
double MeanBrightness(int32_t width, int32_t height, const std::function<uint32_t(int32_t, int32_t)>& at)
{
    double sum = 0;
    int64_t pixels = 0;
    for (int32_t y = AreaTop; y < std::min(AreaBottom, height); ++y) {
        for (int32_t x = 0; x < std::min(AreaRight, width); ++x) {
            const uint32_t pixel = at(x, y);
            sum += ((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF)) / 3.0;
            ++pixels;
        }
    }
    return pixels > 0 ? sum / double(pixels) : 0;
}

// The frame the game drew last, read back from the device's render target.
double DrawnBrightness()
{
    const int32_t width = GR_GetRenderTargetWidth(), height = GR_GetRenderTargetHeight();
    uint32_t* pixels = GR_ReadBackBufferPixels(0, 0, width, height);
    if (pixels == nullptr) return 0;
    const double mean = MeanBrightness(width, height, [&](int32_t x, int32_t y) { return pixels[size_t(y) * width + x]; });
    MemoryManager_Free(pixels);
    return mean;
}

// Whether any instance still has the darkness or the fog on.
bool AnyDarkOrFog()
{
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance; instance = instance->depthNext) {
        for (const LinkRecord* record : {&var_draw_dark, &var_fog_on}) {
            const RValue* value = MemberOf(instance, record->id);
            if (value != nullptr && RValueToBool(value)) return true;
        }
    }
    return false;
}

// The route's stages, in order; each runs once a frame until it answers true.
using Stage = std::function<bool(std::ostream& lines)>;

}  // namespace

TEST_F(GameRun, TheLabFromTheStartToThePowerComingBackRecordedAndPlayedBackByTheExecutable)
{
    auto driver = std::make_shared<RouteDriver>();
    auto frames = std::make_shared<int32_t>(0);
    auto wait = std::make_shared<int32_t>(0);
    auto stages = std::make_shared<std::deque<Stage>>();
    const auto walkTo = [driver](std::function<CInstance*()> target) {
        auto started = std::make_shared<bool>(false);
        return [driver, target, started](std::ostream&) {
            if (!*started) {
                driver->Target(target());
                *started = true;
            }
            return driver->Done();
        };
    };
    const auto tap = [](int key) {
        auto down = std::make_shared<bool>(false);
        return [key, down](std::ostream&) {
            if (*down) WinInput_KeyUp(key, 0);
            else WinInput_KeyDown(key, 0, false);
            *down = !*down;
            return !*down;
        };
    };
    const auto waitFor = [wait](std::function<bool()> done) {
        return [wait, done](std::ostream&) {
            ++*wait;
            return done();
        };
    };
    stages->push_back([](std::ostream&) { return SpaceThroughTheOpening(); });
    stages->push_back(walkTo([] { return FindInstance(GunObject); }));
    stages->push_back([](std::ostream& lines) {
        const RValue* equipped = MemberOf(FindInstance(ObjectIndex_Player), var_weapon_equipped.id);
        lines << "gun left=" << InstanceCount(GunObject) << "\nequipped=" << (equipped ? RValueToReal(equipped) : 0) << "\n";
        return true;
    });
    // The player stands over the gun's place facing the wall below: the ball may burst on its
    // first draw, so the shot is read from the ball's id the player keeps in q.
    stages->push_back(tap(KeySpace));
    stages->push_back(waitFor([] { return InstanceCount(BallObject) == 0; }));
    stages->push_back([wait](std::ostream& lines) {
        const RValue* ball = MemberOf(FindInstance(ObjectIndex_Player), var_q.id);
        lines << "shot=" << (ball != nullptr && RValueKind(ball) != ValueKind_Undefined) << "\nball frames=" << *wait << "\n";
        return true;
    });
    stages->push_back(tap(PauseKey));
    stages->push_back(waitFor([] { return ObjectNumber(ObjectIndex_Pause, var_pause) == 1; }));
    stages->push_back(tap(PauseKey));
    stages->push_back(waitFor([] { return ObjectNumber(ObjectIndex_Pause, var_pause) == 0 && FindInstance(ObjectIndex_Player) != nullptr; }));
    for (double number : {1, 2, 4, 6, 7}) {
        stages->push_back(walkTo([number] { return FindInstance(NotSwitchObject, &var_switch_number, number); }));
    }
    stages->push_back([](std::ostream& lines) {
        lines << "lamps=" << LampsText() << "\n";
        return true;
    });
    // Onto the first pad, in front of door 1, which opens with the player that near; the open
    // door's mask leaves the doorway free, so the player walks on through it.
    stages->push_back(walkTo([] { return FindWithText(var_pad_name, "puzzle1"); }));
    stages->push_back(waitFor([] { return InstanceVariable(FindWithText(var_associated_puzzle, "puzzle1"), var_state) == "open"; }));
    stages->push_back([](std::ostream& lines) {
        lines << "dark before the pad=" << AnyDarkOrFog() << "\nbrightness before the pad=" << DrawnBrightness() << "\n";
        return true;
    });
    stages->push_back(walkTo([] { return FindWithText(var_pad_name, "puzzle2"); }));
    stages->push_back(waitFor([] { return InstanceVariable(FindWithText(var_pad_name, "puzzle2"), var_has_run1) == "true"; }));
    // The driver pages through the seven pages with Space while the box shows.
    stages->push_back([](std::ostream&) {
        CInstance* box = FindInstance(ObjectIndex_DialogSystem);
        return box && !RValueToBool(MemberOf(box, var_is_visible.id));
    });
    stages->push_back(waitFor([] { return true; }));
    stages->push_back([frames](std::ostream& lines) {
        lines << "dark after the pad=" << AnyDarkOrFog() << "\nbrightness after the pad=" << DrawnBrightness() << "\nframes=" << *frames
              << "\n";
        return true;
    });
    auto stage = std::make_shared<int32_t>(0);
    const auto probe = [=](int32_t, std::ostream& lines) {
        ++*frames;
        if (stages->front()(lines)) {
            stages->pop_front();
            lines << "stage " << ++*stage << "=" << *frames << "\n";
        }
        if (stages->empty()) return false;
        // The opening is paged through by its own stage; the driver takes over after it.
        if (*stage > 0) driver->Drive();
        return *frames < 12000;
    };
    record = folder / "power.record";
    const auto values = RunGame(probe);
    ASSERT_TRUE(values.contains("frames")) << testing::PrintToString(values);
    EXPECT_EQ(values.at("gun left"), "0");
    EXPECT_EQ(values.at("equipped"), "1");
    EXPECT_EQ(values.at("shot"), "1");
    EXPECT_LT(std::stoi(values.at("ball frames")), 300) << "the ball burst on a wall";
    EXPECT_EQ(values.at("lamps"), "gggggggg");
    EXPECT_EQ(values.at("dark before the pad"), "1");
    EXPECT_EQ(values.at("dark after the pad"), "0") << "draw_dark and fog_on false on every instance";
    EXPECT_EQ(Output().find("ERROR"), std::string::npos) << Output();
    const int32_t last = std::stoi(values.at("frames"));
    EXPECT_EQ(std::filesystem::file_size(record), uint64_t(last) * kInputFrameRecordSize)
        << "every key went in through the window layer, one record a frame";

    const std::filesystem::path capture = folder / "power.pam";
    const ExecutableRun run = RunExecutableUntil("Frame capture: frame " + std::to_string(last) + " written to",
                                                 {{"ZOROVE_CAPTURE_FRAME", std::to_string(last) + ":" + capture.string()}},
                                                 {"-playback", record.string()}, PlaybackLimit(last));
    ASSERT_TRUE(run.sawLine) << run.output;
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    const CapturedFrame window = ReadCapturedFrame(capture);
    const double played = MeanBrightness(window.width, window.height, [&](int32_t x, int32_t y) { return window.At(x, y); });
    EXPECT_GT(played, std::stod(values.at("brightness before the pad"))) << "the played-back lab is lit";
}
