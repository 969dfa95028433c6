// SEQN as the builder writes it: the records the runner reads field after field, and the damaged
// records the validator refuses before a reader could walk off them.
#include "tools/datafile/file_view.h"

#include "datafile/validator.h"
#include "datafile/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

using namespace datafile;

namespace {

// A still: a caption sprite keyed once for the whole sequence, placed by its position track.
Sequence Still()
{
    // The two channels are x and y. Their signs differ, so that swapped or unsigned values show up
    // in the layout test.
    SequenceTrack position{.type = SequenceTrackType::Real, .name = "position",
        .keyframes = {{.frame = 0, .length = 240, .channels = {12, -30}}}};
    return Sequence{.name = "seq_still", .length = 240, .xorigin = 3, .yorigin = -4,
        .tracks = {{.name = "spr_caption", .subTracks = {position}, .keyframes = {{.frame = 0, .length = 240, .channels = {7}}}}}};
}

// An empty optional stands for a list slot without a record, which is written as offset 0.
Game GameWithSequences(std::vector<std::optional<Sequence>> sequences)
{
    Game game = MinimalGame();
    game.sequences = std::move(sequences);
    return game;
}

// Offsets inside a sequence record of Still(): its track at +40, the track's position sub-track at
// +32 within it, the sub-track's keyframe at +40 within that, the track's own keys after it.
constexpr uint32_t track = 40;
// The 32 bytes before it are the track's fixed fields, whose last word, at +28, is the sub-track
// count. This makes the sub-track start at +72 of the sequence record.
constexpr uint32_t subTrack = track + 32;
// The sub-track takes 92 bytes: 60 up to and including its channel count, then two channels of 16
// bytes each. The track's own keys thus start at +164. Adding a channel to the position track in
// Still() moves this offset by 16.
constexpr uint32_t trackKeys = subTrack + 92;

}  // namespace

// Follows one record from its name to its last byte. Nothing in it is reached by a stored offset
// except the texts, so a field of the wrong size shifts everything after it and fails the later
// checks.
TEST(SequenceLayout, RecordsHoldTheirFieldsTracksAndKeysInReadingOrder)
{
    FileView file{WriteDataFile(GameWithSequences({Still(), std::nullopt}))};
    const uint32_t data = file.Chunk("SEQN");
    EXPECT_EQ(file.U32(data), 0u);
    EXPECT_EQ(file.U32(data + 4), 2u);
    // The empty second slot keeps its place in the list and holds 0.
    EXPECT_EQ(file.Item(data + 4, 1), 0u);
    const uint32_t record = file.Item(data + 4, 0);
    EXPECT_EQ(file.TextAt(record), "seq_still");
    EXPECT_EQ(file.I32(record + 4), 0) << "played once";
    EXPECT_EQ(file.F32(record + 8), 60.0f);
    EXPECT_EQ(file.F32(record + 16), 240.0f);
    EXPECT_EQ(file.I32(record + 20), 3);
    EXPECT_EQ(file.I32(record + 24), -4);
    EXPECT_EQ(file.I32(record + 32), 0) << "no message keyframes";
    EXPECT_EQ(file.I32(record + 36), 1);

    EXPECT_EQ(file.TextAt(record + track), "VLGraphicTrack");
    EXPECT_EQ(file.TextAt(record + track + 4), "spr_caption");
    EXPECT_EQ(file.I32(record + track + 28), 1) << "one sub-track";
    EXPECT_EQ(file.TextAt(record + subTrack), "VLRealTrack");
    EXPECT_EQ(file.TextAt(record + subTrack + 4), "position");
    // Real tracks have an extra word at +32, before the keyframe count. The graphic track has
    // none, so its count stands right at trackKeys.
    EXPECT_EQ(file.I32(record + subTrack + 36), 1) << "one keyframe after the interpolation word";
    EXPECT_EQ(file.I32(record + subTrack + 56), 2) << "x and y";
    EXPECT_EQ(file.F32(record + subTrack + 64), 12.0f);
    EXPECT_EQ(file.I32(record + subTrack + 72), -1) << "no curve";
    EXPECT_EQ(file.I32(record + subTrack + 76), 1);
    EXPECT_EQ(file.F32(record + subTrack + 80), -30.0f);

    EXPECT_EQ(file.I32(record + trackKeys), 1);
    EXPECT_EQ(file.F32(record + trackKeys + 8), 240.0f);
    // A graphic channel is 8 bytes, its number and the sprite index, against 16 for a real one.
    // The two closing words of the sequence therefore start at trackKeys + 32.
    EXPECT_EQ(file.I32(record + trackKeys + 20), 1);
    EXPECT_EQ(file.I32(record + trackKeys + 28), 7) << "the sprite index, a whole word";
    EXPECT_EQ(file.I32(record + trackKeys + 32), 0) << "no functions";
    EXPECT_EQ(file.I32(record + trackKeys + 36), 0) << "no moment keyframes";
    // The record must end exactly where the chunk does. This holds because the second slot is
    // empty; another sequence would put more bytes behind it.
    EXPECT_EQ(record + trackKeys + 40, data + file.ChunkLength("SEQN"));
}

namespace {

// One way to damage a sound file and the fault it must lead to. The callback gets the file offset
// of sequence 0's record, and record and field are compared whole, so rewording either in the
// validator breaks the table.
struct BrokenRecord {
    const char* name;
    std::function<void(FileView&, uint32_t record)> damage;
    const char* record;
    const char* field;
    const char* problem;  // a part of the problem text
};

// Each case changes a single word, so the fault can only come from there. The track without a type
// is given the sequence's own name, a text reference that is valid in itself, so that the type
// check is reached and not the text check. Nested records are named by their path: the first
// "track 0" is the graphic track, the second its position sub-track.
const BrokenRecord brokenRecords[] = {
    {"LoopModeOutOfRange", [](FileView& file, uint32_t record) { file.Put(record + 4, 3); },
        "sequence 0", "loop mode", "is 3, not 0 (once), 1 (loop) or 2 (ping-pong)"},
    {"LengthNotANumber", [](FileView& file, uint32_t record) { file.Put(record + 16, 0x7FC00000); },
        "sequence 0", "length", "is not a finite number"},
    {"TrackOfNoType", [](FileView& file, uint32_t record) { file.Put(record + track, file.U32(record)); },
        "sequence 0, track 0", "model name", "is \"seq_still\", which names no track type"},
    {"TrackCountPastTheChunk", [](FileView& file, uint32_t record) { file.Put(record + 36, 1000); },
        "sequence 0", "track count", ""},
    {"KeyframeCountPastTheChunk", [](FileView& file, uint32_t record) { file.Put(record + trackKeys, 1000); },
        "sequence 0, track 0", "keyframe count", ""},
    {"ChannelCountPastTheChunk", [](FileView& file, uint32_t record) { file.Put(record + subTrack + 56, 1000); },
        "sequence 0, track 0, track 0, keyframe 0", "channel count", ""},
    {"TwoSlotsSharingARecord", [](FileView& file, uint32_t record) { file.Put(file.Chunk("SEQN") + 12, record); },
        "sequence 1", "sequence 1", "sequence 0"},
};

class BrokenSequence : public testing::TestWithParam<BrokenRecord> {};

}  // namespace

TEST_P(BrokenSequence, IsRefusedAtItsField)
{
    // Both slots are filled because the sharing case redirects slot 1 to the record of slot 0. In
    // the other cases the second sequence stays intact.
    FileView file{WriteDataFile(GameWithSequences({Still(), Still()}))};
    GetParam().damage(file, file.Item(file.Chunk("SEQN") + 4, 0));
    const std::optional<DataFileFault> fault = ValidateDataFile(file.image);
    // Has to stop the test here, since the checks below dereference the fault.
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->chunk, "SEQN");
    EXPECT_EQ(fault->record, GetParam().record);
    EXPECT_EQ(fault->field, GetParam().field);
    EXPECT_NE(fault->problem.find(GetParam().problem), std::string::npos) << fault->Message();
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, BrokenSequence, testing::ValuesIn(brokenRecords), [](const auto& info) { return std::string(info.param.name); });

TEST(SequenceLayout, SubTracksNestedPastTheReadersDepthAreNotWritten)
{
    Sequence deep = Still();
    // Each pass wraps the whole track list in one new track, the old list being copied before it
    // is replaced. After 70 passes the caption track is at depth 71 and its position track at 72,
    // beyond the limit of 64.
    for (int i = 0; i < 70; ++i) deep.tracks = {{.type = SequenceTrackType::Real, .name = "nest", .subTracks = deep.tracks}};
    try {
        WriteDataFile(GameWithSequences({deep}));
        FAIL() << "the nested tracks were written";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("nest deeper than 64 tracks"), std::string::npos) << error.what();
    }
}
