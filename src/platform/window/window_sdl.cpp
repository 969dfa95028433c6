// The SDL window layer's window: creation on an SdlGlWindow, its looks and place, and the pointer.
#include "platform/window/window_sdl.h"

#include "platform/system/platform_log.h"
#include "platform/window/sdl_gl_window.h"
#include "platform/window/sdl_gl_window_sdl.h"
#include "platform/window/x11_display.h"

#include <SDL.h>

#include <cstring>

PlatformWindow* TheWindow = nullptr;

namespace {

constexpr int kCursorCount = 16;
SDL_Cursor* cursors[kCursorCount];

// Shapes SDL lacks (up arrow, help) fall back to the arrow; -1 marks the two empty entries.
constexpr int kSdlCursorShape[kCursorCount] = {
    SDL_SYSTEM_CURSOR_ARROW, -1, SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
    SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE,
    SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_WAIT, SDL_SYSTEM_CURSOR_HAND, SDL_SYSTEM_CURSOR_NO,
    SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_SIZEALL, -1,
};

void FreeCursors()
{
    for (SDL_Cursor*& cursor : cursors) {
        if (cursor) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
}

// The screen's size is asked just before the window is made: the video system started for it
// stays for the window, which then opens no second connection to the display server (a busy
// server can drop a connection a client opens just after closing one); a start that failed there,
// after its tries, is the window's failure too.
enum class VideoForWindow { None, Held, Refused };
VideoForWindow videoForWindow = VideoForWindow::None;

// Gives back the reference the screen's size took, once the window holds its own.
void ReleaseVideoHeldForWindow()
{
    if (videoForWindow == VideoForWindow::Held) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoForWindow = VideoForWindow::None;
}

// The offscreen and dummy drivers never hand out the input focus.
bool DriverReportsFocus()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

}  // namespace

PlatformWindow* PlatformWindow_Create(const PlatformWindowDesc& desc)
{
    if (TheWindow) {
        PlatformLog_Printf("SDL: the window exists already\n");
        return nullptr;
    }
    // A close of the window arrives as its own event; SDL_QUIT then only stands for a signal (where
    // SDL's handlers, not the runner's, took it) or the system's request to end.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (videoForWindow == VideoForWindow::Refused) {
        videoForWindow = VideoForWindow::None;
        return nullptr;
    }
    SdlGlWindowStyle style;
    style.resizable = desc.resizable;
    style.borderless = desc.borderless;
    style.windowlessAllowed = desc.windowlessAllowed;
    SdlGlWindow* glWindow = SdlGlWindow_Create(desc.title, desc.width, desc.height, style);
    ReleaseVideoHeldForWindow();
    if (!glWindow) return nullptr;
    SDL_Window* sdlWindow = SdlGlWindow_SdlWindow(glWindow);
    SDL_StartTextInput();
    X11Display_WatchWindow(sdlWindow);
    TheWindow = new PlatformWindow{glWindow, sdlWindow, SDL_GetWindowID(sdlWindow), desc.procedure, false,
                                   !DriverReportsFocus()};
    return TheWindow;
}

void PlatformWindow_Destroy(PlatformWindow* window)
{
    if (!window) return;
    WindowMessage destroy;
    destroy.kind = WindowMessageKind::Destroy;
    window->procedure(window, destroy);
    WindowMessages_Reset();
    FreeCursors();
    X11Display_StopWatching();
    SdlGlWindow_Destroy(window->glWindow);
    if (window == TheWindow) TheWindow = nullptr;
    delete window;
}

SdlGlWindow* PlatformWindow_GlWindow(PlatformWindow* window) { return window->glWindow; }

void PlatformWindow_SetTitle(PlatformWindow* window, const char* utf8) { SDL_SetWindowTitle(window->sdlWindow, utf8); }

void PlatformWindow_Show(PlatformWindow* window)
{
    X11Display_AnswerMapWait(true);
    SDL_ShowWindow(window->sdlWindow);
    X11Display_DropMapAnswer();
    if (window->shown) return;
    window->shown = true;
    WindowMessage size;
    size.kind = WindowMessageKind::Size;
    SDL_GetWindowSize(window->sdlWindow, &size.width, &size.height);
    WindowMessages_PushBack(size);
}

void PlatformWindow_Restore(PlatformWindow* window)
{
    X11Display_AnswerMapWait(true);
    SDL_RestoreWindow(window->sdlWindow);
    X11Display_DropMapAnswer();
}

void PlatformWindow_Minimize(PlatformWindow* window) { SDL_MinimizeWindow(window->sdlWindow); }

void PlatformWindow_Raise(PlatformWindow* window) { SDL_RaiseWindow(window->sdlWindow); }

void PlatformWindow_SetTopmost(PlatformWindow* window, bool topmost)
{
    SDL_SetWindowAlwaysOnTop(window->sdlWindow, topmost ? SDL_TRUE : SDL_FALSE);
}

void PlatformWindow_Focus(PlatformWindow* window) { SDL_SetWindowInputFocus(window->sdlWindow); }

void PlatformWindow_SetCapture(PlatformWindow* window, bool capture)
{
    if (!window) return;
    // Unsupported by some drivers (offscreen, dummy); SDL then still follows a held button itself.
    SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

bool PlatformWindow_IsActive(PlatformWindow* window) { return window->active; }

bool PlatformWindow_HasInputFocus()
{
    return TheWindow != nullptr && (SDL_GetWindowFlags(TheWindow->sdlWindow) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void* PlatformWindow_NativeWindow() { return TheWindow != nullptr ? TheWindow->sdlWindow : nullptr; }

void* PlatformWindow_NativeContext()
{
    return TheWindow != nullptr ? SdlGlWindow_GlContext(TheWindow->glWindow) : nullptr;
}

ScreenSize PlatformWindow_ScreenSize(bool windowlessAllowed)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        const bool started = SdlVideo_Start(windowlessAllowed);
        videoForWindow = started ? VideoForWindow::Held : VideoForWindow::Refused;
        if (!started) return {};
    }
    SDL_DisplayMode mode;
    return SDL_GetDesktopDisplayMode(0, &mode) == 0 ? ScreenSize{mode.w, mode.h} : ScreenSize{};
}

// The pointer's shape is the window's: without one SDL's video may be gone (a window that failed
// takes it down), and its cursor calls would run on what it freed.
void PlatformWindow_SetCursor(SystemCursor cursor)
{
    if (!TheWindow) return;
    const int index = static_cast<int>(cursor);
    if (index < 0 || index >= kCursorCount || kSdlCursorShape[index] < 0) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    if (!cursors[index]) cursors[index] = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(kSdlCursorShape[index]));
    if (cursors[index]) SDL_SetCursor(cursors[index]);
    SDL_ShowCursor(SDL_ENABLE);
}
