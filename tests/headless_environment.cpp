// Every test program runs headless: SDL opens its offscreen video driver (a real OpenGL context
// through Mesa, no display) and its dummy audio driver, unless the caller chose others. Its GL
// driver is settled as the runner's is, before any thread starts.
#include "platform/window/sdl_gl_window.h"

#include <cstdlib>

namespace {

struct HeadlessEnvironment {
    HeadlessEnvironment()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SdlGlWindow_SettleDriverThreads();
    }
} headlessEnvironment;

}  // namespace
