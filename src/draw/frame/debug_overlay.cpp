/*
 * Defines FpsReal, starting at 0, and the overlay's empty calls.
 */
#include "draw/frame/debug_overlay.h"

float FpsReal = 0;

void DebugOverlay_Init() {}

void DebugOverlay_BeginFrame() {}

void DebugOverlay_EndFrame() {}
