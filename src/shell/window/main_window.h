// The runner's main window: its creation from the game header's size and window flags, the
// window procedure that turns window messages into input, focus, size and quit state, and the
// message pump of the main thread. Start-up creates the window once per run and shutdown
// destroys it; the procedure runs only inside PumpMessages (or a precise sleep, which pumps), on
// the main thread. The input it records goes to the pending input, never to the published state.
#pragma once

#include "platform/window/window.h"

#include <cstdint>

// Window flags of the game header read here.
constexpr uint32_t WindowFlag_KeepAspect = 0x10;
constexpr uint32_t WindowFlag_ShowCursor = 0x20;
constexpr uint32_t WindowFlag_Resizable = 0x40;
constexpr uint32_t WindowFlag_Borderless = 0x4000;

struct MainWindowState {
    PlatformWindow* handle = nullptr;
    bool focus = false;                   // the window has the keyboard focus
    int32_t captureCount = 0;             // mouse buttons held since the first press took capture
    bool fullscreenAtLastSize = true;     // so the size message every new window gets is ignored
    bool sizeChanged = false;             // for the graphics device: the player resized the window
    int32_t newClientWidth = -1;          // the new client size, -1 when unknown
    int32_t newClientHeight = -1;
    SystemCursor clientCursor = SystemCursor::Arrow;
};

extern MainWindowState MainWindow;

// Sizes the window to fit the screen, styles it by the header's window flags, centres it and
// captions it with the game's display name; it stays hidden until the graphics device first
// presents. On failure "Failed to create mainwindow" is printed and there is no window.
void CreateMainWindow(int32_t width, int32_t height);
void DestroyMainWindow();

intptr_t MainWindowProc(PlatformWindow* window, const WindowMessage& message);

// Takes every queued message and dispatches it; the quit message ends the main loop (running
// cleared, quit seen set). Does nothing off the main thread.
void PumpMessages();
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
