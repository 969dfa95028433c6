// The runner's main window: its creation from the game header's size and window flags, and the
// window procedure that turns window messages into input, focus, size and quit state (the state
// in MainWindow, core/runtime/main_window_state.h). Start-up creates the window once per run and
// shutdown destroys it; the procedure runs only inside PumpMessages (core/runtime/message_pump.h,
// or a precise sleep, which pumps), on the main thread. The input it records goes to the pending
// input, never to the published state.
#pragma once

#include "platform/window/window.h"

#include <cstdint>

// Window flags of the game header read here.
constexpr uint32_t WindowFlag_KeepAspect = 0x10;
constexpr uint32_t WindowFlag_ShowCursor = 0x20;
constexpr uint32_t WindowFlag_Resizable = 0x40;
constexpr uint32_t WindowFlag_Borderless = 0x4000;

// Sizes the window to fit the screen, styles it by the header's window flags, centres it and
// captions it with the game's display name; it stays hidden until the graphics device first
// presents. On failure "Failed to create mainwindow" is printed and there is no window. Only a
// headless run may take a video driver that shows no window (platform/window/sdl_gl_window.h).
void CreateMainWindow(int32_t width, int32_t height);
void DestroyMainWindow();

intptr_t MainWindowProc(PlatformWindow* window, const WindowMessage& message);

void PostQuitToMainWindow();
void BringMainWindowToFront();

float ClampCoordinate(float value);

struct WindowSize {
    int32_t width;
    int32_t height;
};

// The client size that fits the screen: too wide, it takes the screen's width; then too tall, it
// takes the screen's height; with keepAspect the other side shrinks by the same ratio. An unknown
// screen (0 by 0) leaves the size as it is; the result is at least 1 by 1.
WindowSize FitWindowToScreen(WindowSize size, ScreenSize screen, bool keepAspect);
