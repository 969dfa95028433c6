// TPAG: texture-page entries, each eleven i16 fields telling where an image lies on which page.
// The loader replaces each entry's page index (+20) with a texture id once TXTR is read.
#include "datafile/chunks.h"

namespace datafile {

namespace {

constexpr uint32_t tpagEntrySize = 22;
constexpr uint32_t pageField = 20;

// The chunk is a count followed by the absolute offsets of the entries, like the other asset
// lists; each entry is padded with zeros to 4 bytes.
void WriteTpag(ImageWriter& writer, const Game& game)
{
    uint32_t slots = writer.List(static_cast<uint32_t>(game.texturePageEntries.size()));
    for (uint32_t i = 0; i < game.texturePageEntries.size(); ++i) {
        const TexturePageEntry& entry = game.texturePageEntries[i];
        writer.Align(4);
        writer.PointHere(slots + 4 * i);
        for (int16_t value : {entry.sourceX, entry.sourceY, entry.sourceWidth, entry.sourceHeight, entry.targetX, entry.targetY,
                 entry.targetWidth, entry.targetHeight, entry.boundingWidth, entry.boundingHeight, entry.page}) {
            writer.I16(value);
        }
    }
    for (const auto& [slot, index] : writer.texturePageRefs) writer.Patch(slot, writer.ReadU32(slots + 4 * index));
}

void CheckTpag(ImageChecker& checker, const ChunkView& chunk)
{
    uint32_t count = checker.Count(chunk.data, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = checker.RecordRef(chunk.data + 4 + 4 * i, tpagEntrySize, Format("entry %u", i));
        ImageChecker::Record record(checker, "entry", i);
        checker.Claim(entry, tpagEntrySize, "entry");
        checker.facts.texturePageEntryOffsets.push_back(entry);
        checker.facts.texturePageIndices.push_back({checker.Read<int16_t>(entry + pageField, "texture page"), checker.Here(entry + pageField, "texture page")});
    }
}

void CheckTpagLinks(ImageChecker& checker)
{
    uint32_t pages = checker.facts.texturePageCount;
    for (const IndexedSite& page : checker.facts.texturePageIndices) {
        if (page.value < 0 || page.value >= pages) {
            ImageChecker::FailAt(page.site, Format("names page %lld, but TXTR holds %u pages", static_cast<long long>(page.value), pages));
        }
    }
}

}  // namespace

const ChunkKind chunkTpag = {
    "TPAG",
    4,
    [](const Game& game) { return !game.texturePageEntries.empty(); },
    WriteTpag,
    CheckTpag,
    CheckTpagLinks,
};

}  // namespace datafile
