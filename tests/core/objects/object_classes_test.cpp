/*
 * Checks the object classes built on the script object base: instances, weak references, methods,
 * arrays and object containers. Many cases root one object, hang others from it, run a full
 * collection and look through a rooted weak reference to see who survived. Cases that start the
 * collector thread also check how work is split, with links and shared references dropped on the
 * main thread and deletion left to the collector thread. Several cases touch global lists or
 * tables and put them back by hand before they end.
 */
#include "core/gc/collector_test_support.h"

#include "core/arrays/array_value.h"
#include "core/builtins/builtin_function_table.h"
#include "core/methods/method_call.h"
#include "core/methods/property_accessor.h"
#include "core/text/shared_text.h"
#include "motion/physics/physics_object.h"
#include "script/code/code.h"
#include "script/code/function_values.h"
#include "script/code/script.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "sprites/skeletons/skeleton_instance.h"

#include <string>

namespace {

using ObjectClasses = CollectorTest;

// The bodies are empty because the function index test needs these functions for their addresses
// alone.
void BuiltinA(RValue&, KWObjectBase*, KWObjectBase*, int32_t, RValue*) {}
void BuiltinB(RValue&, KWObjectBase*, KWObjectBase*, int32_t, RValue*) {}
RValue* CompiledA(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) { return result; }

// Reports its own deletion by raising a counter that the test owns, so the counter must outlive
// the object.
class TrackedClass : public CPhysicsObject {
public:
    explicit TrackedClass(int* deletions) : deletions_(deletions) {}
    ~TrackedClass() override { ++*deletions_; }

private:
    int* deletions_;
};

class TrackedSkeleton : public CSkeletonInstance {
public:
    explicit TrackedSkeleton(int* deletions) : deletions_(deletions) {}
    ~TrackedSkeleton() override { ++*deletions_; }

private:
    int* deletions_;
};

// Installs a script table for one test.
class ClassScriptTable {
public:
    // Copies the entries into a member because the global table points straight into that storage,
    // and the initializer list's array would not last beyond the constructor call. Entries may be
    // null, which stands for an id without a script.
    explicit ClassScriptTable(std::initializer_list<CScript*> entries) : entries_(entries)
    {
        scripts = entries_.data();
        scriptCount = static_cast<int32_t>(entries_.size());
    }
    ~ClassScriptTable()
    {
        // The globals must not keep pointing into the vector, which is destroyed right after this
        // body.
        scripts = nullptr;
        scriptCount = 0;
    }

private:
    std::vector<CScript*> entries_;
};

}  // namespace

TEST_F(ObjectClasses, ANewInstanceStartsFromItsDefaults)
{
    // Arguments are the position 10, 20, the id 100001 and an object index of -1, so the checks
    // below can tell given values from defaults.
    CInstance* instance = new CInstance(10, 20, 100001, -1, false);
    for (int32_t alarm : instance->alarms) EXPECT_EQ(alarm, -1);
    EXPECT_EQ(instance->gravityDirection, 270.0f);
    EXPECT_EQ(instance->imageXScale, 1.0f);
    EXPECT_EQ(instance->imageYScale, 1.0f);
    EXPECT_EQ(instance->imageAlpha, 1.0f);
    EXPECT_EQ(instance->imageBlend, 0xFFFFFFu);
    EXPECT_EQ(instance->pathAndTimeline, nullptr);
    EXPECT_EQ(instance->layer, -1);
    EXPECT_EQ(instance->flags, InstanceFlag_DrawnBySequence);
    EXPECT_EQ(instance->objectIndex, 0) << "-1 is stored as 0";
    EXPECT_EQ(instance->xStart, 10);
    EXPECT_EQ(instance->yPrevious, 20);
    EXPECT_EQ(instance->objectKind, ObjectKind_Instance);
    ASSERT_NE(instance->prototype, nullptr);
    EXPECT_STREQ(instance->prototype->className, "[[Instance]]");
    EXPECT_GE(instance->tableSlot, 0);
}

TEST_F(ObjectClasses, ThePathAndTimelineRecordIsMadeWithItsDefaultsOnFirstUse)
{
    CInstance* instance = new CInstance(0, 0, 100001, 0, false);
    CInstancePathAndTimeline* record = instance->PathAndTimeline();
    EXPECT_EQ(record->timelineSpeed, 1.0f);
    EXPECT_EQ(record->pathIndex, -1);
    EXPECT_EQ(record->timelineIndex, -1);
    EXPECT_EQ(record->pathPosition, 0);
    // A second call must return the record already made. A new one would lose the values set since
    // the first call.
    EXPECT_EQ(instance->PathAndTimeline(), record);
}

// The tree is the main thread's: a freed member leaves it, and both of its lists, before the
// collector thread deletes the instance.
TEST_F(ObjectClasses, AFreedTreeMemberLeavesTheTreeBeforeTheCollectorThreadDeletesIt)
{
    // With the thread running, deletion happens away from the main thread, so the tree and lists
    // must be cleared beforehand.
    GcStartThread();
    CollisionTree_Reset();
    CInstance* instance = new CInstance(0, 0, 100001, 0, false);
    // Nothing roots the instance. Being in the tree and in both lists does not keep it alive, so
    // the collection below frees it.
    CollisionTree->Insert(CollisionTree_KeyRect(instance->Box()), instance, 0);
    instance->flags |= InstanceFlag_InCollisionTree;
    CollisionTree_LinkAtHead(instance->updateLink, TreeUpdateList);
    CollisionTree_LinkAtHead(instance->checkLink, CollisionCheckList);
    CollectFully();
    // The rectangle reaches a million units in each direction from the origin, so an entry left
    // for this instance at 0, 0 would be found.
    EXPECT_EQ(CollisionTree->Search({-1e6f, -1e6f, 1e6f, 1e6f}, nullptr, nullptr), 0);
    // The lists are rings with a head link, so a head that points at itself means empty.
    EXPECT_EQ(TreeUpdateList.next, &TreeUpdateList);
    EXPECT_EQ(CollisionCheckList.next, &CollisionCheckList);
    delete CollisionTree;
    // The pointer is global, so it is cleared after the delete to keep later tests from reaching
    // the old tree.
    CollisionTree = nullptr;
}

TEST_F(ObjectClasses, AFreedInstanceCutsItsLinksOnTheMainThreadAndDiesOnTheCollectorThread)
{
    GcStartThread();
    int deletions = 0;
    CInstance* instance = new CInstance(0, 0, 100001, 0, false);
    instance->physicsObject = new TrackedClass(&deletions);
    instance->skeletonInstance = new TrackedSkeleton(&deletions);
    instance->flags |= InstanceFlag_InCollisionTree;
    CInstanceLink pending;
    // Forms a ring of the instance's link and a local one. When the instance is freed its link
    // must drop out, which leaves pending pointing at itself.
    instance->updateLink.Append(&pending);
    instance->AddToWithList();
    CWeakRef* watch = NewWeakRef(instance);
    // Roots the weak reference and not the instance, so the watch survives to report that its
    // target is gone.
    GcAddRoot(watch);
    CollectFully();
    EXPECT_EQ(watch->target, nullptr);
    // One count comes from the physics object and one from the skeleton, so both owned parts were
    // deleted by the time CollectFully returned.
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(pending.next, &pending) << "left the pending list";
    EXPECT_EQ(WithTargetList.next, &WithTargetList);
}

TEST_F(ObjectClasses, AnInstanceMarksItsSequenceInstance)
{
    CInstance* instance = new CInstance(0, 0, 100001, 0, false);
    GcAddRoot(instance);
    KWObjectBase* sequence = NewStruct();
    // This is the one strong link to the sequence, as the watch below is weak. If the instance did
    // not mark it, the collection would clear the watch.
    instance->SetSequenceInstance(sequence);
    CWeakRef* watch = NewWeakRef(sequence);
    GcAddRoot(watch);
    CollectFully();
    EXPECT_EQ(watch->target, sequence);
}

TEST_F(ObjectClasses, TheWithListHoldsAnInstanceOnceAndMovesItToTheEnd)
{
    CInstance* a = new CInstance(0, 0, 100001, 0, false);
    CInstance* b = new CInstance(0, 0, 100002, 0, false);
    EXPECT_FALSE(a->AddToWithListOnce());
    EXPECT_FALSE(b->AddToWithListOnce());
    // The result tells whether the instance was on the list already: false for the first a and b,
    // true now. The repeated add moves a behind b, so the order is b, a.
    EXPECT_TRUE(a->AddToWithListOnce());
    EXPECT_EQ(WithTargetList.next->instance, b);
    EXPECT_EQ(WithTargetList.previous->instance, a);
    // Two steps from the head reach a, and the third returns to the head, so a was moved and not
    // entered twice.
    EXPECT_EQ(WithTargetList.next->next->next, &WithTargetList);
    // The list is global, so both instances leave it before the test ends.
    a->withLink.Unlink();
    b->withLink.Unlink();
}

TEST_F(ObjectClasses, AWeakReferenceToAFreedTargetReadsUndefinedAndStaysUsable)
{
    KWObjectBase* target = NewStruct();
    CWeakRef* weakRef = NewWeakRef(target);
    GcAddRoot(weakRef);
    EXPECT_STREQ(weakRef->className, "WeakRef");
    EXPECT_EQ(ReadRef(weakRef).object, target);
    // The target has no root and the weak reference does, so this frees the target and leaves a
    // reference with nothing to point at.
    CollectFully();
    EXPECT_EQ(ReadRef(weakRef).kind, ValueKind_Undefined);
    KWObjectBase* next = NewStruct();
    GcAddRoot(next);
    // Retargeting takes two calls: SetTarget points the reference at the object, and AddWeakRef
    // enters it in that object's list, through which a freed target clears its references.
    weakRef->SetTarget(next);
    next->AddWeakRef(weakRef);
    EXPECT_EQ(ReadRef(weakRef).object, next);
}

TEST_F(ObjectClasses, IndexingTheRefPropertyIsAnError)
{
    CWeakRef* weakRef = NewWeakRef(NewStruct());
    RValue result = Undefined();
    testing::internal::CaptureStdout();
    // Passes the cell of "ref" itself as if it held an array. The error is printed and not thrown,
    // so the test captures standard output.
    Array_GetValue(&result, weakRef->FindMapMember(VarName_Find("ref")), weakRef, 0, false, false);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("trying to index a property which is not an array"),
              std::string::npos);
}

TEST_F(ObjectClasses, SettingANewTargetLeavesTheOldTargetsList)
{
    KWObjectBase* first = NewStruct();
    KWObjectBase* second = NewStruct();
    CWeakRef* weakRef = NewWeakRef(first);
    // Without leaving the first target's list here, freeing that target later would clear a
    // reference that already points elsewhere.
    weakRef->SetTarget(second);
    second->AddWeakRef(weakRef);
    EXPECT_EQ(first->weakRefCount, 0u);
    EXPECT_EQ(second->weakRefCount, 1u);
}

TEST_F(ObjectClasses, AMethodKeepsItsBoundSelfScopeAndStaticsAlive)
{
    CScriptRef* method = new CScriptRef();
    GcAddRoot(method);
    EXPECT_STREQ(method->prototype->className, "[[Method]]");
    KWObjectBase* bound = NewStruct();
    KWObjectBase* scope = NewStruct();
    KWObjectBase* statics = NewStruct();
    {
        // RValueAssign is not told which object holds the cell, so this scope names the method as
        // owner for the stores made inside it.
        GcOwnerScope owner(method);
        RValue value = ObjectValue(bound);
        RValueAssign(&method->boundSelf, &value);
        value = ObjectValue(scope);
        RValueAssign(&method->scope, &value);
    }
    method->prototypeObject = statics;
    // prototypeObject is a raw pointer set by plain assignment, so the barrier has to be run by
    // hand.
    GcWriteBarrier(method, statics);
    std::vector<CWeakRef*> watches{NewWeakRef(bound), NewWeakRef(scope), NewWeakRef(statics)};
    for (CWeakRef* watch : watches) GcAddRoot(watch);
    CollectFully();
    for (CWeakRef* watch : watches) EXPECT_NE(watch->target, nullptr);
}

TEST_F(ObjectClasses, ABoundMethodRunsWithItsBoundSelf)
{
    // Static because a lambda passed as a plain function pointer cannot capture a local variable.
    static KWObjectBase* seenSelf;
    CScriptRef* method = JS_CreateNativeFunction(
        [](RValue&, KWObjectBase* self, KWObjectBase*, int32_t, RValue*) { seenSelf = self; }, 0);
    KWObjectBase* bound = NewStruct();
    method->boundSelf = ObjectValue(bound);
    RValue result = Undefined();
    // A different struct is passed as self, so seeing bound in the callback proves that the bound
    // self replaces the caller's.
    CallMethodObject(NewStruct(), nullptr, &result, method, 0, nullptr);
    EXPECT_EQ(seenSelf, bound);
    EXPECT_EQ(Member(method, "length")->real, 0);
}

TEST_F(ObjectClasses, ArraysMarkTheirElementsAndTheThreadDefersThem)
{
    GcStartThread();
    RefDynamicArrayOfRValue* kept = NewArray(2);
    GcAddRoot(kept);
    KWObjectBase* element = NewStruct();
    SetElement(kept, 0, ObjectValue(element));
    CWeakRef* watch = NewWeakRef(element);
    GcAddRoot(watch);
    RefDynamicArrayOfRValue* shared = NewArray(1);
    // shared is now held by the rooted array and, after the next store, by the dropped one too,
    // which makes its count 2. After the collection the dead array's share must be gone, leaving
    // 1.
    SetElement(kept, 1, ArrayValue(shared));
    RefDynamicArrayOfRValue* dropped = NewArray(1);
    SetElement(dropped, 0, ArrayValue(shared));
    EXPECT_EQ(shared->referenceCount, 2);
    CollectFully();
    EXPECT_EQ(watch->target, element);
    EXPECT_EQ(shared->referenceCount, 1) << "the dead array's reference is dropped on the main thread";
    EXPECT_EQ(Gc.deferral.arrayCount, 1) << "the dead array waits for the next hand-off";
}

TEST_F(ObjectClasses, FunctionIndicesComeFromTheScriptAndBuiltinTables)
{
    Builtin_Register("builtin_a", BuiltinA, 0);
    Builtin_Register("builtin_b", BuiltinB, 1);
    // Indices follow registration order, so the builtin registered last has the index count - 1.
    const int32_t b = Function_Count() - 1;
    CScript bytecode;
    bytecode.code = new CCode(0, 0);
    LinkFunctionEntry entry{"vsl_Script_a", CompiledA, nullptr};
    CScript compiled;
    compiled.compiledEntry = &entry;
    // The position in the table gives the script id: compiled is ScriptIdBase + 0, the null entry
    // + 1 and bytecode + 2.
    ClassScriptTable table{&compiled, nullptr, &bytecode};

    CScriptRef* method = new CScriptRef();
    // The steps below set one of the three function fields at a time and clear the one before, so
    // each lookup has a single source to go by.
    method->nativeFunction = BuiltinB;
    EXPECT_EQ(Method_GetFunctionIndex(method), b);
    method->nativeFunction = nullptr;
    method->script = &bytecode;
    EXPECT_EQ(Method_GetFunctionIndex(method), ScriptIdBase + 2);
    method->script = nullptr;
    method->compiledFunction = CompiledA;
    EXPECT_EQ(Method_GetFunctionIndex(method), ScriptIdBase + 0);
    method->compiledFunction = nullptr;
    // A native function that was never registered has no index, so the result is -1.
    method->nativeFunction = [](RValue&, KWObjectBase*, KWObjectBase*, int32_t, RValue*) {};
    EXPECT_EQ(Method_GetFunctionIndex(method), -1);

    struct Case {
        RValue value;
        bool function;
    };
    // The same id as the bytecode script but stored as a 64-bit integer, to show that the check
    // does not depend on the number being a real.
    RValue int64Script;
    int64Script.i64 = ScriptIdBase + 2;
    int64Script.flags = 0;
    int64Script.kind = ValueKind_Int64;
    // The numbers probe the edges of both tables: one past the last builtin, a negative, 1e300
    // which fits no integer index, the null script entry at + 1 and the first id past the table at
    // + 3.
    const Case cases[] = {
        {ObjectValue(method), true},
        {ObjectValue(NewStruct()), false},
        {RValue_Real(b), true},
        {RValue_Real(Function_Count()), false},
        {RValue_Real(-1), false},
        {RValue_Real(1e300), false},
        {RValue_Real(ScriptIdBase + 0), true},
        {RValue_Real(ScriptIdBase + 1), false},
        {int64Script, true},
        {RValue_Real(ScriptIdBase + 3), false},
        {Undefined(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(Value_IsFunction(&c.value), c.function) << c.value.real;
    // Drops the two builtins registered above so that they do not stay in the global table.
    Function_FreeTable();
}

TEST_F(ObjectClasses, AMethodReadsAsFunctionAndItsName)
{
    CScriptRef* method = new CScriptRef();
    RValue text = Undefined();
    // The method has no name yet, so the text is the bare word, with no trailing space.
    Method_ToText(&text, method);
    EXPECT_STREQ(text.text->text, "function");
    method->name = "vsl_Script_walk";
    Method_ToText(&text, method);
    EXPECT_STREQ(text.text->text, "function vsl_Script_walk");
    RValueFree(&text);
}

TEST_F(ObjectClasses, ContainersKeepTheirSetAlive)
{
    GCObjectContainer* container = new GCObjectContainer();
    GcAddRoot(container);
    KWObjectBase* held = NewStruct();
    container->objects.Insert(held, held);
    // The set is changed directly, so the new reference from the container is reported to the
    // collector by hand.
    GcWriteBarrier(container, held);
    CWeakRef* watch = NewWeakRef(held);
    GcAddRoot(watch);
    CollectFully();
    EXPECT_EQ(watch->target, held);
    // With the entry removed nothing strong refers to held, so the second collection frees it and
    // clears the watch. This shows that the set was what kept it alive.
    container->objects.Remove(held);
    CollectFully();
    EXPECT_EQ(watch->target, nullptr);
}
