// The timeline builtins: adding, deleting (the other timelines keep their ids), sizes and last
// moments, a second action at one step replacing the first, clearing a moment, and the actions a
// moment takes: methods, script ids and builtin indices, but no number that names nothing.
#include "asset_test_support.h"

#include "error_capture.h"
#include "script/code/compiled_values.h"
#include "sequences/timelines/timeline_table.h"

#include <string>

namespace {

// Drives the timeline builtins by name on a loaded game with prepared scripts, then checks both
// their answers and the stored CTimeLine. Each test adds its own timelines and fills them through
// AddScript, which passes a timeline, a step and an action. Scripts must be prepared after the
// game is loaded, because moments accept an action only if it names something that can be called.
class TimeLineBuiltins : public AssetBuiltinTest {
protected:
    void SetUp() override
    {
        AssetBuiltinTest::SetUp();
        LoadGame(AssetGame());
        // The text printed while preparing is dropped. The assertion waits until the capture is
        // closed, since a failing ASSERT leaves SetUp at once.
        testing::internal::CaptureStdout();
        const bool prepared = Script_Prepare();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(prepared);
    }

    double Of(const char* name, double timeline) { return Number(name, {R(timeline)}); }

    void AddScript(double timeline, double step, RValue action) { Call("timeline_moment_add_script", {R(timeline), R(step), action}); }
};

// Beyond every id the tests create; the highest is 3.
constexpr double MissingTimeline = 9;

TEST_F(TimeLineBuiltins, AddedTimelinesAreNamedByIdAndDeletingKeepsTheOthersIds)
{
    EXPECT_EQ(Number("timeline_add", {}), 0);
    EXPECT_EQ(Number("timeline_add", {}), 1);
    EXPECT_EQ(Number("timeline_add", {}), 2);
    // Gives timeline 2 one moment, so that its size identifies it after timeline 0 is deleted.
    AddScript(2, 5, R(100000));
    EXPECT_EQ(Text("timeline_get_name", {R(1)}), "__newtimeline1");
    EXPECT_EQ(Of("timeline_delete", 0), 1);
    EXPECT_EQ(Of("timeline_exists", 0), 0);
    EXPECT_EQ(Text("timeline_get_name", {R(0)}), "<undefined>");
    EXPECT_EQ(Text("timeline_get_name", {R(2)}), "__newtimeline2");
    EXPECT_EQ(Of("timeline_size", 2), 1) << "timeline 2 is still the timeline made as 2";
    ErrorsShown shown;
    // Starts at 1 so that the 0 checked below must come from the failed delete.
    double deleted = 1;
    EXPECT_TRUE(Mentions(ErrorsOf([&] { deleted = Of("timeline_delete", 0); }), "Trying to delete non-existing timeline."));
    EXPECT_EQ(deleted, 0);
    // The freed id 0 is not handed out again; numbering goes on from 3.
    EXPECT_EQ(Number("timeline_add", {}), 3);
}

TEST_F(TimeLineBuiltins, SizesAndLastMomentsOfEmptyFilledAndMissingTimelines)
{
    const double timeline = Number("timeline_add", {});
    EXPECT_EQ(Of("timeline_size", timeline), 0);
    EXPECT_EQ(Of("timeline_max_moment", timeline), 0);
    // A missing timeline answers -1, which keeps it apart from an empty one, whose size and last
    // moment are both 0.
    EXPECT_EQ(Of("timeline_size", MissingTimeline), -1);
    EXPECT_EQ(Of("timeline_max_moment", MissingTimeline), -1);
    EXPECT_EQ(Of("timeline_exists", MissingTimeline), 0);
    EXPECT_EQ(Text("timeline_get_name", {R(MissingTimeline)}), "<undefined>");

    // Steps are added as 30, 10, 30. The moments end up ordered by step, with 10 at index 0 and 30
    // at index 1, and the repeated step adds no third moment.
    AddScript(timeline, 30, R(100000));
    AddScript(timeline, 10, R(100001));
    AddScript(timeline, 30, R(100001));
    EXPECT_EQ(Of("timeline_size", timeline), 2) << "one moment at step 30";
    EXPECT_EQ(Of("timeline_max_moment", timeline), 30);
    const CTimeLine* moments = TimeLine_Get(int32_t(timeline));
    EXPECT_EQ(moments->GetTime(0), 10);
    EXPECT_EQ(moments->GetEvent(1), TimeLineCode_Script(100001)) << "the second action replaced the first";

    Call("timeline_moment_clear", {R(timeline), R(10)});
    EXPECT_EQ(Of("timeline_size", timeline), 2) << "a cleared moment keeps the count";
    EXPECT_EQ(Of("timeline_max_moment", timeline), 30);
    // Clearing removes the moments but keeps the timeline itself, so the count at the end is still
    // 1.
    Call("timeline_clear", {R(timeline)});
    EXPECT_EQ(Of("timeline_size", timeline), 0);

    // Neither adding to nor clearing a missing timeline creates it.
    AddScript(MissingTimeline, 1, R(100000));
    Call("timeline_clear", {R(MissingTimeline)});
    EXPECT_EQ(TimeLine_GetCount(), 1);
}

TEST_F(TimeLineBuiltins, MomentsTakeMethodsScriptsAndBuiltinsButNoNumberThatNamesNothing)
{
    const double timeline = Number("timeline_add", {});
    RValue method{};
    // A method is stored by the script behind it, so this one is expected to give the same code as
    // script id 100001.
    MakeMethod(&method, OtherCompiledScript, nullptr);
    kept.push_back(method);
    // Looked up by name because a builtin's index depends on the function table.
    const int32_t builtin = Builtin_FindIndex("path_add");
    struct Case {
        RValue action;
        int64_t code;  // 0: refused
    };
    // Script ids 100000 and 100001 are accepted, and 100002 is the first one past them. 99999 lies
    // just below the script ids and names no builtin either.
    const Case cases[] = {
        {method, TimeLineCode_Script(100001)},
        {R(100000), TimeLineCode_Script(100000)},
        {R(builtin), TimeLineCode_Script(builtin)},
        {R(100002), 0},
        {R(99999), 0},
        {R(-1), 0},
        {R(500000), 0},
    };
    ErrorsShown shown;
    int32_t step = 0;
    for (const Case& c : cases) {
        // Every case gets its own step, so a moment left by an earlier case cannot hide a refusal:
        // FindMoment must answer -1 for it.
        ++step;
        const std::string printed = ErrorsOf([&] { AddScript(timeline, step, c.action); });
        const CTimeLine* moments = TimeLine_Get(int32_t(timeline));
        const int32_t moment = moments->FindMoment(step);
        if (c.code == 0) {
            EXPECT_TRUE(Mentions(printed, "timeline_moment_add_script()")) << step << ": " << printed;
            EXPECT_EQ(moment, -1) << step;
        } else {
            EXPECT_EQ(printed, "") << step;
            EXPECT_EQ(moments->GetEvent(moment), c.code) << step;
        }
    }
}

TEST_F(TimeLineBuiltins, MomentAddIsDeprecatedAndDoesNothing)
{
    const double timeline = Number("timeline_add", {});
    testing::internal::CaptureStdout();
    // The arguments would be valid for timeline_moment_add_script, so the size of 0 below comes
    // from the function doing nothing, not from a refused action.
    const RValue result = Call("timeline_moment_add", {R(timeline), R(1), R(100000)});
    EXPECT_TRUE(Mentions(testing::internal::GetCapturedStdout(), "timeline_moment_add :: deprecated function\n"));
    EXPECT_TRUE(IsUndefined(result));
    EXPECT_EQ(Of("timeline_size", timeline), 0);
}

}  // namespace
