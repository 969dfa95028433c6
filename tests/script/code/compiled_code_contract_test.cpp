// The shape of a compiled game function as the runtime expects it: it makes its self the array
// owner on entry, restores the caller's on exit, and does its arithmetic and element writes
// through the value operators and the element routines.
#include "core/arrays/array_value.h"
#include "core/gc/collector_test_support.h"
#include "core/values/value_operators.h"

namespace {

using CompiledCode = CollectorTest;

// counter[index] += 1 on the array a member of self holds, as `a[i]++` compiles.
RValue* IncrementElement(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    KWObjectBase* savedOwner = CurrentArrayOwner;
    CurrentArrayOwner = self;
    RValueIncrement(Array_WritableElement(args[0], static_cast<int32_t>(args[1]->real)));
    CurrentArrayOwner = savedOwner;
    return result;
}

}  // namespace

TEST_F(CompiledCode, AFunctionWritesItsOwnCopyOfAnArrayItSharesWithItsCaller)
{
    KWObjectBase* caller = NewStruct();
    KWObjectBase* callee = NewStruct();
    CurrentArrayOwner = caller;
    RValue callers = ArrayValue(NewArray(3));
    callers.array->SetOwner(caller);
    callers.array->referenceCount = 1;
    RValue passed = callers;
    RValueCopy(&passed, &callers);
    RValue index = RValue_Real(1);
    RValue* args[] = {&passed, &index};
    RValue result = Undefined();

    IncrementElement(callee, callee, &result, 2, args);
    IncrementElement(callee, callee, &result, 2, args);

    EXPECT_EQ(CurrentArrayOwner, caller);
    EXPECT_EQ(passed.array->owner, callee);
    EXPECT_EQ(passed.array->elements[1].real, 3) << "the second write changed the callee's copy in place";
    EXPECT_EQ(callers.array->elements[1].real, 1);
    CurrentArrayOwner = nullptr;
}
