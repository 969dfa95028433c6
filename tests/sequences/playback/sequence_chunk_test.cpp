// The SEQN reader over chunks written word by word: the records it refuses, and the function
// entries the builder cannot write.
#include "sequences/playback/sequence_chunks.h"
#include "sequences/playback/sequence_playback_support.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// An image of one SEQN chunk: the slot list, then the records, then the texts.
class ChunkWriter {
public:
    ChunkWriter() { Word(0), Word(0); }  // room for the chunk's tag and length

    uint32_t Here() const { return uint32_t(bytes.size()); }
    void Word(uint32_t value)
    {
        for (int32_t i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
    }
    void I32(int32_t value) { Word(uint32_t(value)); }
    void F32(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        Word(word);
    }
    // A text reference, patched once the texts are placed.
    void Text(const char* text)
    {
        if (text == nullptr) return Word(0);
        texts.push_back({Here(), text});
        Word(0);
    }
    void Patch(uint32_t at, uint32_t value)
    {
        for (int32_t i = 0; i < 4; ++i) bytes[at + uint32_t(i)] = uint8_t(value >> (8 * i));
    }
    void Keyframe(float frame, float length, int32_t channels)
    {
        F32(frame), F32(length), I32(0), I32(0), I32(channels);
    }
    // A track head without tags or resources.
    void Track(const char* model, const char* name, int32_t subTracks, int32_t tags = 0)
    {
        Text(model), Text(name), I32(0), I32(0), I32(0), I32(tags), I32(0), I32(subTracks);
    }
    void SequenceHead(const char* name, float length, int32_t xorigin = 0)
    {
        Text(name), I32(0), F32(60), I32(0), F32(length), I32(xorigin), I32(0), F32(1);
    }

    // The image with the texts placed after the records; the chunk is the whole image after the
    // first eight bytes.
    std::vector<uint8_t> Finish()
    {
        for (const auto& [at, text] : texts) {
            Patch(at, Here());
            for (const char* c = text.c_str(); *c != 0; ++c) bytes.push_back(uint8_t(*c));
            bytes.push_back(0);
        }
        while (bytes.size() % 4 != 0) bytes.push_back(0);
        return bytes;
    }

    std::vector<uint8_t> bytes;
    std::vector<std::pair<uint32_t, std::string>> texts;
};

class SequenceChunk : public SequencePlayback {
protected:
    void TearDown() override
    {
        Sequence_ForgetPendingFunctions();
        SequencePlayback::TearDown();
    }

    // Loads the image's chunk; the message of a refusal, or "" when it loads.
    std::string Load(std::vector<uint8_t>& image)
    {
        const DataChunk chunk{.tag = ChunkTag("SEQN"), .header = 0, .data = 8, .length = uint32_t(image.size()) - 8};
        DataImageReader reader(image.data(), uint32_t(image.size()), chunk);
        try {
            Sequence_LoadChunk(reader);
        } catch (const DataFileError& error) {
            return error.message;
        }
        return "";
    }

    // One slot whose record `write` writes.
    static std::vector<uint8_t> OneSequence(const std::function<void(ChunkWriter&)>& write)
    {
        ChunkWriter writer;
        writer.I32(0), writer.I32(1);
        const uint32_t slot = writer.Here();
        writer.Word(0);
        writer.Patch(slot, writer.Here());
        write(writer);
        return writer.Finish();
    }
};

// The builder writes only the seven events (tests/shell/datafile/sequence_chunk_test.cpp reads a
// builder-made sequence of every other field); an entry past them is counted but never linked.
TEST_F(SequenceChunk, FunctionEntriesOutsideTheSevenEventsAreCountedButNeverLinked)
{
    std::vector<uint8_t> image = OneSequence([](ChunkWriter& w) {
        w.SequenceHead("s", 60);
        w.I32(0), w.I32(0);  // no message keyframes, no tracks
        w.I32(3);
        w.I32(9), w.Text("fn_out_of_range");
        w.I32(-1), w.Text("fn_unlinked");
        w.I32(0), w.Text("fn_create");
        w.I32(0);  // no moment keyframes
    });
    ASSERT_EQ(Load(image), "");
    EXPECT_EQ(CSequenceManager::GetSequence(0)->functionCount, 3);
    static std::vector<std::string> asked;
    asked.clear();
    Sequence_LinkFunctions([](const char* name, int32_t&, RValue&) {
        asked.emplace_back(name);
        return false;
    });
    EXPECT_EQ(asked, std::vector<std::string>{"fn_create"});
}

TEST_F(SequenceChunk, RefusesRecordsItCannotReadSafely)
{
    struct Case {
        const char* name;
        std::function<void(ChunkWriter&)> write;
        const char* problem;
    };
    const Case cases[] = {
        {"an unknown track type",
            [](ChunkWriter& w) {
                w.SequenceHead("s", 60);
                w.I32(0), w.I32(1);
                w.Track("VLSoundTrack", "t", 0);
            },
            "names no track type"},
        {"an absent track type",
            [](ChunkWriter& w) {
                w.SequenceHead("s", 60);
                w.I32(0), w.I32(1);
                w.Track(nullptr, "t", 0);
            },
            "names no track type"},
        {"a length that is no number",
            [](ChunkWriter& w) {
                w.SequenceHead("s", NAN);
                w.I32(0), w.I32(0), w.I32(0), w.I32(0);
            },
            "not a finite number"},
        {"an endless keyframe",
            [](ChunkWriter& w) {
                w.SequenceHead("s", 60);
                w.I32(0), w.I32(1);
                w.Track("VLGraphicTrack", "t", 0);
                w.I32(1);
                w.Keyframe(0, INFINITY, 0);
            },
            "not a finite number"},
        {"sub-tracks nested 65 deep",
            [](ChunkWriter& w) {
                w.SequenceHead("s", 60);
                w.I32(0), w.I32(1);
                for (int32_t i = 0; i < 66; ++i) w.Track("VLGroupTrack", "t", 1);
            },
            "nests more than 64 deep"},
        {"a track count past the chunk",
            [](ChunkWriter& w) {
                w.SequenceHead("s", 60);
                w.I32(0), w.I32(1000000), w.I32(0), w.I32(0);
            },
            "does not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = OneSequence(c.write);
        const std::string problem = Load(image);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        CSequenceManager::Clear();
        Sequence_ForgetPendingFunctions();
    }
}

TEST_F(SequenceChunk, RefusesARecordNamedByTwoSlots)
{
    ChunkWriter w;
    w.I32(0), w.I32(2);
    const uint32_t slots = w.Here();
    w.Word(0), w.Word(0);
    const uint32_t record = w.Here();
    w.Patch(slots, record);
    w.Patch(slots + 4, record);
    w.SequenceHead("s", 60);
    w.I32(0), w.I32(0), w.I32(0), w.I32(0);
    std::vector<uint8_t> image = w.Finish();
    EXPECT_NE(Load(image), "");
}

}  // namespace
