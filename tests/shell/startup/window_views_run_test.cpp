// The window views through a whole run of the runner: a room with two views side by side, the
// left port showing the whole room at half size. A pointer moved by a window message to the
// middle of the left port reads, in the next step, as the middle of the room in mouse_x and
// mouse_y; over the right port it reads through that view's smaller area.
#include "datafile/bytecode_assembler.h"
#include "datafile/writer.h"

#include "core/runtime/main_window_state.h"
#include "core/runtime/message_pump.h"
#include "platform/window/sdl_gl_window_sdl.h"
#include "platform/window/window.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include "data_file_image.h"
#include "shell/startup/runner_child_test.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

class WindowViewsRun : public RunnerChildTest {
protected:
    WindowViewsRun() : RunnerChildTest("ZOROVE_WINDOW_VIEWS_RUN_FOLDER") {}
};

// The window takes the size of the ports when the room starts, and the render target follows it
// once the display change's countdown of ten frames has run.
constexpr int32_t kResized = 12;

// Moves the pointer over the main window as the system would.
void MovePointer(int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(SdlGlWindow_SdlWindow(PlatformWindow_GlWindow(MainWindow.handle)));
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

}  // namespace

TEST_F(WindowViewsRun, ThePointerReachesTheRoomThroughTheViewUnderIt)
{
    datafile::Game game = datafile::MinimalGame();
    datafile::Room& room = *game.rooms[0];
    room.flags |= datafile::RoomViewsEnabled;
    room.views = {datafile::RoomView{.enabled = true, .portWidth = 320, .portHeight = 240},
        datafile::RoomView{.enabled = true, .viewX = 100, .viewWidth = 64, .viewHeight = 48, .portX = 320,
            .portWidth = 320, .portHeight = 240}};
    const uint32_t step = datafile::AddAssembledCode(game, "step_event",
        "push.v builtin.mouse_y\npush.v builtin.mouse_x\npush.s \"pointer {0},{1};\"\nconv.s.v\n"
        "call.i string 3\ncall.i $PRINT 1\npopz.v\n");
    game.objects[0]->events.push_back({.type = 3, .subtype = 0, .codeIndex = step});
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(game));
    RunnerPhases phases = StartupPhases;
    phases.runFrame = [] {
        static int32_t frame = 0;
        switch (++frame) {
        case kResized: MovePointer(160, 120); break;
        case kResized + 2: MovePointer(480, 120); break;
        case kResized + 4:
            MainLoopPass();
            PostQuitToMainWindow();
            PumpMessages();
            return;
        default: break;
        }
        MainLoopPass();
    };
    EXPECT_EXIT(RunRunner({"-game", (folder / "game.win").string()}, phases), testing::ExitedWithCode(0), "");
    const std::string debug = Read("debug.txt");
    EXPECT_NE(debug.find("pointer 320,240;"), std::string::npos) << debug;
    EXPECT_NE(debug.find("pointer 132,24;"), std::string::npos) << debug;
}
