#include "gfx/device/debug_overlay.h"

float FpsReal = 0;
int32_t DebugOverlayFrame = 0;

void DebugOverlay_PushMarker(const char*, uint32_t) {}

void DebugOverlay_PopMarker() {}

void DebugOverlay_Init() {}

void DebugOverlay_BeginFrame() { ++DebugOverlayFrame; }

void DebugOverlay_EndFrame() {}
