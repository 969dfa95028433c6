#include "draw/frame/debug_overlay.h"

void DebugOverlay_Init() {}

void DebugOverlay_BeginFrame() {}

void DebugOverlay_EndFrame() {}
