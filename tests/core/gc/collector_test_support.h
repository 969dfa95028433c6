// A fixture that gives each collector test the root objects the game data loader makes (the
// global struct in generation 4 holding the root container) and frees every object afterwards,
// plus small builders for objects, arrays and the values that link them.
#pragma once

#include "core/arrays/ref_dynamic_array.h"
#include "core/data_image/data_file_format.h"
#include "core/gc/garbage_collector.h"
#include "core/gc/garbage_collector_state.h"
#include "core/memory/memory_manager.h"
#include "core/methods/script_ref.h"
#include "core/objects/gc_object_container.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/objects/weak_ref.h"
#include "core/runtime/runner_state.h"
#include "core/values/value_copy.h"

#include <gtest/gtest.h>

inline KWObjectBase* NewStruct() { return KWObjectBase::Allocate(0, ValueKind_Unset, ObjectKind_Struct, false); }

inline RValue ObjectValue(KWObjectBase* object)
{
    RValue value;
    value.object = object;
    value.flags = 0;
    value.kind = ValueKind_Object;
    return value;
}

inline RValue ArrayValue(RefDynamicArrayOfRValue* array)
{
    RValue value;
    value.array = array;
    value.flags = 0;
    value.kind = ValueKind_Array;
    return value;
}


inline RValue Undefined()
{
    RValue value;
    value.i64 = 0;
    value.flags = 0;
    value.kind = ValueKind_Undefined;
    return value;
}

// An array of `length` numbers 0, 1, ...
inline RefDynamicArrayOfRValue* NewArray(int32_t length)
{
    RefDynamicArrayOfRValue* array = new RefDynamicArrayOfRValue();
    array->elements = static_cast<RValue*>(MM_Alloc(sizeof(RValue) * uint64_t(length), true));
    array->length = array->capacity = length;
    for (int32_t i = 0; i < length; ++i) array->elements[i] = RValue_Real(i);
    return array;
}

inline void SetElement(RefDynamicArrayOfRValue* array, int32_t index, RValue value)
{
    GcOwnerScope owner(array);
    RValueAssign(&array->elements[index], &value);
}

inline void SetMember(KWObjectBase* object, const char* name, RValue value)
{
    KWObjectBase::AddValueMember(object, name, &value, 7);
}

inline RValue* Member(KWObjectBase* object, const char* name) { return object->FindMapMember(VarName_Find(name)); }

// A weak reference to `target`, entered in the target's list as weak_ref_create does.
inline CWeakRef* NewWeakRef(KWObjectBase* target)
{
    CWeakRef* weakRef = new CWeakRef();
    weakRef->SetTarget(target);
    target->AddWeakRef(weakRef);
    return weakRef;
}

// What script code reads from "ref".
inline RValue ReadRef(CWeakRef* weakRef)
{
    RValue copy;
    RValueSetUnset(&copy);
    RValueAssign(&copy, weakRef->GetMemberRef(VarName_Find("ref")));
    return copy;
}

class CollectorTest : public testing::Test {
protected:
    void SetUp() override
    {
        DataFileFormat15 = true;  // names are kept as the current data-file format keeps them
        GcSetNewObjectGeneration(4);
        globalObject = NewStruct();
        rootContainer = new GCObjectContainer();
        KWObjectBase::AddObjectMember(globalObject, "ObjectContainer", rootContainer, 0);
        GcRegisterGlobals(globalObject, rootContainer);
        GcSetNewObjectGeneration(0);
        GcSetTargetFrameTime(100);
        GcSetEnabled(true);
    }

    void TearDown() override
    {
        RunnerStarted = false;
        GcSetThreadFrees(true);
        GcReleaseGlobals();
        GC_CollectAll();
        GcWaitAndReset();
        GcStopThread();
        GcOwnerCutBack(0);
        ASSERT_EQ(Gc.table.liveCount, 0) << "every object is freed once the globals are released";
    }

    // Runs full collections until the last one completed (a dispose pass may end one early), then
    // finishes the hand-off.
    static void CollectFully(int32_t depth = 4)
    {
        GC_Collect(depth);
        GcWaitForThread();
        GcProcessDeferredFrees();
    }

    KWObjectBase* globalObject = nullptr;
    GCObjectContainer* rootContainer = nullptr;
};
