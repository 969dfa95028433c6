// Process-wide state of the runner: the shell sets it, every layer may read it. Main thread only.
#pragma once

#include <cstdint>

// Set once start-up has run the game's first room; dispose methods run only from then on.
extern bool RunnerStarted;

// The room change that the frame driver carries out after the frame: -1 none, a room index,
// -100 end, -200 restart, -300 load a saved game, -400 abort. Builtins only set it.
extern int32_t PendingRoomCode;

constexpr int32_t RoomCode_None = -1;
constexpr int32_t RoomCode_End = -100;
constexpr int32_t RoomCode_Restart = -200;
constexpr int32_t RoomCode_LoadGame = -300;
constexpr int32_t RoomCode_Abort = -400;

// Incremented at the start of every event pass; every instance records the serial current when
// it is created, and a pass skips instances created after its own serial.
extern int64_t EventPassSerial;

// The builtin variable argument_relative; cleared while an event's code runs.
extern bool ArgumentRelative;
