/*
 * Fills the debug overlay's table of callbacks with small functions that read the pointer, the
 * current room, the sprite flags and the debugger's pause at the moment they are called. Only the
 * version text is taken at install time, and it is stored before the table is handed over. The
 * audio views draw through a canvas that forwards each call to the overlay.
 */
#include "shell/frame/debug_overlay_services.h"

#include "audio/engine/audio_debug_view.h"
#include "draw/views/room_view.h"
#include "gfx/device/debug_overlay.h"
#include "net/debugger/debugger_link.h"
#include "rooms/rooms/room.h"
#include "script/instances/object_table.h"
#include "shell/input/input_state.h"

#include <string>

namespace {

// Holds its own copy, since Version hands out a bare pointer into it.
std::string VersionLine;

// The audio views drawn with the overlay's outlined text and rectangles.
class OverlayCanvas : public AudioDebugCanvas {
public:
    void PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* text) override
    {
        // Passed through %s so that a percent sign in the text is printed, not read as a format.
        DebugOverlay_PrintfOutlined(x, y, outline, colour, "%s", text);
    }
    void Print(float x, float y, uint32_t colour, const char* text) override
    {
        DebugOverlay_Printf(x, y, colour, "%s", text);
    }
    void FillRect(float x, float y, float width, float height, uint32_t colour) override
    {
        DebugOverlay_FillRect(x, y, width, height, colour);
    }
    float TextWidth(const char* text) override { return float(DebugOverlay_TextWidth(text, -1)); }
    float LineHeight() override { return float(DebugOverlay_LineHeight()); }
};

void Pointer(int32_t* x, int32_t* y)
{
    *x = IO_GetPointerX(0);
    *y = IO_GetPointerY(0);
}

bool PointerReleased() { return IO_ButtonReleased(1, 0); }

// Without a room it answers false and leaves both outputs untouched. A 1024 by 768 room whose
// visible first view has a 640 by 360 port answers 640 by 360, and with views off 1024 by 768.
bool PointerArea(int32_t* width, int32_t* height)
{
    if (CurrentRoom == nullptr) return false;
    const RoomView* first = CurrentRoom->views[0];
    if (CurrentRoom->viewsEnabled && first != nullptr && first->visible) {
        *width = first->portWidth;
        *height = first->portHeight;
    } else {
        *width = CurrentRoom->width;
        *height = CurrentRoom->height;
    }
    return true;
}

const char* Version() { return VersionLine.c_str(); }

bool SpriteHighBit() { return (ObjectSpriteFlags & 0x80000000u) != 0; }

bool Paused() { return DebuggerPaused; }

void DrawAudio()
{
    OverlayCanvas canvas;
    Audio_DrawDebug(canvas);
}

void DrawSyncGroup()
{
    OverlayCanvas canvas;
    Audio_DrawSyncGroupDebug(canvas);
}

}  // namespace

void DebugOverlayServices_Install(const char* versionLine)
{
    VersionLine = versionLine;
    DebugOverlay_SetServices({.pointer = Pointer, .pointerReleased = PointerReleased, .pointerArea = PointerArea,
        .versionLine = Version, .spriteHighBit = SpriteHighBit, .paused = Paused,
        .drawAudio = DrawAudio, .drawSyncGroup = DrawSyncGroup});
}
