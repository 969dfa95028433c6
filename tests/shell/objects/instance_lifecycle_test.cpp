// Creating, changing and destroying instances through the commands, on builder-made objects:
// the order of the creation events with the creation struct between them, nothing made for a
// missing object or layer, changes with and without events, managed destroys waiting for their
// frame, the run state's start values and a room made beside the running one.
#include "shell/objects/object_test_support.h"

#include "core/gc/garbage_collector.h"
#include "core/methods/script_ref.h"
#include "core/objects/variable_names.h"
#include "core/values/value_copy.h"
#include "script/code/compiled_values.h"
#include "script/instances/collision_tree.h"
#include "shell/frame/tick.h"
#include "shell/objects/instance_destroy.h"
#include "shell/objects/instance_lifecycle.h"
#include "shell/startup/run_state.h"

#include <string>
#include <vector>

namespace {

// These are the positions of the two objects in the list that Load passes to LoadObjects, and they
// appear as the digit after the colon in order.
constexpr int32_t Thing = 0;
constexpr int32_t Other = 1;

}  // namespace

// Load sets up the objects and handlers, a command then runs their events, and order shows which
// handler ran on which object and in what sequence. Tests that look at the instance during an
// event replace single handlers after Load.
class InstanceLifecycle : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        CurrentRoom = &room;
    }

    void TearDown() override
    {
        // Instances made by the command are freed here. Each leaves the room before it is freed,
        // so the room's lists hold no pointer to freed memory.
        for (CInstance* instance : created) {
            room.RemoveInstance(instance, true);
            instance->Free(false);
        }
        // The struct stops being a root before its value is released; the null check covers tests
        // that never called NewStruct.
        if (structObject != nullptr) GcRemoveRoot(structObject);
        RValueFree(&structValue);
        // The rollback state is global, so it goes back to its idle values for the tests that
        // follow.
        Run_SetRollbackRunning(false);
        Run_SetConfirmedFrame(0);
        PendingManagedDestroyCount = 0;
        ObjectTest::TearDown();
    }

    void Load(std::vector<ObjectEvent> thingEvents, std::vector<ObjectEvent> otherEvents = {}, bool managed = false)
    {
        LoadObjects({Object{.name = "thing", .managed = managed, .events = std::move(thingEvents)},
                     Object{.name = "other", .events = std::move(otherEvents)}});
        for (int32_t code = 1; code < 8; ++code)
            Handlers[code] = [this, code](CInstance* self, CInstance*) {
                order.push_back(std::to_string(code) + ":" + std::to_string(self->objectIndex));
            };
    }

    // An error thrown by the command is swallowed and leaves instance null, so a caller can test
    // for a failed creation by its result. Successful ones are noted in created for TearDown.
    CInstance* Create(int32_t object, KWObjectBase* initStruct = nullptr)
    {
        CInstance* instance = nullptr;
        try {
            instance = Command_CreateInstanceAtDepth(object, 5, 6, 0, nullptr, initStruct);
        } catch (...) {
        }
        if (instance != nullptr) created.push_back(instance);
        return instance;
    }

    KWObjectBase* NewStruct()
    {
        structObject = RValueInitNewStruct(&structValue);
        // The root keeps the collector from freeing the struct while a test still works with it
        // through a plain pointer.
        GcAddRoot(structObject);
        return structObject;
    }

    std::vector<std::string> order;
    std::vector<CInstance*> created;
    RValue structValue{};
    KWObjectBase* structObject = nullptr;
};

TEST_F(InstanceLifecycle, CreationRunsPreCreateThenTheStructThenCreate)
{
    // Event type 14 is the pre-create event and runs handler 1; type 0 is the create event and
    // runs handler 2.
    Load({{14, 0, 1}, {0, 0, 2}});
    KWObjectBase* init = NewStruct();
    const int32_t hp = VarName_FindOrAdd("hp");
    RValue five = RValue_Real(5);
    RValueSet(init->GetOrAddMember(hp), &five);
    bool seenBeforeCreate = false;
    bool seenInCreate = false;
    // Both handlers look for the same variable on the new instance, so the two flags show on which
    // side of the struct copy each event ran. Load's recording handlers for these codes are
    // replaced.
    Handlers[1] = [&](CInstance* self, CInstance*) { seenBeforeCreate = self->FindMember(hp) != nullptr; };
    Handlers[2] = [&](CInstance* self, CInstance*) { seenInCreate = self->FindMember(hp) != nullptr; };
    CInstance* instance = Create(Thing, init);
    ASSERT_NE(instance, nullptr);
    EXPECT_FALSE(seenBeforeCreate);
    EXPECT_TRUE(seenInCreate);
    EXPECT_EQ(instance->FindMember(hp)->real, 5);
    EXPECT_TRUE(instance->flags & InstanceFlag_Created);
}

TEST_F(InstanceLifecycle, AMethodBoundToTheCreationStructIsBoundToTheInstance)
{
    Load({});
    KWObjectBase* init = NewStruct();
    auto* method = new CScriptRef();
    // The method starts bound to the struct itself, which is the case creation has to treat
    // specially.
    method->boundSelf.kind = ValueKind_Object;
    method->boundSelf.object = init;
    const int32_t id = VarName_FindOrAdd("act");
    RValue held{};
    held.kind = ValueKind_Object;
    held.object = method;
    RValueSet(init->GetOrAddMember(id), &held);
    // The barrier tells the collector that init now refers to method, a link made by writing the
    // value directly.
    GcWriteBarrier(init, method);
    CInstance* instance = Create(Thing, init);
    ASSERT_NE(instance, nullptr);
    const RValue* own = instance->FindMember(id);
    ASSERT_NE(own, nullptr);
    // The kind is checked before the cast below, because the object pointer means something only
    // for an object value.
    ASSERT_EQ(RValueKind(own), uint32_t(ValueKind_Object));
    EXPECT_EQ(static_cast<CScriptRef*>(own->object)->boundSelf.object, instance);
    EXPECT_EQ(method->boundSelf.object, instance) << "the struct's own method is rebound too";
}

TEST_F(InstanceLifecycle, AMissingObjectOrLayerMakesNothing)
{
    Load({{14, 0, 1}});
    const int32_t before = room.activeInstances.count;
    // Only objects 0 and 1 are loaded, so 7 names none.
    EXPECT_EQ(Create(7), nullptr);
    CInstance* byId = nullptr;
    CInstance* byName = nullptr;
    try {
        byId = Command_CreateInstanceOnLayer(Thing, 0, 0, 12345, nullptr, nullptr);
        byName = Command_CreateInstanceOnNamedLayer(Thing, 0, 0, "nowhere", nullptr, nullptr);
    } catch (...) {
    }
    EXPECT_EQ(byId, nullptr);
    EXPECT_EQ(byName, nullptr);
    EXPECT_EQ(room.activeInstances.count, before);
    // Thing has a pre-create event that would record 1:0, so an empty order shows that no instance
    // got as far as its first event.
    EXPECT_TRUE(order.empty());
}

TEST_F(InstanceLifecycle, ChangingRunsTheOldEndAndTheNewStartOnlyWithEvents)
{
    Load({{1, 0, 1}, {12, 0, 2}}, {{14, 0, 3}, {0, 0, 4}});
    CInstance* quiet = Make(Thing);
    // With false the object still changes, but neither side's events run.
    Command_ChangeInstance(quiet, Other, false);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(quiet->objectIndex, Other);
    CInstance* loud = Make(Thing);
    Command_ChangeInstance(loud, Other, true);
    // The digit after the colon shows the moment of the change: destroy and clean-up run while the
    // instance is still a Thing, pre-create and create once it is an Other.
    EXPECT_EQ(order, (std::vector<std::string>{"1:0", "2:0", "3:1", "4:1"}));
}

// A destroy scheduled in frame 4 waits while frame 4 is the confirmed frame (a re-simulation of
// it still needs the instance) and runs once frame 5 is; asked for the rollback's own limit, it
// runs once the rollback frame has passed it.
TEST_F(InstanceLifecycle, AManagedDestroyWaitsForItsFrame)
{
    Load({{1, 0, 1}}, {}, true);
    CInstance* instance = Make(Thing);
    Run_SetRollbackRunning(true);
    Run_SetRollbackFrame(4);
    // While the rollback runs, destroying a managed instance just marks it and records the current
    // frame, 4. Its destroy event has to wait for RemoveDestroyedInstances.
    DestroyInstances(instance, instance, Target_Self, true, false);
    EXPECT_TRUE(instance->flags & InstanceFlag_ManagedDestroyPending);
    EXPECT_TRUE(order.empty());
    Run_SetConfirmedFrame(3);
    // With false the confirmed frame is the limit and must be greater than the recorded one: 3 and
    // 4 leave the instance waiting, 5 lets it go.
    room.RemoveDestroyedInstances(false);
    EXPECT_TRUE(order.empty()) << "frame 4 is not confirmed yet";
    Run_SetConfirmedFrame(4);
    room.RemoveDestroyedInstances(false);
    EXPECT_TRUE(order.empty()) << "the confirmed frame itself still needs the instance";
    Run_SetConfirmedFrame(5);
    room.RemoveDestroyedInstances(false);
    EXPECT_EQ(order, (std::vector<std::string>{"1:0"}));
    EXPECT_EQ(PendingManagedDestroyCount, 0);
}

TEST_F(InstanceLifecycle, AManagedDestroyAskedWithTheRollbackLimitRunsPastTheRollbackFrame)
{
    Load({{1, 0, 1}}, {}, true);
    CInstance* instance = Make(Thing);
    Run_SetRollbackRunning(true);
    Run_SetRollbackFrame(4);
    DestroyInstances(instance, instance, Target_Self, true, false);
    // Confirmed frame 0 would hold the destroy back under the other limit, so the run below must
    // come from the rollback frame.
    Run_SetConfirmedFrame(0);
    Run_SetRollbackFrame(3);
    // With true the rollback frame is compared with the recorded frame 4: at 3 the destroy waits,
    // and at 4 it already runs, whereas the confirmed limit needs 5.
    room.RemoveDestroyedInstances(true);
    EXPECT_TRUE(order.empty());
    Run_SetRollbackFrame(4);
    room.RemoveDestroyedInstances(true);
    EXPECT_EQ(order, (std::vector<std::string>{"1:0"}));
    EXPECT_EQ(PendingManagedDestroyCount, 0);
}

TEST_F(InstanceLifecycle, TheRunStateStartsWithItsDefaults)
{
    // Values other than the defaults are written first, so the checks on score and its caption
    // show that Run_InitState really resets them.
    RunVariables.score = 12;
    RunVariables.captionScore = "x";
    Run_InitState();
    EXPECT_EQ(RunVariables.captionHealth, "Health: ");
    EXPECT_FALSE(RunVariables.captionScore.has_value());
    // An unset caption is different from an empty one, so the test asks has_value and does not
    // compare text.
    EXPECT_FALSE(RunVariables.captionLives.has_value());
    EXPECT_EQ(RunVariables.score, 0);
    EXPECT_TRUE(RunVariables.showScore);
    EXPECT_EQ(RunVariables.lives, -1);
    EXPECT_FALSE(RunVariables.showLives);
    EXPECT_EQ(RunVariables.health, 100.0);
    EXPECT_FALSE(RunVariables.showHealth);
    EXPECT_EQ(TransitionKind, 0);
    EXPECT_EQ(RunVariables.cursorSprite, -1);
    EXPECT_EQ(RunVariables.gameId, 0);
}

TEST_F(InstanceLifecycle, ARoomMadeAndDeletedBesideTheRunningOneLeavesItsTreeAlone)
{
    LoadObjects({Object{.name = "wall", .solid = true}});
    CollisionTree_Reset();
    CInstance* a = Make(Thing);
    CInstance* b = Make(Thing);
    CollisionTree_FlushUpdates();
    // Without a callback the search still returns the number of matches, which is all this test
    // needs.
    auto count = [] {
        return CollisionTree->Search({-1e6f, -1e6f, 1e6f, 1e6f}, nullptr, nullptr);
    };
    ASSERT_EQ(count(), 2);
    // Nothing uses the second room; the point is that neither its constructor nor its destructor
    // clears the global tree of the running room.
    delete new CRoom();
    EXPECT_EQ(count(), 2);
    // The and of both flag words keeps the bit only if both instances have it.
    EXPECT_TRUE(a->flags & b->flags & InstanceFlag_InCollisionTree);
    // This fixture's TearDown does not touch the tree, so the test removes the one it filled
    // itself.
    delete CollisionTree;
    CollisionTree = nullptr;
}
