// Every test program runs headless: SDL opens its offscreen video driver (a real OpenGL context
// through Mesa, no display) and its dummy audio driver, unless the caller chose others.
#include <cstdlib>

namespace {

struct HeadlessEnvironment {
    HeadlessEnvironment()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
} headlessEnvironment;

}  // namespace
