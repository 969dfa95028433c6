// The debug overlay's menu: two tap patterns on a 10 x 10 grid over the window (seven taps open the
// menu, eight more expand it), the menu's CLOSE, FPS and AUDIO rows, and its drawing. The input is
// a pure step over the flags word so that it can be driven tap by tap. Main thread only.
#pragma once

#include <cstdint>

// Taps of the two patterns matched so far; one counter serves both.
struct DebugMenuInput {
    int32_t progress = 0;
};

// One release of the pointer at (x, y), already scaled, in a windowed area of width x height:
// feeds the patterns, or, with the menu open, CLOSE and the toggles. Changes the flags word's
// bits 0, 1, 3 and 4. Nothing for an area without size.
void DebugMenu_Release(DebugMenuInput& input, uint32_t& flags, float x, float y, int32_t width, int32_t height);

// The menu panel over the window's top `width` pixels, inside the overlay's drawing set-up. The
// version line ends in '*' when `marked`. The game's header holds no version, so no game line.
void DebugMenu_Draw(uint32_t flags, int32_t width, const char* versionLine, bool marked);
