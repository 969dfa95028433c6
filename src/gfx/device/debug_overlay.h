// The debug overlay's frame timing and drawing, as the graphics device and frame call them. The
// overlay is not built yet: there are no markers to keep and nothing to draw. Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"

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

// The overlay's flags word is the start-up settings' debug word, which "-debug" and
// "-audiodebug" set: bit value 2 shows the overlay.
constexpr uint32_t DebugOverlayFlag_Shown = 2;
uint32_t DebugOverlayFlags();
// Sets or clears the bits of `flag`, leaving the others.
void DebugOverlay_SetFlag(uint32_t flag, bool on);

// show_debug_overlay: (enable) shows or hides the overlay.
void DebugOverlay_ShowBuiltin(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
