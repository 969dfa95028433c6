// The builder's TMLN read by the runner: slots with and without timelines, names found through
// the asset lookup, the moments' times and event code, and records the reader refuses.
#include "shell/datafile/loader_test_support.h"

#include "core/collections/little_endian.h"
#include "sequences/timelines/timeline_names.h"
#include "sequences/timelines/timeline_table.h"
#include "shell/asset_builtins/asset_lookup.h"

namespace {

// Adds the timeline table to what is cleaned up after a test. The timelines are freed before the
// base class tears down the rest, in the order the loop over bad records also uses between its
// loads.
class TimelineChunkLoad : public LoaderTest {
protected:
    void TearDown() override
    {
        TimeLine_FreeAll();
        LoaderTest::TearDown();
    }

    // The minimal game with timelines "tl_a" {5: code 0, 10: code 0} and "tl_b" {3: code 0}
    // around an empty slot.
    static Game GameWithTimelines()
    {
        Game game = MinimalGame();
        game.timelines = {datafile::Timeline{"tl_a", {{5, 0}, {10, 0}}}, std::nullopt,
                          datafile::Timeline{"tl_b", {{3, 0}}}};
        return game;
    }
};

TEST_F(TimelineChunkLoad, SlotsKeepTheirIdsNamesAndMoments)
{
    const LoadResult result = Load(GameWithTimelines());
    ASSERT_TRUE(result.Succeeded()) << result.output;

    // The empty slot counts here but not in the number of existing timelines, and it keeps tl_b at
    // id 2.
    EXPECT_EQ(TimeLine_GetCount(), 3);
    EXPECT_EQ(TimeLine_CountExisting(), 2);
    EXPECT_FALSE(TimeLine_IndexValid(1));
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_STREQ(TimeLine_GetName(0), "tl_a");
    EXPECT_STREQ(TimeLine_GetName(2), "tl_b");
    // Starts at -1 so that the check below proves the lookup has set it.
    int32_t type = -1;
    EXPECT_EQ(Asset_FindByName("tl_b", &type), 2);
    EXPECT_EQ(type, AssetType_Timeline);
    EXPECT_STREQ(Asset_GetName(0, AssetType_Timeline), "tl_a");

    const CTimeLine* a = TimeLine_Get(0);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetItemCount(), 2);
    EXPECT_EQ(a->GetTime(1), 10);
    EXPECT_EQ(a->GetEvent(1), TimeLineCode_Event(0));

    // A new timeline goes behind the last slot and does not fill the empty slot 1. Its default
    // name contains its id, 3.
    EXPECT_EQ(TimeLine_Create(), 3);
    EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
    EXPECT_TRUE(TimeLine_Delete(0));
    EXPECT_STREQ(TimeLine_GetName(0), "<undefined>");
    EXPECT_STREQ(TimeLine_GetName(2), "tl_b") << "the later timelines keep their ids";
    EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
    // Deleting empties slot 0 without removing it, so the count stays at 4 and later ids remain
    // valid.
    EXPECT_EQ(TimeLine_GetCount(), 4);
    EXPECT_TRUE(TimeLine_IndexValid(3));
}

// Where the bytes of the written file's TMLN lie.
struct TimelineBytes {
    Image image;
    // Offset of the chunk's data in the image. The slot count stands there and the record offsets
    // follow, slot i at data + 4 + 4 * i.
    uint32_t data = 0;

    uint32_t Word(uint32_t at) const { return LittleEndian_Read<uint32_t>(image.data() + at); }
    void SetWord(uint32_t at, uint32_t value) { LittleEndian_Write(image.data() + at, value); }
    // The record of slot i and the event record of its moment m.
    uint32_t Record(uint32_t slot) const { return Word(data + 4 + 4 * slot); }
    // A record has its moment count at +4 and then 8 bytes for each moment, the second word being
    // the offset of the event record. Moment 1 of a record is thus read at +20.
    uint32_t EventRecord(uint32_t slot, uint32_t moment) const { return Word(Record(slot) + 12 + 8 * moment); }
};

TimelineBytes WrittenTimelines(const Game& game)
{
    TimelineBytes bytes{WriteDataFile(game)};
    // The result is used without a check, so the game has to be one that is written with a TMLN
    // chunk.
    bytes.data = datafile::FindChunk(bytes.image, "TMLN")->data;
    return bytes;
}

TEST_F(TimelineChunkLoad, AMomentWithoutEventRecordOrActionsHasNoAction)
{
    TimelineBytes bytes = WrittenTimelines(GameWithTimelines());
    // The two moments of tl_a lose their code in different ways: moment 0 keeps an event record
    // with no actions, moment 1 has no record at all. Both must load with event 0 and keep their
    // times.
    bytes.SetWord(bytes.EventRecord(0, 0) + 4, 0);  // the action count
    bytes.SetWord(bytes.Record(0) + 12 + 8, 0);     // moment 1's event record
    const LoadResult result = Load(bytes.image);
    ASSERT_TRUE(result.Succeeded()) << result.output;
    const CTimeLine* a = TimeLine_Get(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetEvent(0), 0);
    EXPECT_EQ(a->GetEvent(1), 0);
    EXPECT_EQ(a->GetTime(1), 10);
}

TEST_F(TimelineChunkLoad, BadRecordsFailTheLoadWithTheirField)
{
    struct Case {
        const char* name;
        void (*damage)(TimelineBytes& bytes);
        const char* field;
    };
    // Slot 2's offset is at data + 4 + 8, and pointing it at slot 0's record makes two slots share
    // one. A count of 0x10000000 moments would need 2 GiB at 8 bytes each. Offset 8 lies near the
    // start of the file, before the chunk.
    const Case cases[] = {
        {"two slots reach one record", [](TimelineBytes& b) { b.SetWord(b.data + 4 + 8, b.Record(0)); }, "timeline"},
        {"moments past the chunk", [](TimelineBytes& b) { b.SetWord(b.Record(0) + 4, 0x10000000); }, "moment count"},
        {"an event record outside the chunk", [](TimelineBytes& b) { b.SetWord(b.Record(2) + 12, 8); }, "event list"},
    };
    for (const Case& c : cases) {
        TimelineBytes bytes = WrittenTimelines(GameWithTimelines());
        c.damage(bytes);
        const LoadResult result = Load(bytes.image);
        EXPECT_FALSE(result.loaded) << c.name;
        EXPECT_NE(result.output.find(c.field), std::string::npos) << c.name << ": " << result.output;
        // A refused load may leave state behind, so the table is emptied and the process state
        // reset before the next case.
        TimeLine_FreeAll();
        ResetProcessState();
    }
}

}  // namespace
