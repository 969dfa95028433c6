// Speed and direction kept coupled, friction and gravity, paths walked to their end under each
// end action, sprite and object changes, and activation that changes nothing.
#include "core/objects/variable_names.h"
#include "core/values/value_copy.h"
#include "motion/paths/path_table.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each test starts with path 0, a straight line, and three sprites with 4, 4 and 1 frames. Tests
// refer to them by index, so the order in which SetUp adds them matters.
class InstanceMotion : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An open line from (0, 0) to (100, 0) with speed factor 100: a speed of 50 covers half of
        // it in one step. It gets index 0 because TearDown frees all paths.
        CPath* straight = Path_Get(Path_Add());
        straight->SetClosed(false);
        straight->AddPoint(0, 0, 100);
        straight->AddPoint(100, 0, 100);
        for (CSprite& sprite : sprites) sprite.width = sprite.height = 8;
        sprites[0].frameCount = 4;
        sprites[1].frameCount = 4;
        sprites[2].frameCount = 1;
        spriteTable = {&sprites[0], &sprites[1], &sprites[2]};
        Sprites.sprites = spriteTable.data();
        Sprites.count = int32_t(spriteTable.size());
    }

    void TearDown() override
    {
        for (CInstance* instance : made) instance->Free(false);
        Path_FreeAll();
        Sprites.sprites = nullptr;
        Sprites.count = 0;
        // Changes made by one test are queued in these global lists, and later tests check that
        // they are empty or count their entries.
        PendingList_Clear(Run_ActivationChangeList);
        PendingList_Clear(ChangedObjectInstances);
        PendingList_Clear(Run_DepthChangeList);
        ActiveInstancesChanged = DeactivatedInstancesChanged = false;
    }

    // The instance starts at (0, 0) without an object, and the fixture frees it. The sprite is
    // left for the test to set.
    CInstance* Make()
    {
        auto* instance = new CInstance(0, 0, 100001 + int32_t(made.size()), -1, false);
        made.push_back(instance);
        return instance;
    }

    CSprite sprites[3];
    std::vector<CSprite*> spriteTable;
    std::vector<CInstance*> made;
};

}  // namespace

TEST_F(InstanceMotion, SpeedAndDirectionFollowTheComponents)
{
    // Angles run anticlockwise while y grows downwards, so a vertical speed of 2 is 270 degrees
    // and -2 is 90. A speed 0.00005 short of 3 snaps to the whole number, while one 0.0002 short
    // stays as it is.
    struct Case {
        float h;
        float v;
        float speed;
        float direction;
    } cases[] = {
        {3, 0, 3, 0},         {0, 0, 0, 0},       {0, 2, 2, 270},     {0, -2, 2, 90},
        {-1, 0, 1, 180},      {2.99995f, 0, 3, 0}, {2.9998f, 0, 2.9998f, 0}, {1, -1, 1.4142135f, 45},
    };
    for (const Case& c : cases) {
        // A new instance for each row, so no direction is carried over from the row before.
        CInstance* instance = Make();
        instance->SetHSpeed(c.h);
        instance->SetVSpeed(c.v);
        EXPECT_FLOAT_EQ(instance->speed, c.speed) << c.h << "," << c.v;
        EXPECT_FLOAT_EQ(instance->direction, c.direction) << c.h << "," << c.v;
    }
}

TEST_F(InstanceMotion, DirectionWrapsAndDrivesTheComponents)
{
    CInstance* instance = Make();
    instance->SetSpeed(2);
    // -90 wraps to 270, straight down. The horizontal part would be a tiny remainder of the
    // cosine, so it is snapped to 0.
    instance->SetDirection(-90);
    EXPECT_FLOAT_EQ(instance->direction, 270);
    EXPECT_FLOAT_EQ(instance->hSpeed, 0) << "snapped";
    EXPECT_FLOAT_EQ(instance->vSpeed, 2);
    EXPECT_TRUE(instance->flags & InstanceFlag_BoundingBoxDirty);
}

TEST_F(InstanceMotion, FrictionStopsInsteadOfReversingAndGravityAccelerates)
{
    CInstance* sliding = Make();
    sliding->SetSpeed(1);
    // Friction above the speed would give 1 - 2 = -1, a slide backwards; the speed stops at 0
    // instead.
    sliding->friction = 2;
    sliding->ApplyFrictionGravity();
    EXPECT_EQ(sliding->speed, 0);
    EXPECT_EQ(sliding->hSpeed, 0);
    CInstance* falling = Make();
    // No gravity direction is set, so this also checks that it starts as downwards: two steps of
    // 0.5 give a vertical speed of 1.
    falling->gravity = 0.5f;
    falling->ApplyFrictionGravity();
    falling->ApplyFrictionGravity();
    EXPECT_FLOAT_EQ(falling->vSpeed, 1);
    EXPECT_FLOAT_EQ(falling->direction, 270);
}

TEST_F(InstanceMotion, APathIsWalkedToItsEndUnderEachEndAction)
{
    // An index of -1 means that the path has been left. Restart and continue both go back to
    // position 0, but continue moves the start by the lap's displacement, 0 + 100. Reverse stays
    // at position 1 and negates the speed. The unknown action 9 acts as stop.
    struct Case {
        int32_t action;
        int32_t indexAfter;
        float positionAfter;
        float speedAfter;
        float xStartAfter;
    } cases[] = {
        {0, -1, 1, 50, 0},   // stop
        {1, 0, 0, 50, 0},    // restart
        {2, 0, 0, 50, 100},  // continue from where the lap ended
        {3, 0, 1, -50, 0},   // reverse
        {9, -1, 1, 50, 0},
    };
    for (const Case& c : cases) {
        CInstance* instance = Make();
        // Path 0, speed 50, scale 1, orientation 0, absolute, then the end action. The first step
        // reaches x = 50; the second reaches the end, and AdvancePath reports that by returning
        // true.
        instance->StartPath(0, 50, 1, 0, false, c.action);
        EXPECT_FALSE(instance->AdvancePath());
        EXPECT_FLOAT_EQ(instance->x, 50);
        EXPECT_TRUE(instance->AdvancePath()) << c.action;
        const CInstancePathAndTimeline* path = instance->pathAndTimeline;
        EXPECT_EQ(path->pathIndex, c.indexAfter) << c.action;
        EXPECT_FLOAT_EQ(path->pathPosition, c.positionAfter) << c.action;
        EXPECT_FLOAT_EQ(path->pathSpeed, c.speedAfter) << c.action;
        EXPECT_FLOAT_EQ(path->pathXStart, c.xStartAfter) << c.action;
        EXPECT_EQ(instance->speed, 0) << "moved by position, not by speed";
    }
}

TEST_F(InstanceMotion, FollowingHonoursDirectionSpeedFactorsScaleAndOrientation)
{
    // Path 1: a single point, so no length; path 2: (0, 0) to (100, 0) at half speed factor.
    Path_Get(Path_Add())->AddPoint(5, 5, 100);
    CPath* slow = Path_Get(Path_Add());
    slow->SetClosed(false);
    slow->AddPoint(0, 0, 50);
    slow->AddPoint(100, 0, 50);

    CInstance* refused = Make();
    // Progress is a share of the path's length, so a path without length is refused and the index
    // stays at -1.
    refused->StartPath(1, 4, 1, 0, false, 0);
    EXPECT_EQ(refused->pathAndTimeline->pathIndex, -1);

    // Backwards from the end of an absolute path, stopping at its start with the end reported.
    CInstance* backwards = Make();
    // A negative speed starts at the far end, so x is 100 before the first step.
    backwards->StartPath(0, -50, 1, 0, false, 0);
    EXPECT_EQ(backwards->x, 100);
    EXPECT_FALSE(backwards->AdvancePath());
    EXPECT_FLOAT_EQ(backwards->x, 50);
    EXPECT_TRUE(backwards->AdvancePath());
    EXPECT_EQ(backwards->x, 0);
    EXPECT_EQ(backwards->pathAndTimeline->pathIndex, -1);

    // A speed factor of 50 halves the progress; scale 2 and orientation 90 turn the path upwards
    // at twice its size, and continuing moves the start along the turned path each lap.
    CInstance* turned = Make();
    turned->SetPosition(300, 300);
    // The true argument places the path's start at the instance's position. The doubled path is
    // 200 long and a speed of 100 at factor 50 covers 50 of it, so one step gives position 0.25
    // and y = 300 - 50 = 250.
    turned->StartPath(2, 100, 2, 90, true, 2);
    EXPECT_FALSE(turned->AdvancePath());
    EXPECT_FLOAT_EQ(turned->pathAndTimeline->pathPosition, 0.25f);
    EXPECT_NEAR(turned->x, 300, 1e-3);
    EXPECT_NEAR(turned->y, 250, 1e-3);
    // Three more steps complete the lap of four. Position returns to 0 and the start moves up by
    // the turned path's 200, from 300 to 100.
    for (int step = 0; step < 3; ++step) turned->AdvancePath();
    EXPECT_FLOAT_EQ(turned->pathAndTimeline->pathPosition, 0);
    EXPECT_NEAR(turned->pathAndTimeline->pathYStart, 100, 1e-3);
    EXPECT_NEAR(turned->y, 100, 1e-3);
}

TEST_F(InstanceMotion, APathScaleOfZeroRests)
{
    CInstance* instance = Make();
    instance->StartPath(0, 50, 1, 0, true, 0);
    // Set after the start, so the path is already running when its length becomes 0. The step must
    // then make no progress and report no end.
    instance->SetPathScale(0);
    EXPECT_FALSE(instance->AdvancePath());
    EXPECT_EQ(instance->pathAndTimeline->pathPosition, 0);
    EXPECT_EQ(instance->x, 0);
}

TEST_F(InstanceMotion, ASpriteChangeKeepsTheImageIndexWhileTheFramesLast)
{
    CInstance* instance = Make();
    instance->SetSpriteIndex(0);
    instance->imageIndex = 2;
    // Both sprites have four frames, so index 2 still exists and is kept. Sprite 2 has a single
    // frame, so changing to it below puts the index back to 0.
    instance->SetSpriteIndex(1);
    EXPECT_EQ(instance->imageIndex, 2);
    instance->animationBaseIndex = 1;
    instance->SetSpriteIndex(2);
    EXPECT_EQ(instance->imageIndex, 0);
    EXPECT_EQ(instance->animationBaseIndex, 1) << "only a sprite-frames track sets the base";
}

TEST_F(InstanceMotion, ChangingToAMissingObjectKeepsTheIndexWithoutADefinition)
{
    CInstance* instance = Make();
    // Nothing here defines object 999, so the definition pointer is null after the change. The
    // index is stored and the change flagged all the same, so code that follows a change must
    // allow for a null definition.
    instance->ChangeObject(999);
    EXPECT_EQ(instance->objectIndex, 999);
    EXPECT_EQ(instance->objectDefinition, nullptr);
    EXPECT_TRUE(instance->flags & InstanceFlag_ObjectChanged);
}

TEST_F(InstanceMotion, ACopyTakesTheStateButKeepsItsOwnTreeMembership)
{
    CInstance* source = Make();
    source->SetPosition(12, 34);
    source->SetSpeed(3);
    source->alarms[4] = 9;
    source->StartPath(0, 50, 1, 0, true, 2);
    const int32_t id = VarName_FindOrAdd("copied");
    RValue seven = RValue_Real(7);
    RValueSet(source->GetOrAddMember(id), &seven);
    // Set by hand, with no entry in a tree behind it, to see whether the copy picks it up.
    source->flags |= InstanceFlag_InCollisionTree;
    CInstance* copy = Make();
    copy->CopyFrom(*source, false);
    EXPECT_EQ(copy->x, 12);
    EXPECT_EQ(copy->speed, 3);
    EXPECT_EQ(copy->alarms[4], 9);
    EXPECT_EQ(copy->pathAndTimeline->pathEndAction, 2);
    // The member is found in the copy under the same id, so script variables are copied along with
    // the built-in fields.
    EXPECT_EQ(copy->FindMember(id)->real, 7);
    EXPECT_FALSE(copy->flags & InstanceFlag_InCollisionTree) << "the tree holds the source, not the copy";
    // Taken off again because TearDown frees the source, which is in no tree.
    source->flags &= ~InstanceFlag_InCollisionTree;
}

TEST_F(InstanceMotion, ActivatingAnActiveInstanceChangesNothing)
{
    CInstance* instance = Make();
    const uint32_t flags = instance->flags;
    instance->Activate();
    EXPECT_EQ(instance->flags, flags);
    EXPECT_TRUE(Run_ActivationChangeList.empty());
    EXPECT_FALSE(ActiveInstancesChanged || DeactivatedInstancesChanged);
    // The contrast to the checks above: a real change of state raises both flags and queues one
    // entry, so the empty list was due to the instance being active already.
    instance->Deactivate();
    EXPECT_TRUE(ActiveInstancesChanged && DeactivatedInstancesChanged);
    EXPECT_EQ(Run_ActivationChangeList.size(), 1u);
}
