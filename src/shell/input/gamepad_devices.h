// The gamepad slots and the two back ends that fill them. Slots 0 to 3 are the controller pads
// ("XInput": controllers SDL knows, read as one standard state each); slots 4 to 11 belong to
// every other joystick ("DirectInput"), read through a mapping of the database when one names
// the device and raw otherwise. Values are read once a tick; plugging and unplugging reach the
// game as system async events. Main thread only.
#pragma once

#include <cstdint>

class GamepadDevice;

inline constexpr int kControllerPads = 4;
inline constexpr int kRawPads = 8;

void JoystickRedetect();

// Loads the controller back end (from the gamepad module's registration).
void XInput_Load();
bool Gamepad_IsSupported();
// At the start and end of the main window's creation.
void DInput_CreatePads();
void DInput_Init();
// On a device change: the controllers are checked, the joysticks enumerated again.
void XInput_Rescan();
void DInput_Rescan();
// Step 4 of IO_Update.
void Gamepads_Update();
// Posts "gamepad discovered" for every connected slot (the game restarted).
void Gamepads_AnnounceConnected();
void Gamepads_Shutdown();

int32_t Gamepads_Count();
// Null outside 0 to count - 1.
GamepadDevice* Gamepads_Slot(int32_t slot);
void Gamepads_SetCount(int32_t count);

// Posts the system event of a pad's connection change, with the pad's slot or -1.
void Gamepads_PostConnection(const GamepadDevice* pad, bool connected);

// The standard button and axis constants (0x8001 to 0x8014) as the slot's codes.
int32_t Gamepad_MapButtonConstant(int32_t slot, int32_t code);
int32_t Gamepad_MapAxisConstant(int32_t slot, int32_t code);
