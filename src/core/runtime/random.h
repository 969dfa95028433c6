// The one process-wide WELL512a generator behind every script random number. Its whole state
// (16 words, index, last seed) can be saved and restored so rollback and input replay draw the
// same sequence again. Main thread only. The index always lies in 0..15.
#pragma once

#include <cstdint>

struct RandomSnapshot {
    uint32_t state[16];
    uint32_t index;
    uint32_t seed;
};
static_assert(sizeof(RandomSnapshot) == 72);

void Random_SetSeed(uint32_t seed);
uint32_t Random_Next32();
// A value in 0..|n| - 1. n = 0 still draws (so replays stay in step) and gives 0.
int32_t Random_IntBelow(int32_t n);
// r mod bound for a 63-bit r drawn as two words, low then high; a bound of 0 stands for 2^64, so
// every span of int64 values has a bound.
uint64_t Random_Uint64Below(uint64_t bound);
// A value in 0..|n| - 1 carrying the sign of n; |n| is taken unsigned, so INT64_MIN is safe.
int64_t Random_Int64Below(int64_t n);
// A uniform value in [0, x).
double Random_Real(double x);
// Set while a rollback session needs every peer to draw the same sequence, so the scripts may not
// reseed the generator without a report; the rollback session (shell/rollback) sets and clears it.
extern bool Rollback_SeedLock;

void Random_SaveState(RandomSnapshot* snapshot);
void Random_RestoreState(const RandomSnapshot* snapshot);
