// The game window as the device's display changes use it: fullscreen requests, the current
// viewport, and keeping the window on a visible output. Main thread only.
#pragma once

#include <cstdint>

struct GraphicsViewport {
    int32_t x, y, width, height;
};

// The last viewport set through GR_SetViewport; -1s until the first.
extern GraphicsViewport GR_CurrentViewport;

// Records a fullscreen (or windowed) request, applied when the display-reset countdown (10
// frames) runs out; entering fullscreen remembers the window size to come back to.
void GR_Window_SetFullscreen(bool fullscreen);
// Nothing without a device; otherwise the current viewport and the device's viewport.
void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
// After a windowed display change. The outputs are not listed yet, so the window is left where
// it was placed, inside the output it was centred on.
void GR_Window_KeepOnScreen();
