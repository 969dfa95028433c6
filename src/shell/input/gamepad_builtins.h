// The gamepad module: its builtins over the slots of shell/input/gamepad_devices.h, and the
// mapping database's lines (built in, "gamecontrollerdb.txt", SDL_GAMECONTROLLERCONFIG).
#pragma once

// Registers the builtins, fills the mapping database and loads the controller back end.
void Gamepad_RegisterBuiltins();
