// AUDO: the embedded audio files, a list of entry offsets (0 for none); an entry is a u32 byte
// length followed by that many bytes, a WAV image or an Ogg file. The loader reads entries in
// place, at whatever offset they lie, so every entry must lie whole inside the chunk.
#include "datafile/chunks.h"

namespace datafile {

void WriteAudioEntries(ImageWriter& writer, const std::vector<std::optional<AudioEntry>>& entries)
{
    uint32_t slots = writer.List(static_cast<uint32_t>(entries.size()));
    for (uint32_t i = 0; i < entries.size(); ++i) {
        if (!entries[i]) continue;
        writer.Align(4);
        if (entries[i]->oddOffset) writer.U8(0);
        writer.PointHere(slots + 4 * i);
        writer.U32(static_cast<uint32_t>(entries[i]->data.size()));
        writer.Bytes(entries[i]->data);
    }
}

namespace {

void CheckAudo(ImageChecker& checker, const ChunkView& chunk)
{
    uint32_t count = checker.Count(chunk.data, 4, "count");
    checker.facts.audioEntryCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = checker.OptionalRecordRef(chunk.data + 4 + 4 * i, 4, Format("entry %u", i));
        if (entry == 0) continue;
        ImageChecker::Record record(checker, "entry", i);
        checker.NeedAt(entry + 4, checker.U32(entry, "length"), entry, "data");
    }
}

}  // namespace

const ChunkKind chunkAudo = {
    "AUDO",
    4,
    [](const Game& game) { return !game.audioEntries.empty(); },
    [](ImageWriter& writer, const Game& game) { WriteAudioEntries(writer, game.audioEntries); },
    CheckAudo,
    nullptr,
};

}  // namespace datafile
