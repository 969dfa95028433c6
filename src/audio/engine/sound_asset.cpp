/*
 * Holds the game's sound assets and answers questions about any sound id, passing ids outside the
 * asset table on to the run-time sounds. The table is sized and filled first; preparing then gives
 * each sound what its kind needs: a layer buffer over WAV data, a buffer decoded from Ogg, a
 * pointer to compressed bytes, or a stream file looked for afresh. Preparing goes group by group,
 * either for group 0 at the start or on a group's loader thread. Queries that accept voice ids
 * first turn the voice into the sound it plays.
 */
#include "audio/engine/sound_asset.h"

#include "audio/engine/audio_chunks.h"
#include "audio/engine/audio_group.h"
#include "audio/engine/runtime_sounds.h"
#include "audio/engine/voice.h"
#include "audio/layer/al.h"
#include "audio/layer/wav_image.h"
#include "audio/streaming/ogg_audio.h"
#include "audio/streaming/ogg_decode.h"
#include "core/collections/little_endian.h"
#include "core/runtime/startup_settings.h"
#include "platform/system/file_system.h"
#include "platform/system/thread.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using namespace zorove_al;

namespace {

// Never destroyed, as every table of this file: the audio threads (mixing, streaming, sync
// groups, group loads, capture) may still read them while the process exits.
auto& sounds = *new std::vector<std::unique_ptr<cAudio_Sound>>();
// Runs parallel to the sound table, index for index; nullopt marks an entry that has no name.
auto& soundNames = *new std::vector<std::optional<std::string>>();

bool InSoundTable(int id)
{
    return id >= 0 && id < static_cast<int>(sounds.size());
}

// The AUDO entry's byte length; the reader checked that the entry lies inside the image.
uint32_t EntryLength(const cAudio_Sound& sound)
{
    return LittleEndian_Read<uint32_t>(sound.waveData);
}

// Seconds of the sound's AL buffer, or -1 when the layer cannot answer.
float BufferSeconds(int buffer)
{
    int size = 0;
    int bits = 0;
    int channels = 0;
    int frequency = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    alGetBufferi(buffer, AL_BITS, &bits);
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    alGetBufferi(buffer, AL_FREQUENCY, &frequency);
    // Fewer than 8 bits would make the bytes per sample 0, so these checks also guard the
    // divisions below.
    if (alGetError() != AL_NO_ERROR || bits < 8 || channels <= 0 || frequency <= 0) {
        return -1.0f;
    }
    // For example, 176400 bytes of 16-bit stereo at 44100 Hz: 88200 bytes per channel, 44100
    // samples, 1 second.
    return static_cast<float>((size / channels) / (bits / 8)) / static_cast<float>(frequency);
}

}  // namespace

cAudio_Sound::~cAudio_Sound()
{
    Audio_FreeSoundBuffer(this);
    ForgetStreamFile();
}

void cAudio_Sound::ForgetStreamFile()
{
    FileSystem_Close(streamFile);
    streamFile = kNoFile;
}

// Kinds 1 to 100 are streamed and compressed, 102 is compressed only, and 103 is decoded while
// loading. Others, such as 0 and 101, set no flag and are read as WAV images.
void Audio_SetKind(cAudio_Sound* sound, int32_t kind)
{
    const bool olderStreamed = kind < 100 && kind > 0;
    sound->streamed = olderStreamed || kind == 100;
    sound->compressed = olderStreamed || kind == 100 || kind == 102;
    sound->decompressOnLoad = kind == 103;
}

int Audio_SoundCount()
{
    return static_cast<int>(sounds.size());
}

cAudio_Sound* Audio_GetSound(int id)
{
    // An index inside the table whose record is missing gives null; the run-time tables are not
    // asked.
    return InSoundTable(id) ? sounds[static_cast<size_t>(id)].get() : Audio_GetRuntimeSound(id);
}

int Audio_FindSoundByName(const char* name)
{
    int found = -1;
    for (size_t i = 0; i < soundNames.size(); ++i) {
        if (soundNames[i] && *soundNames[i] == name) {
            found = static_cast<int>(i);
        }
    }
    return found;
}

const char* Audio_GetNameByIndex(int index)
{
    if (!InSoundTable(index) || !soundNames[static_cast<size_t>(index)]) {
        return nullptr;
    }
    return soundNames[static_cast<size_t>(index)]->c_str();
}

const char* Audio_GetName(int id)
{
    if (!Startup.audio || !Audio_Enabled()) {
        return "<undefined>";
    }
    // A voice that is gone becomes -1, which the name lookup rejects.
    if (id >= kVoiceBase) {
        const CNoise* voice = Audio_FindVoice(id);
        id = voice ? voice->soundId : -1;
    }
    const char* name = Audio_GetNameByIndex(id);
    return name ? name : "<undefined>";
}

int Audio_GetType(int id)
{
    const cAudio_Sound* sound = Audio_GetSound(id);
    if (!Startup.audio || !sound) {
        return -1;
    }
    return sound->streamed ? 1 : 0;
}

float Audio_GetSoundLength(int id)
{
    if (id >= kVoiceBase) {
        const CNoise* voice = Audio_FindVoice(id);
        id = voice ? voice->soundId : -1;
    }
    cAudio_Sound* sound = Audio_GetSound(id);
    if (!Startup.audio || !sound) {
        return -1.0f;
    }
    // A positive length counts as known, so the work below is not repeated. Zero or less means it
    // is still to be found.
    if (sound->length > 0.0f) {
        return sound->length;
    }
    if (sound->PlaysThroughOgg()) {
        // Nothing is computed here for Ogg sounds: the value returned is whatever this call leaves
        // in the record.
        COggAudio::EnsureSoundInfo(sound);
    } else if (sound->alBuffer > 0) {
        sound->length = BufferSeconds(sound->alBuffer);
    }
    return sound->length;
}

bool Audio_Exists(int id)
{
    if (!Startup.audio) {
        return false;
    }
    // The ranges are tested from the highest base down, so each test needs only a lower bound.
    if (id >= kVoiceBase) {
        const CNoise* voice = Audio_FindVoice(id);
        return voice && Audio_IsVoicePlaying(voice);
    }
    if (id >= kQueueBase) {
        return Audio_RuntimeSoundExists(id);
    }
    return InSoundTable(id) && sounds[static_cast<size_t>(id)];
}

// Does nothing for a sound of another group, so it can be run over a mixed list. The leading 4
// bytes of waveData are the length, hence the data starts at waveData + 4.
void Audio_PrepareSoundData(cAudio_Sound* sound, int group)
{
    if (!Startup.audio || !sound->waveData) {
        return;
    }
    // In a game without audio groups every sound is moved to group 0 and prepared, whatever group
    // was asked for.
    if (AudioGroup_Count() == 0) {
        sound->group = 0;
    } else if (sound->group != group) {
        return;
    }
    if (sound->streamed) {
        sound->ForgetStreamFile();
        return;
    }
    if (sound->decompressOnLoad || sound->compressed) {
        // Set before the decoding below, which is handed only the record.
        sound->compressedData = sound->waveData + 4;
        sound->compressedLength = static_cast<int32_t>(EntryLength(*sound));
    }
    if (sound->decompressOnLoad) {
        sound->alBuffer = DecompressOgg(sound);
        alBufferOwnData(sound->alBuffer);
    }
    // Ogg data must not reach the WAV reader. A sound that is only compressed gets no layer buffer
    // here.
    if (sound->decompressOnLoad || sound->compressed) {
        return;
    }
    const int buffer = WAV_CreateBuffer(sound->waveData + 4, EntryLength(*sound));
    // The layer's error is process-wide: on a group's loader thread it belongs to the main
    // thread, which raises and clears errors meanwhile, so there a buffer id of 0 alone says the
    // image failed.
    const bool failed = ThreadIsMain() && alGetError() != AL_NO_ERROR;
    if (!failed && buffer != 0) {
        sound->alBuffer = buffer;
    }
}

int Audio_PrepareAllSounds()
{
    if (Startup.audio && alcGetCurrentContext()) {
        // Has to come first, because Audio_PrepareSoundData compares each sound's group with the
        // one asked for.
        AudioGroups_AssignSounds();
        for (const std::unique_ptr<cAudio_Sound>& sound : sounds) {
            if (sound) {
                Audio_PrepareSoundData(sound.get(), 0);
            }
        }
    }
    return Audio_SoundCount();
}

void Audio_PrepareGroupSounds(int group)
{
    SAudioGroup* record = AudioGroups_Get(group);
    for (cAudio_Sound* sound : record->sounds) {
        Audio_PrepareSoundData(sound, group);
        // Advances for skipped sounds too, so progress counts the whole list and not just what was
        // prepared.
        AudioGroup_AdvanceProgress(record);
    }
}

// Run-time sounds are looked up as well, and their group stays at the default 0, so a playing
// buffer sound keeps group 0 from being silent.
bool Audio_GroupIsSilent(int group)
{
    for (int i = 0; i < Audio_VoiceCount(); ++i) {
        const CNoise* voice = Audio_GetVoice(i);
        const cAudio_Sound* sound = Audio_GetSound(voice->soundId);
        if (sound && sound->group == group && Audio_IsVoicePlaying(voice)) {
            return false;
        }
    }
    return true;
}

void Audio_FreeSoundBuffer(cAudio_Sound* sound)
{
    if (sound->alBuffer > 0 && alIsBuffer(sound->alBuffer)) {
        alDeleteBuffers(1, &sound->alBuffer);
        // Makes a second call harmless, such as the one from the destructor after an explicit
        // free.
        sound->alBuffer = -1;
    }
}

void Audio_ResizeSounds(int count)
{
    sounds.resize(static_cast<size_t>(count));
    soundNames.resize(static_cast<size_t>(count));
}

// The table takes ownership of the record and destroys the one it replaces. The index must be
// below the count given to Audio_ResizeSounds.
void Audio_SetSound(int index, cAudio_Sound* sound, const char* name)
{
    sounds[static_cast<size_t>(index)].reset(sound);
    soundNames[static_cast<size_t>(index)] = name ? std::optional<std::string>(name) : std::nullopt;
}

void Audio_FreeSounds()
{
    sounds.clear();
    soundNames.clear();
}
