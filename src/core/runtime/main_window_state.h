// The state of the runner's main window: its handle, caption, focus, mouse capture and the sizes the
// player gives it. The window layer (shell/window/main_window.h) writes it; the graphics device
// reads the handle. Main thread only.
#pragma once

#include "platform/window/window.h"

#include <cstdint>
#include <string>

struct MainWindowState {
    PlatformWindow* handle = nullptr;
    std::string caption;                  // also the caption of the runner's dialogs
    bool focus = false;                   // the window has the keyboard focus
    int32_t captureCount = 0;             // mouse buttons held since the first press took capture
    bool fullscreenAtLastSize = true;     // so the size message every new window gets is ignored
    bool sizeChanged = false;             // for the graphics device: the player resized the window
    int32_t newClientWidth = -1;          // the new client size, -1 when unknown
    int32_t newClientHeight = -1;
    SystemCursor clientCursor = SystemCursor::Arrow;  // what the window shows over its client area
    bool showCursor = true;  // the show-cursor option, given at the window's creation
};

extern MainWindowState MainWindow;
