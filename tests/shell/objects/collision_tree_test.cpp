// Which instances the collision tree holds: every instance with a shape once a query asked for
// all, managed instances only outside a rollback game, no deactivated ones after a rebuild.
#include "shell/objects/object_test_support.h"

#include "net/rollback/rollback_state.h"
#include "script/instances/collision_tree.h"
#include "shell/objects/instance_queries.h"
#include "sprites/table/sprite_table.h"

#include <set>
#include <vector>

namespace {

// Returning true lets the search go on to further entries, so the set passed through context ends
// up with all matches and not just the first.
bool CollectInstance(CInstance* instance, void* context)
{
    static_cast<std::set<CInstance*>*>(context)->insert(instance);
    return true;
}

// The search box reaches a million units each way, far beyond the positions used here. A missing
// tree counts as an empty one.
std::set<CInstance*> InTree()
{
    std::set<CInstance*> found;
    if (CollisionTree != nullptr) CollisionTree->Search({-1e6f, -1e6f, 1e6f, 1e6f}, CollectInstance, &found);
    return found;
}

}  // namespace

// Most checks flush the queued updates and then compare the tree's whole content with an expected
// set, so both a missing entry and a surplus one fail.
class CollisionTreeMembers : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        squareSide = 4;
        CurrentRoom = &room;
    }

    void TearDown() override
    {
        ObjectTest::TearDown();
        CollisionTree_Reset();
        delete CollisionTree;
        CollisionTree = nullptr;
        // Only the managed bit is cleared, leaving the other bits of the global mask as they are.
        // These globals outlive a test, so a value left over would change what the next test's
        // tree accepts.
        CollisionExclusionMask &= ~InstanceFlag_Managed;
        RollbackGameActive = false;
        AllInTree = false;
    }

};

TEST_F(CollisionTreeMembers, AskingForAllEntersEveryInstanceWithAShape)
{
    LoadObjects({Object{.name = "shaped", .sprite = 0}, Object{.name = "shapeless"}});
    CollisionTree_Reset();
    CInstance* shaped = Make(0);
    Make(1);
    CollisionTree_FlushUpdates();
    EXPECT_TRUE(InTree().empty()) << "nothing asked for them yet";
    CObjectDef* definition = nullptr;
    // Preparing Target_All is the query that asks for every instance. It enters the existing
    // shaped one at once, with no flush in between.
    EXPECT_EQ(Collision_PrepareTarget(Target_All, &definition), CollisionTarget_Tree);
    EXPECT_EQ(InTree(), (std::set<CInstance*>{shaped}));
    CInstance* later = Make(0);
    // With true the recomputed box reaches the tree directly, so the later instance is found
    // without a flush.
    later->ComputeBoundingBox(true);
    EXPECT_EQ(InTree(), (std::set<CInstance*>{shaped, later}));
}

TEST_F(CollisionTreeMembers, ManagedInstancesLeaveTheTreeWhileARollbackGameRuns)
{
    // Being solid puts the instance into the tree without any query asking for all, unlike the
    // plain objects of the test above.
    LoadObjects({Object{.name = "managed", .sprite = 0, .managed = true, .solid = true}});
    CollisionTree_Reset();
    CInstance* instance = Make(0);
    CollisionTree_FlushUpdates();
    // The later emptiness check would mean nothing if the instance had not been in the tree first.
    ASSERT_EQ(InTree().size(), 1u);
    RollbackGameActive = true;
    Collision_ExcludeManagedInstances();
    CollisionTree_FlushUpdates();
    EXPECT_TRUE(InTree().empty());
    RollbackGameActive = false;
    Collision_IncludeManagedInstances();
    CollisionTree_FlushUpdates();
    EXPECT_EQ(InTree(), (std::set<CInstance*>{instance}));
}

TEST_F(CollisionTreeMembers, ADeactivatedInstanceHasNoEntryAfterARebuild)
{
    LoadObjects({Object{.name = "wall", .sprite = 0, .solid = true}});
    CInstance* kept = Make(0);
    CInstance* asleep = Make(0);
    // Both instances have the same object and shape, so the deactivation alone can account for the
    // difference in the result.
    asleep->Deactivate();
    CollisionTree_Rebuild(false);
    CollisionTree_FlushUpdates();
    EXPECT_EQ(InTree(), (std::set<CInstance*>{kept}));
}

TEST_F(CollisionTreeMembers, AnEntryFollowsABoxRecomputedOutsideTheTree)
{
    LoadObjects({Object{.name = "wall", .sprite = 0, .solid = true}});
    CollisionTree_Reset();
    CInstance* instance = Make(0);
    CollisionTree_FlushUpdates();
    // With a side of 4 the box goes from 0 to 4 over to 500 to 504. The first search box touches
    // only the new place and the second only the old one, so a stale entry at either would show.
    instance->SetPosition(500, 500);
    instance->ComputeBoundingBox(false);  // as the outside-room test does
    CollisionTree_FlushUpdates();
    std::set<CInstance*> found;
    CollisionTree->Search({499, 499, 501, 501}, CollectInstance, &found);
    EXPECT_EQ(found, (std::set<CInstance*>{instance}));
    found.clear();
    CollisionTree->Search({-1, -1, 1, 1}, CollectInstance, &found);
    EXPECT_TRUE(found.empty()) << "nothing left at the old place";
}

TEST_F(CollisionTreeMembers, ATestAtAnotherPlaceLeavesTheCallersEntryWhereItWas)
{
    LoadObjects({Object{.name = "wall", .sprite = 0, .solid = true}});
    CollisionTree_Reset();
    CInstance* self = Make(0);
    // The second instance stands at 900, away from both tested places, so 300 and 600 come out
    // free and empty.
    Make(0)->SetPosition(900, 900);
    CollisionTree_FlushUpdates();
    EXPECT_TRUE(Command_PlaceFree(self, 300, 300));
    EXPECT_TRUE(Command_PlaceEmpty(self, 600, 600, Target_All));
    std::set<CInstance*> found;
    // The box from 0 to 1 lies inside the caller's square at the origin. It would miss the caller
    // if a test place had been left in the tree.
    CollisionTree->Search({0, 0, 1, 1}, CollectInstance, &found);
    EXPECT_EQ(found, (std::set<CInstance*>{self}));
    EXPECT_EQ(self->x, 0);
}
