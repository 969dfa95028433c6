// FEAT: feature texts, kept by the loader as a list.
#include "datafile/chunks.h"

namespace datafile {

namespace {

void WriteFeat(ImageWriter& writer, const Game& game)
{
    // There are no records here: the text references follow the count directly, one 4-byte word
    // per feature.
    writer.U32(static_cast<uint32_t>(game.features.size()));
    for (const std::string& feature : game.features) writer.TextRef(feature);
}

void CheckFeat(ImageChecker& checker, const ChunkView& chunk)
{
    uint32_t count = checker.Count(chunk.data, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        ImageChecker::Record record(checker, "feature", i);
        // The slot is itself the text reference, so it is checked where it stands instead of being
        // followed to a record.
        checker.TextRef(chunk.data + 4 + 4 * i, "text");
    }
}

}  // namespace

const ChunkKind chunkFeat = {
    "FEAT",
    4,
    [](const Game& game) { return !game.features.empty(); },
    WriteFeat,
    CheckFeat,
    nullptr,
};

}  // namespace datafile
