// The legacy joystick queries: position and buttons of joysticks 0 and 1, with the axes on the
// 0 to 65535 range (centre 32768) that the joystick events are defined on. Main thread only.
#pragma once

#include <cstdint>

struct JoystickPosition {
    uint32_t x;
    uint32_t y;
    uint32_t buttons;  // bit b - 1 for button b
};

// False when there is no such joystick.
bool Joystick_GetPosition(int id, JoystickPosition* position);
