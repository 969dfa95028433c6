#include "platform/window/sdl_gl_window.h"

#include "platform/system/clock.h"
#include "platform/system/platform_log.h"
#include "platform/window/sdl_gl_window_sdl.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

struct SdlGlWindow {
    SDL_Window* window;
    SDL_GLContext context;
    int interval;
    int64_t lastSwap;
};

namespace {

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

SdlGlWindow* SdlGlWindow_Create(const char* title, int width, int height, const SdlGlWindowStyle& style)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        PlatformLog_Printf("SDL: video start-up failed: %s\n", SDL_GetError());
        return nullptr;
    }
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
    if (!context) {
        PlatformLog_Printf("SDL: no OpenGL 3.3 window: %s\n", SDL_GetError());
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    KeepGlDriverLoaded();
    return new SdlGlWindow{window, context, -1, 0};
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
    if (window) SDL_ShowWindow(window->window);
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

void SdlGlWindow_WarpPointerGlobal(int x, int y) { SDL_WarpMouseGlobal(x, y); }

void SdlGlWindow_GlobalPointer(int* x, int* y) { SDL_GetGlobalMouseState(x, y); }

void SdlGlWindow_SetBordered(SdlGlWindow* window, bool bordered)
{
    if (window) SDL_SetWindowBordered(window->window, bordered ? SDL_TRUE : SDL_FALSE);
}

bool SdlGlWindow_SetFullscreen(SdlGlWindow* window, bool fullscreen)
{
    if (!window) return true;
    return SDL_SetWindowFullscreen(window->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

int SdlGlWindow_DisplayCount() { return SDL_GetNumVideoDisplays(); }

bool SdlGlWindow_Display(int index, SdlDisplay* display)
{
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(index, &bounds) != 0) return false;
    SDL_DisplayMode mode;
    int refreshRate = SDL_GetCurrentDisplayMode(index, &mode) == 0 ? mode.refresh_rate : 0;
    *display = {bounds.x, bounds.y, bounds.w, bounds.h, refreshRate};
    return true;
}

SDL_Window* SdlGlWindow_SdlWindow(SdlGlWindow* window) { return window->window; }

void* SdlGlWindow_GlContext(SdlGlWindow* window) { return window != nullptr ? window->context : nullptr; }
