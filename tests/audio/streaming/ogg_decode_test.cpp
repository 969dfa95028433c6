// Whole-sound decoding: the information of a sound, a sound decoded at once into an AL buffer,
// and damaged Ogg data, which is refused without harm.
#include "audio/layer/al.h"
#include "audio/streaming/ogg_decode.h"
#include "audio/streaming/ogg_stream.h"

#include "ogg_fixture_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace zorove_al;

namespace {

class OggDecoding : public ::testing::Test {
protected:
    void SetUp() override
    {
        context_ = alcCreateContext(nullptr);
        alcMakeContextCurrent(context_);
    }
    void TearDown() override
    {
        // Reading the error clears it, so one left by a refused sound doesn't linger. This has to
        // happen while the context is still current.
        alGetError();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }

    ALCcontext_struct* context_ = nullptr;
};

int BufferValue(int buffer, int param)
{
    int value = 0;
    alGetBufferi(buffer, param, &value);
    return value;
}

TEST_F(OggDecoding, SoundInformationComesFromTheStream)
{
    struct Row {
        const char* name;
        int rate;
        int channels;
        int64_t samples;
    };
    // Samples are counted per channel: 96000 at 48000 Hz is two seconds, for stereo as for mono.
    const Row rows[] = {{"mono_440", 44100, 1, 44100}, {"stereo_330", 48000, 2, 96000}};
    for (const Row& row : rows) {
        const std::vector<uint8_t> bytes = OggFixture(row.name);
        std::unique_ptr<cAudio_Sound> sound(OggSound(bytes, 102));
        Ogg_ReadSoundInfo(sound.get());
        EXPECT_EQ(sound->sampleRate, row.rate) << row.name;
        EXPECT_EQ(sound->channels, row.channels) << row.name;
        EXPECT_EQ(sound->sampleCount, row.samples) << row.name;
        EXPECT_FLOAT_EQ(sound->length, static_cast<float>(row.samples) / row.rate) << row.name;
    }
}

TEST_F(OggDecoding, ADecodedSoundOwnsEverySampleOfTheTone)
{
    const std::vector<uint8_t> bytes = OggFixture("mono_440");
    std::unique_ptr<cAudio_Sound> sound(OggSound(bytes, 103));
    const int buffer = DecompressOgg(sound.get());
    ASSERT_NE(buffer, 0);
    alBufferOwnData(buffer);
    // One second of mono at two bytes per sample, 88200 bytes, so nothing is lost at either end of
    // the stream.
    EXPECT_EQ(BufferValue(buffer, AL_SIZE), 44100 * 2);
    EXPECT_EQ(BufferValue(buffer, AL_FREQUENCY), 44100);
    EXPECT_EQ(BufferValue(buffer, AL_CHANNELS), 1);
    alDeleteBuffers(1, &buffer);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(OggDecoding, DamagedDataIsRefusedWithoutABuffer)
{
    const std::vector<uint8_t> good = OggFixture("short_loop");
    // The cuts below at 60 and 100 bytes need a fixture at least that long.
    ASSERT_GT(good.size(), 200u);
    std::vector<uint8_t> noHeaders(good.begin() + 100, good.end());
    // 0x4f is the letter O, which begins the OggS mark of a page, so a search for pages meets its
    // first letter everywhere but never the whole mark.
    std::vector<uint8_t> garbage(good.size(), 0x4f);
    std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 60);
    std::vector<uint8_t> empty;
    for (const std::vector<uint8_t>* bytes : {&noHeaders, &garbage, &headerOnly, &empty}) {
        std::unique_ptr<cAudio_Sound> sound(OggSound(*bytes, 103));
        EXPECT_EQ(DecompressOgg(sound.get()), 0) << bytes->size();
        Ogg_ReadSoundInfo(sound.get());
        EXPECT_EQ(sound->sampleRate, 0) << bytes->size();
    }
}

TEST_F(OggDecoding, ATruncatedStreamDecodesWhatItHolds)
{
    std::vector<uint8_t> bytes = OggFixture("stereo_330");
    bytes.resize(bytes.size() / 2);
    std::unique_ptr<cAudio_Sound> sound(OggSound(bytes, 103));
    const int buffer = DecompressOgg(sound.get());
    // Either outcome is accepted, no buffer or a shorter one. The full sound would take 96000
    // frames of 4 bytes.
    if (buffer != 0) {
        alBufferOwnData(buffer);
        EXPECT_LT(BufferValue(buffer, AL_SIZE), 96000 * 4);
        alDeleteBuffers(1, &buffer);
    }
}

TEST(OggMemory, ReadsAndSeeksStayWithinTheData)
{
    const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    OggMemory memory{data, 10, 0};
    uint8_t out[16] = {};
    // Asks for 4 * 3 = 12 bytes and gets the 10 there are. The result counts bytes, where fread
    // would report 2 whole items.
    EXPECT_EQ(OggMem_Read(out, 4, 3, &memory), 10u);
    EXPECT_EQ(OggMem_Read(out, 1, 1, &memory), 0u);
    struct Row {
        ogg_int64_t offset;
        int whence;
        int result;
        long position;
    };
    // The rows run in order on one cursor, which the reads above left at 10. The end itself, 10,
    // is a valid position, but 11 is not. A failed seek returns -1 and leaves the cursor where it
    // was, as the last row shows by staying at 4.
    const Row rows[] = {
        {3, SEEK_SET, 0, 3}, {2, SEEK_CUR, 0, 5}, {0, SEEK_END, 0, 10}, {11, SEEK_SET, -1, 10},
        {-20, SEEK_CUR, -1, 10}, {4, SEEK_SET, 0, 4}, {-1, SEEK_SET, -1, 4},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(OggMem_Seek(&memory, row.offset, row.whence), row.result) << row.offset;
        EXPECT_EQ(OggMem_Tell(&memory), row.position) << row.offset;
    }
    // SIZE_MAX * 2 doesn't fit in size_t, yet the read must still stop at the 6 bytes left after
    // position 4 and not overrun the 16-byte output.
    EXPECT_EQ(OggMem_Read(out, SIZE_MAX, 2, &memory), 6u);
    EXPECT_EQ(out[0], 4);
}

}  // namespace
