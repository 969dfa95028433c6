// The BGND chunk's reader: background records with their texture-page entries and, for tilesets
// of the newer runtime, the tile grid and the tile frame table, used in place in the image.
#include "core/data_image/data_image_reader.h"
#include "core/data_image/game_header.h"
#include "gfx/textures/textured_quads.h"
#include "rooms/rooms/background.h"

namespace {

constexpr uint32_t RecordHead = 24;  // the fields every version has
// The table follows the 8-byte frame length at offset 56, so it starts at 56 + 8 = 64.
constexpr uint32_t FrameTableAt = 64;
constexpr int32_t TilesetVersion = 2;

bool Flag(const DataImageReader& reader, uint32_t at, const char* field) { return reader.I32(at, field) != 0; }

int32_t NonNegative(const DataImageReader& reader, uint32_t at, const char* field)
{
    const int32_t value = reader.I32(at, field);
    if (value < 0) reader.Fail(at, field, "%d is negative", value);
    return value;
}

}  // namespace

void CBackground::LoadFromRecord(const DataImageReader& reader, uint32_t record)
{
    Free();
    reader.NeedInChunk(record, RecordHead, "background record");
    transparent = Flag(reader, record + 4, "transparent");
    smooth = Flag(reader, record + 8, "smooth");
    preload = Flag(reader, record + 12, "preload");
    // A zero offset means no entry: `entry`, `width` and `height` then stay as Free() left them.
    if (const uint32_t at = reader.U32(record + 16, "texture-page entry")) {
        reader.Need(at, sizeof(TexturePageEntry), "texture-page entry");
        // The entry is used in place through a typed pointer, so a misaligned offset must fail
        // here, before the cast.
        if (at % alignof(TexturePageEntry) != 0) reader.Fail(record + 16, "texture-page entry", "0x%x is odd", at);
        entry = reinterpret_cast<TexturePageEntry*>(reader.Image() + at);
        width = entry->boundingWidth;
        height = entry->boundingHeight;
    }
    // The older runtime stops here without looking at the version field, and the tile fields are
    // left unread.
    if (!NewRuntime || reader.I32(record + 20, "tileset format version") < TilesetVersion) return;
    reader.NeedInChunk(record, FrameTableAt, "tileset record");
    tileWidth = reader.I32(record + 24, "tile width");
    tileHeight = reader.I32(record + 28, "tile height");
    horizontalSeparator = reader.I32(record + 32, "horizontal separator");
    verticalSeparator = reader.I32(record + 36, "vertical separator");
    tileColumns = reader.I32(record + 40, "tile columns");
    frameCount = NonNegative(reader, record + 44, "frame count");
    tileCount = NonNegative(reader, record + 48, "tile count");
    frameLength = reader.Read<int64_t>(record + 56, "frame length");
    // The counts were checked as non-negative, so the casts cannot wrap, and the size is formed in
    // 64 bits: 70000 tiles of 70000 frames need 19.6 billion bytes, which 32 bits would cut short.
    reader.NeedInChunk(record + FrameTableAt, 4 * uint64_t(tileCount) * uint64_t(frameCount), "frame table");
    // 64 is a multiple of 4, so the table is aligned exactly when the record is.
    if (record % alignof(int32_t) != 0) reader.Fail(record, "frame table", "record at 0x%x is not 4-byte aligned", record);
    frameTable = reinterpret_cast<const int32_t*>(reader.Image() + record + FrameTableAt);
}

void Background_LoadChunk(DataImageReader& reader)
{
    const uint32_t list = reader.Chunk().data;
    const uint32_t count = reader.Count(list, 4, "background count");
    for (uint32_t i = 0; i < count; ++i) {
        reader.SetRecord("background", i);
        // A zero offset still uses up its index, so the backgrounds after it keep their numbers.
        if (reader.U32(list + 4 + 4 * i, "background") == 0) {
            Background_SetSlot(int32_t(i), nullptr, nullptr);
            continue;
        }
        const uint32_t record = reader.RecordRef(list + 4 + 4 * i, RecordHead, "background");
        auto* background = new CBackground();
        // The table takes ownership before the record is read, so a failing load does not leave
        // the object without an owner. The call after the load passes the same pointer again to
        // add the name.
        Background_SetSlot(int32_t(i), background, nullptr);
        background->LoadFromRecord(reader, record);
        Background_SetSlot(int32_t(i), background, reader.Text(record, "name"));
    }
    reader.SetRecord(nullptr, 0);
}
