// The debug overlay: the frame's timing markers and statistics, the measured frame rate, and what
// is drawn over the finished frame when it is presented (the frame bar with its frames-per-second
// line, the debug menu, and the audio and texture-group views) with the built-in debug font. The
// graphics frame calls BeginFrame and EndFrame; anything may push and pop markers. Main thread
// only. Invariants: the open markers are a stack of records of this frame, the record array is
// reused every frame and nothing is allocated after Init.
#pragma once

#include "core/builtins/builtin_function_table.h"

#include <cstdint>

// The measured real frame rate (fps_real), from the last frame's "Total" marker.
extern float FpsReal;
// Frames presented so far; what a font's glyph cache stamps the cells drawn in a frame with.
extern int32_t DebugOverlayFrame;

// A named stretch of a frame's timing, in microseconds of the graphics frame's clock; the colour
// is a vertex colour (0xAABBGGRR).
struct FrameMarker {
    int64_t start;
    int64_t end;
    uint32_t colour;
    const char* label;
};
constexpr int32_t kFrameMarkerCapacity = 1024;

// Counted from each frame's begin by the vertex batch and the texture binding.
struct DebugOverlayStats {
    uint32_t batchSubmissions;
    uint32_t textureSwitches;
};
extern DebugOverlayStats DebugOverlay_Stats;

// Opens a marker (beginning a frame first when none is open); past 1024 in a frame markers are
// ignored, and so are the pops that close them. A pop with no marker open does nothing.
void DebugOverlay_PushMarker(const char* name, uint32_t colour);
void DebugOverlay_PopMarker();
// A marker open for the scope's life, closed however the scope ends.
class FrameMarkerScope {
public:
    FrameMarkerScope(const char* name, uint32_t colour) { DebugOverlay_PushMarker(name, colour); }
    ~FrameMarkerScope() { DebugOverlay_PopMarker(); }
    FrameMarkerScope(const FrameMarkerScope&) = delete;
    FrameMarkerScope& operator=(const FrameMarkerScope&) = delete;
};
// This frame's markers in the order they were opened.
int32_t DebugOverlay_MarkerCount();
const FrameMarker* DebugOverlay_Markers();

// Once, at graphics start-up: the debug font's texture and the line height.
void DebugOverlay_Init();
// At graphics shut-down: frees the debug font's texture.
void DebugOverlay_Shutdown();
// Opens the frame's "Total" marker and zeroes the statistics.
void DebugOverlay_BeginFrame();
// Begins a frame unless one is open: a frame's markers begin with the first pushed after the
// last present (the frame's wait), and the graphics frame's begin keeps them.
void DebugOverlay_EnsureFrame();
// At present: closes the frame, measures the frame rate, reads the menu's taps and draws what the
// flags ask for.
void DebugOverlay_EndFrame();

// The drawing set-up of the overlay: saved states, window-sized 2D matrices, no depth test, cull,
// lighting or fog, blending on and the debug font bound; EndDraw puts everything back.
void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();

// Drawing with the debug font inside the set-up; colours are vertex colours (0xAABBGGRR). Text is
// bytes: characters below 32 (but tab) and above 136 have no glyph and draw and advance nothing; a
// tab moves the pen to the next multiple of 64. The widths are the pen's travel.
void DebugOverlay_FillRect(float x, float y, float w, float h, uint32_t colour);
int32_t DebugOverlay_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
    int32_t maxCharacters);
int32_t DebugOverlay_TextWidth(const char* text, int32_t maxCharacters);
// Formatted text is cut to 2047 bytes.
int32_t DebugOverlay_Printf(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Centred on a width.
int32_t DebugOverlay_PrintfCentred(float y, int32_t width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Four times in the outline colour one pixel off diagonally, then in the colour; the width + 2.
int32_t DebugOverlay_PrintfOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// The height of the debug font's '@' plus 2.
int32_t DebugOverlay_LineHeight();

// The overlay's flags word; whole-word writers (the audio, sync-group and texture-group views)
// assign it, the rest set single bits.
enum DebugOverlayFlag : uint32_t {
    DebugOverlayFlag_Menu = 1,
    DebugOverlayFlag_Shown = 2,
    DebugOverlayFlag_MenuExpanded = 8,
    DebugOverlayFlag_Audio = 16,
    DebugOverlayFlag_SyncGroup = 32,
    DebugOverlayFlag_TextureGroups = 128,
};
extern uint32_t DebugOverlay_Flags;
// Sets or clears the bits of `flag`, leaving the others.
void DebugOverlay_SetFlag(uint32_t flag, bool on);

// What the overlay reads from the layers above it; the shell fills it at start-up. A missing entry
// reads as nothing there (no pointer, no room, no game, nothing to draw).
struct DebugOverlayServices {
    // The raw pointer of device 0 in window pixels, and whether its button 1 was released.
    void (*pointer)(int32_t* x, int32_t* y) = nullptr;
    bool (*pointerReleased)() = nullptr;
    // The area the pointer maps to: the first view's port when views are on and it is visible,
    // else the room; false without a room.
    bool (*pointerArea)(int32_t* width, int32_t* height) = nullptr;
    // The menu's version line, and whether an object definition's sprite field had its high bit.
    const char* (*versionLine)() = nullptr;
    bool (*spriteHighBit)() = nullptr;
    // The frame bar is not drawn while the debugger holds the game.
    bool (*paused)() = nullptr;
    // The audio view (flag 16) and the sync-group view (flag 32).
    void (*drawAudio)() = nullptr;
    void (*drawSyncGroup)() = nullptr;
};
void DebugOverlay_SetServices(const DebugOverlayServices& services);

// show_debug_overlay: (enable) shows or hides the overlay.
void F_ShowDebugOverlay(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);
