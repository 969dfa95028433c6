// A game that calls game_restart in every step: each restart frees what the run it ends made, so
// the C heap in use stays flat over hundreds of restarts, however long the game goes without
// reaching an async pass.
#include "shell/frame/fake_frame_clock.h"

#include "core/consoles/console.h"
#include "core/runtime/message_pump.h"
#include "datafile/bytecode_assembler.h"
#include "datafile/writer.h"
#include "platform/system/c_heap.h"
#include "shell/startup/game_code_text.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include "data_file_image.h"
#include "shell/startup/runner_child_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The first restarts fill the pools, tables and caches that every later one reuses.
constexpr int32_t kWarmUpRestarts = 20;
constexpr int32_t kMeasuredRestarts = 200;
// A table that doubles now and then; a kept event of a restart alone is over 5 KB.
constexpr uint64_t kAllowance = 32 * 1024;

// The step event restarts the game, so every frame ends with a restart.
void RestartingGameFrame()
{
    static int32_t frame = 0;
    static uint64_t heapAfterWarmUp = 0;
    if (frame == 0) FakeFrameClock::Install();
    MainLoopPass();
    ++frame;
    if (frame == kWarmUpRestarts) heapAfterWarmUp = CHeap_BytesInUse();
    if (frame < kWarmUpRestarts + kMeasuredRestarts) return;
    DebugConsolePrintf("heap in use after %d restarts: %llu, after %d more: %llu\n", kWarmUpRestarts,
                       static_cast<unsigned long long>(heapAfterWarmUp), kMeasuredRestarts,
                       static_cast<unsigned long long>(CHeap_BytesInUse()));
    std::exit(CHeap_BytesInUse() <= heapAfterWarmUp + kAllowance ? 0 : 3);
}

class RestartHeapTest : public RunnerChildTest {
protected:
    RestartHeapTest() : RunnerChildTest("ZOROVE_RESTART_HEAP_TEST_FOLDER") {}
};

}  // namespace

// llvmpipe keeps the machine code of the shader variants it compiles, at times one more with a
// restart; softpipe compiles none, so the heap shows only what the runner keeps.
TEST_F(RestartHeapTest, TheHeapInUseStaysFlatOverRestarts)
{
    datafile::Game game = datafile::MinimalGame();
    // A small window: softpipe draws every pixel of every frame.
    game.rooms[0]->width = 32;
    game.rooms[0]->height = 32;
    const uint32_t step = datafile::AddAssembledCode(game, "step_event", CallAndDrop("game_restart", 0));
    game.objects[0]->events.push_back({.type = 3, .subtype = 0, .codeIndex = step});
    WriteImageFile(folder / "restart.win", datafile::WriteDataFile(game));
    RunnerPhases phases = StartupPhases;
    phases.runFrame = RestartingGameFrame;
    const char* driver = std::getenv("GALLIUM_DRIVER");
    const std::string previousDriver = driver != nullptr ? driver : "";
    setenv("GALLIUM_DRIVER", "softpipe", 1);
    EXPECT_EXIT(RunRunner({"-game", (folder / "restart.win").string()}, phases), testing::ExitedWithCode(0), "")
        << Read("debug.txt");
    if (driver != nullptr) setenv("GALLIUM_DRIVER", previousDriver.c_str(), 1);
    else unsetenv("GALLIUM_DRIVER");
}
