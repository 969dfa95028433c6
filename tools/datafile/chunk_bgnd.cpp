// BGND: background records, each naming its texture-page entry and, from tileset version 2 on,
// carrying its tile grid, its frame length and its frame table (tile count x frame count tile
// indices) that the loader reads in place.
#include "datafile/chunks.h"

#include <stdexcept>

namespace datafile {

namespace {

// Name, three flags, texture-page entry offset at +16 and tileset version at +20, each 4 bytes
// wide. Every background record holds at least these.
constexpr uint32_t bgndHeadSize = 24;
// The 24 head bytes, seven 4-byte values, 4 zero bytes and the 8-byte frame length make 64, so the
// frame table starts at +64.
constexpr uint32_t tilesetHeadSize = 64;
constexpr uint32_t bgndEntrySize = 22;
constexpr int32_t tilesetVersion = 2;

void WriteTileset(ImageWriter& writer, const Background& background)
{
    // The sign tests must come before the casts to size_t: -1 x -1 would wrap to a product of 1
    // and match a table holding one index.
    if (background.tileCount < 0 || background.frameCount < 0 ||
        background.frames.size() != size_t(background.tileCount) * size_t(background.frameCount)) {
        throw std::invalid_argument("background \"" + background.name + "\": a frame table of " + std::to_string(background.tileCount)
            + " tiles x " + std::to_string(background.frameCount) + " frames holds " + std::to_string(background.frames.size()) + " indices");
    }
    // CheckBgnd depends on this order: the frame count lands at +44 and the tile count at +48.
    for (int32_t value : {background.tileWidth, background.tileHeight, background.horizontalSeparator, background.verticalSeparator,
             background.tileColumns, background.frameCount, background.tileCount}) {
        writer.I32(value);
    }
    writer.Zeros(4);  // bytes 52-55 are not read
    writer.U64(uint64_t(background.frameLength));
    for (int32_t frame : background.frames) writer.I32(frame);
}

void WriteBackground(ImageWriter& writer, const Background& background, size_t entryCount)
{
    writer.TextRef(background.name);
    writer.Bool(background.transparent);
    writer.Bool(background.smooth);
    writer.Bool(background.preload);
    // The entry's offset isn't known yet, because TPAG is written after this chunk. The field is
    // only queued in texturePageRefs, and a background without an entry queues nothing.
    uint32_t entry = writer.Reserve();
    if (background.texturePageEntry) {
        if (*background.texturePageEntry >= entryCount) {
            throw std::invalid_argument("background \"" + background.name + "\" names texture-page entry "
                + std::to_string(*background.texturePageEntry) + " of " + std::to_string(entryCount));
        }
        writer.texturePageRefs.push_back({entry, *background.texturePageEntry});
    }
    writer.I32(background.tilesetVersion);
    if (background.tilesetVersion >= tilesetVersion) WriteTileset(writer, background);
}

void WriteBgnd(ImageWriter& writer, const Game& game)
{
    size_t entryCount = game.texturePageEntries.size();
    WriteRecordSlots(writer, game.backgrounds,
        [entryCount](ImageWriter& out, const Background& background) { WriteBackground(out, background, entryCount); });
}

void CheckBgnd(ImageChecker& checker, const ChunkView& chunk)
{
    uint32_t count = checker.Count(chunk.data, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = checker.OptionalRecordRef(chunk.data + 4 + 4 * i, bgndHeadSize, Format("background %u", i));
        if (record == 0) continue;
        ImageChecker::Record scope(checker, "background", i);
        checker.TextRef(record, "name");
        if (uint32_t entry = checker.OptionalRecordRef(record + 16, bgndEntrySize, "texture-page entry")) {
            if (entry % 2 != 0) checker.Fail(record + 16, "texture-page entry", Format("0x%x is odd", entry));
        }
        // A record below the tileset version ends after its 24 bytes, so nothing past them may be
        // read.
        if (checker.I32(record + 20, "tileset version") < tilesetVersion) continue;
        // OptionalRecordRef covered only the 24-byte head, so the larger extent has to be checked
        // before the counts at +44 and +48 are read.
        checker.Need(record, tilesetHeadSize, "tileset record");
        uint32_t frames = checker.SignedCount(record + 44, 0, "frame count");
        uint32_t tiles = checker.SignedCount(record + 48, 0, "tile count");
        // The product is taken in 64 bits: 65536 frames x 65536 tiles x 4 bytes would come to 0 in
        // 32 bits and pass as an empty table.
        checker.Need(record + tilesetHeadSize, 4 * uint64_t(frames) * uint64_t(tiles), "frame table");
    }
}

}  // namespace

const ChunkKind chunkBgnd = {
    "BGND",
    4,
    [](const Game& game) { return !game.backgrounds.empty(); },
    WriteBgnd,
    CheckBgnd,
    nullptr,
};

}  // namespace datafile
