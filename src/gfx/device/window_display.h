// The window settings the graphics device keeps with the window: the fullscreen size, and whether
// the device is changing the window itself (the window procedure then ignores the sizes it causes),
// with the caption and the fullscreen request it shows. Main thread only.
#pragma once

#include <cstdint>

struct WindowDisplayState {
    bool changingWindow = false;
    int32_t fullscreenWidth = 0;
    int32_t fullscreenHeight = 0;
};

extern WindowDisplayState WindowDisplay;

// Keeps a copy of the caption (MainWindow.caption) and shows it as the main window's title; an unchanged caption is
// set again only when forced.
void GR_Window_SetCaption(const char* text, bool force);
// The stored caption, "" before the first; valid until the next set.
const char* GR_Window_GetCaption();
// Whether fullscreen is requested (GR_Window_SetFullscreen of gfx/device/game_window.h records it).
bool GR_Window_GetFullscreen();
