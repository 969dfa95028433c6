// The instance id map, iteration by every kind of target while instances come and go, and the
// instance count.
#include "shell/objects/object_test_support.h"

#include "core/objects/global_object.h"

#include <algorithm>
#include <memory>
#include <random>

namespace {

// Next reports the current instance without moving on, so each turn must end with Advance or the
// loop would repeat the same one forever. The result keeps the visiting order, duplicates
// included.
std::vector<KWObjectBase*> Visit(int32_t target, KWObjectBase* self = nullptr, KWObjectBase* other = nullptr,
                                 bool includeDeactivated = false)
{
    std::vector<KWObjectBase*> seen;
    InstanceIterator it;
    InstanceIterator::Init(it, target, self, other, includeDeactivated);
    while (KWObjectBase* current = InstanceIterator::Next(it)) {
        seen.push_back(current);
        InstanceIterator::Advance(it);
    }
    return seen;
}

using Seen = std::vector<KWObjectBase*>;

}  // namespace

// The objects form a chain of 0, 1 and 3 by parentage, with 2 beside it and 4 left empty, so one
// set of instances can show an object, its descendants, a stranger and an object without any.
class InstanceTable : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // 0 base; 1 derived from 0; 2 other; 3 a leaf below 1; 4 without instances.
        LoadObjects({Named("base"), Named("derived", 0), Named("other"), Named("leaf", 1), Named("empty")});
        CurrentRoom = &room;
    }
};

TEST_F(InstanceTable, IdsFindTheirInstances)
{
    CInstance* first = Make(0);
    CInstance* second = Make(2);
    EXPECT_EQ(Instance_FindById(first->id), first);
    EXPECT_EQ(Instance_FindById(second->id), second);
    // The map picks a bucket from the low nine bits of the id, so adding 512 lands in the same
    // bucket. The lookup must therefore compare whole ids.
    EXPECT_EQ(Instance_FindById(first->id + 512), nullptr) << "same bucket, no instance";
    EXPECT_EQ(Instance_FindById(-1), nullptr);
    // Removing one id must not disturb the other, which the last check confirms.
    InstanceIdMap_Remove(first->id);
    EXPECT_EQ(Instance_FindById(first->id), nullptr);
    EXPECT_EQ(Instance_FindById(second->id), second);
}

// The map against a plain list of (id, instance) in insertion order over seeded runs: ids sharing a
// bucket, ids held by two instances at once (the first added is found and removed first), removals
// of ids not held, and the map's bucket order of every instance.
TEST_F(InstanceTable, IdsAddedAndRemovedInAnyOrderMatchAPlainList)
{
    // The map starts empty so that its full content can be compared with the model, which starts
    // empty too.
    InstanceIdMap_Clear();
    std::vector<std::unique_ptr<CInstance>> pool;
    // There are 48 instances but 24 ids, so instances 0 and 24 share one. Steps of 256 fall into
    // just two buckets: 100000 modulo 512 is 160, the next id gives 416, and the third is back at
    // 160. This makes collisions constant instead of rare.
    for (int32_t i = 0; i < 48; ++i) pool.push_back(std::make_unique<CInstance>(0, 0, 100000 + (i % 24) * 256, 0, false));
    // The loops stop at the first failure, whose seed and step are in the message, so the same run
    // can be repeated.
    for (uint32_t seed = 1; seed <= 100 && !HasFailure(); ++seed) {
        std::mt19937 random(seed);
        std::vector<CInstance*> model;
        for (int32_t step = 0; step < 300 && !HasFailure(); ++step) {
            CInstance* instance = pool[random() % pool.size()].get();
            if (random() % 2) {
                // An instance may be added again while it is already held; the model then lists it
                // twice, and the map is expected to do the same.
                InstanceIdMap_Add(instance);
                model.push_back(instance);
            } else {
                // Removal goes by id and not by instance, so it may take out the other instance
                // with that id. The model erases the first match likewise and does nothing when
                // there is none.
                InstanceIdMap_Remove(instance->id);
                auto at = std::find_if(model.begin(), model.end(), [&](CInstance* it) { return it->id == instance->id; });
                if (at != model.end()) model.erase(at);
            }
            // Every id is looked up after every step, which also catches an operation that damages
            // an entry it was not meant for.
            for (const auto& candidate : pool) {
                auto first = std::find_if(model.begin(), model.end(), [&](CInstance* it) { return it->id == candidate->id; });
                ASSERT_EQ(Instance_FindById(candidate->id), first != model.end() ? *first : nullptr)
                    << "seed " << seed << " step " << step;
            }
            std::vector<CInstance*> bucketOrder = model;
            // The sort has to be stable: within a bucket the instances must stay in the order they
            // were added, since that is the order the map reports.
            std::stable_sort(bucketOrder.begin(), bucketOrder.end(),
                             [](CInstance* a, CInstance* b) { return (a->id & 511) < (b->id & 511); });
            ASSERT_EQ(InstanceIdMap_Instances(), bucketOrder);
        }
        // Entries left from this seed would outlive the fresh model of the next one, and after the
        // last seed they would point into a pool about to be destroyed.
        InstanceIdMap_Clear();
        EXPECT_TRUE(InstanceIdMap_Instances().empty());
    }
}

TEST_F(InstanceTable, EveryTargetKindNamesWhatItShould)
{
    CInstance* base = Make(0);
    CInstance* derived = Make(1);
    CInstance* other = Make(2);
    CInstance* leaf = Make(3);
    EXPECT_EQ(Visit(Target_Self, base, other), (Seen{base}));
    EXPECT_EQ(Visit(Target_Other, base, other), (Seen{other}));
    // Without a self the target names nothing, and the iteration ends at once instead of yielding
    // null.
    EXPECT_EQ(Visit(Target_Self), Seen{});
    KWObjectBase* const global = GlobalObject;
    // An ordinary instance stands in as the global object for one check. The real one is put back
    // straight away, as other code shares the pointer.
    GlobalObject = base;
    EXPECT_EQ(Visit(Target_Global), (Seen{base}));
    GlobalObject = global;
    EXPECT_EQ(Visit(Target_All), (Seen{base, derived, other, leaf}));
    EXPECT_EQ(Visit(0), (Seen{base, derived, leaf})) << "an object with its descendants";
    // leaf is included because it descends from object 1, while base, the parent, is not.
    EXPECT_EQ(Visit(1), (Seen{derived, leaf}));
    EXPECT_EQ(Visit(4), Seen{});
    EXPECT_EQ(Visit(Target_Noone), Seen{});
    EXPECT_EQ(Visit(77), Seen{}) << "no such object";
    EXPECT_EQ(Visit(leaf->id), (Seen{leaf}));
    EXPECT_EQ(Visit(leaf->id + 1), Seen{});
    // Target_All takes its instances from the current room, so without a room there are none.
    CurrentRoom = nullptr;
    EXPECT_EQ(Visit(Target_All), Seen{});
}

TEST_F(InstanceTable, NextWithoutAdvanceAnswersTheSameInstance)
{
    CInstance* first = Make(0);
    Make(0);
    // The three targets cover iteration over the room, over an object and by a single id.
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
        // The expected list is taken before the loop changes anything. In the second round it
        // already holds the instance made in the first, so that round sees four instances and the
        // first one three.
        Seen expected = Visit(target);
        CInstance* made = nullptr;
        InstanceIterator it;
        InstanceIterator::Init(it, target, nullptr, nullptr, false);
        while (KWObjectBase* current = InstanceIterator::Next(it)) {
            seen.push_back(current);
            if (current == first) {
                // second is marked after the iteration began but before it is reached, and a new
                // leaf, which descends from object 0, is appended in the same moment.
                second->flags |= InstanceFlag_Destroyed;
                made = Make(3);
            }
            InstanceIterator::Advance(it);
        }
        expected.push_back(made);
        EXPECT_EQ(seen, expected) << target << ": appended ones are seen, destroyed ones not filtered";
        // The mark is taken back so that the next target starts with second intact.
        second->flags &= ~InstanceFlag_Destroyed;
    }
}

TEST_F(InstanceTable, AnInstanceChangedIntoTheObjectThisPassIsSeenOnce)
{
    CInstance* changed = Make(2);
    // As a pass leaves it: still in its old object's lists, already bound to its new one.
    changed->previousObjectDefinition = changed->objectDefinition;
    // Object 4 has no instances of its own, so only the list of changed instances can lead
    // Visit(4) to this one.
    changed->objectDefinition = ObjectHash_Find(4);
    changed->objectIndex = 4;
    changed->flags |= InstanceFlag_ObjectChanged;
    PendingList_Add(ChangedObjectInstances, changed);
    EXPECT_EQ(Visit(4), (Seen{changed}));
    EXPECT_EQ(Visit(0), Seen{});
    EXPECT_EQ(Command_InstanceCount(4), 1u);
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
        // The three leave their object's list and the room's active list before they are appended
        // to the deactivated one, matching the state that the two flags below claim.
        instance->objectDefinition->RemoveInstance(instance);
        Unlink(room.activeInstances, instance);
        Append(room.deactivatedInstances, instance);
        instance->flags |= InstanceFlag_InInactiveList | InstanceFlag_Deactivated;
    }
    // Activated this pass but still stored in the deactivated list.
    waking->flags &= ~InstanceFlag_Deactivated;
    // active and dozing are entered as well although they are deactivated, so the checks below
    // show how entries in this list combine with the other lists.
    for (CInstance* instance : {waking, active, dozing}) PendingList_Add(Run_ActivationChangeList, instance);
    // Deactivated this pass, still in the active list.
    active->flags |= InstanceFlag_Deactivated;

    // active comes from its object's list, as the iteration does not look at the deactivated flag,
    // and its entry in the activation changes does not make it appear twice.
    EXPECT_EQ(Visit(0), (Seen{active, waking})) << "the object's list, then the activation changes";
    // waking appears twice because it is both in the activation changes and still in the
    // deactivated list. A caller that asks for deactivated instances has to allow for such
    // repeats.
    EXPECT_EQ(Visit(0, nullptr, nullptr, true), (Seen{active, waking, waking, sleeping}))
        << "then the deactivated list";
    EXPECT_EQ(Visit(2, nullptr, nullptr, true), (Seen{dozing, dozing}));
    EXPECT_EQ(Visit(4, nullptr, nullptr, true), Seen{});
    EXPECT_EQ(Command_InstanceCount(0), 1u) << "the waking one counts, the deactivated ones do not";
    // The count for all looks at the active list, which holds just the deactivated active; waking
    // is not there yet, though it counts for its object and by its id.
    EXPECT_EQ(Command_InstanceCount(Target_All), 0u);
    EXPECT_EQ(Command_InstanceCount(waking->id), 1u);
    EXPECT_EQ(Command_InstanceCount(active->id), 0u);
    // The existence test follows the flags: self is active, which is deactivated, and other is
    // waking, which no longer is. Object 2 has only dozing, still asleep.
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
    gone->flags |= InstanceFlag_Destroyed;
    // The destroyed derived is left out, so base and leaf remain for object 0, and leaf alone for
    // object 1.
    EXPECT_EQ(Command_InstanceCount(0), 2u);
    EXPECT_EQ(Command_InstanceCount(1), 1u);
    EXPECT_EQ(Command_InstanceCount(Target_All), 2u);
    EXPECT_EQ(Command_InstanceCount(gone->id), 0u);
    EXPECT_EQ(Command_InstanceCount(Target_Self), 0u);
    EXPECT_EQ(Command_InstanceCount(Target_Noone), 0u);
    CurrentRoom = nullptr;
    // Object 0 still has its instances, so the missing room alone brings the count to 0.
    EXPECT_EQ(Command_InstanceCount(0), 0u);
}

namespace {

// The instances of an activation case, named by letter.
struct Activation {
    // The name becomes part of the test's name, so it must consist of letters and digits and be
    // unique in the suite.
    const char* name;
    int32_t target;  // a target code, or 'a'..'g' for that instance's id
    char self;       // 0 for none
    char other;
    const char* activated;  // the letters whose deactivated flag is cleared
    const char* entered;    // the letters entered into the activation changes, in order
};

}  // namespace

// Each case activates one target and reads the result as letters: Activated tells whose flag was
// cleared, Entered who was put into the activation changes. The two differ for an instance
// deactivated this very pass, which needs no move between lists. The plain tests below share the
// fixture and do not call GetParam.
class InstanceActivation : public InstanceTable, public testing::WithParamInterface<Activation> {
protected:
    // a base, deactivated this pass (still in the active list); b derived, c other, d leaf: stored
    // in the deactivated list; e base, f derived: stored deactivated but destroyed or with a managed
    // destroy pending; g base, active.
    void SetUp() override
    {
        InstanceTable::SetUp();
        // The position in this list fixes the letter: index 0 is a and index 6 is g.
        for (int32_t object : {0, 1, 2, 3, 0, 1, 0}) instances.push_back(Make(object));
        At('a')->flags |= InstanceFlag_Deactivated;
        // Storing comes after all instances are made, and the extra flags of e and f are added on
        // top of the deactivated state.
        for (char letter : {'b', 'c', 'd', 'e', 'f'}) Store(At(letter));
        At('e')->flags |= InstanceFlag_Destroyed;
        At('f')->flags |= InstanceFlag_ManagedDestroyPending;
    }

    // Letter 0 gives null, which is how a case says that there is no self or other.
    CInstance* At(char letter) const { return letter == 0 ? nullptr : instances[size_t(letter - 'a')]; }

    void Store(CInstance* instance)
    {
        instance->objectDefinition->RemoveInstance(instance);
        Unlink(room.activeInstances, instance);
        Append(room.deactivatedInstances, instance);
        instance->flags |= InstanceFlag_InInactiveList | InstanceFlag_Deactivated;
    }

    std::string Activated() const
    {
        std::string letters;
        for (size_t i = 0; i < instances.size(); ++i) {
            // g at index 6 was never deactivated, so its clear flag would wrongly count as an
            // activation.
            const bool wasDeactivated = i < 6;
            if (wasDeactivated && !(instances[i]->flags & InstanceFlag_Deactivated)) letters += char('a' + i);
        }
        return letters;
    }

    std::string Entered() const
    {
        std::string letters;
        for (CInstance* instance : Run_ActivationChangeList) {
            const auto found = std::find(instances.begin(), instances.end(), instance);
            // The letters follow the list's own order and repeat if an instance was entered twice.
            // An instance outside the seven would show as h.
            letters += char('a' + (found - instances.begin()));
        }
        return letters;
    }

    std::vector<CInstance*> instances;
};

TEST_P(InstanceActivation, ActivatesWhatTheTargetNames)
{
    const Activation& c = GetParam();
    // The letters have the values 97 to 103, which none of the target codes or object numbers in
    // the cases reach, so one field can carry both.
    const int32_t target = c.target >= 'a' && c.target <= 'g' ? At(char(c.target))->id : c.target;
    std::vector<uint32_t> before;
    for (CInstance* instance : instances) before.push_back(instance->flags);
    ActivateInstances(At(c.self), At(c.other), target);
    EXPECT_EQ(Activated(), c.activated);
    EXPECT_EQ(Entered(), c.entered);
    // Setting the deactivated bit on both sides hides that one difference, so a change to any
    // other flag fails.
    for (size_t i = 0; i < instances.size(); ++i)
        EXPECT_EQ(instances[i]->flags | InstanceFlag_Deactivated, before[i] | InstanceFlag_Deactivated)
            << char('a' + i) << ": only the deactivated flag changes";
    EXPECT_EQ(At('g')->flags, before[6]) << "an active instance is left alone";
    // b to f were stored, and all five must still be there, as activating only clears flags and
    // records the change.
    EXPECT_EQ(room.deactivatedInstances.count, 5) << "the room moves them later";
}

// All clears a to d but enters just b, c and d, since a never left the active list. Object 0
// reaches a, b and d through its descendants, and object 1 reaches b and d. The destroyed e and
// the pending f stay as they are even when named by id, and the codes that name no instances
// change nothing.
INSTANTIATE_TEST_SUITE_P(
    Targets, InstanceActivation,
    testing::Values(Activation{"SelfStored", Target_Self, 'b', 'c', "b", "b"},
                    Activation{"SelfDeactivatedThisPass", Target_Self, 'a', 0, "a", ""},
                    Activation{"SelfDestroyed", Target_Self, 'e', 'c', "", ""},
                    Activation{"SelfPendingManagedDestroy", Target_Self, 'f', 'c', "", ""},
                    Activation{"SelfActive", Target_Self, 'g', 'c', "", ""},
                    Activation{"SelfMissing", Target_Self, 0, 'c', "", ""},
                    Activation{"Other", Target_Other, 'b', 'c', "c", "c"},
                    Activation{"All", Target_All, 'b', 'c', "abcd", "bcd"},
                    Activation{"IdStored", 'd', 0, 0, "d", "d"},
                    Activation{"IdDeactivatedThisPass", 'a', 0, 0, "a", ""},
                    Activation{"IdDestroyed", 'e', 0, 0, "", ""},
                    Activation{"IdPendingManagedDestroy", 'f', 0, 0, "", ""},
                    Activation{"IdActive", 'g', 0, 0, "", ""},
                    Activation{"ObjectWithDescendants", 0, 0, 0, "abd", "bd"},
                    Activation{"ObjectWithALeafBelow", 1, 0, 0, "bd", "bd"},
                    Activation{"ObjectLeaf", 3, 0, 0, "d", "d"},
                    Activation{"ObjectWithoutInstances", 4, 0, 0, "", ""},
                    Activation{"NoSuchObject", 77, 0, 0, "", ""},
                    Activation{"Noone", Target_Noone, 'b', 'c', "", ""},
                    Activation{"Global", Target_Global, 'b', 'c', "", ""},
                    Activation{"BelowTheTargetCodes", -6, 'b', 'c', "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstanceActivation, AnInstanceIsEnteredIntoTheActivationChangesOnce)
{
    ActivateInstances(At('b'), nullptr, Target_Self);
    ActivateInstances(At('b'), nullptr, Target_Self);
    // b is already awake by now, so activating all adds c and d behind it and does not enter b
    // again.
    ActivateInstances(nullptr, nullptr, Target_All);
    EXPECT_EQ(Entered(), "bcd");
    EXPECT_EQ(Command_InstanceCount(0), 4u) << "a, g and the stored b and d count as present";
}

TEST_F(InstanceActivation, NeedsARoomForAllAndObjectsButNotForAnId)
{
    CurrentRoom = nullptr;
    ActivateInstances(nullptr, nullptr, Target_All);
    ActivateInstances(nullptr, nullptr, 0);
    EXPECT_EQ(Activated(), "");
    // An id is looked up in the id map, which does not depend on a current room, whereas the two
    // calls before it did nothing.
    ActivateInstances(nullptr, nullptr, At('c')->id);
    EXPECT_EQ(Activated(), "c");
}
