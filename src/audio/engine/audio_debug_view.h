// The audio debug view and the sync-group debug view, drawn on the debug overlay when its flag
// word has bit 0x10 or 0x20. The overlay lives in the draw subsystem, which fills in the canvas
// below with its own outlined text and rectangles. Main thread only.
#pragma once

#include <cstdint>

struct AudioDebugCanvas {
    virtual ~AudioDebugCanvas() = default;
    virtual void PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* text) = 0;
    virtual void Print(float x, float y, uint32_t colour, const char* text) = 0;
    virtual void FillRect(float x, float y, float width, float height, uint32_t colour) = 0;
    virtual float TextWidth(const char* text) = 0;
    virtual float LineHeight() = 0;
};

// One row per playing, paused or stopped source of the current context: its id, buffers, gain,
// buffer name, offset and queue.
void Audio_DrawDebug(AudioDebugCanvas& canvas);
// The chosen sync group's source, queue and members.
void Audio_DrawSyncGroupDebug(AudioDebugCanvas& canvas);
