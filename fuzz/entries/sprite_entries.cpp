#include "fuzz/entries/reader_entries.h"
#include "fuzz/entries/recording_device.h"

#include "gfx/state/draw_state.h"
#include "gfx/state/transforms.h"
#include "sprites/table/sprite.h"

// The bytes as a ".kws" file's payload; a payload that loads has its box computed, one mask test
// made and frame 0 drawn with fringes. The recording device is made only for a payload that
// loads: making it costs far more than reading a refused payload.
void FuzzRead_VectorSprite(std::span<const uint8_t> bytes)
{
    CSprite sprite;
    if (!sprite.LoadVectorFile(bytes.data(), bytes.size(), 3, 4)) return;
    sprite.ComputeBoundingBox();
    sprite.CollidePoint(0, 10, 12, 1, 1, 0, 11, 13);
    const RecordingDevice device;
    GR_SetView2D(0, 0, 64, 64, 0);
    const bool fringes = GR_SwfAAEnabled;
    GR_SwfAAEnabled = true;
    sprite.DrawVector(0, 3, 4, 10, 12, 1.5f, -0.5f, 30, 0xFFFFFF, 1);
    VertexBuilder_Flush();
    GR_SwfAAEnabled = fringes;
}
