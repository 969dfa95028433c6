// The room and game control builtins' state that outlives a call: game_end's exit code and the
// sleep that sleep() goes through.
#pragma once

#include <cstdint>

// Kept by game_end: with an argument it is stored, without one the stored code is used.
extern int32_t GameEndExitCode;

// SleepMicroseconds unless a test puts its own in.
using SleepFunction = void (*)(int64_t microseconds, bool precise);
extern SleepFunction GameSleep;
