// A builder-made game run by the whole runner in a child process, headless, on the fake frame
// clock: its object events call the test's handlers (Handlers, by code index), which call builtins
// as compiled code does, and at the probed frame the test's probe writes "name=number" lines to
// the probe file, which the parent reads back once the run has quit.
#pragma once

#include "shell/frame/fake_frame_clock.h"
#include "shell/objects/object_test_support.h"

#include "core/memory/memory_manager.h"
#include "core/runtime/message_pump.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "shell/startup/probe_file.h"
#include "shell/startup/runner_child_test.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include "data_file_image.h"

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The builtin of that name called by index with the values borrowed bytewise, as compiled code
// calls it; -12345 when no builtin has the name.
inline RValue CallByName(const char* name, std::vector<RValue> values)
{
    int32_t index = -1;
    RValue result = RValue_Real(-12345);
    if (!Function_Find(name, &index)) return result;
    std::vector<RValue*> pointers;
    for (RValue& value : values) pointers.push_back(&value);
    CallBuiltinByIndex(nullptr, nullptr, &result, int32_t(values.size()), index, pointers.data());
    return result;
}

// The same with numbers for arguments, answering the result's number.
inline double CallWithNumbers(const char* name, const std::vector<double>& numbers)
{
    std::vector<RValue> values;
    for (double n : numbers) values.push_back(RValue_Real(n));
    return CallByName(name, std::move(values)).real;
}

// The application surface as read back: its size and its pixels (0xAABBGGRR), none when it
// cannot be read.
struct SurfacePixels {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

inline SurfacePixels ApplicationSurfacePixels()
{
    SurfacePixels surface{GR_Surface_GetWidth(ApplicationSurfaceId), GR_Surface_GetHeight(ApplicationSurfaceId), {}};
    D3DTexture* native = GR_Texture_GetNative(GR_Surface_GetTexture(ApplicationSurfaceId));
    uint32_t* read = native != nullptr ? GR_Texture_ReadPixels(native, 0, 0, surface.width, surface.height) : nullptr;
    if (read != nullptr) surface.pixels.assign(read, read + size_t(surface.width) * size_t(surface.height));
    MemoryManager_Free(read);
    return surface;
}

// Pixels mostly of the channel at `shift` inside the square of side 2 x `half` around a point.
inline int32_t PixelsOf(const SurfacePixels& surface, int32_t cx, int32_t cy, int shift, int32_t half)
{
    int32_t count = 0;
    for (int32_t y = cy - half; y < cy + half; ++y) {
        for (int32_t x = cx - half; x < cx + half; ++x) {
            const uint32_t p = surface.pixels[size_t(y) * size_t(surface.width) + size_t(x)];
            const int channel = int(p >> shift & 0xFF), others = int(p & 0xFF) + int(p >> 8 & 0xFF) + int(p >> 16 & 0xFF) - channel;
            if (channel > 100 && others < channel) ++count;
        }
    }
    return count;
}

class HandlerGameRun : public RunnerChildTest {
protected:
    using RunnerChildTest::RunnerChildTest;

    using EventHandler = std::function<void(CInstance*, CInstance*)>;
    // Writes the probe's lines at the probed frame.
    using GameProbe = void (*)(std::ostream& lines);

    // Runs the game with these handlers (event code index i runs handlers[i]) until
    // `probedFrame`, where `probe` writes its lines; the probe file's values.
    std::map<std::string, int64_t> Run(const datafile::Game& game, std::vector<EventHandler> handlers,
                                       int32_t probedFrame, GameProbe probe)
    {
        WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
        ProbeFile() = folder / "probe.txt";
        EXPECT_EXIT(RunChild(std::move(handlers), probedFrame, probe), testing::ExitedWithCode(0), "");
        return ReadProbeValues();
    }

private:
    static inline int32_t probedFrame_ = 0;
    static inline GameProbe probe_ = nullptr;

    static void ProbedFrame()
    {
        static int32_t frame = 0;
        if (frame == 0) FakeFrameClock::Install();
        MainLoopPass();
        if (++frame < probedFrame_) return;
        std::ofstream lines(ProbeFile());
        probe_(lines);
        lines.close();
        PostQuitToMainWindow();
        PumpMessages();
    }

    [[noreturn]] void RunChild(std::vector<EventHandler> handlers, int32_t probedFrame, GameProbe probe) const
    {
        for (size_t i = 0; i < handlers.size(); ++i) Handlers[i] = std::move(handlers[i]);
        probedFrame_ = probedFrame;
        probe_ = probe;
        GameLink_SetFill(FillHandlerLink);
        RunnerPhases phases = StartupPhases;
        phases.runFrame = ProbedFrame;
        RunRunner({"-game", (folder / "game.win").string()}, phases);
    }
};
