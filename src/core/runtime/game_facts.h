// What code below the shell reads of the running game: whether there is a room, its size, the
// frame rate it aims for and the one measured. The shell hands the source in at start-up
// (shell/frame/effect_game_facts.cpp); the ready-made particle effects and the skeletons' frame
// rate read it. Main thread only.
#pragma once

#include <cstdint>

struct GameFacts {
    bool hasRoom;
    double targetFps;    // the game speed, or the room speed before the new runtime
    double measuredFps;  // the fps builtin variable
    int32_t roomWidth, roomHeight;
};

// Null: no running game (every fact 0, no room).
void GameFacts_SetSource(GameFacts (*source)());
GameFacts GameFacts_Get();
