// The particle effects and the skeletons read the game speed (the room speed before the new
// runtime), the measured frame rate and the running room's size from here, since neither can
// reach the shell.
#include "shell/frame/effect_game_facts.h"

#include "core/data_image/game_header.h"
#include "core/runtime/game_facts.h"
#include "rooms/rooms/room.h"
#include "shell/frame/frame_driver.h"
#include "shell/frame/game_speed_timer.h"

namespace {

GameFacts RunningGameFacts()
{
    GameFacts facts{.hasRoom = CurrentRoom != nullptr, .targetFps = 0, .measuredFps = double(FrameTimes.fps),
        .roomWidth = 0, .roomHeight = 0};
    if (CurrentRoom != nullptr) {
        facts.roomWidth = CurrentRoom->width;
        facts.roomHeight = CurrentRoom->height;
        facts.targetFps = CurrentRoom->speed;
    }
    if (NewRuntime) facts.targetFps = GameSpeed.GetFPS();
    return facts;
}

}  // namespace

void EffectGameFacts_Install() { GameFacts_SetSource(RunningGameFacts); }
