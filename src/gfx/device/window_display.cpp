/*
 * Stores the caption in MainWindow and passes it to the platform window, and reports the
 * fullscreen request held in GR_Display.
 */
#include "gfx/device/window_display.h"

#include "core/runtime/main_window_state.h"
#include "gfx/device/graphics_device.h"
#include "platform/window/window.h"

WindowDisplayState WindowDisplay;

void GR_Window_SetCaption(const char* text, bool force)
{
    // A null text counts as an empty caption.
    const std::string caption = text ? text : "";
    if (caption == MainWindow.caption && !force) return;
    MainWindow.caption = caption;
    // Before the window exists only the stored copy changes.
    if (MainWindow.handle) PlatformWindow_SetTitle(MainWindow.handle, caption.c_str());
}

const char* GR_Window_GetCaption() { return MainWindow.caption.c_str(); }

bool GR_Window_GetFullscreen() { return GR_Display.fullscreenRequested; }
