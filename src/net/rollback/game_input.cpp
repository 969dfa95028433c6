/*
 * Resets an input record to frame -1, with size bytes copied from bits and the rest zero, or all
 * zero when bits is null.
 */
#include "net/rollback/game_input.h"

#include "net/rollback/rollback_log.h"

#include <cstring>

void GameInput_Init(GameInput& input, const uint8_t* bits, int32_t size)
{
    ROLLBACK_ASSERT(size > 0, "input size is not zero");
    ROLLBACK_ASSERT(size <= GameInputMaxBytes, "input size fits the input record");
    input.frame = -1;
    input.size = size;
    std::memset(input.bits, 0, sizeof input.bits);
    if (bits != nullptr) std::memcpy(input.bits, bits, size_t(size));
}
