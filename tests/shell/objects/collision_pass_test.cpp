// The per-step collision pass on builder-made objects: one event per pair and step, the solid
// response, precise animated masks staying queued, no tree leaving the queue alone, and the
// rollback brute force; then destroying with its once-only events and the room commands.
#include "shell/objects/object_test_support.h"

#include "core/data_image/game_data.h"
#include "net/rollback/rollback_state.h"
#include "script/instances/collision_tree.h"
#include "shell/frame/room_change.h"
#include "shell/frame/room_commands.h"
#include "shell/objects/collision_pass.h"
#include "shell/objects/instance_destroy.h"
#include "sprites/table/sprite_table.h"

#include <vector>

namespace {

// LoadPair passes a and b to LoadObjects in this order, and these numbers are their positions in
// that list; reordering it would aim the collision event at the wrong object.
constexpr int32_t ObjectA = 0;
constexpr int32_t ObjectB = 1;

}  // namespace

// Tests place 8 by 8 squares with At, call Collision_StepPass directly with no frame around it,
// and read the outcome from seen, where handler 1 records self and other in the order the events
// ran.
class CollisionPass : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        squareSide = 8;
        CurrentRoom = &room;
        CollisionTree_Reset();
    }

    void TearDown() override
    {
        ObjectTest::TearDown();
        CollisionTree_Reset();
        delete CollisionTree;
        // The pointer is global, so leaving it set after the delete would hand the next test a
        // dangling tree.
        CollisionTree = nullptr;
        RollbackGameActive = false;
    }

    // The last number of an event names the entry of Handlers it runs, so type 4 against ObjectB
    // runs handler 1 with a as self. b has no event of its own, which is how a test can tell which
    // side ran.
    void LoadPair(bool solidA, bool managed = false)
    {
        Object a{.name = "a", .sprite = 0, .managed = managed, .solid = solidA, .events = {{4, ObjectB, 1}}};
        Object b{.name = "b", .sprite = 0, .managed = managed};
        LoadObjects({a, b});
        ObjectLists_Rebuild();
        Handlers[1] = [this](CInstance* self, CInstance* other) { seen.push_back({self, other}); };
    }

    // The previous position starts equal to the current one, so an instance counts as not having
    // moved unless the test changes xPrevious afterwards.
    CInstance* At(int32_t object, float x, float y)
    {
        CInstance* instance = Make(object);
        instance->SetPosition(x, y);
        instance->xPrevious = x;
        instance->yPrevious = y;
        return instance;
    }

    std::vector<std::pair<CInstance*, CInstance*>> seen;
};

TEST_F(CollisionPass, AnOverlappingPairCollidesOncePerStepAndOnlyTheObjectWithTheEventRuns)
{
    LoadPair(false);
    CInstance* a = At(ObjectA, 0, 0);
    CInstance* b = At(ObjectB, 4, 4);
    Collision_StepPass();
    EXPECT_EQ(seen, (std::vector<std::pair<CInstance*, CInstance*>>{{a, b}}));
    EXPECT_EQ(CollisionPassStats.collided, 1);
    // Nothing moves and the test queues nothing between passes, so an event here depends on the
    // pass itself having queued an instance again. Clearing seen makes the size count a single
    // step.
    for (int step = 0; step < 3; ++step) {
        seen.clear();
        Collision_StepPass();
        EXPECT_EQ(seen.size(), 1u) << "the collision queues b again, once per step";
    }
}

// a stands at 3 having come from 2, and b at 4. Going back to 2 and moving by the speed of 1 gives
// 3 again, where 3 to 11 still overlaps 4 to 12, so the expected end is 2 and not 3.
TEST_F(CollisionPass, ASolidPairStillOverlappingAfterMovingEndsAtItsPreviousPositions)
{
    LoadPair(true);
    CInstance* a = At(ObjectA, 3, 0);
    a->xPrevious = 2;
    a->SetHSpeed(1);
    CInstance* b = At(ObjectB, 4, 0);
    Collision_StepPass();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(a->x, 2);
    EXPECT_EQ(b->x, 4);
}

TEST_F(CollisionPass, APreciseAnimatedMaskStaysQueued)
{
    LoadPair(false);
    square->precise = true;
    // Each round makes a new instance and looks at that one alone. The one left from the first
    // round shares its place but is of the same object, and the event names ObjectB, so no
    // collision interferes.
    for (int32_t masks : {2, 1}) {
        square->dataMaskCount = masks;
        CInstance* a = At(ObjectA, 100, 100);
        Collision_StepPass();
        EXPECT_EQ(a->checkLink.list == &CollisionCheckList, masks > 1) << masks;
    }
}

TEST_F(CollisionPass, WithoutATreeTheQueueIsLeftAlone)
{
    LoadPair(false);
    CInstance* a = At(ObjectA, 0, 0);
    At(ObjectB, 4, 4);
    // The pair overlaps and would collide with a tree present, so the empty seen below comes from
    // the missing tree.
    delete CollisionTree;
    CollisionTree = nullptr;
    Collision_StepPass();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(a->checkLink.list, &CollisionCheckList);
}

TEST_F(CollisionPass, ARollbackGameTestsManagedObjectsByBruteForce)
{
    LoadPair(false, true);
    // The flag is set before the instances are made and before the rebuild, so the tree is built
    // under the rules of a rollback game.
    RollbackGameActive = true;
    CInstance* a = At(ObjectA, 0, 0);
    CInstance* b = At(ObjectB, 4, 4);
    CollisionTree_Rebuild(true);
    Collision_StepPass();
    EXPECT_EQ(seen, (std::vector<std::pair<CInstance*, CInstance*>>{{a, b}}));
}

// Four events are expected from two instances: visiting f runs f with h and then h with f, and
// visiting h runs the same two the other way round. The order matters, since the vectors are
// compared element by element.
TEST_F(CollisionPass, ARollbackGameTestsASelfCollidingObjectInBothOrders)
{
    LoadObjects({Object{.name = "swarm", .sprite = 0, .managed = true, .events = {{4, ObjectA, 1}}}});
    ObjectLists_Rebuild();
    Handlers[1] = [this](CInstance* self, CInstance* other) { seen.push_back({self, other}); };
    RollbackGameActive = true;
    CInstance* f = At(ObjectA, 0, 0);
    CInstance* h = At(ObjectA, 4, 4);
    CollisionTree_Rebuild(true);
    Collision_StepPass();
    EXPECT_EQ(seen, (std::vector<std::pair<CInstance*, CInstance*>>{{f, h}, {h, f}, {h, f}, {f, h}}));
}

TEST_F(CollisionPass, DestroyRunsItsEventsOnceEvenWhenTheDestroyEventDestroysAgain)
{
    LoadObjects({Named("thing", -1, {{1, 0, 1}, {12, 0, 2}})});
    int destroys = 0;
    int cleanUps = 0;
    // The handler destroys its own instance again while the first destroy is still running.
    // Without a guard that takes hold before the event runs, this would recurse without end.
    Handlers[1] = [&](CInstance* self, CInstance*) {
        ++destroys;
        Command_DestroyInstance(self);
    };
    Handlers[2] = [&](CInstance*, CInstance*) { ++cleanUps; };
    CInstance* instance = Make(0);
    DestroyInstances(instance, instance, Target_Self, true, false);
    DestroyInstances(instance, instance, Target_Self, true, false);
    EXPECT_EQ(destroys, 1);
    EXPECT_EQ(cleanUps, 1);
    EXPECT_TRUE(instance->flags & InstanceFlag_Destroyed);
    // A fresh instance is needed, as the first one is already destroyed. The fourth argument is
    // false here, so destroys stays at 1 while cleanUps goes from 1 to 2.
    CInstance* quiet = Make(0);
    DestroyInstances(quiet, quiet, Target_Self, false, false);
    EXPECT_EQ(destroys, 1) << "without events only the clean-up runs";
    EXPECT_EQ(cleanUps, 2);
}

// Each destroy event adds another instance of the object being destroyed. Visiting those as well
// would never finish, so the count must stay at the two that existed when the call began.
TEST_F(CollisionPass, ADestroyEventThatMakesItsOwnKindEnds)
{
    LoadObjects({Named("thing", -1, {{1, 0, 1}})});
    int destroys = 0;
    Handlers[1] = [&](CInstance*, CInstance*) {
        ++destroys;
        Make(0);
    };
    Make(0);
    Make(0);
    DestroyInstances(nullptr, nullptr, 0, true, false);
    EXPECT_EQ(destroys, 2);
}

TEST_F(CollisionPass, RoomCommandsAfterTheGameEndsAndPastTheLastRoom)
{
    LoadObjects({Named("thing")});
    CurrentRoomIndex = Room_Last();
    try {
        Command_RoomGotoNext();
    } catch (...) {
    }
    EXPECT_EQ(PendingRoomCode, RoomCode_Abort);
    // Resetting the code keeps the next expectation from passing on the value left by the command
    // before it.
    PendingRoomCode = RoomCode_None;
    try {
        Command_RoomGoto(99);
    } catch (...) {
    }
    EXPECT_EQ(PendingRoomCode, RoomCode_Abort) << "set before the error is reported";
    PendingRoomCode = RoomCode_None;
    int ran = 0;
    Handlers[3] = [&](CInstance*, CInstance*) { ++ran; };
    // The entry 3 selects Handlers[3], just as an event's code does, so ran counts the runs of the
    // game-end code.
    GameData.gameEndCodes = {3};
    Command_RunGameEndCode();
    Command_RunGameEndCode();
    EXPECT_EQ(ran, 1) << "the game-end code runs once";
    EXPECT_EQ(PendingRoomCode, RoomCode_End);
    Command_RoomGoto(0);
    EXPECT_EQ(PendingRoomCode, RoomCode_End) << "no room change once the game ends";
}
