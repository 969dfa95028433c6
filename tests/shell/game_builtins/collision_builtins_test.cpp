// The collision queries called through the builtin table: references and -4, the _list forms'
// delivery (ordered by the distance of positions, appended after what the list holds, NaN
// distances last), the caller never found by its own place query, position_meeting's tree route
// with whole-pixel boxes, position_empty, and a missing list.
#include "game_builtin_test_support.h"

#include "core/runtime/runner_state.h"
#include "shell/game_builtins/collision_list.h"
#include "shell/objects/instance_queries.h"
#include "shell/startup/options.h"
#include "stdlib/containers/ds_list.h"

#include <cmath>
#include <limits>

// Calls the collision queries by name, as a script would, with the calling instance or null as
// self, and checks the answers against instances placed at known positions. The _list forms write
// into one list that belongs to the fixture, which Listed turns into instance ids for comparison.
// One test goes round the builtins and hands its own candidates to the delivery step.
class CollisionBuiltins : public GameBuiltinTest {
protected:
    void TearDown() override
    {
        if (list >= 0) DsList_Destroy(list);
        // A global option that one test switches on; left set, it would change the boxes of the
        // tests that follow.
        Options.pixelRoundedBoxes = false;
        GameBuiltinTest::TearDown();
    }

    std::vector<int32_t> Listed() const
    {
        std::vector<int32_t> ids;
        CDS_List* held = DsList_FromIndex(list);
        for (int32_t i = 0; i < held->Size(); ++i) {
            const RValue* item = held->GetItem(i);
            // An entry that is not a reference becomes -1, so a plain number already in the list
            // can be told from a delivered instance.
            ids.push_back(RValueKind(item) == ValueKind_Ref ? item->i32 : -1);
        }
        return ids;
    }

    // Made while the fixture is constructed, before SetUp runs. It is an index, passed to the
    // builtins as a script passes it.
    int32_t list = DsList_Create();
};

TEST_F(CollisionBuiltins, SingleQueriesAnswerAReferenceOrMinusFour)
{
    CInstance* wall = At(Wall, 100, 100);
    const RValue hit = Call("collision_point", nullptr, {R(105), R(105), R(Wall), R(0), R(0)});
    EXPECT_EQ(ReferenceOf(hit), wall->id);
    // A miss is the plain number -4 and a hit is a reference, hence the two different readers.
    EXPECT_EQ(Number("collision_circle", nullptr, {R(0), R(0), R(10), R(Wall), R(0), R(0)}), Target_Noone);
    EXPECT_EQ(ReferenceOf(Call("collision_line", nullptr, {R(0), R(108), R(300), R(108), R(Target_All), R(0), R(0)})),
              wall->id);
    EXPECT_EQ(Number("collision_rectangle", nullptr, {R(0), R(0), R(50), R(50), R(12345), R(0), R(0)}), Target_Noone)
        << "an object index naming nothing";
}

TEST_F(CollisionBuiltins, OrderedListsSortByPositionNotBox)
{
    // The big wall's box reaches nearest the centre, but its position lies furthest.
    CInstance* big = At(Wall, 0, 0);
    big->SetImageXScale(6);
    big->SetImageYScale(6);
    CInstance* near = At(Wall, 60, 60);
    CInstance* middle = At(Wall, 80, 40);
    // Distances run from the rectangle's middle, (70, 70): about 14 to near, 32 to middle and 99
    // to big. The instances were made in another order, so the list has to be sorted to match. The
    // last argument, 1, asks for that.
    const double count = Number("collision_rectangle_list", nullptr,
                                {R(50), R(50), R(90), R(90), R(Wall), R(0), R(0), R(list), R(1)});
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Listed(), (std::vector<int32_t>{near->id, middle->id, big->id}));
}

TEST_F(CollisionBuiltins, AListThatHoldsValuesGetsOnlyTheNewCountBack)
{
    const RValue held = R(7);
    DsList_FromIndex(list)->Add(&held);
    CInstance* a = At(Wall, 0, 0);
    CInstance* b = At(Wall, 100, 0);
    // The list ends with three entries, but the answer counts just the two this call added.
    EXPECT_EQ(Number("collision_line_list", nullptr, {R(-5), R(8), R(200), R(8), R(Wall), R(0), R(0), R(list), R(0)}),
              2);
    EXPECT_EQ(Listed(), (std::vector<int32_t>{-1, a->id, b->id}));
}

TEST_F(CollisionBuiltins, PlaceQueriesNeverFindTheCaller)
{
    CInstance* self = At(Mover, 0, 0);
    // The caller is the only Mover and is tested at its own place, so it would find itself if it
    // were not left out.
    EXPECT_EQ(Number("instance_place", self, {R(0), R(0), R(Mover)}), Target_Noone);
    CInstance* other = At(Mover, 4, 4);
    EXPECT_EQ(ReferenceOf(Call("instance_place", self, {R(0), R(0), R(Mover)})), other->id);
    EXPECT_EQ(Number("instance_place_list", self, {R(0), R(0), R(Target_All), R(list), R(1)}), 1);
    EXPECT_EQ(Listed(), std::vector<int32_t>{other->id});
}

TEST_F(CollisionBuiltins, NaNDistancesGoLastAndTiesKeepTheOrderFound)
{
    CInstance* lost = At(Mover, 0, 0);
    CInstance* first = At(Mover, 10, 0);
    CInstance* tie = At(Mover, -10, 0);
    CInstance* nearest = At(Mover, 1, 0);
    // Changed after placing, so that the distance becomes NaN. NaN compares false with every
    // number, so a plain "less than" could not give it a fixed place in the order.
    lost->x = std::numeric_limits<float>::quiet_NaN();
    CDS_List found;
    // Found in the order NaN, 10, 10, 1 by distance from (0, 0). The candidates go in as raw
    // pointers and must come out as references, or Listed would show -1.
    for (CInstance* instance : {lost, first, tie, nearest}) {
        RValue pointer{};
        pointer.ptr = instance;
        pointer.kind = ValueKind_Ptr;
        found.Add(&pointer);
    }
    CollisionList_Deliver(DsList_FromIndex(list), found, true, 0, 0);
    EXPECT_EQ(Listed(), (std::vector<int32_t>{nearest->id, first->id, tie->id, lost->id}));
}

TEST_F(CollisionBuiltins, PositionMeetingAgreesWithTheScanUnderWholePixelBoxes)
{
    Options.pixelRoundedBoxes = true;
    CInstance* wall = At(Wall, 10, 10);
    At(Wall, 300, 300);  // a second entry, so the tree is searched
    wall->ComputeBoundingBox(true);
    // Values on and around the box's left and right edges, where a route that rounds differently
    // from the other would give another answer.
    for (float x : {9.5f, 10.0f, 25.0f, 25.5f, 25.99f, 26.0f, 26.5f}) {
        const RValue answer = Call("position_meeting", nullptr, {R(x), R(12), R(Wall)});
        ASSERT_EQ(RValueKind(&answer), ValueKind_Bool);
        // The builtin searches by object and the scan by this wall's id. The other wall is too far
        // away to be hit, so both answer the same question.
        EXPECT_EQ(answer.real != 0, Command_PositionMeeting(x, 12, wall->id)) << x;
    }
}

TEST_F(CollisionBuiltins, PositionMeetingResolvesSelfAndPositionEmptySeesAnyObject)
{
    CInstance* self = At(Mover, 0, 0);
    EXPECT_EQ(Call("position_meeting", self, {R(5), R(5), R(Target_Self)}).real, 1);
    EXPECT_EQ(Call("position_meeting", self, {R(50), R(5), R(Target_Self)}).real, 0);
    // Takes no object argument: the Mover at the origin is enough to make the place not empty.
    EXPECT_EQ(Number("position_empty", nullptr, {R(5), R(5)}), 0);
    EXPECT_EQ(Number("position_empty", nullptr, {R(50), R(5)}), 1);
}

TEST_F(CollisionBuiltins, AMissingListIsReportedAndLeavesTheResultUndefined)
{
    At(Wall, 0, 0);
    ErrorsShown shown;
    RValue result{};
    const std::string printed = ErrorsOf([&] {
        // The point does hit the wall, so the undefined result comes from the missing list and not
        // from an empty search.
        result = Call("collision_point_list", nullptr, {R(5), R(5), R(Wall), R(0), R(0), R(list + 100), R(0)});
    });
    EXPECT_TRUE(Mentions(printed, "Data structure with index does not exist.")) << printed;
    EXPECT_EQ(RValueKind(&result), ValueKind_Undefined);
}
