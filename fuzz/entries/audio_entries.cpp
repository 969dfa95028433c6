/*
 * Feeds a span of arbitrary bytes to the audio readers, once as a sound group's file and once as
 * an Ogg sound that is decoded whole and then read as a stream. Each entry makes an audio context
 * current before touching a reader, and at the end detaches the context before destroying it.
 */
#include "fuzz/entries/reader_entries.h"

#include "audio/engine/audio_group.h"
#include "audio/engine/sound_asset.h"
#include "audio/layer/al.h"
#include "audio/streaming/ogg_decode.h"
#include "audio/streaming/ogg_stream.h"
#include "core/memory/memory_manager.h"

#include <cstring>

namespace {

constexpr int kGroupSounds = 3;

// Group 1 holding sounds 0 to 2, which name AUDO entries 0 to 2 of its file.
void MakeGroupSounds()
{
    Audio_ResizeSounds(kGroupSounds);
    for (int i = 0; i < kGroupSounds; ++i) {
        auto* sound = new cAudio_Sound;
        sound->group = 1;
        sound->audioFileIndex = i;
        Audio_SetSound(i, sound, "mus");
    }
    AudioGroups_Create(2);
    AudioGroups_AssignSounds();
}

}  // namespace

void FuzzRead_AudioGroupFile(std::span<const uint8_t> bytes)
{
    zorove_al::ALCcontext_struct* context = zorove_al::alcCreateContext(nullptr);
    zorove_al::alcMakeContextCurrent(context);
    MakeGroupSounds();
    // An empty input still gets a block of one byte, while the length handed to the loader stays
    // 0.
    auto* file = static_cast<uint8_t*>(MemoryManager_AllocNoClear(bytes.empty() ? 1 : bytes.size()));
    if (!bytes.empty()) std::memcpy(file, bytes.data(), bytes.size());
    // The group keeps the file when it loads; freeing the groups waits for the loader thread.
    AudioGroup_LoadFile(1, file, bytes.size(), "audiogroup1.dat");
    // The groups go first, because freeing them waits for the loader, and only then do the sounds
    // and the context go.
    AudioGroups_Free();
    Audio_FreeSounds();
    zorove_al::alGetError();
    zorove_al::alcMakeContextCurrent(nullptr);
    zorove_al::alcDestroyContext(context);
}

void FuzzRead_OggSound(std::span<const uint8_t> bytes)
{
    zorove_al::ALCcontext_struct* context = zorove_al::alcCreateContext(nullptr);
    zorove_al::alcMakeContextCurrent(context);
    cAudio_Sound sound;
    Audio_SetKind(&sound, 103);
    sound.compressedData = bytes.data();
    sound.compressedLength = static_cast<int32_t>(bytes.size());
    Ogg_ReadSoundInfo(&sound);
    if (const int buffer = DecompressOgg(&sound); buffer != 0) {
        zorove_al::alBufferOwnData(buffer);
        zorove_al::alDeleteBuffers(1, &buffer);
    }
    OggStream stream;
    if (stream.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())) == 0) {
        // Decoding starts from half the total time, so a seek is tried too; ov_read returns 0 at
        // the end and a negative number on an error, and either ends the loop.
        ov_time_seek(&stream.file, ov_time_total(&stream.file, -1) / 2);
        char piece[16384];
        int section = 0;
        while (ov_read(&stream.file, piece, sizeof piece, &section) > 0) {
        }
        stream.Close();
    }
    zorove_al::alGetError();
    zorove_al::alcMakeContextCurrent(nullptr);
    zorove_al::alcDestroyContext(context);
}
