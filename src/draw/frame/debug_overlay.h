// The debug overlay's frame timing and drawing, as the graphics device and frame call them. The
// overlay is not built yet: there are no markers to keep and nothing to draw. Main thread only.
#pragma once

// Once, at graphics start-up.
void DebugOverlay_Init();
// Around every frame: the "Total" marker opens at the begin; the end may draw the overlay.
void DebugOverlay_BeginFrame();
void DebugOverlay_EndFrame();
