// The one table from SDL's keys to the desktop virtual-key codes the shell and the games use
// (letters 65-90, digits 48-57, F1-F24 112-135, keypad 96-111, arrows 37-40, ...). Both shift
// keys give 16, both ctrl keys 17, both alt keys 18; the side is carried apart, and right ctrl,
// right alt and the navigation keys carry the extended-key mark. Used by the SDL window layer.
#pragma once

#include <cstdint>

struct VirtualKey {
    uint8_t key = 0;        // 0: the key has no virtual-key code and yields no message
    bool extended = false;
    uint8_t sideKey = 0;    // 160/161 shift, 162/163 ctrl, 164/165 alt; 0 for other keys
};

// Letters follow the keyboard layout (the key's keycode), as virtual keys do; every other key is
// taken by its position (the scancode).
VirtualKey VirtualKey_FromSdl(int scancode, int32_t keycode);
