// SCPT: the script table, {str name; u32 codeIndex} per script; an empty slot is offset 0.
#include "datafile/chunks.h"

namespace datafile {

namespace {

constexpr uint32_t scriptSize = 8;

void WriteScpt(ImageWriter& writer, const Game& game)
{
    uint32_t slots = writer.List(static_cast<uint32_t>(game.scripts.size()));
    for (uint32_t i = 0; i < game.scripts.size(); ++i) {
        if (!game.scripts[i]) continue;
        writer.PointHere(slots + 4 * i);
        writer.TextRef(game.scripts[i]->name);
        writer.U32(game.scripts[i]->codeIndex);
    }
}

void CheckScpt(ImageChecker& checker, const ChunkView& chunk)
{
    uint32_t count = checker.Count(chunk.data, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t script = checker.OptionalRecordRef(chunk.data + 4 + 4 * i, scriptSize, Format("script %u", i));
        if (script == 0) continue;
        ImageChecker::Record record(checker, "script", i);
        checker.TextRef(script, "name");
    }
}

}  // namespace

const ChunkKind chunkScpt = {
    "SCPT",
    4,
    [](const Game& game) { return !game.scripts.empty(); },
    WriteScpt,
    CheckScpt,
    nullptr,
};

}  // namespace datafile
