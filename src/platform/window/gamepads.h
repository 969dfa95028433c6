// Game controllers and other joysticks through SDL, in the two shapes the runner's gamepad back
// ends read: controllers SDL knows (its GameController layer) sit in four controller slots, read
// as one XInput-style state each; every other joystick, and a controller that finds no free slot,
// is a raw device of axes, buttons and hats. Main thread only.
#pragma once

#include <cstdint>

inline constexpr int kControllerSlots = 4;
// A raw device reports at most this many axes, buttons and hats together.
inline constexpr int kJoystickObjectLimit = 256;

// The controller's bit order: 0 d-pad up, 1 down, 2 left, 3 right, 4 start, 5 back, 6 left
// stick, 7 right stick, 8 left shoulder, 9 right shoulder, 12 A, 13 B, 14 X, 15 Y.
struct ControllerReading {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;   // 0 to 255
    uint8_t rightTrigger = 0;
    int32_t leftX = 0;         // -32768 to 32767; y grows upwards
    int32_t leftY = 0;
    int32_t rightX = 0;
    int32_t rightY = 0;
};

// Brings every device's values up to date; once a tick, before the reads.
void Gamepads_UpdateDevices();

// Starts the controller subsystem; false when it cannot run, and the controller slots stay empty.
bool Controllers_Start();
// Slot 0 to 3: false when no attached controller holds the slot. A free slot takes the next
// controller in order of arrival; a slot keeps its controller until it goes.
bool Controllers_Read(int slot, ControllerReading* reading);
// The motor levels (0 to 65535); sent when they change and renewed while not 0. A controller that
// cannot rumble is left alone.
void Controllers_SetRumble(int slot, uint16_t low, uint16_t high);

struct JoystickDeviceInfo {
    int32_t instanceId = -1;    // stays the device's until it goes
    uint8_t productGuid[16] = {};  // 03 00 00 00, vendor, 00 00, product, then zeros (little-endian)
    char name[128] = {};
};

struct PlatformJoystick;

// The attached joysticks outside the controller slots, in device order; at most `capacity`.
int Joysticks_List(JoystickDeviceInfo* devices, int capacity);
// Null when the device is gone or cannot be opened.
PlatformJoystick* Joystick_Open(int32_t instanceId);
void Joystick_Close(PlatformJoystick* joystick);

struct JoystickCounts {
    int axes = 0;
    int buttons = 0;
    int hats = 0;
};
// Capped so that the three add up to at most kJoystickObjectLimit.
JoystickCounts Joystick_Counts(const PlatformJoystick* joystick);
// Axes in -1 to 1, buttons 0 or 1, hats as bits (1 up, 2 right, 4 down, 8 left), each array as
// long as its count. False once the device is detached.
bool Joystick_Read(PlatformJoystick* joystick, float* axes, float* buttons, uint32_t* hats);
