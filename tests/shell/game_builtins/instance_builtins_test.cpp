// The instance builtins called through the builtin table: finding with deactivated instances,
// existence of values that name nothing, nearest and furthest, creation results and the creation
// struct, copies (of an instance whose object was deleted too), the managed-object refusal of
// instance_change, and deactivation and activation of all and by region.
#include "game_builtin_test_support.h"

#include "core/arrays/array_results.h"
#include "core/gc/garbage_collector.h"
#include "core/objects/variable_names.h"
#include "core/text/shared_text.h"
#include "core/values/value.h"
#include "script/code/compiled_values.h"
#include "shell/frame/tick.h"

// Calls the instance builtins by name through the builtin table on instances placed with At, then
// checks the result, the instances' fields and the printed errors. The helper chosen is part of
// the expectation: Number fails unless the result is a plain number, and ReferenceOf fails unless
// it is a reference. Code 1 and code 2 of the wall are watched by putting functions in Handlers
// before the call. The class itself only adds the struct that one test passes to a creation
// builtin and a TearDown that undoes the state these tests leave behind.
class InstanceBuiltins : public GameBuiltinTest {
protected:
    // Also runs when an ASSERT ends a test early, so a rollback flag left on cannot reach the next
    // test. The struct's root goes before its value is freed, and the base teardown comes last.
    void TearDown() override
    {
        Run_SetRollbackRunning(false);
        // The pointer is still null in the tests that build no struct, and those have no root to
        // remove.
        if (structObject != nullptr) GcRemoveRoot(structObject);
        RValueFree(&structValue);
        GameBuiltinTest::TearDown();
    }

    bool Deactivated(const CInstance* instance) const { return (instance->flags & InstanceFlag_Deactivated) != 0; }

    // Freed by TearDown in every test, so it is value-initialised for those that never fill it.
    RValue structValue{};
    KWObjectBase* structObject = nullptr;
};

TEST_F(InstanceBuiltins, FindSkipsDeactivatedInstancesAndAnswersMinusFourOutOfRange)
{
    CInstance* first = At(Mover, 0, 0);
    CInstance* second = At(Mover, 50, 0);
    first->Deactivate();
    // The deactivated instance takes up no index: position 0 is already the second mover, which
    // leaves position 1 past the end.
    EXPECT_EQ(ReferenceOf(Call("instance_find", nullptr, {R(Mover), R(0)})), second->id);
    // Number is used here because a failed find gives a plain real, not a reference as a
    // successful one does.
    EXPECT_EQ(Number("instance_find", nullptr, {R(Mover), R(-1)}), Target_Noone);
    EXPECT_EQ(Number("instance_find", nullptr, {R(Mover), R(1)}), Target_Noone);
}

TEST_F(InstanceBuiltins, ExistsNumberAndIdGet)
{
    CInstance* self = At(Mover, 0, 0);
    RValue array{};
    CreateArray(&array, 1, 100001.0);
    // From here the fixture's TearDown frees the array.
    kept.push_back(array);
    EXPECT_EQ(Number("instance_exists", self, {Undefined()}), 0);
    EXPECT_EQ(Number("instance_exists", self, {array}), 0);
    EXPECT_EQ(Number("instance_exists", self, {RValue_InstanceRef(self->id)}), 1);
    EXPECT_EQ(Number("instance_number", self, {R(Target_Self)}), 1);
    // Target_Self counts one instance when a self is given and none when the call has no self.
    EXPECT_EQ(Number("instance_number", nullptr, {R(Target_Self)}), 0);
    EXPECT_EQ(Number("instance_number", self, {R(Mover)}), 1);
    EXPECT_EQ(Number("instance_id_get", nullptr, {R(0)}), self->id) << "a real, not a reference";
    EXPECT_EQ(Number("instance_id_get", nullptr, {R(1)}), Target_Noone);
}

TEST_F(InstanceBuiltins, NearestAndFurthest)
{
    CInstance* first = At(Mover, 10, 0);
    CInstance* second = At(Mover, -10, 0);
    // Both movers are 10 pixels from the origin. The one made first wins the tie in both searches.
    EXPECT_EQ(ReferenceOf(Call("instance_nearest", nullptr, {R(0), R(0), R(Mover)})), first->id) << "a tie";
    EXPECT_EQ(ReferenceOf(Call("instance_furthest", nullptr, {R(0), R(0), R(Target_All)})), first->id) << "a tie";
    // From (-9, 0) the second mover is 1 pixel away and the first 19.
    EXPECT_EQ(ReferenceOf(Call("instance_nearest", nullptr, {R(-9), R(0), R(Mover)})), second->id);
    // An instance id, self and other find nothing here, even though the first mover exists and is
    // itself passed as self.
    for (double target : {double(first->id), double(Target_Self), double(Target_Other)}) {
        EXPECT_EQ(Number("instance_nearest", first, {R(0), R(0), R(target)}), Target_Noone) << target;
        EXPECT_EQ(Number("instance_furthest", first, {R(0), R(0), R(target)}), Target_Noone) << target;
    }
}

TEST_F(InstanceBuiltins, CreationResultsAndFailures)
{
    // The arguments are x, y, depth and object, so -3 has to arrive in the instance's depth.
    const RValue made = Call("instance_create_depth", nullptr, {R(5), R(6), R(-3), R(Mover)});
    CInstance* instance = Instance_FindById(ReferenceOf(made));
    ASSERT_NE(instance, nullptr);
    EXPECT_FLOAT_EQ(instance->depth, -3);

    ErrorsShown shown;
    RValue missing{};
    std::string printed = ErrorsOf([&] { missing = Call("instance_create_depth", nullptr, {R(0), R(0), R(0), R(77)}); });
    // This failure is a reference to -1, while the unknown layer below gives a reference to
    // Target_Noone. Both are references, so a caller cannot tell failure from the kind of the
    // result.
    EXPECT_EQ(ReferenceOf(missing), -1);
    EXPECT_TRUE(Mentions(printed, "Creating instance for non-existing object: 77")) << printed;

    RValue name{};
    RValueSetString(&name, "Nowhere");
    kept.push_back(name);
    printed = ErrorsOf([&] { missing = Call("instance_create_layer", nullptr, {R(0), R(0), name, R(Mover)}); });
    EXPECT_EQ(ReferenceOf(missing), Target_Noone);
    EXPECT_TRUE(Mentions(printed, "specified layer \"Nowhere\" does not exist")) << printed;
}

TEST_F(InstanceBuiltins, TheCreationStructIsSeenByCreateNotByPreCreate)
{
    structObject = RValueInitNewStruct(&structValue);
    // Only the test holds the struct, so it is made a root to keep the garbage collector from
    // taking it before or during the call.
    GcAddRoot(structObject);
    const int32_t hp = VarName_FindOrAdd("hp");
    RValue five = R(5);
    RValueSet(structObject->GetOrAddMember(hp), &five);
    // Each flag starts as the opposite of what is expected, so an event that never runs fails the
    // test too.
    bool seenBeforeCreate = true, seenInCreate = false;
    // The wall is used because it is the loaded object with events: its pre-create event runs code
    // 1 and its create event code 2. A null from FindMember means the struct's hp has not been put
    // on the new instance yet.
    Handlers[1] = [&](CInstance* self, CInstance*) { seenBeforeCreate = self->FindMember(hp) != nullptr; };
    Handlers[2] = [&](CInstance* self, CInstance*) { seenInCreate = self->FindMember(hp) != nullptr; };
    Call("instance_create_depth", nullptr, {R(0), R(0), R(0), R(Wall), structValue});
    EXPECT_FALSE(seenBeforeCreate);
    EXPECT_TRUE(seenInCreate);
}

TEST_F(InstanceBuiltins, CopyMakesANewIdAndRunsTheCreationEventsWhenAsked)
{
    CInstance* self = At(Wall, 40, 50);
    int creates = 0;
    // Installed after the original was placed, so the counter sees the copy's create event alone.
    Handlers[2] = [&](CInstance*, CInstance*) { ++creates; };
    const RValue copy = Call("instance_copy", self, {R(1)});
    CInstance* made = Instance_FindById(ReferenceOf(copy));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, self);
    EXPECT_FLOAT_EQ(made->x, 40);
    EXPECT_EQ(creates, 1);
    // The original and its copy.
    EXPECT_EQ(Number("instance_number", nullptr, {R(Wall)}), 2);
}

// An instance whose object was deleted has no object definition; its copy is made all the same,
// of the same object index and with no definition, with the creation events asked for or not.
TEST_F(InstanceBuiltins, AnInstanceOfADeletedObjectIsCopied)
{
    CInstance* self = At(Wall, 40, 50);
    EXPECT_EQ(Number("object_delete", nullptr, {R(Wall)}), 1);
    // Deleting the object leaves its instances in the room with a null definition. The loop below
    // depends on that state, so the test stops here if it does not hold.
    ASSERT_EQ(self->objectDefinition, nullptr);
    for (double events : {0.0, 1.0}) {
        CInstance* made = Instance_FindById(ReferenceOf(Call("instance_copy", self, {R(events)})));
        ASSERT_NE(made, nullptr) << events;
        EXPECT_NE(made, self) << events;
        EXPECT_EQ(made->objectIndex, Wall) << events;
        EXPECT_EQ(made->objectDefinition, nullptr) << events;
        EXPECT_FLOAT_EQ(made->x, 40) << events;
        EXPECT_FLOAT_EQ(made->y, 50) << events;
    }
}

TEST_F(InstanceBuiltins, AManagedObjectIsNotChangedDuringARollbackGame)
{
    CInstance* self = At(Mover, 0, 0);
    // The flag sits on the object definition, not on this one instance, and is therefore cleared
    // again at the end of the test.
    self->objectDefinition->flags |= ObjectFlag_Managed;
    // The refusal is tested with both conditions met: a managed object and a running rollback
    // game.
    Run_SetRollbackRunning(true);
    ErrorsShown shown;
    const std::string printed = ErrorsOf([&] { Call("instance_change", self, {R(Wall), R(0)}); });
    EXPECT_TRUE(Mentions(printed, "Unable to change managed object: No error")) << printed;
    // The instance still has the mover's definition, so the refused call changed nothing.
    EXPECT_EQ(self->objectDefinition->index, Mover);
    self->objectDefinition->flags &= ~ObjectFlag_Managed;
}

TEST_F(InstanceBuiltins, DeactivateAllReachesAnInstanceMadeJustBefore)
{
    CInstance* self = At(Mover, 0, 0);
    // This first call runs before the second mover exists. The later one must pick up an instance
    // created since then.
    Call("instance_deactivate_all", self, {R(1)});
    const RValue made = Call("instance_create_depth", nullptr, {R(5), R(6), R(0), R(Mover)});
    Call("instance_deactivate_all", self, {R(1)});
    // The lookup by id has to find deactivated instances as well, or this check could not reach
    // the new mover.
    EXPECT_TRUE(Deactivated(Instance_FindById(ReferenceOf(made))));
    EXPECT_FALSE(Deactivated(self)) << "notme";
    Call("instance_activate_all", nullptr, {});
    EXPECT_FALSE(Deactivated(Instance_FindById(ReferenceOf(made))));
}

TEST_F(InstanceBuiltins, RegionsWithInsideAndNotMe)
{
    CInstance* self = At(Mover, 10, 10);
    CInstance* touching = At(Mover, 100, 100);  // its box touches the square's corner
    CInstance* outside = At(Mover, 200, 200);
    // The region runs from (0, 0) to (100, 100). Self's box, 10 to 26, lies inside and is spared
    // by the last argument alone. The second mover's box starts at 100, so touching the edge is
    // enough to count as inside.
    Call("instance_deactivate_region", self, {R(0), R(0), R(100), R(100), R(1), R(1)});
    EXPECT_FALSE(Deactivated(self));
    EXPECT_TRUE(Deactivated(touching));
    EXPECT_FALSE(Deactivated(outside));

    Call("instance_deactivate_region", self, {R(0), R(0), R(150), R(150), R(0), R(0)});
    EXPECT_TRUE(Deactivated(outside)) << "inside false takes those entirely outside";
    // Not-me is off this time. Self stays active because its box lies within the region and this
    // call takes what is outside.
    EXPECT_FALSE(Deactivated(self));
}

TEST_F(InstanceBuiltins, ActivateRegionJudgesSpriteLessInstancesByPosition)
{
    CInstance* bareOut = At(Bare, 300, 300);
    CInstance* bareIn = At(Bare, 50, 50);
    CInstance* boxed = At(Mover, 95, 95);  // position inside, box reaching out
    for (CInstance* instance : {bareOut, bareIn, boxed}) instance->Deactivate();
    // With inside false the call activates what lies outside. The object without a sprite at (300,
    // 300) qualifies by its position. The mover's box runs from 95 to 111 and reaches over the
    // edge at 100, so it is not entirely outside.
    Call("instance_activate_region", nullptr, {R(0), R(0), R(100), R(100), R(0)});
    EXPECT_FALSE(Deactivated(bareOut));
    EXPECT_TRUE(Deactivated(bareIn));
    EXPECT_TRUE(Deactivated(boxed)) << "its box touches the region";
    // With inside true the two left over are activated: one for its position, the other for a box
    // that overlaps the region.
    Call("instance_activate_region", nullptr, {R(0), R(0), R(100), R(100), R(1)});
    EXPECT_FALSE(Deactivated(bareIn));
    EXPECT_FALSE(Deactivated(boxed));
}
