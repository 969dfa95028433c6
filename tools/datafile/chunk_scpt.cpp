// SCPT: the script table, {str name; u32 codeIndex} per script; an empty slot is offset 0.
#include "datafile/chunks.h"

namespace datafile {

namespace {

// Two 4-byte words, the name reference and the code index that WriteScript emits in that order;
// CheckScpt passes this as the record size, so a new field must change both.
constexpr uint32_t scriptSize = 8;

void WriteScript(ImageWriter& writer, const Script& script)
{
    writer.TextRef(script.name);
    writer.U32(script.codeIndex);
}

void CheckScpt(ImageChecker& checker, const ChunkView& chunk)
{
    uint32_t count = checker.Count(chunk.data, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        // Slots start after the 4-byte count, so script 2's offset is read at chunk.data + 12.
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
    [](ImageWriter& writer, const Game& game) { WriteRecordSlots(writer, game.scripts, WriteScript); },
    CheckScpt,
    nullptr,
};

}  // namespace datafile
