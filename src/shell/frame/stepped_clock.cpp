/*
 * Offers the frame driver a clock made of one counter, which its sleeps advance.
 */
#include "shell/frame/stepped_clock.h"

#include "core/memory/memory_manager.h"
#include "platform/system/environment.h"
#include "shell/frame/frame_driver.h"

#include <cstdint>
#include <cstring>

namespace {

int64_t steppedMicroseconds = 0;

int64_t SteppedNow() { return steppedMicroseconds; }

void SteppedSleep(int64_t microseconds)
{
    // Zero and negative sleeps are dropped, so the counter never goes back.
    if (microseconds > 0) steppedMicroseconds += microseconds;
}

bool SteppedClockAsked()
{
    char* text = GetEnvUTF8("ZOROVE_STEPPED_CLOCK");
    if (text == nullptr) return false;
    const bool asked = std::strcmp(text, "1") == 0;
    MemoryManager_Free(text);
    return asked;
}

}  // namespace

void SteppedClock_ChooseAtStartUp()
{
    // The static keeps the first answer for later calls.
    static const bool stepped = SteppedClockAsked();
    if (stepped) FrameDriver_SetClock({SteppedNow, SteppedSleep});
}
