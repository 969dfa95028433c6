/*
 * Builds small data-file images by hand, runs the sound chunk reader over them and checks the
 * table of sounds and groups that results. A test fills the public fields of a SoundImage, calls
 * Build to lay the bytes out, then Read to publish the chunk positions in global variables and
 * start the reader. Loaded sounds point into the image's own bytes, so the image has to stay alive
 * and unmoved while their data is used. The fixture empties the sound table, the groups and the
 * chunk globals after each test.
 */
#include "audio/engine/audio_chunks.h"
#include "audio/engine/audio_group.h"
#include "audio/engine/sound_asset.h"
#include "audio/layer/al.h"
#include "core/collections/little_endian.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

using namespace zorove_al;

namespace {

// The fields of one SOND record that the tests vary. An empty name stands for a slot with no
// sound, and audo is an index into the AUDO list: its default 0 needs an entry to exist, so tests
// without entries pass -1.
struct SoundRecord {
    std::string name;
    int32_t kind = 101;
    float volume = 1.0f;
    int32_t group = 0;
    int32_t audo = 0;
};

// A file image laid out by hand: texts and AUDO entries first (the entries at odd offsets), then
// the SOND, AUDO and AGRP chunks, each behind an 8-byte chunk header.
class SoundImage {
public:
    std::vector<SoundRecord> sounds;
    std::vector<std::vector<uint8_t>> entries;
    std::vector<std::string> groups;
    bool withGroups = false;
    uint32_t entryLengthExtra = 0;  // added to the first entry's stored length

    // Texts and entries are written before the chunks because the chunk records store absolute
    // offsets, which are known only once the target is in place. The fields must be complete
    // before this call; later changes to them do not reach the bytes.
    void Build()
    {
        // Eight bytes in front keep a text from landing at offset 0, the value that marks an
        // absent sound in the SOND pointer list.
        bytes_.assign(8, 0);
        std::vector<uint32_t> names;
        for (const SoundRecord& sound : sounds) names.push_back(Text(sound.name));
        std::vector<uint32_t> groupNames;
        for (const std::string& group : groups) groupNames.push_back(Text(group));
        std::vector<uint32_t> entryOffsets;
        for (const std::vector<uint8_t>& entry : entries) {
            // Pads to an odd size so that the length word, and with it the payload 4 bytes on,
            // starts at an odd offset. With the names "half" and "ogg" the size is 8 + 5 + 4 = 17,
            // already odd, so no byte is added.
            if (bytes_.size() % 2 == 0) bytes_.push_back(0);
            // The stored length counts the payload without its own 4 bytes. The argument is
            // evaluated before the push, so the list is still empty for the first entry and that
            // one alone gets the extra length.
            entryOffsets.push_back(U32(static_cast<uint32_t>(entry.size()) + (entryOffsets.empty() ? entryLengthExtra : 0)));
            bytes_.insert(bytes_.end(), entry.begin(), entry.end());
        }
        sond_ = Chunk("SOND", [&](uint32_t data) {
            U32(static_cast<uint32_t>(sounds.size()));
            // Records follow the count word and one pointer per sound. With 2 sounds they start at
            // data + 12, and the second, 36 bytes on, at data + 48.
            const uint32_t records = data + 4 + 4 * static_cast<uint32_t>(sounds.size());
            // A nameless sound gets pointer 0 but its record is still written below, so the
            // offsets of later records hold and later sounds keep their ids.
            for (size_t i = 0; i < sounds.size(); ++i) U32(sounds[i].name.empty() ? 0 : records + 36 * static_cast<uint32_t>(i));
            for (size_t i = 0; i < sounds.size(); ++i) {
                const SoundRecord& sound = sounds[i];
                // Nine words make up the 36 bytes assumed by the pointer list above; adding or
                // removing one here means changing that stride too.
                U32(names[i]);
                U32(static_cast<uint32_t>(sound.kind));
                U32(0);
                U32(0);
                U32(0);
                // Stores the float's bit pattern; a numeric cast would turn a volume of 0.5 into
                // 0.
                U32(std::bit_cast<uint32_t>(sound.volume));
                U32(0);
                U32(static_cast<uint32_t>(sound.group));
                U32(static_cast<uint32_t>(sound.audo));
            }
        });
        audo_ = Chunk("AUDO", [&](uint32_t) {
            U32(static_cast<uint32_t>(entryOffsets.size()));
            // These offsets lead to an entry's length word, not to its payload.
            for (uint32_t offset : entryOffsets) U32(offset);
        });
        // Without groups agrp_ keeps its default value, which is how a file with no AGRP chunk is
        // presented to the reader.
        if (withGroups) {
            agrp_ = Chunk("AGRP", [&](uint32_t data) {
                U32(static_cast<uint32_t>(groups.size()));
                const uint32_t records = data + 4 + 4 * static_cast<uint32_t>(groups.size());
                // A group record is a single word, the offset of its name, hence the stride of 4.
                for (size_t i = 0; i < groups.size(); ++i) U32(records + 4 * static_cast<uint32_t>(i));
                for (uint32_t name : groupNames) U32(name);
            });
        }
    }

    // Can be called again on the same image, since it sets the three globals afresh each time and
    // leaves the bytes alone. Build has to come first, or the chunks are still empty.
    void Read(bool audioOn = true)
    {
        SoundChunk = sond_;
        AudioDataChunk = audo_;
        AudioGroupChunk = agrp_;
        Audio_ReadChunks(bytes_.data(), static_cast<uint32_t>(bytes_.size()), audioOn);
    }

    // Lets a test damage the finished image. Overwriting in place keeps the stored offsets valid;
    // inserting or removing bytes would not.
    std::vector<uint8_t>& Bytes() { return bytes_; }
    const DataChunk& Sond() const { return sond_; }

private:
    // Appends a zero-terminated text and returns the offset of its first character, not of a
    // length in front of it.
    uint32_t Text(const std::string& text)
    {
        const auto at = static_cast<uint32_t>(bytes_.size());
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back(0);
        return at;
    }
    // Returns the offset of the appended word. The write address is taken after the resize,
    // because growing the vector can move its storage.
    uint32_t U32(uint32_t value)
    {
        const auto at = static_cast<uint32_t>(bytes_.size());
        bytes_.resize(at + 4);
        LittleEndian_Write(bytes_.data() + at, value);
        return at;
    }
    // The array parameter accepts just four-character tags, the fifth element being the
    // terminator, which is not copied. The length is unknown until fill has run, so a zero is
    // written first and patched at header + 4; it leaves out the 8-byte header. Fill receives the
    // absolute offset of the chunk's data to compute its pointers from.
    template <typename Fill>
    DataChunk Chunk(const char (&tag)[5], Fill fill)
    {
        const auto header = static_cast<uint32_t>(bytes_.size());
        bytes_.insert(bytes_.end(), tag, tag + 4);
        U32(0);
        const auto data = static_cast<uint32_t>(bytes_.size());
        fill(data);
        const auto length = static_cast<uint32_t>(bytes_.size()) - data;
        LittleEndian_Write(bytes_.data() + header + 4, length);
        return DataChunk{ChunkTag(tag), header, data, length};
    }

    std::vector<uint8_t> bytes_;
    DataChunk sond_;
    DataChunk audo_;
    DataChunk agrp_;
};

// A mono 16-bit WAV image of `frames` frames at `rate`.
std::vector<uint8_t> WavEntry(uint32_t frames, uint32_t rate)
{
    // 44 bytes are the RIFF, fmt and data headers (12 + 24 + 8), and a mono 16-bit frame takes 2
    // more. The RIFF size, byte rate and block align stay 0, as do the samples, so 10 frames give
    // an image of 64 bytes.
    std::vector<uint8_t> out(44 + 2 * frames, 0);
    std::memcpy(out.data(), "RIFF", 4);
    std::memcpy(out.data() + 8, "WAVEfmt ", 8);
    LittleEndian_Write<uint32_t>(out.data() + 16, 16);
    LittleEndian_Write<uint16_t>(out.data() + 20, 1);
    LittleEndian_Write<uint16_t>(out.data() + 22, 1);
    LittleEndian_Write<uint32_t>(out.data() + 24, rate);
    LittleEndian_Write<uint16_t>(out.data() + 34, 16);
    std::memcpy(out.data() + 36, "data", 4);
    LittleEndian_Write<uint32_t>(out.data() + 40, 2 * frames);
    return out;
}

class SoundAssets : public testing::Test {
protected:
    // The chunk globals would otherwise carry offsets of a destroyed image into the next test.
    void TearDown() override
    {
        Audio_FreeSounds();
        AudioGroups_Free();
        SoundChunk = AudioDataChunk = AudioGroupChunk = DataChunk{};
    }
};

TEST_F(SoundAssets, KindWordsChooseHowASoundPlays)
{
    struct Row {
        int32_t kind;
        bool streamed, compressed, decompressOnLoad;
    };
    // Besides the four words from 100 to 103, the rows cover 0, a negative word, a small positive
    // one, which streams like 100, and one past the range, which plays like 101.
    const Row rows[] = {
        {0, false, false, false},  {5, true, true, false},    {100, true, true, false}, {101, false, false, false},
        {102, false, true, false}, {103, false, false, true}, {-4, false, false, false}, {999, false, false, false},
    };
    SoundImage image;
    for (const Row& row : rows) image.sounds.push_back({"snd" + std::to_string(row.kind), row.kind, 1.0f, 0, -1});
    image.Build();
    image.Read();
    ASSERT_EQ(Audio_SoundCount(), 8);
    for (int i = 0; i < 8; ++i) {
        const cAudio_Sound& sound = *Audio_GetSound(i);
        EXPECT_EQ(sound.streamed, rows[i].streamed) << rows[i].kind;
        EXPECT_EQ(sound.compressed, rows[i].compressed) << rows[i].kind;
        EXPECT_EQ(sound.decompressOnLoad, rows[i].decompressOnLoad) << rows[i].kind;
    }
    EXPECT_EQ(Audio_GetSound(8), nullptr) << "the id equal to the count names no sound";
    EXPECT_EQ(Audio_GetSound(kBufferSoundBase), nullptr);
}

TEST_F(SoundAssets, NamesAreExactAndGroupsFallToZeroWithoutAudioGroups)
{
    SoundImage image;
    // Ids 0 and 3 share a name and the lookup is expected to return the later one. Id 1 is an
    // empty slot, and id 2 differs from the others in case alone.
    image.sounds = {{"snd_jump", 101, 0.5f, 3, -1}, {}, {"Snd_Jump", 101, 1.0f, 0, -1}, {"snd_jump", 101, 1.0f, 7, -1}};
    image.Build();
    image.Read();
    EXPECT_EQ(Audio_FindSoundByName("snd_jump"), 3);
    EXPECT_EQ(Audio_FindSoundByName("Snd_Jump"), 2);
    EXPECT_EQ(Audio_FindSoundByName("snd_jum"), -1);
    EXPECT_EQ(Audio_GetSound(1), nullptr);
    EXPECT_EQ(Audio_GetNameByIndex(1), nullptr);
    EXPECT_STREQ(Audio_GetNameByIndex(0), "snd_jump");
    EXPECT_EQ(Audio_GetSound(0)->group, 0);
    EXPECT_EQ(Audio_GetSound(3)->group, 0);
    EXPECT_FLOAT_EQ(Audio_GetSound(0)->gain.Get(), 0.5f);
    EXPECT_TRUE(Audio_Exists(0));
    EXPECT_FALSE(Audio_Exists(1));
    EXPECT_FALSE(Audio_Exists(kBufferSoundBase));
}

TEST_F(SoundAssets, AudioGroupsAreReadOnlyWhileAudioIsOn)
{
    SoundImage image;
    image.withGroups = true;
    image.groups = {"audiogroup_default", "music"};
    image.sounds = {{"a", 101, 1.0f, 1, -1}};
    image.Build();
    // With audio off, group 1 is not checked against a group list but becomes 0. The second read
    // replaces the table and restores the group.
    image.Read(false);
    EXPECT_EQ(AudioGroup_Count(), 0);
    EXPECT_EQ(Audio_GetSound(0)->group, 0);
    EXPECT_EQ(Audio_FindSoundByName("a"), 0) << "lookups by name work with audio off";
    image.Read(true);
    EXPECT_STREQ(AudioGroup_GetName(1), "music");
    EXPECT_EQ(Audio_GetSound(0)->group, 1);
}

TEST_F(SoundAssets, UncompressedSoundsPlayFromTheirEntryInPlace)
{
    ALCcontext_struct* context = alcCreateContext(nullptr);
    alcMakeContextCurrent(context);
    SoundImage image;
    image.entries = {WavEntry(22050, 44100), WavEntry(10, 8000)};
    image.sounds = {{"half", 101, 1.0f, 0, 0}, {"ogg", 102, 1.0f, 0, 1}};
    image.Build();
    image.Read();
    cAudio_Sound* half = Audio_GetSound(0);
    ASSERT_NE(half->waveData, nullptr);
    // Skips the 4-byte length word and the 44-byte WAV header. Both are even, so the samples keep
    // the odd parity Build gave the entry.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(half->waveData + 4 + 44) % 2, 1u) << "samples lie at an odd address";
    Audio_PrepareSoundData(half, 0);
    Audio_PrepareSoundData(Audio_GetSound(1), 0);
    EXPECT_GT(half->alBuffer, 0);
    // 22050 frames at 44100 a second last 0.5 seconds.
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(0), 0.5f);
    EXPECT_EQ(Audio_GetSound(1)->compressedData, Audio_GetSound(1)->waveData + 4);
    // The payload length without the length word: a 44-byte header and 10 frames of 2 bytes, 64 in
    // all.
    EXPECT_EQ(Audio_GetSound(1)->compressedLength, 44 + 20);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(1), -1.0f);
    // Freed here rather than left to TearDown, because the context that holds the buffers is
    // destroyed before TearDown runs.
    Audio_FreeSounds();
    EXPECT_TRUE(context->buffers.empty()) << "releasing a sound deletes its buffer";
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}

TEST_F(SoundAssets, OutOfRangeReferencesAreRefusedNamingTheChunkAndRecord)
{
    struct Row {
        const char* name;
        // Applied before Build, so the bad value is laid out like a good one and the rest of the
        // image stays consistent.
        void (*damage)(SoundImage&);
        const char* expected;
    };
    const Row rows[] = {
        {"AUDO index past the list", [](SoundImage& image) { image.sounds[1].audo = 2; }, "AUDO"},
        {"group past AGRP",
         [](SoundImage& image) {
             image.withGroups = true;
             image.groups = {"audiogroup_default"};
             // With one group the sole valid index is 0, so 1 is the first value past the end.
             image.sounds[1].group = 1;
         },
         "SOND"},
        {"entry running past the file", [](SoundImage& image) { image.entryLengthExtra = 100000; }, "entry data"},
    };
    for (const Row& row : rows) {
        SoundImage image;
        image.entries = {WavEntry(4, 8000)};
        image.sounds = {{"a", 101, 1.0f, 0, 0}, {"b", 101, 1.0f, 0, 0}};
        row.damage(image);
        image.Build();
        try {
            image.Read();
            // Reached when Read returns without throwing; it records the failure and lets the
            // remaining rows run.
            ADD_FAILURE() << row.name << " was accepted";
        } catch (const DataFileError& error) {
            EXPECT_NE(error.message.find(row.expected), std::string::npos) << row.name << ": " << error.message;
            EXPECT_NE(error.message.find("sound"), std::string::npos) << row.name << ": " << error.message;
        }
    }
    SoundImage image;
    image.sounds = {{"a", 101, 1.0f, 0, -1}};
    image.Build();
    // Overwrites the first record pointer, which follows the 4-byte count. The image is far
    // smaller than 0xFFFFFF bytes, so the pointer leads outside it.
    LittleEndian_Write<uint32_t>(image.Bytes().data() + image.Sond().data + 4, 0xFFFFFF);
    EXPECT_THROW(image.Read(), DataFileError) << "a record offset past the chunk";
}

}  // namespace
