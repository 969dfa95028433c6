// TGIN: the texture groups: version 1, a list {count; offsets} of 32-byte group records (name,
// directory and extension texts, the load type, and the offsets of four lists {count; values}:
// texture pages, sprites, fonts and tilesets).
#include "datafile/chunks.h"

#include <stdexcept>

namespace datafile {

namespace {

// Writes the texture groups as fixed-size records, each followed by its four value lists, and
// checks such a chunk. WriteTgin writes the version and the offset list, then has
// WriteTextureGroup fill each record, which reaches its lists through offsets patched by
// WriteValues. CheckTgin walks the same layout, but only for the version written here.
constexpr uint32_t tginVersion = 1;
constexpr uint32_t tginRecordSize = 32;
const char* const listNames[] = {"texture list", "sprite list", "font list", "tileset list"};

// Points the reserved slot at the current position and writes the list there. An empty list still
// gets its count of 0, so its offset has something to point at.
void WriteValues(ImageWriter& writer, uint32_t slot, const std::vector<uint32_t>& values)
{
    writer.PointHere(slot);
    writer.U32(uint32_t(values.size()));
    for (uint32_t value : values) writer.U32(value);
}

void WriteTextureGroup(ImageWriter& writer, const Game& game, const TextureGroup& group)
{
    // Page numbers are checked before anything of the group is written; the sprite, font and
    // tileset values are stored as given.
    for (uint32_t page : group.textures) {
        if (page >= game.texturePages.size()) {
            throw std::invalid_argument("texture group \"" + group.name + "\" names texture page " + std::to_string(page)
                + " of " + std::to_string(game.texturePages.size()));
        }
    }
    writer.TextRef(group.name);
    writer.OptionalTextRef(group.directory);
    writer.OptionalTextRef(group.extension);
    writer.I32(group.loadType);
    uint32_t lists[4];
    // All four slots are reserved before any list is written, which keeps the record at 32
    // contiguous bytes: four words, then the offsets from +16. Their order must match listNames
    // and CheckTgin.
    for (uint32_t& list : lists) list = writer.Reserve();
    WriteValues(writer, lists[0], group.textures);
    WriteValues(writer, lists[1], group.sprites);
    WriteValues(writer, lists[2], group.fonts);
    WriteValues(writer, lists[3], group.tilesets);
}

void WriteTgin(ImageWriter& writer, const Game& game)
{
    writer.U32(tginVersion);
    const uint32_t slots = writer.List(uint32_t(game.textureGroups.size()));
    WriteRecords(writer, slots, game.textureGroups,
        [&game](ImageWriter& out, const TextureGroup& group) { WriteTextureGroup(out, game, group); });
}

void CheckTgin(ImageChecker& checker, const ChunkView& chunk)
{
    // Another version ends the check without a failure, as its layout is not known here.
    if (checker.U32(chunk.data, "version") != tginVersion) return;
    CheckRecords(checker, chunk.data + 4, "texture group", tginRecordSize, [&checker](uint32_t record) {
        checker.TextRef(record, "name");
        checker.OptionalTextRef(record + 4, "directory");
        checker.OptionalTextRef(record + 8, "extension");
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t list = checker.U32(record + 16 + 4 * i, listNames[i]);
            checker.Count(list, 4, listNames[i]);
        }
    });
}

}  // namespace

const ChunkKind chunkTgin = {
    "TGIN",
    4,
    [](const Game& game) { return !game.textureGroups.empty(); },
    WriteTgin,
    CheckTgin,
    nullptr,
};

}  // namespace datafile
