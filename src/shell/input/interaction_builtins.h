// The interaction builtins: key and mouse checks over the published input, the direct key
// queries, simulated keys, the key map, the clears, the high-score table, and the player's
// dialogs (messages, questions, text input, login, file names). Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

// Registers them in their fixed order, with the gesture builtins last under the new runtime.
void Interaction_RegisterBuiltins();

// The mouse checks, shared with the per-device mouse builtins: button 0 answers 1 unless one of
// buttons 1 to 5 has the state, -1 when one has it, 1 to 5 that button; anything else 0.
void Mouse_CheckButton(RValue& result, int32_t button, int32_t device);
void Mouse_CheckButtonPressed(RValue& result, int32_t button, int32_t device);
void Mouse_CheckButtonReleased(RValue& result, int32_t button, int32_t device);

// For compiled game code: key 0 is "no key held", 1 "any key held", 2 to 255 that key.
bool Keyboard_Check(int32_t key);
bool Keyboard_CheckDirect(int32_t key);
