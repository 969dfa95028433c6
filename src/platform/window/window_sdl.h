// What the two halves of the SDL window layer share: the one window and the message queue that
// SDL events are translated into. Only src/platform/window_sdl*.cpp include this.
#pragma once

#include "platform/window/window.h"

struct SDL_Window;

struct PlatformWindow {
    SdlGlWindow* glWindow;
    SDL_Window* sdlWindow;
    uint32_t id;             // SDL's window id, which window events carry
    WindowProcedure procedure;
    bool shown;
    bool active;
};

// The layer's one window, null when there is none.
extern PlatformWindow* TheWindow;

void WindowMessages_PushBack(const WindowMessage& message);
// Drops every queued message and every touch contact (when the window goes).
void WindowMessages_Reset();
