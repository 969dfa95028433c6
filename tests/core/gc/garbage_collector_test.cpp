#include "core/gc/collector_test_support.h"

#include "core/errors/script_exception.h"
#include "core/methods/method_call.h"
#include "core/objects/object_prototypes.h"
#include "core/runtime/startup_settings.h"
#include "draw/views/camera.h"
#include "motion/physics/physics_object.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A chain of `length` structs from `head`, each holding the next as "next".
std::vector<KWObjectBase*> BuildChain(KWObjectBase* head, int32_t length)
{
    std::vector<KWObjectBase*> chain;
    KWObjectBase* previous = head;
    for (int32_t i = 0; i < length; ++i) {
        KWObjectBase* next = NewStruct();
        KWObjectBase::AddObjectMember(previous, "next", next, 7);
        chain.push_back(next);
        previous = next;
    }
    return chain;
}

// Steps with no time budget until the collection has started and is still marking. The least
// work a step does grows with the objects made since the last step, whichever test made them, so
// it starts from none.
void StartIncrementalCollection()
{
    Gc.smoothedWork = 0;
    Gc.previousLiveCount = -1;
    GcSetTargetFrameTime(0);
    GC_Collect(-1);
    ASSERT_EQ(Gc.phase, GcPhase::Marking) << "the chain is too long to mark in one step";
}

int disposeCalls;
KWObjectBase* resurrectInto;

void CountDispose(RValue&, KWObjectBase* self, KWObjectBase*, int32_t, RValue*)
{
    ++disposeCalls;
    if (resurrectInto) KWObjectBase::AddObjectMember(resurrectInto, "saved", self, 7);
}

void ThrowFromDispose(RValue&, KWObjectBase*, KWObjectBase*, int32_t, RValue*)
{
    ++disposeCalls;
    GcOwnerPush(nullptr);
    GcOwnerPush(nullptr);
    throw KWVSLException{RValue_Real(1)};
}

void AddDispose(KWObjectBase* object, BuiltinFn body, const char* member = "@@Dispose@@")
{
    VarName_FindOrAdd(member);
    KWObjectBase::AddObjectMember(object, member, JS_CreateNativeFunction(body, 0), 7);
}

// What an unreachable object runs before it goes: "@@Dispose@@" once the game has started, and a
// plain struct's "dispose" member when the main thread frees.
struct DisposeHook {
    const char* member;
    bool threadFrees;
};
constexpr DisposeHook kDisposeHooks[] = {{"@@Dispose@@", true}, {"dispose", false}};

class TrackedPhysics : public CPhysicsObject {
public:
    explicit TrackedPhysics(bool* deleted) : deleted_(deleted) {}
    ~TrackedPhysics() override { *deleted_ = true; }

private:
    bool* deleted_;
};

}  // namespace

TEST_F(CollectorTest, KeepsWhatRootsReachAndFreesTheRest)
{
    KWObjectBase* root = NewStruct();
    GcAddRoot(root);
    std::vector<KWObjectBase*> kept = BuildChain(root, 50);
    KWObjectBase* lost = NewStruct();
    BuildChain(lost, 50);
    CWeakRef* keptWatch = NewWeakRef(kept.back());
    CWeakRef* lostWatch = NewWeakRef(lost);
    GcAddRoot(keptWatch);
    GcAddRoot(lostWatch);

    CollectFully();

    RValue keptRef = ReadRef(keptWatch);
    RValue lostRef = ReadRef(lostWatch);
    EXPECT_EQ(RValueKind(&keptRef), ValueKind_Object);
    EXPECT_EQ(keptRef.object, kept.back());
    EXPECT_EQ(RValueKind(&lostRef), ValueKind_Undefined) << "a freed target reads undefined";
    EXPECT_EQ(Member(kept[10], "next")->object, kept[11]);
}

// A shared prototype may be made before the game registers its globals; a collection then must
// not free it under the pointer that holds it.
TEST_F(CollectorTest, RootsMadeBeforeTheGlobalsSurviveACollection)
{
    GcReleaseGlobals();
    KWObjectBase* early = NewStruct();
    GcAddRoot(early);
    CWeakRef* watch = NewWeakRef(early);
    GcAddRoot(watch);

    CollectFully();

    RValue ref = ReadRef(watch);
    EXPECT_EQ(RValueKind(&ref), ValueKind_Object);
    EXPECT_EQ(ref.object, early);
}

// A rooted object deleted directly before the globals are registered (a sprite's sequence in a
// test without them) must not reach the root container when they are.
TEST_F(CollectorTest, ARootDeletedBeforeTheGlobalsNeverReachesTheirContainer)
{
    const int32_t rootsBefore = rootContainer->objects.count;
    GcReleaseGlobals();
    KWObjectBase* kept = NewStruct();
    GcAddRoot(kept);
    KWObjectBase* deleted = NewStruct();
    GcAddRoot(deleted);
    delete deleted;

    GcRegisterGlobals(globalObject, rootContainer);

    EXPECT_EQ(rootContainer->objects.count, rootsBefore + 1);
    EXPECT_NE(rootContainer->objects.Find(kept), nullptr);
}

TEST_F(CollectorTest, AnObjectMadeWhileMarkingSurvivesThatCollection)
{
    KWObjectBase* root = NewStruct();
    GcAddRoot(root);
    BuildChain(root, 20000);
    StartIncrementalCollection();
    KWObjectBase* fresh = NewStruct();
    EXPECT_FALSE(GcInSweptRange(fresh->tableSlot));
    CWeakRef* watch = NewWeakRef(fresh);
    GcAddRoot(watch);
    while (Gc.phase != GcPhase::Idle) GC_Collect(-1);
    GcWaitForThread();
    GcProcessDeferredFrees();
    EXPECT_EQ(watch->target, fresh) << "never marked, but made after the collection began";
    GcSetTargetFrameTime(100);
    CollectFully();
    EXPECT_EQ(watch->target, nullptr);
}

TEST_F(CollectorTest, BarrierPushesAYoungObjectStoredIntoAMarkedOwnerOnly)
{
    KWObjectBase* root = NewStruct();
    GcAddRoot(root);
    std::vector<KWObjectBase*> chain = BuildChain(root, 20000);
    KWObjectBase* youngA = NewStruct();
    KWObjectBase* youngB = NewStruct();
    StartIncrementalCollection();
    KWObjectBase* marked = nullptr;
    KWObjectBase* unmarked = nullptr;
    for (KWObjectBase* object : chain) {
        if (GcIsMarked(object) && GcInSweptRange(object->tableSlot)) marked = object;
        if (!GcIsMarked(object) && !(object->objectFlags & ObjectFlag_Queued)) unmarked = object;
    }
    ASSERT_NE(marked, nullptr);
    ASSERT_NE(unmarked, nullptr);

    KWObjectBase::AddObjectMember(unmarked, "held", youngB, 7);
    EXPECT_FALSE(youngB->objectFlags & ObjectFlag_Queued) << "the unmarked owner will be traced";
    KWObjectBase::AddObjectMember(marked, "held", youngA, 7);
    EXPECT_TRUE(youngA->objectFlags & ObjectFlag_Queued);

    CWeakRef* watchA = NewWeakRef(youngA);
    CWeakRef* watchB = NewWeakRef(youngB);
    GcAddRoot(watchA);
    GcAddRoot(watchB);
    while (Gc.phase != GcPhase::Idle) GC_Collect(-1);
    EXPECT_EQ(watchA->target, youngA);
    EXPECT_EQ(watchB->target, youngB);
}

TEST_F(CollectorTest, OlderOwnersRememberTheYoungObjectsTheyHold)
{
    KWObjectBase* old = NewStruct();
    GcAddRoot(old);
    old->generation = 3;
    KWObjectBase* young = NewStruct();
    KWObjectBase::AddObjectMember(old, "held", young, 7);
    EXPECT_NE(Gc.generations[0].rememberedSet.Find(young), nullptr);
    for (int32_t k = 1; k < 3; ++k) EXPECT_NE(Gc.generations[k].rememberedSet.Find(old), nullptr) << k;
    EXPECT_EQ(Gc.generations[3].rememberedSet.Find(old), nullptr);
}

// An object freed by its own code leaves every remembered set up to its generation and the grey
// stack, whether or not the sets of the younger generations hold anything.
TEST_F(CollectorTest, AForgottenObjectLeavesTheRememberedSetsAndTheGreyStack)
{
    for (const bool youngestSetHolds : {false, true}) {
        KWObjectBase* other = NewStruct();
        if (youngestSetHolds) Gc.generations[0].rememberedSet.Insert(other, other);
        KWObjectBase* gone = NewStruct();
        gone->generation = 2;
        for (int32_t k = 1; k <= 2; ++k) Gc.generations[k].rememberedSet.Insert(gone, gone);
        GcQueueForMark(gone, true);
        ASSERT_TRUE(gone->objectFlags & ObjectFlag_Queued);
        const int32_t greyAt = Gc.greyCount - 1;

        GcForgetObject(gone);
        for (int32_t k = 0; k <= 2; ++k) EXPECT_EQ(Gc.generations[k].rememberedSet.Find(gone), nullptr) << youngestSetHolds << " " << k;
        EXPECT_EQ(Gc.grey[greyAt].object, nullptr) << youngestSetHolds;
        EXPECT_FALSE(gone->objectFlags & ObjectFlag_Queued) << youngestSetHolds;
        EXPECT_EQ(gone->tableSlot, -1) << youngestSetHolds;
        if (youngestSetHolds) {
            EXPECT_NE(Gc.generations[0].rememberedSet.Find(other), nullptr) << "the others stay";
        }
        Gc.generations[0].rememberedSet.Remove(other);
        KWObjectBase::FreeObject(gone, false);
    }
}

TEST_F(CollectorTest, DisposeRunsOnceAndTheNextCollectionFrees)
{
    RunnerStarted = true;
    resurrectInto = nullptr;
    for (const DisposeHook& hook : kDisposeHooks) {
        SCOPED_TRACE(hook.member);
        GcSetThreadFrees(hook.threadFrees);
        disposeCalls = 0;
        KWObjectBase* doomed = NewStruct();
        AddDispose(doomed, CountDispose, hook.member);
        CWeakRef* watch = NewWeakRef(doomed);
        GcAddRoot(watch);

        CollectFully();
        EXPECT_EQ(disposeCalls, 1);
        EXPECT_EQ(watch->target, doomed) << "the collection that disposes frees nothing";
        EXPECT_TRUE(doomed->objectFlags & ObjectFlag_Disposed);

        CollectFully();
        EXPECT_EQ(disposeCalls, 1);
        EXPECT_EQ(watch->target, nullptr);
    }
}

TEST_F(CollectorTest, ADisposeMethodThatKeepsItsObjectLetsItLive)
{
    RunnerStarted = true;
    for (const DisposeHook& hook : kDisposeHooks) {
        SCOPED_TRACE(hook.member);
        GcSetThreadFrees(hook.threadFrees);
        disposeCalls = 0;
        KWObjectBase* keeper = NewStruct();
        GcAddRoot(keeper);
        resurrectInto = keeper;
        KWObjectBase* doomed = NewStruct();
        SetMember(doomed, "score", RValue_Real(5));
        AddDispose(doomed, CountDispose, hook.member);
        CWeakRef* watch = NewWeakRef(doomed);
        GcAddRoot(watch);

        CollectFully();
        CollectFully();
        resurrectInto = nullptr;
        EXPECT_EQ(disposeCalls, 1);
        ASSERT_EQ(watch->target, doomed);
        EXPECT_EQ(Member(keeper, "saved")->object, doomed);
        ASSERT_NE(Member(doomed, "score"), nullptr);
        EXPECT_EQ(Member(doomed, "score")->real, 5);
        EXPECT_FALSE(doomed->objectFlags & ObjectFlag_Disposed) << "marked again, so disposed is cleared";
    }
}

TEST_F(CollectorTest, AThrowingDisposeLeavesTheCollectorIdleAndTheOwnerStackAsItWas)
{
    RunnerStarted = true;
    disposeCalls = 0;
    KWObjectBase* doomed = NewStruct();
    AddDispose(doomed, ThrowFromDispose);
    KWObjectBase* owner = NewStruct();
    GcAddRoot(owner);
    GcOwnerScope scope(owner);
    testing::internal::CaptureStdout();
    CollectFully();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(disposeCalls, 1);
    EXPECT_EQ(Gc.phase, GcPhase::Idle);
    EXPECT_EQ(GcOwnerTop(), owner);
    CollectFully();
    EXPECT_EQ(disposeCalls, 1);
}

// The largest budget a script can set is a step that marks until it is done, not a deadline
// wrapped into the past.
TEST_F(CollectorTest, TheLargestBudgetMarksTheWholeGraphInOneStep)
{
    KWObjectBase* root = NewStruct();
    GcAddRoot(root);
    BuildChain(root, 20000);
    Gc.smoothedWork = 0;
    Gc.previousLiveCount = -1;
    GcSetTargetFrameTime(INT64_MAX);
    GC_Collect(-1);
    EXPECT_NE(Gc.phase, GcPhase::Marking);
    GcSetTargetFrameTime(100);
}

TEST_F(CollectorTest, CollectRequestRunsACompleteDepthThreeCollection)
{
    KWObjectBase* root = NewStruct();
    GcAddRoot(root);
    BuildChain(root, 5000);
    GcSetTargetFrameTime(0);
    GcRequestCollect();
    GC_Collect(-1);
    EXPECT_EQ(Gc.phase, GcPhase::Idle);
    GcStats stats;
    GcGetStats(&stats);
    EXPECT_EQ(stats.generationCollected, 3);
    EXPECT_GE(stats.objectsTouched, 5000);
}

TEST_F(CollectorTest, DisabledCollectionDoesNothingUnlessRequested)
{
    NewStruct();
    GcSetEnabled(false);
    const int32_t live = Gc.table.liveCount;
    GC_Collect(-1);
    GC_Collect(0);
    EXPECT_EQ(Gc.table.liveCount, live);
    GcRequestCollect();
    GC_Collect(-1);
    GcWaitForThread();
    EXPECT_EQ(Gc.table.liveCount, live - 1);
}

TEST_F(CollectorTest, PromotionFollowsTheDepth)
{
    struct Case {
        int32_t depth;
        int32_t after[5];  // the generation of an object that started in generation k
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4}}, {1, {0, 1, 2, 3, 4}}, {2, {1, 1, 2, 3, 4}}, {4, {1, 2, 3, 3, 4}},
    };
    for (const Case& c : cases) {
        KWObjectBase* objects[5];
        for (int32_t k = 0; k < 5; ++k) {
            objects[k] = NewStruct();
            GcAddRoot(objects[k]);
            objects[k]->generation = k;
            Gc.generations[k].ExtendSlotRange(objects[k]->tableSlot);
        }
        CollectFully(c.depth);
        for (int32_t k = 0; k < 5; ++k) {
            EXPECT_EQ(objects[k]->generation, c.after[k]) << "depth " << c.depth << ", born in " << k;
            GcRemoveRoot(objects[k]);
        }
    }
}

TEST_F(CollectorTest, CompactionMovesSurvivorsDownAndKeepsTheirSlotsTrue)
{
    std::vector<KWObjectBase*> survivors;
    for (int32_t i = 0; i < 200; ++i) {
        KWObjectBase* object = NewStruct();
        if (i % 3 == 0) {
            GcAddRoot(object);
            survivors.push_back(object);
        }
    }
    CollectFully(0);
    const int32_t highest = survivors.back()->tableSlot;
    CollectFully(2);
    EXPECT_LT(survivors.back()->tableSlot, highest);
    for (KWObjectBase* object : survivors) EXPECT_EQ(Gc.table.objects[object->tableSlot], object);
}

TEST_F(CollectorTest, DepthNeverRisesAboveThreeByItself)
{
    KWObjectBase* root = NewStruct();
    GcAddRoot(root);
    BuildChain(root, 400);
    CollectFully(3);
    GcGeneration& third = Gc.generations[3];
    third.referenceMarked = 50;
    third.referenceFreed = 0;
    third.lastFrame = Gc.frame;
    GC_Collect(3);
    EXPECT_EQ(Gc.nextDepth, 3);
    EXPECT_EQ(third.referenceMarked, third.marked);
}

TEST_F(CollectorTest, ObjectTableGrowsAndNeverHandsOutASlotBeingSwept)
{
    NewStruct();
    Gc.sweptStart = 0;
    Gc.sweptEnd = Gc.table.capacity / 2;
    std::vector<KWObjectBase*> made;
    const int32_t capacity = Gc.table.capacity;
    for (int32_t i = 0; i < capacity; ++i) {
        made.push_back(NewStruct());
        EXPECT_FALSE(GcInSweptRange(made.back()->tableSlot));
    }
    EXPECT_GT(Gc.table.capacity, capacity);
    Gc.sweptStart = Gc.sweptEnd = 0;
}

TEST_F(CollectorTest, ObjectTableGrowsOnlyWhenNoSlotOutsideTheSweptRangeIsFree)
{
    NewStruct();
    const int32_t capacity = Gc.table.capacity;
    while (Gc.table.liveCount < capacity / 4) NewStruct();
    Gc.sweptStart = 0;
    Gc.sweptEnd = capacity / 2;
    int32_t inside = 0;
    int32_t freeOutside = 0;
    for (int32_t slot = 0; slot < capacity; ++slot) {
        if (GcInSweptRange(slot)) inside += Gc.table.objects[slot] != nullptr;
        else freeOutside += Gc.table.objects[slot] == nullptr;
    }
    ASSERT_GT(inside, 0) << "live objects inside the range are what the old rule counted twice";
    for (int32_t i = 0; i < freeOutside; ++i) EXPECT_FALSE(GcInSweptRange(NewStruct()->tableSlot));
    EXPECT_EQ(Gc.table.capacity, capacity);
    NewStruct();
    EXPECT_GT(Gc.table.capacity, capacity);
    Gc.sweptStart = Gc.sweptEnd = 0;
}

// Steps that wait for the collector thread leave a collection marking over the young generation's
// range while the program makes more objects elsewhere.
TEST_F(CollectorTest, AYoungCollectionNarrowsTheRangeToItsSurvivorsAndHandsTheirSlotsOutAgain)
{
    int32_t first = INT32_MAX, last = -1;
    for (int32_t i = 0; i < 300; ++i) {
        const int32_t slot = NewStruct()->tableSlot;
        first = std::min(first, slot);
        last = std::max(last, slot);
    }
    KWObjectBase* kept = NewStruct();
    GcAddRoot(kept);
    CollectFully(0);
    EXPECT_EQ(Gc.generations[0].slotMin, kept->tableSlot);
    EXPECT_EQ(Gc.generations[0].slotMax, kept->tableSlot);

    const int32_t capacity = Gc.table.capacity;
    Gc.sweptStart = first;
    Gc.sweptEnd = last + 1;
    EXPECT_FALSE(GcInSweptRange(NewStruct()->tableSlot));
    CollectFully(0);
    for (int32_t i = 0; i < 300; ++i) {
        const int32_t slot = NewStruct()->tableSlot;
        EXPECT_TRUE(slot >= first && slot <= last) << "the freed slots come back first";
    }
    EXPECT_EQ(Gc.table.capacity, capacity);
}

TEST_F(CollectorTest, OwnerStackPopsNeverBelowEmptyAndCutsBack)
{
    KWObjectBase* a = NewStruct();
    KWObjectBase* b = NewStruct();
    const int32_t depth = GcOwnerDepth();
    GcOwnerPush(a);
    {
        GcOwnerScope scope(b);
        EXPECT_EQ(GcOwnerTop(), b);
    }
    EXPECT_EQ(GcOwnerTop(), a);
    GcOwnerPush(b);
    GcOwnerPush(b);
    GcOwnerCutBack(depth + 1);
    EXPECT_EQ(GcOwnerTop(), a);
    GcOwnerPop(100);
    EXPECT_EQ(GcOwnerTop(), nullptr);
    EXPECT_EQ(GcOwnerDepth(), 0);
}

TEST_F(CollectorTest, RemovingARootDeletesAnInstancePhysicsObjectAndShrinksTheSet)
{
    std::vector<KWObjectBase*> roots;
    for (int32_t i = 0; i < 64; ++i) {
        roots.push_back(NewStruct());
        GcAddRoot(roots.back());
    }
    const int32_t grown = rootContainer->objects.capacity;
    for (KWObjectBase* root : roots) GcRemoveRoot(root);
    EXPECT_LT(rootContainer->objects.capacity, grown);

    bool deleted = false;
    CInstance* instance = new CInstance(0, 0, 100001, 0, false);
    instance->physicsObject = new TrackedPhysics(&deleted);
    GcAddRoot(instance);
    GcRemoveRoot(instance);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(instance->physicsObject, nullptr);
}

TEST_F(CollectorTest, RoomHeldObjectsAreRootsWhileARoomIsCurrent)
{
    CRoom room;
    KWObjectBase* cameraSelf = NewStruct();
    CameraCallbackSelf = cameraSelf;
    CWeakRef* watch = NewWeakRef(cameraSelf);
    GcAddRoot(watch);
    CurrentRoom = &room;
    CollectFully();
    EXPECT_EQ(watch->target, cameraSelf);
    CurrentRoom = nullptr;
    CollectFully();
    EXPECT_EQ(watch->target, nullptr);
    CameraCallbackSelf = nullptr;
}

// Strings and arrays held by dead objects are released on the main thread after the hand-off,
// with the collector thread running.
TEST_F(CollectorTest, TheThreadHandsSharedStringsAndArraysBack)
{
    GcStartThread();
    KWObjectBase* root = NewStruct();
    GcAddRoot(root);
    RefDynamicArrayOfRValue* shared = NewArray(3);
    SetMember(root, "array", ArrayValue(shared));
    RValue text;
    RValueInitString(&text, "shared text");
    // Garbage an earlier test in this process left would otherwise go in the count's difference.
    CollectFully();
    const int32_t liveAtStart = Gc.table.liveCount;
    for (int32_t i = 0; i < 100; ++i) {
        KWObjectBase* doomed = NewStruct();
        SetMember(doomed, "array", ArrayValue(shared));
        SetMember(doomed, "text", text);
        RefDynamicArrayOfRValue* inner = NewArray(2);
        SetElement(inner, 0, ArrayValue(shared));
        SetElement(inner, 1, text);
        SetMember(doomed, "inner", ArrayValue(inner));
    }
    EXPECT_EQ(shared->referenceCount, 201);
    CollectFully();
    EXPECT_EQ(shared->referenceCount, 1);
    EXPECT_EQ(text.text->referenceCount.load(), 1);
    EXPECT_EQ(Gc.table.liveCount, liveAtStart);
    RValueFree(&text);
}

// An object whose free on the collector thread waits until the test opens the gate: it keeps the
// thread busy for as long as a test needs.
class GatedObject : public KWObjectBase {
public:
    GatedObject() : KWObjectBase(0, ValueKind_Unset)
    {
        objectKind = ObjectKind_Container;
        GcRegisterObject(this);
    }
    void FreeOnThread(bool keepMap, DeferralList* list) override
    {
        gate.wait(false);
        FreeMembers(keepMap, list);
        delete this;
    }
    static inline std::atomic<bool> gate{false};
};

// Opens the gate when the test leaves, however it leaves, so that the thread can be joined.
struct GateOpener {
    ~GateOpener()
    {
        GatedObject::gate = true;
        GatedObject::gate.notify_all();
    }
};

// Steps that waited for a late thread kept their collection open, and every object made meanwhile
// took a slot beyond the swept range: the garbage piled up and the table grew with it.
TEST_F(CollectorTest, StepsSweepWhileTheThreadIsStillFreeing)
{
    GcStartThread();
    GatedObject::gate = false;
    int32_t liveAtStart = 0;
    {
        const GateOpener opener;
        new GatedObject();
        GC_Collect(0);
        ASSERT_TRUE(GcThreadBusy()) << "the thread holds the gated object";
        liveAtStart = Gc.table.liveCount;
        for (int32_t step = 0; step < 20; ++step) {
            for (int32_t i = 0; i < 1000; ++i) NewStruct();
            GC_Collect(-1);
            ASSERT_EQ(Gc.phase, GcPhase::Idle) << "step " << step;
        }
        EXPECT_TRUE(GcThreadBusy());
        EXPECT_LT(Gc.table.liveCount, liveAtStart + 1000) << "each step frees the last step's garbage";
    }
    CollectFully();
    EXPECT_EQ(Gc.table.liveCount, liveAtStart);
    EXPECT_EQ(Gc.deferredFreeCount, 0);
}

// A dead struct whose members fit the map its recycling keeps is recycled by the sweep itself, so
// its string goes back at once even while the thread is busy; a struct with a larger map waits
// for the thread.
TEST_F(CollectorTest, TheSweepRecyclesSmallStructsItselfAndHandsLargerOnesToTheThread)
{
    GcStartThread();
    GatedObject::gate = false;
    RValue text;
    RValueInitString(&text, "held by the dead");
    {
        const GateOpener opener;
        new GatedObject();
        GC_Collect(0);
        ASSERT_TRUE(GcThreadBusy()) << "the thread holds the gated object";
        SetMember(NewStruct(), "text", text);
        KWObjectBase* large = NewStruct();
        for (int32_t i = 0; i <= KeptMemberMapCapacity; ++i) SetMember(large, ("m" + std::to_string(i)).c_str(), text);
        ASSERT_GT(large->memberMap->capacity, KeptMemberMapCapacity);
        const int32_t held = text.text->referenceCount.load();
        GC_Collect(-1);
        ASSERT_EQ(Gc.phase, GcPhase::Idle);
        EXPECT_EQ(text.text->referenceCount.load(), held - 1) << "only the small struct's member is released";
        EXPECT_FALSE(NewStruct()->HasMember("text"));
    }
    CollectFully();
    EXPECT_EQ(text.text->referenceCount.load(), 1);
    RValueFree(&text);
}

// The main thread goes on changing its pending lists while the collector thread deletes dead
// instances: the delete leaves those lists alone, their links having been cut before the hand-off.
TEST_F(CollectorTest, TheThreadDeletesDeadInstancesWhileTheMainThreadChangesItsLists)
{
    GcStartThread();
    CInstance* live = new CInstance(0, 0, 100001, 0, false);
    GcAddRoot(live);
    CollectFully();
    for (int32_t i = 0; i < 2000; ++i) new CInstance(0, 0, 100002 + i, 0, false);
    GC_Collect(4);
    for (int32_t pass = 0; GcThreadBusy() || pass < 100; ++pass) {
        for (int32_t i = 0; i < 64; ++i) Run_DepthChangeList.push_back(live);
        Run_DepthChangeList.clear();
        Run_DepthChangeList.shrink_to_fit();
    }
    Run_DepthChangeList.push_back(live);
    GcWaitForThread();
    GcProcessDeferredFrees();
    EXPECT_EQ(Run_DepthChangeList, std::vector<CInstance*>{live});
    Run_DepthChangeList.clear();
    GcRemoveRoot(live);
}

TEST_F(CollectorTest, ThreadFreesOffFreesOnTheMainThreadAndRunsDisposeMembers)
{
    GcSetThreadFrees(false);
    CollectFully();
    disposeCalls = 0;
    resurrectInto = nullptr;
    KWObjectBase* doomed = NewStruct();
    KWObjectBase::AddObjectMember(doomed, "dispose", JS_CreateNativeFunction(CountDispose, 0), 7);
    CollectFully();
    EXPECT_EQ(disposeCalls, 1);
    EXPECT_EQ(Gc.deferredFreeCount, 0);
}

// The sweep's slot order may reach a dead array before the dead struct or array that holds it;
// no holder's release may land in an array already deleted.
TEST_F(CollectorTest, ThreadFreesOffReleasesEveryHolderBeforeDeletingItsArrays)
{
    GcSetThreadFrees(false);
    CollectFully();
    const int32_t liveAtStart = Gc.table.liveCount;
    RefDynamicArrayOfRValue* list = NewArray(1);
    KWObjectBase* holder = NewStruct();
    SetMember(holder, "list", ArrayValue(list));
    RefDynamicArrayOfRValue* inner = NewArray(1);
    RefDynamicArrayOfRValue* outer = NewArray(1);
    SetElement(outer, 0, ArrayValue(inner));
    ASSERT_LT(list->tableSlot, holder->tableSlot);
    ASSERT_LT(inner->tableSlot, outer->tableSlot);

    CollectFully();
    EXPECT_EQ(Gc.table.liveCount, liveAtStart);
    EXPECT_EQ(Gc.deferredFreeCount, 0);
}

TEST_F(CollectorTest, StatisticsCountTheGenerations)
{
    for (int32_t i = 0; i < 10; ++i) GcAddRoot(NewStruct());
    CollectFully(0);
    GcStats stats;
    GcGetStats(&stats);
    EXPECT_EQ(stats.generationCount, 5);
    EXPECT_EQ(stats.generationCollected, 0);
    EXPECT_EQ(stats.objectsInGeneration[0], 10);
    EXPECT_EQ(stats.objectsInGeneration[4], 2) << "the global struct and the root container";
}

// The shutdown's forced collection follows the "-headless" switch as the command line sets it:
// skipped while it is on, run once it is off.
TEST_F(CollectorTest, TheForcedCollectionIsSkippedWhenHeadless)
{
    CWeakRef* lostWatch = NewWeakRef(NewStruct());
    GcAddRoot(lostWatch);
    const bool wasHeadless = Startup.headless;
    Startup.headless = true;
    GC_CollectAll();
    RValue lostRef = ReadRef(lostWatch);
    EXPECT_EQ(RValueKind(&lostRef), ValueKind_Object) << "nothing collected while headless";
    Startup.headless = false;
    GC_CollectAll();
    lostRef = ReadRef(lostWatch);
    EXPECT_EQ(RValueKind(&lostRef), ValueKind_Undefined);
    Startup.headless = wasHeadless;
}

namespace {

// The ways a run ends, each the collector's side of it: the run's objects are freed, and its
// globals let go, in the order the runner does it. The reset that ends a shutdown is left out: it
// would leave the objects a headless run never collected outside every generation's range.
struct RunEnd {
    const char* name;
    void (*end)(KWObjectBase* freed);
    bool releasesGlobals;  // a restart keeps them for the game it starts again
};

constexpr RunEnd kRunEnds[] = {
    {"a headless shutdown, which skips the forced collection",
     [](KWObjectBase* freed) {
         GcAbandonCollection();
         delete freed;
         GcReleaseGlobals();
         const bool wasHeadless = Startup.headless;
         Startup.headless = true;
         GC_CollectAll();
         Startup.headless = wasHeadless;
     },
     true},
    {"a shutdown whose tables go before the globals are released",
     [](KWObjectBase* freed) {
         delete freed;
         GcReleaseGlobals();
     },
     true},
    {"a failed load, or a loader, that lets its globals go and frees its objects",
     [](KWObjectBase* freed) {
         GcReleaseGlobals();
         delete freed;
     },
     true},
    {"a restart with the collector switched off, whose forced collection does nothing",
     [](KWObjectBase* freed) {
         GcSetEnabled(false);
         GcAbandonCollection();
         delete freed;
         GC_Collect(4);
         GcSetEnabled(true);
     },
     false},
};

bool InSomeRememberedSet(KWObjectBase* object)
{
    for (GcGeneration& generation : Gc.generations)
        if (generation.rememberedSet.Find(object)) return true;
    return false;
}

}  // namespace

// A run ends while a collection is marking its objects, some of which it frees (the middle of a
// rooted chain); another run with globals of its own then runs frames. No collection of the new
// run may mark from the ended run: neither the grey stack nor the old root container, which
// remembered sets hold while it keeps young roots.
TEST_F(CollectorTest, ARunEndedInTheMiddleOfACollectionLeavesTheNextRunsFramesNothingOfIt)
{
    for (const RunEnd& runEnd : kRunEnds) {
        SCOPED_TRACE(runEnd.name);
        KWObjectBase* oldGlobal = Gc.globalObject;
        GCObjectContainer* oldContainer = Gc.rootContainer;
        KWObjectBase* root = NewStruct();
        GcAddRoot(root);
        std::vector<KWObjectBase*> chain = BuildChain(root, 2000);
        Gc.nextDepth = 3;
        StartIncrementalCollection();
        runEnd.end(chain[1500]);

        EXPECT_EQ(Gc.phase, GcPhase::Idle) << "the collection of the ended run goes with it";
        EXPECT_EQ(Gc.greyCount, 0);
        if (runEnd.releasesGlobals) {
            EXPECT_FALSE(InSomeRememberedSet(oldContainer));
            EXPECT_FALSE(InSomeRememberedSet(oldGlobal));
            EXPECT_FALSE(InSomeRememberedSet(root)) << "a young root of the ended run is marked by no later run";
            GcSetNewObjectGeneration(4);
            KWObjectBase* newGlobal = NewStruct();
            auto* newContainer = new GCObjectContainer();
            KWObjectBase::AddObjectMember(newGlobal, "ObjectContainer", newContainer, 0);
            GcRegisterGlobals(newGlobal, newContainer);
            GcSetNewObjectGeneration(0);
        } else {
            GcRemoveRoot(root);
        }
        KWObjectBase* newRoot = NewStruct();
        GcAddRoot(newRoot);
        CWeakRef* watch = NewWeakRef(BuildChain(newRoot, 100).back());
        GcAddRoot(watch);
        GcSetTargetFrameTime(0);
        for (int32_t frame = 0; frame < 400; ++frame) GC_Collect(-1);
        for (int32_t depth = 0; depth <= GcOldestGeneration; ++depth) CollectFully(depth);
        GcSetTargetFrameTime(100);

        RValue ref = ReadRef(watch);
        EXPECT_EQ(RValueKind(&ref), ValueKind_Object) << "the new run keeps what its roots reach";
    }
}
