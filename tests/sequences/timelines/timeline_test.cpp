// A timeline's moment operations and lookups, and the table's ids and names as timelines are
// added and deleted at run time.
#include "sequences/timelines/timeline_names.h"
#include "sequences/timelines/timeline_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Moments at 10, 20 and 30 running event codes 1, 2 and 3.
CTimeLine TenTwentyThirty()
{
    CTimeLine timeline;
    // The moments are assigned directly, bypassing AddScriptMoment, so the list must be written in
    // ascending time order here.
    timeline.moments = {{10, TimeLineCode_Event(1)}, {20, TimeLineCode_Event(2)}, {30, TimeLineCode_Event(3)}};
    return timeline;
}

std::vector<int32_t> Times(const CTimeLine& timeline)
{
    std::vector<int32_t> times;
    for (int32_t i = 0; i < timeline.GetItemCount(); ++i) times.push_back(timeline.GetTime(i));
    return times;
}

// Reads through the public getters, giving the actions in moment order so that a whole timeline
// can be compared at once.
std::vector<int64_t> Actions(const CTimeLine& timeline)
{
    std::vector<int64_t> actions;
    for (int32_t i = 0; i < timeline.GetItemCount(); ++i) actions.push_back(timeline.GetEvent(i));
    return actions;
}

TEST(Timeline, LookupsFindTheMomentsAroundAPosition)
{
    const CTimeLine timeline = TenTwentyThirty();
    // Each pair is a position and the expected index. Positions may be fractional: 29.5 finds the
    // moment at 30. Past the last moment, 31 gives 3, the count, and not -1.
    const std::pair<double, int32_t> firstAtOrAfter[] = {{15, 1}, {30, 2}, {31, 3}, {5, 0}, {10, 0}, {29.5, 2}};
    for (const auto& [x, index] : firstAtOrAfter) EXPECT_EQ(timeline.FirstMomentAtOrAfter(x), index) << x;
    // Here -1 means that no moment lies at or before the position, as for 9.99 with the first
    // moment at 10.
    const std::pair<double, int32_t> lastAtOrBefore[] = {{15, 0}, {5, -1}, {30, 2}, {9.99, -1}, {20.5, 1}};
    for (const auto& [x, index] : lastAtOrBefore) EXPECT_EQ(timeline.LastMomentAtOrBefore(x), index) << x;
    const CTimeLine empty;
    EXPECT_EQ(empty.FirstMomentAtOrAfter(0), 0);
    EXPECT_EQ(empty.LastMomentAtOrBefore(0), -1);
    // Indices out of range read as 0, which a caller cannot tell from a moment at time 0.
    EXPECT_EQ(timeline.GetTime(-1), 0);
    EXPECT_EQ(timeline.GetTime(3), 0);
    EXPECT_EQ(timeline.GetEvent(3), 0);
}

TEST(Timeline, ScriptMomentsGoInTimeOrderOrTakeOverTheMomentAtTheirTime)
{
    const int32_t script = 100004;
    CTimeLine timeline = TenTwentyThirty();
    timeline.AddScriptMoment(25, script);
    EXPECT_EQ(Times(timeline), (std::vector<int32_t>{10, 20, 25, 30}));
    EXPECT_EQ(timeline.GetEvent(2), TimeLineCode_Script(script));
    timeline.AddScriptMoment(5, script);
    EXPECT_EQ(timeline.GetTime(0), 5);
    timeline.AddScriptMoment(20, script);
    // Three moments plus those added at 25 and 5 make five; adding at 20 finds its moment and
    // inserts nothing.
    EXPECT_EQ(timeline.GetItemCount(), 5) << "a moment at that time exists";

    CTimeLine replaced = TenTwentyThirty();
    EXPECT_EQ(replaced.FindMoment(20), 1);
    EXPECT_EQ(replaced.FindMoment(21), -1);
    // Only the action at 20 changes; its neighbours keep their event codes.
    replaced.SetMomentScript(20, script);
    EXPECT_EQ(Actions(replaced), (std::vector<int64_t>{TimeLineCode_Event(1), TimeLineCode_Script(script), TimeLineCode_Event(3)}));
}

TEST(Timeline, DeletingAMomentShiftsTheLaterOnesAndKeepsTheCount)
{
    CTimeLine timeline = TenTwentyThirty();
    timeline.DeleteMoment(15);
    EXPECT_EQ(Times(timeline), (std::vector<int32_t>{10, 20, 30}));
    timeline.DeleteMoment(20);
    // The later moment moves down one place, but its old place stays with the time 30 and an
    // action of 0, so 30 appears twice.
    EXPECT_EQ(Times(timeline), (std::vector<int32_t>{10, 30, 30}));
    EXPECT_EQ(Actions(timeline), (std::vector<int64_t>{TimeLineCode_Event(1), TimeLineCode_Event(3), 0}));
    timeline.DeleteMoment(99);
    EXPECT_EQ(timeline.GetItemCount(), 3);
    CTimeLine empty;
    empty.DeleteMoment(0);
    EXPECT_EQ(empty.GetItemCount(), 0);
}

TEST(TimelineTable, DeletingEmptiesTheSlotAndTheOthersKeepTheirIds)
{
    TimeLine_Init();
    for (int i = 0; i < 3; ++i) TimeLine_Create();
    EXPECT_STREQ(TimeLine_GetName(2), "__newtimeline2");
    // A recognisable moment in slot 1, to show later that deleting slot 0 did not move or clear
    // its neighbour.
    TimeLine_Get(1)->moments = {{7, 0}};
    EXPECT_TRUE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Delete(0)) << "the slot is empty now";
    EXPECT_FALSE(TimeLine_Delete(-1));
    EXPECT_EQ(TimeLine_Get(0), nullptr);
    EXPECT_EQ(TimeLine_Get(1)->GetTime(0), 7);
    EXPECT_STREQ(TimeLine_GetName(0), "<undefined>");
    EXPECT_STREQ(TimeLine_GetName(1), "__newtimeline1");
    EXPECT_STREQ(TimeLine_GetName(2), "__newtimeline2");
    EXPECT_EQ(TimeLine_FindByName("__newtimeline2"), 2);
    EXPECT_EQ(TimeLine_FindByName("__newtimeline0"), -1);
    // The count covers slots, including the emptied one; TimeLine_CountExisting leaves that one
    // out.
    EXPECT_EQ(TimeLine_GetCount(), 3);
    EXPECT_EQ(TimeLine_CountExisting(), 2);
    EXPECT_EQ(TimeLine_Create(), 3) << "the empty slot is not reused";
    // The table is shared state, so it is emptied before the test ends.
    TimeLine_FreeAll();
    EXPECT_EQ(TimeLine_GetCount(), 0);
    EXPECT_EQ(TimeLine_Get(0), nullptr);
}

}  // namespace
