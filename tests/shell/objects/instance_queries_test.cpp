// The instance queries on a random room: tree and scanning answers agree with the shape tests
// for every target kind, and the movement commands' edge cases.
#include "shell/objects/object_test_support.h"

#include "script/instances/collision_tree.h"
#include "shell/objects/instance_queries.h"
#include "sprites/table/sprite_table.h"
#include "stdlib/containers/ds_list.h"

#include <functional>
#include <random>
#include <set>
#include <vector>

namespace {

// Child has Parent as its parent, so a query for Parent must find both kinds, while Loner stands
// outside that family.
constexpr int32_t Parent = 0;
constexpr int32_t Child = 1;
constexpr int32_t Loner = 2;

// Turning the list into a set compares membership alone, because the tree and a scan may report
// instances in different orders.
std::set<CInstance*> Listed(const CDS_List& list)
{
    std::set<CInstance*> found;
    for (int32_t i = 0; i < list.Size(); ++i) found.insert(static_cast<CInstance*>(list.items[i].ptr));
    return found;
}

}  // namespace

// The main test compares each command's list with Expected, a plain loop over all that applies the
// target rules and the shape test itself. The remaining tests use hand-placed squares of side 10.
class InstanceQueries : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        squareSide = 10;
        LoadObjects({Object{.name = "parent", .sprite = 0}, Object{.name = "child", .sprite = 0, .parent = Parent},
                     Object{.name = "loner", .sprite = 0}});
        ObjectLists_Rebuild();
        CurrentRoom = &room;
        CollisionTree_Reset();
    }

    void TearDown() override
    {
        ObjectTest::TearDown();
        delete CollisionTree;
        CollisionTree = nullptr;
        AllInTree = false;
    }

    // The instance is not added to all; only the random test does that, so Expected sees nothing a
    // test has not put there.
    CInstance* At(int32_t object, float x, float y)
    {
        CInstance* instance = Make(object);
        instance->SetPosition(x, y);
        return instance;
    }

    std::set<CInstance*> Expected(int32_t target, const CInstance* notMe, const std::function<bool(CInstance*)>& test)
    {
        std::set<CInstance*> found;
        for (CInstance* instance : all) {
            if (instance == notMe) continue;
            // Target_All is settled first. Values from InstanceIdBase up match one id, and lower
            // ones match an object or its descendants.
            const bool named = target == Target_All || (target >= InstanceIdBase ? instance->id == target
                                                                                  : Instance_IsOfObject(instance, target));
            if (named && test(instance)) found.insert(instance);
        }
        return found;
    }

    std::vector<CInstance*> all;
};

TEST_F(InstanceQueries, TreeAndScanAgreeWithTheShapeTestsForEveryTarget)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(0, 300);
    // Taking i modulo 3 gives 30 instances of each object. all[0] is therefore a Parent, and
    // all[5] a Loner, since 5 modulo 3 is 2.
    for (int i = 0; i < 90; ++i) all.push_back(At(i % 3, place(random), place(random)));
    CInstance* self = all[0];
    for (int round = 0; round < 40; ++round) {
        // The corners are not sorted, so rectangles and lines also come with x1 right of x2 or y1
        // below y2, and the commands have to cope with that.
        const float x1 = place(random), y1 = place(random), x2 = place(random), y2 = place(random);
        for (int32_t target : {Target_All, Parent, Loner, all[5]->id}) {
            for (bool notMe : {false, true}) {
                SCOPED_TRACE(testing::Message() << "round " << round << " target " << target << " notMe " << notMe);
                const CInstance* excluded = notMe ? self : nullptr;
                CDS_List rectangles, lines, reversed, points, ellipses;
                Command_CollisionRectangle(self, x1, y1, x2, y2, target, false, notMe, &rectangles);
                EXPECT_EQ(Listed(rectangles), Expected(target, excluded, [&](CInstance* i) {
                              return i->CollideRectangle(x1, y1, x2, y2, false);
                          }));
                Command_CollisionLine(self, x1, y1, x2, y2, target, false, notMe, &lines);
                // The same segment is asked with its ends swapped, since a search box built from
                // unsorted ends could miss entries.
                Command_CollisionLine(self, x2, y2, x1, y1, target, false, notMe, &reversed);
                EXPECT_EQ(Listed(lines), Expected(target, excluded, [&](CInstance* i) {
                              return i->CollideLine(x1, y1, x2, y2, false);
                          }));
                EXPECT_EQ(Listed(lines), Listed(reversed)) << "right to left finds the same";
                Command_CollisionPoint(self, x1, y1, target, false, notMe, &points);
                EXPECT_EQ(Listed(points),
                          Expected(target, excluded, [&](CInstance* i) { return i->CollidePoint(x1, y1, false); }));
                Command_CollisionEllipse(self, x1, y1, x1 + 30, y1 + 20, target, false, notMe, &ellipses);
                EXPECT_EQ(Listed(ellipses), Expected(target, excluded, [&](CInstance* i) {
                              return i->CollideEllipse(x1, y1, x1 + 30, y1 + 20, false);
                          }));
            }
        }
        CDS_List placed;
        Command_InstancePlace(self, x1, y1, Parent, &placed);
        // Position and box are read right after the command. The box is later compared with one
        // freshly computed at the old position, so a box left at the tested place would differ.
        const float x = self->x, y = self->y;
        const SpriteBox box = self->Box();
        // The expected set comes from really moving self to the tested place. self itself is left
        // out, although it is a Parent and so belongs to the target.
        self->SetPosition(x1, y1);
        const std::set<CInstance*> expected =
            Expected(Parent, self, [&](CInstance* i) { return self->CollideInstance(i, true); });
        self->SetPosition(x, y);
        // Moving back and recomputing the box comes before the next round, which queries the same
        // instances again.
        self->ComputeBoundingBox(true);
        EXPECT_EQ(Listed(placed), expected);
        EXPECT_EQ(self->x, x);
        EXPECT_EQ(self->Box().left, box.left) << "instance_place puts the box back";
    }
}

TEST_F(InstanceQueries, NotMeWithTheCallersOwnIdFindsNothing)
{
    CInstance* self = At(Parent, 0, 0);
    // The rectangle covers the caller, so the two calls differ only in notMe: excluding the caller
    // leaves no candidate for its own id. With no list passed, the returned instance is the whole
    // answer.
    EXPECT_EQ(Command_CollisionRectangle(self, -5, -5, 20, 20, self->id, false, true, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionRectangle(self, -5, -5, 20, 20, self->id, false, false, nullptr), self);
}

TEST_F(InstanceQueries, ASegmentAlongTheRightEdgeIsFound)
{
    CInstance* instance = At(Loner, 0, 0);
    At(Loner, 200, 200);  // a second entry, so the tree is searched
    // The square spans 0 to 10, so a vertical line at 9.5 still crosses it and one at 10.5 passes
    // just outside.
    EXPECT_EQ(Command_CollisionLine(nullptr, 9.5f, -20, 9.5f, 40, Loner, false, false, nullptr), instance);
    EXPECT_EQ(Command_CollisionLine(nullptr, 10.5f, -20, 10.5f, 40, Loner, false, false, nullptr), nullptr);
}

TEST_F(InstanceQueries, NearestAndFurthestKeepTheEarlierOnATie)
{
    // The first two lie 10 from the origin on opposite sides and the third only 3, so the furthest
    // is a tie that creation order decides.
    CInstance* first = At(Loner, 10, 0);
    At(Loner, -10, 0);
    At(Loner, 0, 3);
    EXPECT_EQ(Command_InstanceFurthest(0, 0, Loner), first);
    // Child is loaded but has no instances here.
    EXPECT_EQ(Command_InstanceNearest(0, 0, Child), nullptr);
    EXPECT_EQ(Command_InstanceNearest(0, 0, first->id), nullptr) << "an id finds nothing";
}

TEST_F(InstanceQueries, MovementCommandsAtTheirEdges)
{
    CInstance* self = At(Loner, 0, 0);
    self->SetSpeed(3);
    self->SetDirection(30);
    Command_MoveBounce(self, true, true);
    EXPECT_FLOAT_EQ(self->direction, 30) << "nothing touched, nothing changes";

    // Nothing stands in the way yet, so the walk from 0 uses up its whole default length.
    Command_MoveContact(self, 0, 0, true);
    EXPECT_NEAR(self->x, 1000, 0.01f) << "maxDistance 0 walks up to 1000 steps";

    // Scaling by 5 makes the wall 50 high, from -20 to 30, which covers self's height from 0 to
    // 10. Its left side is at 1030, so a square 10 wide has to stop at 1020, well short of the 100
    // steps allowed.
    CInstance* wall = At(Loner, 1030, -20);
    wall->SetImageYScale(5);
    Command_MoveContact(self, 0, 100, true);
    EXPECT_NEAR(self->x, 1020, 0.01f) << "stops at contact";

    self->SetPosition(23.4f, 17);
    // A grid size of 0 leaves that axis alone, so x keeps 23.4, while y goes from 17 to the
    // nearest multiple of 10, which is 20.
    Command_MoveSnap(self, 0, 10);
    EXPECT_FLOAT_EQ(self->x, 23.4f);
    EXPECT_FLOAT_EQ(self->y, 20);
}
