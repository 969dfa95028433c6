/*
 * Keeps 256 key flags and one cursor point in statics with no locking, starting with each key up.
 */
#include "platform/window/window_device_state.h"

namespace {

bool keyDown[256];
ScreenPoint cursorPosition;

bool IsKey(int virtualKey) { return virtualKey >= 0 && virtualKey <= 255; }

}  // namespace

// The range test runs first, so -1 or 256 never indexes the array.
bool WindowDevices_KeyDown(int virtualKey) { return IsKey(virtualKey) && keyDown[virtualKey]; }

void WindowDevices_SetKeyDown(int virtualKey, bool down)
{
    if (IsKey(virtualKey)) keyDown[virtualKey] = down;
}

ScreenPoint WindowDevices_CursorPosition() { return cursorPosition; }

void WindowDevices_SetCursorPosition(ScreenPoint position) { cursorPosition = position; }
