/*
 * Asks SDL about display 0, leaving out the diagonal density.
 */
#include "platform/window/display_dpi.h"

#include "platform/window/sdl_gl_window_sdl.h"

#include <SDL.h>

bool Display_GetDpi(float* x, float* y)
{
    return SdlVideo_Up() && SDL_GetDisplayDPI(0, nullptr, x, y) == 0;
}
