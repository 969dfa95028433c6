// Room changes, the start and end of the game, and restarts. Builtins only set the pending room
// code; the frame driver calls HandlePendingRoom after presenting, which ends, switches or
// restarts. Persistent instances leave one room through the carry-over and enter the next.
// Main thread only.
// Invariant: the carry-over is empty outside EndRoom -> StartRoom; a room index is checked
// against the room table before a room is started with it.
#pragma once

#include <cstdint>

extern int32_t CurrentRoomIndex;

// True when the game has ended.
bool HandlePendingRoom();
void Run_Start();
void GameStartup();
// The first room of a run; start-up goes on here once the debugger ended its wait.
void GameStartup_FirstRoom();
void StartRoom(int32_t index, bool first);
void EndRoom(bool endingGame);
void SwitchRoom(int32_t index);
void EndGame();
// Unroots the carried instances, deletes those the collector does not own and empties the
// carry-over.
void PersistentCarryOver_Free();
