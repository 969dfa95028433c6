// Keeps SDL's video subsystem initialised for the whole test process, and its GL library loaded
// from the first OpenGL window on. Each window would otherwise load and unload the GL driver:
// slower, and the driver's one-time allocations would then show up as leaks of a module that no
// longer exists. Loading the driver costs a process more than most tests take, so a process whose
// tests open no window never loads it. The test programs are linked with --wrap=SDL_CreateWindow,
// which sends the runtime's window creation through here.
#include <SDL.h>
#include <gtest/gtest.h>

extern "C" SDL_Window* __real_SDL_CreateWindow(const char* title, int x, int y, int width, int height, Uint32 flags);

extern "C" SDL_Window* __wrap_SDL_CreateWindow(const char* title, int x, int y, int width, int height, Uint32 flags)
{
    SDL_Window* window = __real_SDL_CreateWindow(title, x, y, width, height, flags);
    static bool held = false;
    // The process's own reference to the library the window loaded, never given back.
    if (window != nullptr && (flags & SDL_WINDOW_OPENGL) != 0 && !held) held = SDL_GL_LoadLibrary(nullptr) == 0;
    return window;
}

namespace {

class VideoEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
};

::testing::Environment* const video = ::testing::AddGlobalTestEnvironment(new VideoEnvironment);

}  // namespace
