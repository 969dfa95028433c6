// The debug overlay's frame timing and drawing, as the graphics device and frame call them. The
// overlay is not built yet: there are no markers to keep and nothing to draw. Main thread only.
#pragma once

#include <cstdint>

// The measured real frame rate (fps_real); 0 until the overlay measures it.
extern float FpsReal;
// Frames begun so far; what a font's glyph cache stamps the cells drawn in a frame with.
extern int32_t DebugOverlayFrame;

// A named stretch of the frame's timing in a colour (0xBBGGRR), closed by the next pop. Nothing
// is kept until the overlay is built.
void DebugOverlay_PushMarker(const char* name, uint32_t colour);
void DebugOverlay_PopMarker();

// Once, at graphics start-up.
void DebugOverlay_Init();
// Around every frame: the "Total" marker opens at the begin; the end may draw the overlay.
void DebugOverlay_BeginFrame();
void DebugOverlay_EndFrame();
