// One player's input bits for one frame, as the session core keeps them. A record holds at most
// GameInputMaxBytes; a size of 0 or above it is a fault of the caller and stops the process
// through the core's assertion. Main thread only.
#pragma once

#include <cstdint>

inline constexpr int32_t GameInputMaxBytes = 30;

struct GameInput {
    int32_t frame = -1;
    int32_t size = 0;
    uint8_t bits[GameInputMaxBytes] = {};
};

// Sets the frame unset, the size, zeroes the bits and copies `bits` (when given) of that size.
void GameInput_Init(GameInput& input, const uint8_t* bits, int32_t size);
