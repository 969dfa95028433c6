// The game window as the game sees it: its client size and position, size, position and centring
// requests (applied through the display-change countdown), the window colour, the size limits,
// the cursor by constant, the pointer in window and desktop coordinates, the outputs the window
// lies on and keeping it on one, and the current viewport. The caption is
// gfx/device/window_display.h. Main thread only.
#pragma once

#include <cstdint>

struct GraphicsViewport {
    int32_t x, y, width, height;
};

// The last viewport set through GR_SetViewport; -1s until the first.
extern GraphicsViewport GR_CurrentViewport;

// The client area; 0 for each without a window (the size getters say so on the console).
int32_t GR_Window_GetWidth();
int32_t GR_Window_GetHeight();
int32_t GR_Window_GetX();
int32_t GR_Window_GetY();
int32_t GR_Window_GetWindowedWidth();
int32_t GR_Window_GetWindowedHeight();

// Records a fullscreen (or windowed) request, applied when the display-reset countdown (10
// frames) runs out; entering fullscreen remembers the window size to come back to.
void GR_Window_SetFullscreen(bool fullscreen);
// Records a client size for the next display change; sizes below 1 change nothing.
void GR_Window_SetSize(int32_t width, int32_t height);
// Puts the client area's top-left corner at (x, y); not in fullscreen nor as wallpaper.
void GR_Window_SetPosition(int32_t x, int32_t y);
void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
// Centres the outer window on the display.
void GR_Window_Center();

// The window colour the frame clears the screen with: 24 bits in, 24 bits out.
uint32_t GR_Window_GetColour();
void GR_Window_SetColour(uint32_t colour);

// Limits of the client size the user can drag to, -1 for none. Given to the window only while it
// is resizable: the system would otherwise grow a smaller window at once.
struct WindowSizeLimits {
    int32_t minWidth, maxWidth, minHeight, maxHeight;
};
extern WindowSizeLimits GR_WindowLimits;
void GR_Window_SetMinWidth(int32_t width);
void GR_Window_SetMaxWidth(int32_t width);
void GR_Window_SetMinHeight(int32_t height);
void GR_Window_SetMaxHeight(int32_t height);

// Stores the constant; one of the table's selects the pointer the window shows over its client
// area (MainWindow.clientCursor), shown at once while the show-cursor option is on.
void GR_Window_SetCursor(int32_t constant);
int32_t GR_Window_GetCursor();
// The cursor-table entry of a constant; -1 for a constant outside the table.
int32_t GR_Window_CursorEntry(int32_t constant);

// The pointer device 0 in client coordinates, and moved there (only while the window has the
// focus); the window sees the move after the next message pump.
int32_t GR_Window_GetMouseX();
int32_t GR_Window_GetMouseY();
void GR_Window_SetMousePos(int32_t x, int32_t y);
// The pointer on the desktop.
int32_t GR_GetDisplayMouseX();
int32_t GR_GetDisplayMouseY();
void GR_SetDisplayMousePos(int32_t x, int32_t y);

// One per display output: the part of an asked rectangle on it (all 0 when they do not meet),
// then the output's desktop rectangle.
struct DisplayOutputRect {
    double visibleLeft, visibleTop, visibleRight, visibleBottom;
    double left, top, right, bottom;
};
// The outputs in the system's order, each with the part of the rectangle on it; a managed list
// the caller frees with MemoryManager_Free, null when there are none.
int32_t GR_EnumOutputs(double left, double top, double right, double bottom, DisplayOutputRect** list);
// The output the rectangle overlaps most (touching edges count as on it), ties keeping the
// earlier; else, when `nearest`, the closest one; else -1.
int32_t GR_FindOutput(double x, double y, double width, double height, int32_t count, const DisplayOutputRect* list,
    bool nearest);
// After a windowed display change: a window on no output moves to the nearest one's edge.
void GR_Window_KeepOnScreen();

// Nothing without a device; otherwise the current viewport and the device's viewport.
void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
