// The real game run in-process on the real data.win, its frame phase wrapped so that a benchmark
// measures inside a frame: the run ends once the benchmark's frame work answers true.
#pragma once

#include "core/runtime/message_pump.h"
#include "core/runtime/runner_state.h"
#include "game/link/game_link.h"
#include "rooms/rooms/room.h"
#include "script/code/game_link.h"
#include "shell/frame/room_change.h"
#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace real_game {

inline std::function<bool()> measurement;

// One pass of the main loop, then the pending measurement; the run ends once it answers true.
inline void MeasuringFrame()
{
    MainLoopPass();
    if (!measurement || !measurement()) return;
    measurement = nullptr;
    PostQuitToMainWindow();
    PumpMessages();
}

}  // namespace real_game

// Runs the real game and hands each frame, from the first, to `frame` until it answers true.
inline void WithTheGameRunning(std::function<bool()> frame)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    real_game::measurement = std::move(frame);
    GameLink_SetFill(GameLink_Fill);
    RunnerPhases phases = StartupPhases;
    phases.runFrame = real_game::MeasuringFrame;
    std::vector<std::string> arguments = {"zorove", "-game", ZOROVE_GAME_DATA, "-noaudio"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    RunnerMain(int(argv.size()), argv.data(), phases);
}

// Runs the real game until rm_lab has drawn a frame (going there from whatever room the game
// starts in), hands that moment to `work`, and ends it.
inline void WithTheLabRunning(std::function<void()> work)
{
    WithTheGameRunning([work = std::move(work)] {
        const int32_t lab = Room_FindByName("rm_lab");
        if (CurrentRoomIndex != lab) {
            PendingRoomCode = lab;
            return false;
        }
        work();
        return true;
    });
}
