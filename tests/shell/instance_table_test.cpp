// The instance id map, iteration by every kind of target while instances come and go, and the
// instance count.
#include "object_test_support.h"

#include "core/global_object.h"

namespace {

// Collects everything an iteration yields, in order and with repeats kept, so the tests can
// compare both sequence and duplicates.
std::vector<KWObjectBase*> Visit(int32_t target, KWObjectBase* self = nullptr, KWObjectBase* other = nullptr,
                                 bool includeDeactivated = false)
{
    std::vector<KWObjectBase*> seen;
    InstanceIterator it;
    InstanceIterator::Init(it, target, self, other, includeDeactivated);
    while (KWObjectBase* current = InstanceIterator::Next(it)) {
        seen.push_back(current);
        // Next does not move on by itself; leaving this out would return the same instance for
        // ever.
        InstanceIterator::Advance(it);
    }
    return seen;
}

using Seen = std::vector<KWObjectBase*>;

}  // namespace

class InstanceTable : public ObjectTest {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first. The position in the LoadObjects list is the
        // object index that Make and the targets use.
        ObjectTest::SetUp();
        // 0 base; 1 derived from 0; 2 other; 3 a leaf below 1; 4 without instances.
        LoadObjects({Named("base"), Named("derived", 0), Named("other"), Named("leaf", 1), Named("empty")});
        // Iterating over all instances and counting both depend on a current room, so a test that
        // clears it expects empty results.
        CurrentRoom = &room;
    }
};

TEST_F(InstanceTable, IdsFindTheirInstances)
{
    CInstance* first = Make(0);
    CInstance* second = Make(2);
    EXPECT_EQ(Instance_FindById(first->id), first);
    EXPECT_EQ(Instance_FindById(second->id), second);
    // Ids 512 apart share a bucket, so a lookup has to compare the id itself and not accept
    // whatever the bucket holds.
    EXPECT_EQ(Instance_FindById(first->id + 512), nullptr) << "same bucket, no instance";
    EXPECT_EQ(Instance_FindById(-1), nullptr);
    // Only the map entry goes; the instance lives on, which is why its id can still be read
    // afterwards.
    InstanceIdMap_Remove(first->id);
    EXPECT_EQ(Instance_FindById(first->id), nullptr);
    EXPECT_EQ(Instance_FindById(second->id), second);
}

TEST_F(InstanceTable, EveryTargetKindNamesWhatItShould)
{
    CInstance* base = Make(0);
    CInstance* derived = Make(1);
    CInstance* other = Make(2);
    CInstance* leaf = Make(3);
    EXPECT_EQ(Visit(Target_Self, base, other), (Seen{base}));
    EXPECT_EQ(Visit(Target_Other, base, other), (Seen{other}));
    EXPECT_EQ(Visit(Target_Self), Seen{});
    // Saved and put back because the global object is shared by the whole process.
    KWObjectBase* const global = GlobalObject;
    GlobalObject = base;
    EXPECT_EQ(Visit(Target_Global), (Seen{base}));
    GlobalObject = global;
    EXPECT_EQ(Visit(Target_All), (Seen{base, derived, other, leaf}));
    EXPECT_EQ(Visit(0), (Seen{base, derived, leaf})) << "an object with its descendants";
    EXPECT_EQ(Visit(1), (Seen{derived, leaf}));
    EXPECT_EQ(Visit(4), Seen{});
    EXPECT_EQ(Visit(Target_Noone), Seen{});
    EXPECT_EQ(Visit(77), Seen{}) << "no such object";
    EXPECT_EQ(Visit(leaf->id), (Seen{leaf}));
    // The leaf was made last, so the id after it is not in use yet.
    EXPECT_EQ(Visit(leaf->id + 1), Seen{});
    CurrentRoom = nullptr;
    EXPECT_EQ(Visit(Target_All), Seen{});
}

TEST_F(InstanceTable, NextWithoutAdvanceAnswersTheSameInstance)
{
    CInstance* first = Make(0);
    // A second instance gives Next something to run on to, so a Next that moved by itself would be
    // noticed.
    Make(0);
    for (int32_t target : {Target_All, 0, first->id}) {
        InstanceIterator it;
        InstanceIterator::Init(it, target, nullptr, nullptr, false);
        EXPECT_EQ(InstanceIterator::Next(it), first);
        EXPECT_EQ(InstanceIterator::Next(it), first) << target;
    }
}

TEST_F(InstanceTable, InstancesMadeOrDestroyedDuringAnIterationAreLeftToTheCaller)
{
    CInstance* first = Make(0);
    CInstance* second = Make(1);
    for (int32_t target : {Target_All, 0}) {
        Seen seen;
        // Taken before the loop changes anything. The second round therefore already includes the
        // instance made in the first, and expects one more at the end.
        Seen expected = Visit(target);
        CInstance* made = nullptr;
        InstanceIterator it;
        InstanceIterator::Init(it, target, nullptr, nullptr, false);
        while (KWObjectBase* current = InstanceIterator::Next(it)) {
            seen.push_back(current);
            if (current == first) {
                second->flags |= InstanceFlag_Destroyed;
                // Object 3 descends from 0, so the new instance belongs to both targets, and it is
                // appended while its list has not been passed yet.
                made = Make(3);
            }
            InstanceIterator::Advance(it);
        }
        expected.push_back(made);
        EXPECT_EQ(seen, expected) << target << ": appended ones are seen, destroyed ones not filtered";
        second->flags &= ~InstanceFlag_Destroyed;
    }
}

TEST_F(InstanceTable, AnInstanceChangedIntoTheObjectThisPassIsSeenOnce)
{
    CInstance* changed = Make(2);
    // As a pass leaves it: still in its old object's lists, already bound to its new one.
    changed->objectDefinition = ObjectHash_Find(4);
    changed->objectIndex = 4;
    changed->flags |= InstanceFlag_ObjectChanged;
    // The new object's own list does not hold the instance yet; this list of changes is how the
    // iteration finds it.
    ChangedObjectInstances.push_back(changed);
    EXPECT_EQ(Visit(4), (Seen{changed}));
    EXPECT_EQ(Visit(0), Seen{});
    EXPECT_EQ(Command_InstanceCount(4), 1u);
    // The instance is still stored under object 2, so the count has to go by the object it is
    // bound to now.
    EXPECT_EQ(Command_InstanceCount(2), 0u) << "the old object no longer counts it";
}

TEST_F(InstanceTable, ActivationChangesAndTheDeactivatedList)
{
    CInstance* active = Make(3);
    CInstance* waking = Make(1);
    CInstance* sleeping = Make(0);
    CInstance* dozing = Make(2);
    // The deactivated list holds instances that have left their object's lists.
    for (CInstance* instance : {waking, sleeping, dozing}) {
        instance->objectDefinition->RemoveInstance(instance);
        Unlink(room.activeInstances, instance);
        Append(room.deactivatedInstances, instance);
        // Both flags are needed: one says which list the instance is stored in, the other whether
        // it is deactivated, and the two can disagree during a pass.
        instance->flags |= InstanceFlag_InInactiveList | InstanceFlag_Deactivated;
    }
    // Activated this pass but still stored in the deactivated list.
    waking->flags &= ~InstanceFlag_Deactivated;
    // The active one is listed here as well, yet it must not be visited a second time, since its
    // object's list already yields it.
    ActivationChangedInstances = {waking, active, dozing};
    // Deactivated this pass, still in the active list.
    active->flags |= InstanceFlag_Deactivated;

    EXPECT_EQ(Visit(0), (Seen{active, waking})) << "the object's list, then the activation changes";
    // The waking one comes up twice, once from the activation changes and once from the
    // deactivated list, so code that includes deactivated instances must cope with repeats.
    EXPECT_EQ(Visit(0, nullptr, nullptr, true), (Seen{active, waking, waking, sleeping}))
        << "then the deactivated list";
    EXPECT_EQ(Visit(2, nullptr, nullptr, true), (Seen{dozing, dozing}));
    EXPECT_EQ(Visit(4, nullptr, nullptr, true), Seen{});
    // The iteration yields two instances for object 0, but the count then leaves out the active
    // one because it is flagged as deactivated.
    EXPECT_EQ(Command_InstanceCount(0), 1u) << "the waking one counts, the deactivated ones do not";
    // Counting all goes through the room's active list, which holds only the instance now flagged
    // as deactivated; the waking one is not in it yet.
    EXPECT_EQ(Command_InstanceCount(Target_All), 0u);
    EXPECT_EQ(Command_InstanceCount(waking->id), 1u);
    EXPECT_EQ(Command_InstanceCount(active->id), 0u);
    // Being named as self is not enough: the instance is deactivated and so does not exist for
    // this query, while the waking one does.
    EXPECT_FALSE(InstanceExistsDirect(active, waking, Target_Self));
    EXPECT_TRUE(InstanceExistsDirect(active, waking, Target_Other));
    EXPECT_TRUE(InstanceExistsDirect(nullptr, nullptr, 1));
    EXPECT_FALSE(InstanceExistsDirect(nullptr, nullptr, 2));
}

TEST_F(InstanceTable, CountsSkipInactiveInstancesAndNeedARoom)
{
    Make(0);
    CInstance* gone = Make(1);
    Make(3);
    // Only flagged and still in its lists, so the counts have to filter it: object 0 keeps itself
    // and the leaf, which makes 2, and object 1 keeps only the leaf.
    gone->flags |= InstanceFlag_Destroyed;
    EXPECT_EQ(Command_InstanceCount(0), 2u);
    EXPECT_EQ(Command_InstanceCount(1), 1u);
    EXPECT_EQ(Command_InstanceCount(Target_All), 2u);
    EXPECT_EQ(Command_InstanceCount(gone->id), 0u);
    EXPECT_EQ(Command_InstanceCount(Target_Self), 0u);
    EXPECT_EQ(Command_InstanceCount(Target_Noone), 0u);
    CurrentRoom = nullptr;
    EXPECT_EQ(Command_InstanceCount(0), 0u);
}
