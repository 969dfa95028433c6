// Preloaded into the real executable by the exit test: a library that calls exit() in the middle
// of a frame, as Xlib's own handlers do, from inside the swap of the frame that
// ZOROVE_TEST_EXIT_AT_SWAP numbers, with exit code 3. Every other swap goes on to SDL's.
#include <dlfcn.h>

#include <cstdlib>

struct SDL_Window;

extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    using Swap = void (*)(SDL_Window*);
    static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    static const char* const exitAt = std::getenv("ZOROVE_TEST_EXIT_AT_SWAP");
    static int swaps = 0;
    real(window);
    if (exitAt != nullptr && ++swaps == std::atoi(exitAt)) std::exit(3);
}
