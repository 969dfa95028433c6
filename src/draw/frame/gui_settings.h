// The GUI layer's coordinate space: its size, or the window laid 1:1 under it scaled and offset
// (maximise). The display builtins set it; the draw-GUI passes read it. Main thread only.
#pragma once

#include <cstdint>

constexpr float kGuiOffsetUnset = 2147483648.0f;

struct GuiSettingsRecord {
    // 0 or less follows the application surface, or the back buffer when there is none.
    int32_t width = -1, height = -1;
    bool maximise = false;
    float offsetX = kGuiOffsetUnset, offsetY = kGuiOffsetUnset;  // added to the centred origin
    float scaleX = 1.0f, scaleY = 1.0f;
};

extern GuiSettingsRecord GuiSettings;

// The GUI space's width and height in GUI units: the size divided by the scale, a scale of 0 (or
// NaN) counting as 1, truncated with saturation.
int32_t GUI_GetWidth();
int32_t GUI_GetHeight();

// The application surface and GUI-layer builtins.
void DisplayDraw_RegisterBuiltins();
