// Texture filtering through a whole run of the runner: once the first room has started and a frame
// has been drawn, the device samples textures as the game header's interpolation flag asks, point
// sampling without it and linear with it, on every stage.
#include "datafile/writer.h"

#include "core/consoles/console.h"
#include "core/runtime/message_pump.h"
#include "gfx/state/render_state_manager.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include "data_file_image.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class TextureFilterRun : public RunnerChildTest {
protected:
    TextureFilterRun() : RunnerChildTest("ZOROVE_TEXTURE_FILTER_RUN_FOLDER") {}
};

constexpr int kLastStage = 7;

}  // namespace

TEST_F(TextureFilterRun, TheDeviceFiltersAsTheHeaderAsksOnceTheFirstRoomRuns)
{
    const struct {
        uint32_t windowFlags;
        const char* filters;
    } cases[] = {
        {datafile::WindowVsync | datafile::WindowShowCursor, "filters 0 0 0 0;"},
        {datafile::WindowShowCursor | datafile::WindowInterpolate, "filters 1 1 1 1;"},
    };
    for (const auto& run : cases) {
        datafile::Game game = datafile::MinimalGame();
        game.header.windowFlags = run.windowFlags;
        WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
        RunnerPhases phases = StartupPhases;
        phases.runFrame = [] {
            static int32_t frame = 0;
            MainLoopPass();
            if (++frame < 3) return;
            DebugConsolePrintf("filters %d %d %d %d;\n", RenderStates.GetAppliedSamplerState(0, SamplerState_MagFilter),
                RenderStates.GetAppliedSamplerState(0, SamplerState_MinFilter),
                RenderStates.GetAppliedSamplerState(kLastStage, SamplerState_MagFilter),
                RenderStates.GetAppliedSamplerState(kLastStage, SamplerState_MinFilter));
            PostQuitToMainWindow();
            PumpMessages();
        };
        EXPECT_EXIT(RunRunner({"-game", (folder / "game.win").string()}, phases), testing::ExitedWithCode(0), "");
        const std::string debug = Read("debug.txt");
        EXPECT_NE(debug.find(run.filters), std::string::npos) << run.windowFlags << "\n" << debug;
        std::filesystem::remove(folder / "debug.txt");
    }
}
