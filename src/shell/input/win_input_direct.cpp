// The builtins that reach the keyboard past the published state: num lock and synthetic keys.
#include "shell/input/win_input.h"

#include "platform/window/window.h"

namespace {

constexpr int kNumLockKey = 144;

}  // namespace

// On while toggled and not held down.
bool WinInput_GetNumLock() { return PlatformWindow_NumLockOn() && !WindowDevices_KeyDown(kNumLockKey); }

void WinInput_SetNumLock(bool on)
{
    if (WinInput_GetNumLock() == on) return;
    PlatformWindow_PostKey(kNumLockKey, true);
    PlatformWindow_PostKey(kNumLockKey, false);
}

void WinInput_KeyPress(int key) { PlatformWindow_PostKey(key & 0xFF, true); }

void WinInput_KeyRelease(int key) { PlatformWindow_PostKey(key & 0xFF, false); }
