// Keeps SDL's video subsystem and its GL library loaded for the rest of the test process once
// a test has first started video. Each window would otherwise load and unload the GL driver:
// slower, and the driver's one-time allocations would then show up as leaks of a module that no
// longer exists. Loading the driver costs a process more than most tests take, so a process whose
// tests open no window never loads it. The test programs are linked with
// --wrap=SDL_InitSubSystem, which sends the runtime's calls here.
#include <SDL.h>

extern "C" int __real_SDL_InitSubSystem(Uint32 flags);

extern "C" int __wrap_SDL_InitSubSystem(Uint32 flags)
{
    const int result = __real_SDL_InitSubSystem(flags);
    static bool held = false;
    if (result == 0 && (flags & SDL_INIT_VIDEO) != 0 && !held) {
        held = true;
        // The process's own reference, never given back; the library stays loaded with it.
        __real_SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_GL_LoadLibrary(nullptr);
    }
    return result;
}
