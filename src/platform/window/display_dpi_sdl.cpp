#include "platform/window/display_dpi.h"

#include <SDL.h>

bool Display_GetDpi(float* x, float* y)
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetDisplayDPI(0, nullptr, x, y) == 0;
}
