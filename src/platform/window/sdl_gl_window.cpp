#include "platform/window/sdl_gl_window.h"

#include "platform/system/clock.h"
#include "platform/system/platform_log.h"
#include "platform/system/thread.h"
#include "platform/window/sdl_gl_window_sdl.h"
#include "platform/window/x11_display.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct SdlGlWindow {
    SDL_Window* window;
    SDL_GLContext context;
    int interval;
    int64_t lastSwap;
};

namespace {

// The drivers that show the window on a display, in the order SDL itself tries them. Left to its
// own order, SDL goes on to drivers that show nothing (offscreen, dummy) when these fail, and the
// game would run on where no one sees it.
constexpr const char* kWindowDrivers = "x11,wayland,KMSDRM";

// A display server drops a connection now and then (Xvfb closes one a client opens just after
// closing another, the more often the busier the machine) or is still starting: such a start is
// tried again after a pause.
constexpr int kVideoStartTries = 5;
constexpr uint32_t kVideoRetryPauseMs = 200;

// SDL_VIDEODRIVER as the user set it (a driver or a comma-separated list), or null.
const char* NamedDrivers()
{
    const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return named != nullptr && named[0] != 0 ? named : nullptr;
}

bool ListNames(std::string_view drivers, std::string_view driver)
{
    while (!drivers.empty()) {
        const size_t comma = drivers.find(',');
        const std::string_view entry = drivers.substr(0, comma);
        if (entry.size() == driver.size() && SDL_strncasecmp(entry.data(), driver.data(), driver.size()) == 0)
            return true;
        drivers = comma == std::string_view::npos ? std::string_view{} : drivers.substr(comma + 1);
    }
    return false;
}

bool Set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != 0;
}

// Only a driver that connects to a named display server can fail for a moment; an unknown driver,
// a display that no variable names or a driver without a display fails the same way every time.
bool RetryCanHelp(std::string_view drivers)
{
    return (ListNames(drivers, "x11") && Set("DISPLAY")) || (ListNames(drivers, "wayland") && Set("WAYLAND_DISPLAY"));
}

// The variable naming the display a driver of the list connects to, as the user set it:
// " (DISPLAY=:0, WAYLAND_DISPLAY not set)"; empty when no driver of the list connects to one.
std::string DisplaysNamed(std::string_view drivers)
{
    std::string named;
    for (const auto& [driver, variable] : {std::pair{"x11", "DISPLAY"}, std::pair{"wayland", "WAYLAND_DISPLAY"}}) {
        if (!ListNames(drivers, driver)) continue;
        named += named.empty() ? " (" : ", ";
        named += variable;
        named += Set(variable) ? std::string("=") + std::getenv(variable) : std::string(" not set");
    }
    return named.empty() ? named : named + ")";
}

// Starts SDL's video system on the drivers the hint names; null `drivers` leaves SDL to its own
// order, windowless drivers included, and is never retried.
bool StartVideoOn(const char* drivers)
{
    const char* shown = drivers != nullptr ? drivers : "any";
    for (int attempt = 1;; ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            X11Display_VideoStarted();
            return true;
        }
        if (attempt == kVideoStartTries || drivers == nullptr || !RetryCanHelp(drivers)) {
            PlatformLog_Printf("SDL: no window: video driver %s failed %d time%s%s: %s\n", shown, attempt,
                               attempt == 1 ? "" : "s", drivers != nullptr ? DisplaysNamed(drivers).c_str() : "",
                               SDL_GetError());
            return false;
        }
        PlatformLog_Printf("SDL: video driver %s did not start (%s); trying again\n", shown, SDL_GetError());
        SleepMilliseconds(kVideoRetryPauseMs);
    }
}

// Once loaded, the GL driver stays: closing the last window would unload it, and the next window
// of the process (a restarted or changed game) would map and relocate it again, which costs more
// than all the rest of the window's making. The thread sanitizer needs it too: it does not watch
// calls from the driver's libraries (platform/gpu/gl_driver_thread_suppressions.cpp) and stops the
// program when one is unloaded.
void KeepGlDriverLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (std::strstr(info->dlpi_name, "_dri.so") != nullptr)
                static_cast<std::vector<std::string>*>(found)->emplace_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    // Outside the walk, which holds the loader's lock.
    for (const std::string& driver : drivers) dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

bool SdlVideo_Start(bool windowlessAllowed)
{
    X11Display_TakeFailures();
    if (const char* named = NamedDrivers()) return StartVideoOn(named);
    if (windowlessAllowed) return StartVideoOn(nullptr);
    // The hint stands only for this start: the next one chooses again, and SDL_VIDEODRIVER set
    // later still counts as the user's.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, kWindowDrivers);
    const bool started = StartVideoOn(kWindowDrivers);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return started;
}

bool SdlVideo_Up() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

SdlGlWindow* SdlGlWindow_Create(const char* title, int width, int height, const SdlGlWindowStyle& style)
{
    if (!SdlVideo_Start(style.windowlessAllowed)) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // Depth and stencil belong to render-target textures; the window only receives the frame.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | (style.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    if (style.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (style.borderless) flags |= SDL_WINDOW_BORDERLESS;
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    // Kept before a refused context is cleaned up too: the video's quit would unload a driver the
    // attempt loaded (a window destroyed from outside, a driver short of OpenGL 3.3).
    KeepGlDriverLoaded();
    if (!context) {
        if (!window || !X11Display_WindowDestroyedFromOutside(window))
            PlatformLog_Printf("SDL: no OpenGL 3.3 window on video driver %s: %s\n", SDL_GetCurrentVideoDriver(),
                               SDL_GetError());
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    return new SdlGlWindow{window, context, -1, 0};
}

void SdlGlWindow_SettleDriverThreads()
{
    setenv("LP_NUM_THREADS", "0", 0);
}

void SdlGlWindow_SettleSessionBus()
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

void SdlGlWindow_Destroy(SdlGlWindow* window)
{
    if (!window) return;
    SDL_GL_DeleteContext(window->context);
    SDL_DestroyWindow(window->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    delete window;
}

bool SdlGlWindow_MakeCurrent(SdlGlWindow* window)
{
    return SDL_GL_MakeCurrent(window->window, window->context) == 0;
}

void SdlGlWindow_Swap(SdlGlWindow* window, int interval)
{
    // Changing the interval can cost a driver round trip, so only changes are passed on.
    if (interval != window->interval && SDL_GL_SetSwapInterval(interval) == 0) window->interval = interval;
    SDL_GL_SwapWindow(window->window);
    window->lastSwap = MicrosecondClock();
}

int64_t SdlGlWindow_LastSwapTime(const SdlGlWindow* window) { return window->lastSwap; }

int SdlGlWindow_DisplayIndex(const SdlGlWindow* window) { return SDL_GetWindowDisplayIndex(window->window); }

void SdlGlWindow_Show(SdlGlWindow* window)
{
    if (!window) return;
    X11Display_AnswerMapWait(true);
    SDL_ShowWindow(window->window);
    X11Display_DropMapAnswer();
}

void SdlGlWindow_Place(SdlGlWindow* window, int x, int y, int width, int height)
{
    if (!window) return;
    SDL_SetWindowPosition(window->window, x, y);
    SDL_SetWindowSize(window->window, width, height);
}

bool SdlGlWindow_Position(const SdlGlWindow* window, int* x, int* y)
{
    if (!window) return false;
    SDL_GetWindowPosition(window->window, x, y);
    return true;
}

bool SdlGlWindow_ClientSize(const SdlGlWindow* window, int* width, int* height)
{
    if (!window) return false;
    SDL_GetWindowSize(window->window, width, height);
    return true;
}

void SdlGlWindow_Borders(const SdlGlWindow* window, int* left, int* top, int* right, int* bottom)
{
    *left = *top = *right = *bottom = 0;
    if (window && SDL_GetWindowBordersSize(window->window, top, left, bottom, right) != 0)
        *left = *top = *right = *bottom = 0;
}

bool SdlGlWindow_IsResizable(const SdlGlWindow* window)
{
    return window && (SDL_GetWindowFlags(window->window) & SDL_WINDOW_RESIZABLE);
}

void SdlGlWindow_SetSizeLimits(SdlGlWindow* window, int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    if (!window) return;
    SDL_SetWindowMinimumSize(window->window, minWidth, minHeight);
    SDL_SetWindowMaximumSize(window->window, maxWidth, maxHeight);
}

void SdlGlWindow_WarpPointer(SdlGlWindow* window, int x, int y)
{
    if (window) SDL_WarpMouseInWindow(window->window, x, y);
}

void SdlGlWindow_WarpPointerGlobal(int x, int y)
{
    if (SdlVideo_Up()) SDL_WarpMouseGlobal(x, y);
}

void SdlGlWindow_GlobalPointer(int* x, int* y)
{
    *x = *y = 0;
    if (SdlVideo_Up()) SDL_GetGlobalMouseState(x, y);
}

void SdlGlWindow_SetBordered(SdlGlWindow* window, bool bordered)
{
    if (window) SDL_SetWindowBordered(window->window, bordered ? SDL_TRUE : SDL_FALSE);
}

bool SdlGlWindow_SetFullscreen(SdlGlWindow* window, bool fullscreen)
{
    if (!window) return true;
    return SDL_SetWindowFullscreen(window->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

int SdlGlWindow_DisplayCount() { return SdlVideo_Up() ? SDL_GetNumVideoDisplays() : 0; }

bool SdlGlWindow_Display(int index, SdlDisplay* display)
{
    if (!SdlVideo_Up()) return false;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(index, &bounds) != 0) return false;
    SDL_DisplayMode mode;
    int refreshRate = SDL_GetCurrentDisplayMode(index, &mode) == 0 ? mode.refresh_rate : 0;
    *display = {bounds.x, bounds.y, bounds.w, bounds.h, refreshRate};
    return true;
}

SDL_Window* SdlGlWindow_SdlWindow(SdlGlWindow* window) { return window->window; }

void* SdlGlWindow_GlContext(SdlGlWindow* window) { return window != nullptr ? window->context : nullptr; }
