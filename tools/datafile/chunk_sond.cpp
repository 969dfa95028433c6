// SOND: the sound assets, 36-byte records {str name; i32 kind; u32; str fileName; u32; f32 volume;
// u32; i32 group; i32 audioEntry}; an empty slot is offset 0. A record's group must name an AGRP
// group when the file has AGRP (without it every sound plays in group 0), and the entry of a
// sound of group 0 an AUDO entry when the file has AUDO.
#include "datafile/chunks.h"

namespace datafile {

namespace {

constexpr uint32_t soundSize = 36;

void WriteSound(ImageWriter& writer, const Sound& sound)
{
    writer.TextRef(sound.name);
    writer.I32(sound.kind);
    writer.U32(0);  // +8 is not read: zero
    writer.OptionalTextRef(sound.fileName);
    writer.U32(0);  // +16 is not read: zero
    writer.F32(sound.volume);
    writer.U32(0);  // +24 is not read: zero
    writer.I32(sound.group);
    writer.I32(sound.audioEntry);
}

void CheckSond(ImageChecker& checker, const ChunkView& chunk)
{
    uint32_t count = checker.Count(chunk.data, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t sound = checker.OptionalRecordRef(chunk.data + 4 + 4 * i, soundSize, Format("sound %u", i));
        if (sound == 0) continue;
        ImageChecker::Record record(checker, "sound", i);
        checker.TextRef(sound, "name");
        checker.OptionalTextRef(sound + 12, "file name");
        checker.facts.soundGroups.push_back({checker.I32(sound + 28, "audio group"), checker.Here(sound + 28, "audio group")});
        checker.facts.soundEntries.push_back({checker.I32(sound + 32, "AUDO index"), checker.Here(sound + 32, "AUDO index")});
    }
}

void CheckIndices(const std::vector<IndexedSite>& indices, std::optional<uint32_t> count, int64_t lowest, const char* list)
{
    if (!count) return;
    for (const IndexedSite& index : indices) {
        if (index.value < lowest || index.value >= *count) {
            ImageChecker::FailAt(index.site, Format("%lld is outside the %u entries of %s", static_cast<long long>(index.value), *count, list));
        }
    }
}

// An AUDO index of -1 names no entry (a sound streamed from its file has none). Sounds of groups
// other than 0 name entries of their group's own file.
void CheckSondLinks(ImageChecker& checker)
{
    const Facts& facts = checker.facts;
    CheckIndices(facts.soundGroups, facts.audioGroupCount, 0, "AGRP");
    std::vector<IndexedSite> inThisFile;
    for (size_t i = 0; i < facts.soundEntries.size(); ++i) {
        if (!facts.audioGroupCount || facts.soundGroups[i].value == 0) inThisFile.push_back(facts.soundEntries[i]);
    }
    CheckIndices(inThisFile, facts.audioEntryCount, -1, "AUDO");
}

}  // namespace

const ChunkKind chunkSond = {
    "SOND",
    4,
    [](const Game& game) { return !game.sounds.empty(); },
    [](ImageWriter& writer, const Game& game) { WriteRecordSlots(writer, game.sounds, WriteSound); },
    CheckSond,
    CheckSondLinks,
};

}  // namespace datafile
