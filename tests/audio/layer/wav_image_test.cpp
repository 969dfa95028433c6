/*
 * Builds WAV images in memory from lists of chunks and checks which of them WAV_CreateBuffer turns
 * into buffers. Format and Data make well-formed chunks, which the tests then lengthen, cut or
 * mislabel before WavBytes joins them into one image. An accepted buffer points into the image
 * itself, so the image must outlive its use.
 */
#include "audio/layer/al.h"
#include "audio/layer/wav_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zorove_al;

namespace {

struct WavChunk {
    std::string tag;
    std::vector<uint8_t> body;
    uint32_t declaredSize = UINT32_MAX;  // the body's length unless set
};

void PutU16(std::vector<uint8_t>& out, uint16_t value)
{
    // WAV numbers are little-endian, so the low byte goes first.
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    PutU16(out, static_cast<uint16_t>(value));
    PutU16(out, static_cast<uint16_t>(value >> 16));
}

WavChunk Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    WavChunk chunk{"fmt ", {}};
    PutU16(chunk.body, tag);
    PutU16(chunk.body, channels);
    AppendU32(chunk.body, rate);
    // Bytes per second, then bytes per frame: 22050 Hz stereo at 16 bits gives 88200 and 4.
    AppendU32(chunk.body, rate * channels * bits / 8);
    PutU16(chunk.body, static_cast<uint16_t>(channels * bits / 8));
    PutU16(chunk.body, bits);
    return chunk;
}

WavChunk Data(size_t bytes)
{
    return WavChunk{"data", std::vector<uint8_t>(bytes, 0x11)};
}

// The image starts one byte into the returned storage, so 16-bit samples lie at odd addresses.
std::vector<uint8_t> WavBytes(const std::vector<WavChunk>& chunks)
{
    std::vector<uint8_t> out{0};
    // The RIFF size stays 0, and such images still have to play, so the loader must go by the
    // length it is given.
    out.insert(out.end(), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    for (const WavChunk& chunk : chunks) {
        out.insert(out.end(), chunk.tag.begin(), chunk.tag.end());
        AppendU32(out, chunk.declaredSize == UINT32_MAX ? static_cast<uint32_t>(chunk.body.size()) : chunk.declaredSize);
        out.insert(out.end(), chunk.body.begin(), chunk.body.end());
        // RIFF chunks start at even offsets. The padding byte after an odd body is not counted in
        // the chunk's size.
        if (chunk.body.size() % 2 != 0) {
            out.push_back(0);
        }
    }
    return out;
}

class WavImage : public testing::Test {
protected:
    void SetUp() override
    {
        context_ = alcCreateContext(nullptr);
        alcMakeContextCurrent(context_);
    }
    void TearDown() override
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
    }

    ALCcontext_struct* context_ = nullptr;
};

TEST_F(WavImage, PcmImagesBecomeBuffersOverTheirBytesInPlace)
{
    // The 3-byte body makes the loader skip an unknown chunk together with its padding byte.
    WavChunk list{"LIST", {'I', 'N', 'F'}};
    WavChunk longFormat = Format(1, 2, 22050, 16);
    longFormat.body.insert(longFormat.body.end(), {0, 0});
    std::vector<uint8_t> image = WavBytes({list, longFormat, Data(12)});
    int id = WAV_CreateBuffer(image.data() + 1, image.size() - 1);
    ASSERT_NE(id, 0);
    const ALbuffer_struct& buffer = *AL_FindBuffer(context_, id);
    EXPECT_EQ(buffer.format, AL_FORMAT_STEREO16);
    EXPECT_EQ(buffer.frequency, 22050);
    EXPECT_EQ(buffer.frames, 3);
    // The data chunk comes last and needs no padding, so its 12 bytes, 3 frames of 4, end the
    // image.
    EXPECT_EQ(buffer.data, image.data() + image.size() - 12);
}

TEST_F(WavImage, ImagesThatCannotPlayOrRunPastTheirEndGiveNoBuffer)
{
    WavChunk pastEnd = Data(4);
    pastEnd.declaredSize = 5000;
    WavChunk shortFormat = Format(1, 1, 8000, 8);
    // 14 bytes stop just before the bits-per-sample field.
    shortFormat.body.resize(14);
    struct Row {
        const char* name;
        std::vector<WavChunk> chunks;
        bool plays;
    };
    const Row rows[] = {
        {"data before fmt", {Data(4), Format(1, 1, 8000, 16)}, false},
        {"float format tag", {Format(3, 1, 8000, 32), Data(8)}, false},
        {"24-bit PCM", {Format(1, 1, 8000, 24), Data(6)}, false},
        {"no channels", {Format(1, 0, 8000, 16), Data(4)}, false},
        {"three channels", {Format(1, 3, 8000, 16), Data(6)}, false},
        {"rate 0", {Format(1, 1, 0, 16), Data(4)}, false},
        {"data running past the image", {Format(1, 1, 8000, 16), pastEnd}, false},
        {"format shorter than 16 bytes", {shortFormat, Data(4)}, false},
        {"empty data", {Format(1, 1, 8000, 8), Data(0)}, false},
        {"no data chunk", {Format(1, 1, 8000, 8)}, false},
        {"odd-sized 16-bit data", {Format(1, 1, 8000, 16), Data(5)}, false},
        {"odd-sized 8-bit data", {Format(1, 1, 8000, 8), Data(5)}, true},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> image = WavBytes(row.chunks);
        EXPECT_EQ(WAV_CreateBuffer(image.data() + 1, image.size() - 1) != 0, row.plays) << row.name;
    }
    // The odd-sized 8-bit row is the only one that plays, because 5 bytes are whole frames at 8
    // bits but not at 16.
    EXPECT_EQ(context_->buffers.size(), 1u) << "failed images leave no buffers behind";
    std::vector<uint8_t> image = WavBytes({Format(1, 1, 8000, 16), Data(4)});
    // Tries each length from 0 to 47 of a valid 48-byte image. Even the longest cuts into the data
    // chunk, whose declared size then runs past the end.
    for (size_t cut = 0; cut < image.size() - 1; ++cut) {
        std::vector<uint8_t> truncated(image.begin() + 1, image.begin() + 1 + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(WAV_CreateBuffer(truncated.data(), truncated.size()), 0) << cut;
    }
}

}  // namespace
