// The SEQN reader over chunks written word by word: what it builds of each field, and the records
// it refuses.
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
            SEQN_Load(reader);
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

TEST_F(SequenceChunk, ReadsEveryFieldAsStored)
{
    std::vector<uint8_t> image = OneSequence([](ChunkWriter& w) {
        w.SequenceHead("seq_all", 60, 16);
        w.I32(3);  // message keyframes
        for (const float frame : {59.9999f, 59.9f, 60.0f}) {
            w.Keyframe(frame, 5, 1);
            w.I32(0), w.I32(1), w.Text("hello");
        }
        w.I32(3);  // tracks A (with A1, A2), B, C
        w.Track("VLGroupTrack", "A", 2);
        w.Track("VLGraphicTrack", "A1", 0);
        w.I32(1);
        w.Keyframe(0, 10, 2);
        w.I32(0), w.I32(4);
        w.I32(0), w.I32(5);  // the same channel again: the later key stays
        w.Track("VLTextTrack", "A2", 0);
        w.I32(1);
        w.Keyframe(0, 10, 1);
        w.I32(0), w.Text("words"), w.I32(2), w.I32(0x0102), w.I32(3);
        w.Track("VLGraphicTrack", "B", 0, 1);
        w.I32(0), w.I32(1);  // a link to A1, read earlier
        w.I32(1);
        w.Keyframe(20, 10, 1);
        w.I32(0), w.I32(7);
        w.Track("VLGroupTrack", "C", 0);
        w.I32(3);  // functions
        w.I32(-1), w.Text("fn_unlinked");
        w.I32(3), w.Text("");
        w.I32(9), w.Text("fn_out_of_range");
        w.I32(1);  // moments
        w.Keyframe(10, 4, 1);
        w.I32(0), w.I32(0);
    });
    ASSERT_EQ(Load(image), "");
    const CSequence* sequence = CSequenceManager::GetSequence(0);
    ASSERT_NE(sequence, nullptr);
    EXPECT_STREQ(sequence->name, "seq_all");
    EXPECT_EQ(sequence->originX, 16.0f);
    const CKeyFrameStore* messages = sequence->messageEventKeyframes;
    ASSERT_EQ(messages->count, 2) << "59.9999 snaps onto 60, which then repeats";
    EXPECT_FLOAT_EQ(messages->keyframes[0]->frame, 59.9f);
    EXPECT_EQ(messages->keyframes[1]->frame, 60.0f);
    EXPECT_EQ(messages->keyframes[0]->length, 0);
    EXPECT_EQ(sequence->functionCount, 2) << "the empty name is not counted";

    std::vector<std::string> order;
    for (CSequenceBaseTrack* track = sequence->firstTrack; track != nullptr; track = track->next) order.push_back(track->name);
    EXPECT_EQ(order, (std::vector<std::string>{"C", "B", "A"}));
    CSequenceBaseTrack* c = sequence->firstTrack;
    CSequenceBaseTrack* b = c->next;
    CSequenceBaseTrack* a = b->next;
    CSequenceBaseTrack* a2 = a->firstChild;
    CSequenceBaseTrack* a1 = a2->next;
    EXPECT_EQ(std::vector<int32_t>({a->trackId, a1->trackId, a2->trackId, b->trackId, c->trackId}),
        std::vector<int32_t>({0, 1, 2, 3, 4}));
    EXPECT_EQ(a1->parent, a);
    ASSERT_EQ(a1->GetKeyframeStore()->count, 2) << "B's keyframe went into the store of A1, which it links to";
    EXPECT_EQ(b->GetKeyframeStore()->count, 0);
    EXPECT_EQ(Keyframe_FirstKey(a1->GetKeyframeStore()->keyframes[0])->As<CGraphicTrackKey>()->spriteIndex, 5);
    const CTextTrackKey* text = Keyframe_FirstKey(a2->GetKeyframeStore()->keyframes[0])->As<CTextTrackKey>();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->text, "words");
    EXPECT_EQ(text->wrap, 0) << "only the word 1 wraps";
    EXPECT_EQ(text->fontIndex, 3);
    const CMomentEventKey* moment = Keyframe_FirstKey(sequence->momentKeyframes->keyframes[0])->As<CMomentEventKey>();
    ASSERT_NE(moment, nullptr);
    EXPECT_EQ(moment->eventName, nullptr);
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
