// EMBI: the embedded images the runner looks up by name (the fallback image, replacement
// particle shapes): version 1, then a count and per image its name and its texture-page entry
// (0 for none), as 8-byte records in place.
#include "datafile/chunks.h"

#include <stdexcept>

namespace datafile {

namespace {

constexpr uint32_t embiVersion = 1;
constexpr uint32_t embiRecordSize = 8;
constexpr uint32_t embiEntrySize = 22;

void WriteEmbi(ImageWriter& writer, const Game& game)
{
    writer.U32(embiVersion);
    writer.U32(uint32_t(game.embeddedImages.size()));
    for (const EmbeddedImage& image : game.embeddedImages) {
        writer.TextRef(image.name);
        const uint32_t entry = writer.Reserve();
        if (!image.texturePageEntry) continue;
        if (*image.texturePageEntry >= game.texturePageEntries.size()) {
            throw std::invalid_argument("embedded image \"" + image.name + "\" names texture-page entry "
                + std::to_string(*image.texturePageEntry) + " of " + std::to_string(game.texturePageEntries.size()));
        }
        writer.texturePageRefs.push_back({entry, *image.texturePageEntry});
    }
}

void CheckEmbi(ImageChecker& checker, const ChunkView& chunk)
{
    if (checker.U32(chunk.data, "version") != embiVersion) return;
    const uint32_t count = checker.Count(chunk.data + 4, embiRecordSize, "count");
    for (uint32_t i = 0; i < count; ++i) {
        ImageChecker::Record scope(checker, "embedded image", i);
        const uint32_t record = chunk.data + 8 + embiRecordSize * i;
        checker.TextRef(record, "name");
        checker.OptionalRecordRef(record + 4, embiEntrySize, "texture-page entry");
    }
}

}  // namespace

const ChunkKind chunkEmbi = {
    "EMBI",
    4,
    [](const Game& game) { return !game.embeddedImages.empty(); },
    WriteEmbi,
    CheckEmbi,
    nullptr,
};

}  // namespace datafile
