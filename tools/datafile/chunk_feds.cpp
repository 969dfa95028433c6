// FEDS: layer effect descriptions, {u32 unused; u32 count; u32 entry offsets} with each entry
// {name text; description text}, the description a JSON object.
#include "datafile/chunks.h"

namespace datafile {

namespace {

constexpr uint32_t entryBytes = 8;

void WriteFeds(ImageWriter& writer, const Game& game)
{
    writer.U32(0);
    uint32_t slots = writer.List(static_cast<uint32_t>(game.effectDescriptions.size()));
    WriteRecords(writer, slots, game.effectDescriptions, [](ImageWriter& w, const EffectDescriptionEntry& entry) {
        w.TextRef(entry.name);
        w.TextRef(entry.description);
    });
}

void CheckFeds(ImageChecker& checker, const ChunkView& chunk)
{
    CheckRecords(checker, chunk.data + 4, "effect", entryBytes, [&checker](uint32_t entry) {
        checker.TextRef(entry, "name");
        checker.TextRef(entry + 4, "description");
    });
}

}  // namespace

const ChunkKind chunkFeds = {
    "FEDS",
    4,
    [](const Game& game) { return !game.effectDescriptions.empty(); },
    WriteFeds,
    CheckFeds,
    nullptr,
};

}  // namespace datafile
