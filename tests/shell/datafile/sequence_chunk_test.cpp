// The builder's SEQN read by the runner: the load keeps the chunk, and each slot's record gives
// the sequence head reader the fields the builder wrote.
#include "shell/datafile/loader_test_support.h"

#include "core/data_image/game_data.h"
#include "sequences/playback/sequence_chunks.h"
#include "sequences/playback/sequence_manager.h"


namespace {

using SequenceChunkLoad = LoaderTest;

datafile::Sequence Sequence(const char* name, float length, int32_t loopMode, int32_t speedType)
{
    datafile::SequenceTrack position{.type = datafile::SequenceTrackType::Real, .name = "position",
        .keyframes = {{.frame = 0, .length = length, .channels = {-8, 16}}}};
    return datafile::Sequence{.name = name, .loopMode = loopMode, .playbackSpeed = 30, .playbackSpeedType = speedType,
        .length = length, .xorigin = 16, .yorigin = -2,
        .tracks = {{.name = "caption", .subTracks = {position}, .keyframes = {{.frame = 0, .length = length, .channels = {0}}}}}};
}

// The record offset of each slot of the kept chunk; 0 for an empty slot.
std::vector<uint32_t> Slots(const DataImageReader& reader)
{
    std::vector<uint32_t> slots(reader.U32(SequenceChunk.data + 4, "count"));
    for (uint32_t i = 0; i < slots.size(); ++i) slots[i] = reader.U32(SequenceChunk.data + 8 + 4 * i, "slot");
    return slots;
}

}  // namespace

TEST_F(SequenceChunkLoad, EachSlotsRecordGivesTheHeadTheBuildersFields)
{
    Game game = MinimalGame();
    game.sequences = {Sequence("seq_once", 240, 0, 0), std::nullopt, Sequence("seq_ping", 90.5f, 2, 1)};
    const LoadResult result = Load(game);
    ASSERT_TRUE(result.Succeeded()) << result.output;
    ASSERT_GT(SequenceChunk.length, 0u);

    const DataImageReader reader(GameData.image, GameData.size, SequenceChunk);
    const std::vector<uint32_t> slots = Slots(reader);
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[1], 0u);
    struct Expected {
        uint32_t slot;
        const char* name;
        int32_t loopMode;
        int32_t speedType;
        float length;
    };
    for (const Expected& expected : {Expected{0, "seq_once", 0, 0, 240}, Expected{2, "seq_ping", 2, 1, 90.5f}}) {
        CSequence* sequence = new CSequence;
        sequence->LoadHead(reader, slots[expected.slot]);
        ASSERT_NE(sequence->name, nullptr);
        EXPECT_STREQ(sequence->name, expected.name);
        EXPECT_EQ(sequence->loopMode, expected.loopMode);
        EXPECT_EQ(sequence->playbackSpeed, 30.0f);
        EXPECT_EQ(sequence->playbackSpeedType, expected.speedType);
        EXPECT_EQ(sequence->length, expected.length);
        EXPECT_EQ(sequence->originX, 16.0f);
        EXPECT_EQ(sequence->originY, -2.0f);
        EXPECT_TRUE(sequence->fromData);
        sequence->Unroot();
    }
}
