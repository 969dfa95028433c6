/*
 * Turns the kept chunks into the sound table, the audio group names and each sound's link to its
 * audio data. Audio_ReadChunks empties the old tables and then drives the three readers, each of
 * which walks a list made of a count and that many 4-byte offsets. The sounds keep pointers into
 * the image instead of copies of the data, so the image must outlive their use.
 */
#include "audio/engine/audio_chunks.h"

#include "audio/engine/audio_group.h"
#include "audio/engine/sound_asset.h"
#include "core/consoles/console.h"

#include <memory>
#include <string>
#include <vector>

DataChunk SoundChunk;
DataChunk AudioDataChunk;
DataChunk AudioGroupChunk;

namespace {

// The last field read, the AUDO index, starts at byte 32 and takes 4, which gives 36.
constexpr uint32_t kSoundRecordBytes = 36;

std::unique_ptr<cAudio_Sound> Audio_SoundFromRecord(const DataImageReader& reader, uint32_t record)
{
    reader.NeedInChunk(record, kSoundRecordBytes, "record");
    const int32_t group = reader.I32(record + 28, "audio group");
    // With three groups, 0 to 2 pass and -1 or 3 fails. With no groups any number passes, and
    // Audio_WAVs later resets it to 0.
    if (AudioGroup_Count() != 0 && (group < 0 || group >= AudioGroup_Count())) {
        reader.Fail(record + 28, "audio group", "%d is outside the %d audio groups", group, AudioGroup_Count());
    }
    // Held by a unique_ptr so that a read that throws further down frees the half-filled sound.
    auto sound = std::make_unique<cAudio_Sound>();
    const char* fileName = reader.OptionalText(record + 12, "file name");
    sound->fileName = fileName ? fileName : "";
    sound->gain.Set(reader.Read<float>(record + 20, "volume"), 0);
    Audio_SetKind(sound.get(), reader.I32(record + 4, "kind"));
    sound->group = group;
    sound->audioFileIndex = reader.I32(record + 32, "AUDO index");
    sound->alBuffer = 0;
    return sound;
}

// The entry a sound's AUDO index names: its 4-byte length and data must lie inside the file.
const uint8_t* AudioEntry(const DataImageReader& reader, uint32_t count, int32_t index)
{
    const uint32_t list = reader.Chunk().data;
    // A negative index, like a zero offset below, means the sound has no data here and is no
    // error.
    if (index < 0) {
        return nullptr;
    }
    if (static_cast<uint32_t>(index) >= count) {
        reader.Fail(list, "AUDO index", "%d is outside the %u entries", index, count);
    }
    // The offsets follow the count, so index 2 is read from list + 4 + 8.
    const uint32_t entry = reader.U32(list + 4 + 4 * static_cast<uint32_t>(index), "entry offset");
    if (entry == 0) {
        return nullptr;
    }
    // The length field must be proven inside the file before it is read, and only then can the
    // data it measures be checked. The pointer returned is to the length, not to the data behind
    // it.
    reader.Need(entry, 4, "entry length");
    const uint32_t length = LittleEndian_Read<uint32_t>(reader.Image() + entry);
    reader.Need(entry + 4, length, "entry data");
    return reader.Image() + entry;
}

void ReadKept(uint8_t* image, uint32_t size, const DataChunk& chunk, auto read)
{
    // A zero tag marks a chunk that was not kept, and its table then stays empty.
    if (chunk.tag == 0) {
        return;
    }
    DataImageReader reader(image, size, chunk);
    read(reader);
}

}  // namespace

void Audio_ReadChunks(uint8_t* image, uint32_t size, bool audioOn)
{
    Audio_FreeSounds();
    AudioGroups_Free();
    // The groups come first so that each sound's group index can be checked against them.
    if (audioOn) {
        ReadKept(image, size, AudioGroupChunk, AudioGroup_Load);
    }
    ReadKept(image, size, SoundChunk, Audio_Load);
    // Runs after the sound records because it fills in sounds that must already be in the table.
    ReadKept(image, size, AudioDataChunk, [](DataImageReader& reader) { Audio_WAVs(reader, 0); });
}

bool Audio_Load(DataImageReader& reader)
{
    DebugConsolePrintf("Audio_Load()\n");
    const uint32_t list = reader.Chunk().data;
    const uint32_t count = reader.Count(list, 4, "count");
    Audio_ResizeSounds(static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i) {
        reader.SetRecord("sound", i);
        const uint32_t record = reader.U32(list + 4 + 4 * i, "record offset");
        // A zero offset still takes up its index, so the sounds after it keep their numbers.
        if (record == 0) {
            Audio_SetSound(static_cast<int>(i), nullptr, nullptr);
            continue;
        }
        const char* name = reader.Text(record, "name");
        // release() hands the sound over to the table, which owns it from here on.
        Audio_SetSound(static_cast<int>(i), Audio_SoundFromRecord(reader, record).release(), name);
    }
    return true;
}

bool Audio_WAVs(DataImageReader& reader, int group)
{
    DebugConsolePrintf("Audio_WAVs()\n");
    const uint32_t count = reader.Count(reader.Chunk().data, 4, "count");
    for (int i = 0; i < Audio_SoundCount(); ++i) {
        cAudio_Sound* sound = Audio_GetSound(i);
        if (!sound) {
            continue;
        }
        // Without groups every sound moves to group 0, so the call for group 0 binds them all,
        // even one whose record said 5.
        if (AudioGroup_Count() == 0) {
            sound->group = 0;
        }
        // Sounds of other groups are skipped before their index is looked at, since it need not
        // fit this chunk's count.
        if (sound->group == group) {
            reader.SetRecord("sound", static_cast<uint32_t>(i));
            sound->waveData = AudioEntry(reader, count, sound->audioFileIndex);
        }
    }
    return true;
}

bool AudioGroup_Load(DataImageReader& reader)
{
    DebugConsolePrintf("AudioGroup_Load()\n");
    const uint32_t list = reader.Chunk().data;
    const uint32_t count = reader.Count(list, 4, "count");
    std::vector<const char*> names;
    for (uint32_t i = 0; i < count; ++i) {
        reader.SetRecord("audio group", i);
        const uint32_t record = reader.RecordRef(list + 4 + 4 * i, 4, "record offset");
        names.push_back(reader.Text(record, "name"));
    }
    // Made only once every name was read, so a damaged chunk leaves no groups behind.
    AudioGroups_Create(static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i) {
        AudioGroup_SetName(static_cast<int>(i), names[i]);
    }
    return true;
}
