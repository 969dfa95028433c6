// What the window layer has seen of the keyboard and the cursor: a down-now byte per virtual key,
// set by every key event the layer translates (real or injected), and the cursor's last position
// on the screen. The per-frame input merge and the direct key queries read it instead of asking
// the operating system, so injected keys count and headless runs behave. Main thread only.
#pragma once

#include <cstdint>

struct ScreenPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Keys outside 0 to 255 read as up and are not stored.
bool WindowDevices_KeyDown(int virtualKey);
void WindowDevices_SetKeyDown(int virtualKey, bool down);

ScreenPoint WindowDevices_CursorPosition();
void WindowDevices_SetCursorPosition(ScreenPoint position);
