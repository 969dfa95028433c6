// The SOND, AUDO and AGRP readers on files written by the data-file builder.
#include "audio/engine/audio_chunks.h"
#include "audio/engine/audio_group.h"
#include "audio/engine/sound_asset.h"
#include "audio/layer/al.h"
#include "core/runtime/startup_settings.h"
#include "datafile/wav.h"
#include "datafile/writer.h"

#include "data_file_image.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zorove_al;

namespace {

// The count is of samples over both channels, not frames. The arithmetic is unsigned and the cast
// wraps it to 16 bits: sample 0 becomes -1000 and sample 143 becomes 1, and long ramps run past
// the range and start over from the negative end.
std::vector<int16_t> RampSamples(uint32_t samples)
{
    std::vector<int16_t> out;
    for (uint32_t i = 0; i < samples; ++i) out.push_back(static_cast<int16_t>(i * 7 - 1000));
    return out;
}

// Drives the reader with files from the builder. An audio context is current for the whole test
// because preparing a sound creates a buffer in it.
class SoundFiles : public testing::Test {
protected:
    void SetUp() override
    {
        context = alcCreateContext(nullptr);
        alcMakeContextCurrent(context);
    }

    void TearDown() override
    {
        // Sounds go first, while the context that holds their buffers is still current. Startup is
        // reset as a whole, so a test may change its settings without restoring them.
        Audio_FreeSounds();
        AudioGroups_Free();
        SoundChunk = AudioDataChunk = AudioGroupChunk = DataChunk{};
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        Startup = StartupSettings{};
    }

    // Keeps the chunks as the loader's walk does and reads them.
    void Read(const datafile::Game& game, bool audioOn = true)
    {
        // Kept in the member, since loaded sounds point into these bytes after this function
        // returns.
        image = datafile::WriteDataFile(game);
        SoundChunk = ReaderChunkOf(image, "SOND");
        // AUDO and AGRP may be absent and then become empty chunks. SOND is looked up without a
        // check, so a game passed here has to produce one.
        AudioDataChunk = datafile::FindChunk(image, "AUDO") ? ReaderChunkOf(image, "AUDO") : DataChunk{};
        AudioGroupChunk = datafile::FindChunk(image, "AGRP") ? ReaderChunkOf(image, "AGRP") : DataChunk{};
        Audio_ReadChunks(image.data(), static_cast<uint32_t>(image.size()), audioOn);
    }

    ALCcontext_struct* context = nullptr;
    Image image;
};

TEST_F(SoundFiles, BuilderMadeSoundsLoadWithTheirKindsGroupsAndNames)
{
    datafile::Game game = datafile::MinimalGame();
    game.audioGroups = {"audiogroup_default", "music"};
    game.audioEntries = {datafile::AudioEntry{datafile::EncodeWav(1, 8000, RampSamples(16))}};
    // The nullopt leaves a hole at id 1 without shifting the sounds after it, so "snd_theme" is
    // found at 2.
    game.sounds = {datafile::Sound{.name = "snd_click", .volume = 0.25f, .audioEntry = 0}, std::nullopt,
                   datafile::Sound{.name = "snd_theme", .kind = 100, .fileName = "theme.ogg", .group = 1},
                   datafile::Sound{.name = "snd_old", .kind = 5}, datafile::Sound{.name = "snd_loaded", .kind = 103, .group = 1}};
    Read(game);
    ASSERT_EQ(Audio_SoundCount(), 5);
    EXPECT_EQ(Audio_GetSound(1), nullptr);
    EXPECT_EQ(Audio_FindSoundByName("snd_theme"), 2);
    EXPECT_STREQ(AudioGroup_GetName(1), "music");
    const cAudio_Sound& theme = *Audio_GetSound(2);
    EXPECT_TRUE(theme.streamed);
    EXPECT_EQ(theme.fileName, "theme.ogg");
    EXPECT_EQ(theme.group, 1);
    EXPECT_TRUE(Audio_GetSound(3)->streamed) << "an older kind word above 0";
    EXPECT_TRUE(Audio_GetSound(4)->decompressOnLoad);
    EXPECT_FLOAT_EQ(Audio_GetSound(0)->gain.Get(), 0.25f);
    EXPECT_NE(Audio_GetSound(0)->waveData, nullptr);

    // The same game read with audio off replaces the table: the theme's group drops from 1 to 0
    // though the file still names group 1.
    Read(game, false);
    EXPECT_EQ(AudioGroup_Count(), 0);
    EXPECT_EQ(Audio_GetSound(2)->group, 0) << "without groups every sound is in group 0";
}

TEST_F(SoundFiles, AWavImageAtAnOddOffsetPlaysFromItsEntryInPlace)
{
    struct Row {
        uint16_t channels;
        uint32_t rate;
        uint32_t frames;
        bool oddOffset;
    };
    // The stereo rows tell frames from samples: 22050 frames at 44100 last 0.5 seconds, while
    // counting the 44100 samples would give 1.0. The last row covers an even offset, so both
    // alignments are read.
    const Row rows[] = {{1, 8000, 4000, true}, {2, 44100, 22050, true}, {2, 22050, 2205, false}};
    datafile::Game game = datafile::MinimalGame();
    for (const Row& row : rows) {
        // Taken before the push, so it is the index the new entry is about to get.
        const auto entry = static_cast<int32_t>(game.audioEntries.size());
        game.audioEntries.push_back(datafile::AudioEntry{datafile::EncodeWav(row.channels, row.rate, RampSamples(row.frames * row.channels)), row.oddOffset});
        game.sounds.push_back(datafile::Sound{.name = "snd_" + std::to_string(entry), .audioEntry = entry});
    }
    Read(game);
    for (int i = 0; i < 3; ++i) {
        cAudio_Sound* sound = Audio_GetSound(i);
        ASSERT_NE(sound->waveData, nullptr);
        // Parity is measured from the start of the image, so it shows where the entry lies in the
        // file regardless of where the vector was allocated.
        EXPECT_EQ(static_cast<uintptr_t>(sound->waveData - image.data()) % 2, rows[i].oddOffset ? 1u : 0u);
        Audio_PrepareSoundData(sound, 0);
        ASSERT_GT(sound->alBuffer, 0) << i;
        EXPECT_FLOAT_EQ(Audio_GetSoundLength(i), static_cast<float>(rows[i].frames) / static_cast<float>(rows[i].rate)) << i;
        int channels = 0;
        // Asks the audio layer itself, which shows that the channel count from the WAV header
        // reached the buffer and not just the length calculation.
        alGetBufferi(sound->alBuffer, AL_CHANNELS, &channels);
        EXPECT_EQ(channels, rows[i].channels);
    }
}

TEST_F(SoundFiles, AnEntryRunningPastTheFileIsRefusedByTheValidatorAndTheReader)
{
    datafile::Game game = datafile::MinimalGame();
    game.audioEntries = {datafile::AudioEntry{datafile::EncodeWav(1, 8000, RampSamples(8))}};
    game.sounds = {datafile::Sound{.name = "snd_a", .audioEntry = 0}};
    image = datafile::WriteDataFile(game);
    // The offset of the first AUDO item, whose leading word is the payload length; the next line
    // overwrites it in place.
    const uint32_t entry = ItemOf(image, ChunkOf(image, "AUDO").data, 0);
    // Just under 2^31, so the value stays positive even as a signed 32-bit number and is wrong
    // purely by reaching past the end of the file.
    PutU32(image, entry, 0x7FFFFFF0);
    std::optional<datafile::DataFileFault> fault = datafile::ValidateDataFile(image);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->chunk, "AUDO");
    EXPECT_EQ(fault->record, "entry 0");
    // The chunks are set by hand because the fixture's Read would write the image anew from the
    // game and lose the damaged length.
    SoundChunk = ReaderChunkOf(image, "SOND");
    AudioDataChunk = ReaderChunkOf(image, "AUDO");
    try {
        Audio_ReadChunks(image.data(), static_cast<uint32_t>(image.size()), true);
        ADD_FAILURE() << "read";
    } catch (const DataFileError& error) {
        EXPECT_NE(error.message.find("entry data"), std::string::npos) << error.message;
        // The reader meets the bad entry through the sound that refers to it and so names sound 0,
        // whereas the validator names the entry.
        EXPECT_NE(error.message.find("sound 0"), std::string::npos) << error.message;
    }
}

}  // namespace
