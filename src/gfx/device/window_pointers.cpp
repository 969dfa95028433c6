/*
 * Keeps one accessor per axis and calls it on each query, passing the device index on unchecked;
 * NoPointer stands in until GR_SetPointerSource replaces both.
 */
#include "gfx/device/window_pointers.h"

namespace {

int32_t NoPointer(int) { return 0; }

PointerCoordinate pointerX = NoPointer;
PointerCoordinate pointerY = NoPointer;

}  // namespace

void GR_SetPointerSource(PointerCoordinate x, PointerCoordinate y)
{
    pointerX = x;
    pointerY = y;
}

int32_t GR_GetPointerWindowX(int32_t device) { return pointerX(device); }
int32_t GR_GetPointerWindowY(int32_t device) { return pointerY(device); }
