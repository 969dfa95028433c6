/*
 * Checks how arrays held in value cells are read, written, grown, cloned and refused. A write
 * first turns a cell that is no array into one, then clones an array that is shared and owned by
 * someone else, and only then grows it and stores. Reads either copy an element out or, with both
 * flags set, hand out its address for further indexing. The outcome depends on globals for the
 * current owner, copy-on-write and the last index error, which the fixture resets around each
 * test. Cells holding a property accessor bypass storage and call its getter or setter.
 */
#include "core/arrays/array_value.h"

#include "core/builtins/builtin_variable_table.h"
#include "core/gc/collector_test_support.h"
#include "core/methods/compiled_frame.h"
#include "core/methods/property_accessor.h"
#include "core/objects/global_object.h"
#include "core/values/value_test_support.h"
#include "error_capture.h"
#include "script/variables/variable_targets.h"

#include <string>

namespace {

class ArrayValues : public CollectorTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because globalObject belongs to the collector fixture and is
        // copied on the next line.
        CollectorTest::SetUp();
        GlobalObject = globalObject;
        // The index error stays set until someone clears it, so each test starts from an empty
        // record and can trust that a set one is its own.
        ArrayIndexError = {};
    }

    void TearDown() override
    {
        // These globals outlive a test. The pointers are dropped before the base tears down the
        // objects they may name, and copy-on-write is switched back on because one test leaves it
        // off.
        CurrentArrayOwner = nullptr;
        ArrayCopyOnWrite = true;
        LastElementContainer = nullptr;
        GlobalObject = nullptr;
        CollectorTest::TearDown();
    }
};

// A second value sharing the array, counted as copies count it.
RValue Share(const RValue& value)
{
    // The plain assignment copies the bits without counting; RValueCopy adds the reference. An
    // array held once therefore has a count of 2 afterwards, and the caller owns the returned
    // value.
    RValue copy = value;
    RValueCopy(&copy, &value);
    return copy;
}

// Plain read with both reference flags off: it neither grows the array nor hands out an address.
// The success flag is dropped, so an index out of range shows up only as the number 0 and a filled
// ArrayIndexError.
RValue Read(RValue* value, int32_t index, KWObjectBase* self = nullptr)
{
    RValue result = Undefined();
    Array_GetValue(&result, value, self, index, false, false);
    return result;
}

void StoreNumber(RValue* target, double number, KWObjectBase* self, int32_t index)
{
    RValue value = RValue_Real(number);
    Array_SetValue(target, &value, self, index);
}

// Getters and setters are bare function pointers and cannot capture anything, so what they receive
// is left in these variables for the test to check after the call.
int32_t accessorIndex;
RValue accessorValue;
KWObjectBase* accessorSelf;

// The index arrives as the first argument, in its integer field. Index 21 gives 42, so a result
// shows which index was passed as well as that the getter ran.
RValue* GetTwiceTheIndex(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t argc, RValue** args)
{
    accessorSelf = self;
    EXPECT_EQ(argc, 1);
    *result = RValue_Real(2.0 * static_cast<double>(args[0]->i64));
    return result;
}

RValue* RecordSet(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t argc, RValue** args)
{
    accessorSelf = self;
    EXPECT_EQ(argc, 1) << "the index follows the counted argument";
    // Copies only the bits and takes no reference, which is enough for the numbers the tests
    // store.
    accessorValue = *args[0];
    accessorIndex = static_cast<int32_t>(args[1]->i64);
    return result;
}

}  // namespace

TEST_F(ArrayValues, WritingElementFiveOfANumberMakesSixElements)
{
    RValue variable = RValue_Real(3);
    RValue seven = RValue_Real(7);
    // Index 5 needs a length of 5 + 1 = 6. The old number 3 is dropped, not kept as element 0, so
    // the elements before the written one are all 0.
    Array_SetValue(&variable, &seven, nullptr, 5);
    ASSERT_EQ(variable.kind, ValueKind_Array);
    ASSERT_EQ(variable.array->length, 6);
    for (int32_t i = 0; i < 5; ++i) {
        RValue element = Read(&variable, i);
        EXPECT_EQ(element.kind, ValueKind_Number);
        EXPECT_EQ(element.real, 0);
    }
    EXPECT_EQ(Read(&variable, 5).real, 7);
    EXPECT_EQ(variable.array->referenceCount, 1);
}

// Storage kept past a shorter length still holds the released texts' old bits: growing again
// must give zeros there, never those texts.
TEST_F(ArrayValues, ALengthCutAndGrownAgainReadsZerosWhereTextsWere)
{
    RValue value = RValue_Real(0);
    for (int32_t i = 0; i < 10; ++i) {
        RValue text = MakeString("element");
        Array_SetValue(&value, &text, nullptr, i);
        // The array holds its own reference to the text, so the local one is given up in each
        // round.
        RValueRelease(&text);
    }
    ASSERT_TRUE(Array_SetLength(value.array, 6));
    EXPECT_EQ(value.array->length, 6);
    // Writing element 9 takes the length from 6 back to 10. Elements 6, 7 and 8 are the ones
    // nobody wrote, so they must be zero numbers and not leftover text cells.
    StoreNumber(&value, 5, nullptr, 9);
    for (int32_t i = 6; i < 9; ++i) {
        EXPECT_EQ(value.array->elements[i].kind, ValueKind_Number) << i;
        EXPECT_EQ(value.array->elements[i].real, 0) << i;
    }
    // A negative length counts as 0, and emptying the array gives up its storage as well.
    ASSERT_TRUE(Array_SetLength(value.array, -1));
    EXPECT_EQ(value.array->length, 0);
    EXPECT_EQ(value.array->elements, nullptr);
}

TEST_F(ArrayValues, AWriteFromAnotherOwnerClonesASharedArray)
{
    KWObjectBase* owner = NewStruct();
    KWObjectBase* writer = NewStruct();
    CurrentArrayOwner = owner;
    RValue first = ArrayValue(Array_Create());
    StoreNumber(&first, 1, nullptr, 0);
    RValue second = Share(first);
    RefDynamicArrayOfRValue* shared = first.array;
    ASSERT_EQ(shared->referenceCount, 2);
    ASSERT_EQ(shared->owner, owner);

    // Both conditions for a clone now hold: the array has two references, and the writer is not
    // its owner. The clone takes one reference with it, leaving each array with a count of 1.
    CurrentArrayOwner = writer;
    *Array_WritableElement(&first, 0) = RValue_Real(9);
    EXPECT_NE(first.array, shared);
    EXPECT_EQ(first.array->owner, writer);
    EXPECT_EQ(first.array->referenceCount, 1);
    EXPECT_EQ(Read(&first, 0).real, 9);
    EXPECT_EQ(second.array, shared);
    EXPECT_EQ(shared->referenceCount, 1);
    EXPECT_EQ(Read(&second, 0).real, 1) << "the other value keeps the old contents";
}

TEST_F(ArrayValues, WhenTheArrayIsWrittenInPlace)
{
    KWObjectBase* owner = NewStruct();
    KWObjectBase* stranger = NewStruct();
    // Each case removes just one condition for cloning: the second reference, the foreign writer,
    // or the copy-on-write switch. Any one of them missing keeps the write in place.
    const struct {
        const char* what;
        KWObjectBase* writer;
        bool shared;
        bool copyOnWrite;
    } cases[] = {
        {"a single reference, whoever writes", stranger, false, true},
        {"shared, written by its owner", owner, true, true},
        {"shared, copy-on-write off", stranger, true, false},
    };
    for (const auto& entry : cases) {
        ArrayCopyOnWrite = entry.copyOnWrite;
        // The owner must be current while the array is made and first filled, so that it owns the
        // array before the case's writer takes over.
        CurrentArrayOwner = owner;
        RValue value = ArrayValue(Array_Create());
        StoreNumber(&value, 1, nullptr, 0);
        RValue other = entry.shared ? Share(value) : Undefined();
        RefDynamicArrayOfRValue* before = value.array;
        CurrentArrayOwner = entry.writer;
        StoreNumber(&value, 5, nullptr, 0);
        EXPECT_EQ(value.array, before) << entry.what;
        // In the shared cases the other value sees the 5 too, since both still point to this
        // array.
        EXPECT_EQ(before->elements[0].real, 5) << entry.what;
        RValueRelease(&other);
    }
}

TEST_F(ArrayValues, AnOutOfRangeReadFillsTheRecordAndGivesZero)
{
    RValue value = ArrayValue(NewArray(2));
    // Starting from a text shows that a failed read still overwrites the result with the number 0
    // and does not leave the old value there.
    RValue result = MakeString("old");
    EXPECT_FALSE(Array_GetValue(&result, &value, nullptr, 3, false, false));
    EXPECT_EQ(result.kind, ValueKind_Number);
    EXPECT_EQ(result.real, 0);
    EXPECT_TRUE(ArrayIndexError.set);
    EXPECT_EQ(ArrayIndexError.index, 3);
    EXPECT_EQ(ArrayIndexError.secondIndex, 0);
    EXPECT_EQ(ArrayIndexError.length, 2);
    // A length of -1 marks the second dimension as not involved, since only one index was used.
    EXPECT_EQ(ArrayIndexError.secondLength, -1);

    EXPECT_FALSE(Array_GetValue(&result, &value, nullptr, -1, false, false));
    EXPECT_EQ(ArrayIndexError.index, -1);
    // A cell of array kind may hold a null array; reading it fails like reading an empty one, with
    // length 0 in the record.
    RValue null = ArrayValue(nullptr);
    EXPECT_FALSE(Array_GetValue(&result, &null, nullptr, 0, false, false));
    EXPECT_EQ(ArrayIndexError.length, 0);
}

TEST_F(ArrayValues, IndexingANonArrayForReadingIsReported)
{
    RValue text = MakeString("abc");
    RValue result = Undefined();
    EXPECT_TRUE(Mentions(ErrorsOf([&] { Array_GetValue(&result, &text, nullptr, 0, false, false); }),
                         "trying to index a variable which is not an array"));
    RValueRelease(&result);
    RValueRelease(&text);
}

// The variable reads' flag of a missing instance lies in the index error's record: filling an
// index error leaves it as it was.
TEST_F(ArrayValues, AnIndexErrorLeavesTheMissingInstanceFlagAsItWas)
{
    RValue value = ArrayValue(NewArray(2));
    for (const bool missing : {false, true}) {
        // The order matters: clearing the record also clears the flag that lies in it, so the flag
        // is set afterwards. Trying both values catches a fill that writes a constant over it.
        ArrayIndexError = {};
        VariableInstanceNotFound = missing;
        EXPECT_EQ(ErrorsOf([&] { StoreNumber(&value, 5, nullptr, -4); }), "");
        EXPECT_TRUE(ArrayIndexError.set);
        EXPECT_EQ(ArrayIndexError.index, -4);
        EXPECT_EQ(VariableInstanceNotFound, missing);
    }
    VariableInstanceNotFound = false;
}

TEST_F(ArrayValues, ANegativeIndexNeverHandsOutNull)
{
    AllocationFailuresReported reported;
    RValue value = ArrayValue(NewArray(2));
    RValue* element = nullptr;
    EXPECT_TRUE(Mentions(ErrorsOf([&] { element = Array_WritableElement(&value, -1); }),
                         "Variable Index [-1] out of range [2]"));
    // Callers write through the returned pointer without checking it. On a bad index they get a
    // cell outside the array, so the 99 written below lands there and elements 0 and 1 keep their
    // values.
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(ArrayIndexError.index, -1);
    EXPECT_EQ(ArrayIndexError.length, 2);
    *element = RValue_Real(99);
    EXPECT_EQ(value.array->length, 2);
    EXPECT_EQ(value.array->elements[0].real, 0);
    EXPECT_EQ(value.array->elements[1].real, 1);

    // Cleared so that the record seen below comes from the store. Unlike Array_WritableElement,
    // the store raises no error text itself and only fills the record.
    ArrayIndexError = {};
    EXPECT_EQ(ErrorsOf([&] { StoreNumber(&value, 5, nullptr, -4); }), "") << "the caller reports";
    EXPECT_TRUE(ArrayIndexError.set);
    EXPECT_EQ(ArrayIndexError.index, -4);
}

TEST_F(ArrayValues, AnIndexWhoseLengthCannotBeHeldReportsOutOfMemory)
{
    AllocationFailuresReported reported;
    RValue value = ArrayValue(NewArray(2));
    RValue* element = nullptr;
    // Index 2147483647 needs 2147483648 elements, one more than an int32 length can hold. At 16
    // bytes each that is the 34359738368 bytes in the message. The array must keep its length of
    // 2.
    EXPECT_TRUE(Mentions(ErrorsOf([&] { element = Array_WritableElement(&value, INT32_MAX); }),
                         "Memory allocation failed: Attempting to allocate 34359738368 bytes"));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(value.array->length, 2);
    EXPECT_TRUE(Mentions(ErrorsOf([&] { StoreNumber(&value, 1, nullptr, INT32_MAX); }), "Memory allocation failed"));
    EXPECT_EQ(value.array->length, 2);
    RValue result = Undefined();
    // The message is discarded here; what counts is that a growing read also fails and leaves the
    // length alone.
    ErrorsOf([&] { EXPECT_FALSE(Array_GetValue(&result, &value, nullptr, INT32_MAX, true, true)); });
    EXPECT_EQ(value.array->length, 2);
}

TEST_F(ArrayValues, ImmutableArraysRefuseWrites)
{
    RValue value = ArrayValue(NewArray(1));
    value.array->arrayFlags |= ArrayFlag_Immutable;
    RValue* element = nullptr;
    EXPECT_TRUE(Mentions(ErrorsOf([&] { element = Array_WritableElement(&value, 0); }), "Unable to write to immutable array"));
    ASSERT_NE(element, nullptr);
    // The refused write still gets a usable cell, but not the array's own, so storing through it
    // cannot change the immutable array.
    EXPECT_NE(element, &value.array->elements[0]);
    EXPECT_TRUE(Mentions(ErrorsOf([&] { StoreNumber(&value, 4, nullptr, 0); }), "Unable to write to immutable array"));
    EXPECT_EQ(value.array->elements[0].real, 0);
}

TEST_F(ArrayValues, NestedWritesCreateTheInnerArraysOnFirstUse)
{
    // The innermost call runs first: element 1 makes the variable an array of length 2, element 0
    // of that makes an inner array of length 1, and element 2 of that one of length 3. Each step
    // needs the pointer the one before returned.
    RValue variable = Undefined();
    *Array_WritableElement(Array_WritableElement(Array_WritableElement(&variable, 1), 0), 2) = RValue_Real(5);
    ASSERT_EQ(variable.array->length, 2);
    RValue& middle = variable.array->elements[1];
    ASSERT_EQ(middle.kind, ValueKind_Array);
    ASSERT_EQ(middle.array->length, 1);
    RValue& inner = middle.array->elements[0];
    ASSERT_EQ(inner.kind, ValueKind_Array);
    ASSERT_EQ(inner.array->length, 3);
    EXPECT_EQ(inner.array->elements[2].real, 5);
}

TEST_F(ArrayValues, AReferenceReadGrowsAndHandsOutTheElementAsAnArray)
{
    RValue value = ArrayValue(NewArray(1));
    RValue result = Undefined();
    // Index 2 in an array of length 1 grows it to 3. The result is the address of the element, not
    // a copy, and the element itself becomes an array ready for the next index.
    EXPECT_TRUE(Array_GetValue(&result, &value, nullptr, 2, true, true));
    ASSERT_EQ(value.array->length, 3);
    EXPECT_EQ(result.kind, ValueKind_Ptr);
    EXPECT_EQ(result.ptr, &value.array->elements[2]);
    EXPECT_EQ(value.array->elements[2].kind, ValueKind_Array);
    EXPECT_EQ(LastElementContainer, value.array);
    Read(&value, 0);
    EXPECT_EQ(LastElementContainer, nullptr) << "a read forgets the container";
}

// A read claims an array nobody owns for the current owner, and leaves it unowned without one.
TEST_F(ArrayValues, AReadClaimsAnUnownedArrayForTheCurrentOwnerOnly)
{
    RValue value = ArrayValue(NewArray(1));
    // Without a current owner the read has nobody to claim for, so both the owner and its serial
    // stay empty.
    CurrentArrayOwner = nullptr;
    Read(&value, 0);
    EXPECT_EQ(value.array->owner, nullptr);
    EXPECT_EQ(value.array->ownerSerial, 0u);
    KWObjectBase* owner = NewStruct();
    CurrentArrayOwner = owner;
    Read(&value, 0);
    EXPECT_TRUE(value.array->OwnedBy(owner));
    // The claim happens once: a later reader under another owner does not take the array over.
    CurrentArrayOwner = NewStruct();
    Read(&value, 0);
    EXPECT_TRUE(value.array->OwnedBy(owner)) << "an owned array keeps its owner";
}

TEST_F(ArrayValues, AReferenceReadClonesASharedArrayBeforeGrowingIt)
{
    KWObjectBase* owner = NewStruct();
    CurrentArrayOwner = owner;
    RValue value = ArrayValue(NewArray(1));
    // NewArray gives an array without an owner. It is set here so that the owner created below
    // counts as a foreign writer.
    value.array->SetOwner(owner);
    RValue other = Share(value);
    CurrentArrayOwner = NewStruct();
    RValue result = Undefined();
    // The clone must come before the growth. Growing first would lengthen the array that the other
    // value still points to.
    EXPECT_TRUE(Array_GetValue(&result, &value, nullptr, 4, true, true));
    EXPECT_NE(value.array, other.array);
    EXPECT_EQ(value.array->length, 5);
    EXPECT_EQ(other.array->length, 1) << "the other value's array does not grow";
}

// a[0][5] with a[0] holding a itself: growing a for element 5 moves a's elements, among them the
// element the second read goes through.
TEST_F(ArrayValues, AGrowingReferenceReadThroughAnElementOfTheArrayItGrows)
{
    RValue a = Undefined();
    StoreNumber(&a, 0, nullptr, 0);
    // The value stored and the array stored into are the same, so element 0 now refers to the
    // array that contains it.
    Array_SetValue(&a, &a, nullptr, 0);
    RValue first = Undefined();
    RValue second = Undefined();
    ASSERT_TRUE(Array_GetValue(&first, &a, nullptr, 0, true, true));
    // The cell passed in lies inside the storage being grown from 1 to 6 elements. Once the
    // storage has moved, first.ptr may point to the old place, so it is not used again and the
    // array is fetched from a.
    ASSERT_TRUE(Array_GetValue(&second, static_cast<RValue*>(first.ptr), nullptr, 5, true, true));
    RefDynamicArrayOfRValue* array = a.array;
    ASSERT_EQ(array->length, 6);
    EXPECT_EQ(array->elements[0].array, array) << "a[0] still holds a";
    EXPECT_EQ(second.ptr, &array->elements[5]);
    EXPECT_EQ(array->elements[5].kind, ValueKind_Array);
}

// A struct made at a dead owner's address (plain structs are recycled, last freed first out) is
// another writer: it clones the array the dead owner shared before writing.
TEST_F(ArrayValues, AStructRecycledFromADeadOwnerClonesTheArrayItShares)
{
    const int32_t f = VarName_FindOrAdd("f");
    const int32_t g = VarName_FindOrAdd("g");
    RValue one = RValue_Real(1);
    RValue ninetyNine = RValue_Real(99);
    KWObjectBase* keeper = NewStruct();
    // Only the keeper is rooted. The first struct has no root, so the collection below can free it
    // while the array lives on through the keeper.
    GcAddRoot(keeper);
    KWObjectBase* first = NewStruct();
    {
        CompiledFrame method("vsl_first_method", first);
        Variable_WriteBySlot(first, f, 0, &one);
    }
    RValue firsts = Undefined();
    Variable_ReadBySlot(first, f, ArrayIndex_None, &firsts, false, false);
    Variable_WriteBySlot(keeper, g, ArrayIndex_None, &firsts);
    // The local value gives up its reference before the collection, leaving the members as the
    // holders of the array.
    RValueFree(&firsts);
    CollectFully();

    KWObjectBase* second = NewStruct();
    GcAddRoot(second);
    RValue keepers = Undefined();
    Variable_ReadBySlot(keeper, g, ArrayIndex_None, &keepers, false, false);
    Variable_WriteBySlot(second, f, ArrayIndex_None, &keepers);
    RValueFree(&keepers);
    {
        CompiledFrame method("vsl_second_method", second);
        Variable_WriteBySlot(second, f, 0, &ninetyNine);
    }
    // An owner check by address alone could take the second struct for the first and write in
    // place, and then the keeper would read 99 here too.
    EXPECT_EQ(Read(Member(keeper, "g"), 0).real, 1);
    EXPECT_EQ(Read(Member(second, "f"), 0).real, 99);
}

TEST_F(ArrayValues, AStoreOfAnElementOfTheSameArrayFollowsTheGrownStorage)
{
    RValue value = ArrayValue(Array_Create());
    RValue text = MakeString("first");
    Array_SetValue(&value, &text, nullptr, 0);
    RValueRelease(&text);
    // The source is element 0 of the array being grown from 1 to 201 elements. If its storage
    // moves, the old address no longer holds the text, so the store must not read through it after
    // growing.
    Array_SetValueDirect(value.array, &value.array->elements[0], nullptr, 200);
    ASSERT_EQ(value.array->length, 201);
    ASSERT_EQ(value.array->elements[200].kind, ValueKind_String);
    EXPECT_STREQ(value.array->elements[200].text->text, "first");
    // Elements 0 and 200 share one text, and the local reference was released above, which makes
    // 2.
    EXPECT_EQ(CountOf(value.array->elements[0]), 2);
}

TEST_F(ArrayValues, AValueStoredIntoItselfIsHeldWhileItChanges)
{
    RValue variable = MakeString("self");
    // The variable is both target and source. Turning it into an array drops its text, so the text
    // must be held until it is stored in element 2. The final count of 1 shows that the extra hold
    // was given up again.
    Array_SetValue(&variable, &variable, nullptr, 2);
    ASSERT_EQ(variable.kind, ValueKind_Array);
    ASSERT_EQ(variable.array->length, 3);
    EXPECT_STREQ(variable.array->elements[2].text->text, "self");
    EXPECT_EQ(CountOf(variable.array->elements[2]), 1);
}

TEST_F(ArrayValues, NoIndexAppliesToTheValueItself)
{
    CurrentArrayOwner = NewStruct();
    RValue value = ArrayValue(NewArray(2));
    RValue result = Undefined();
    // With no index the whole value comes back. The count stays at 1, so the result only borrows
    // the array and must not be released.
    EXPECT_TRUE(Array_GetValue(&result, &value, nullptr, ArrayIndex_None, false, false));
    EXPECT_EQ(result.array, value.array);
    EXPECT_EQ(value.array->referenceCount, 1);
    EXPECT_EQ(value.array->owner, CurrentArrayOwner) << "an array without owner claims the current one";

    RValue target = RValue_Real(1);
    // A store without an index replaces the whole cell, and unlike the read above it takes a
    // counted reference.
    Array_SetValue(&target, &value, nullptr, ArrayIndex_None);
    EXPECT_EQ(target.array, value.array);
    EXPECT_EQ(value.array->referenceCount, 2);
}

TEST_F(ArrayValues, CloneRangeCopiesAPartAndDropsOneSourceReference)
{
    KWObjectBase* owner = NewStruct();
    RefDynamicArrayOfRValue* source = NewArray(5);
    // Set to 2 by hand because the clone takes one reference from its source; this way the source
    // is still alive to be checked.
    source->referenceCount = 2;
    // Starts at element 1 and takes 3, so it copies the values 1, 2 and 3.
    RefDynamicArrayOfRValue* part = Array_CloneRange(source, owner, 1, 3);
    ASSERT_EQ(part->length, 3);
    EXPECT_EQ(part->elements[0].real, 1);
    EXPECT_EQ(part->elements[2].real, 3);
    EXPECT_EQ(part->owner, owner);
    EXPECT_EQ(part->referenceCount, 1);
    EXPECT_EQ(source->referenceCount, 1);
    EXPECT_EQ(Array_CloneRange(source, owner, 0, ArrayCount_All)->length, 5);
    EXPECT_EQ(Array_CloneRange(source, owner, 4, 100)->length, 1) << "a range is cut to the source";
    EXPECT_EQ(Array_CloneRange(nullptr, owner, 0, 1), nullptr);
}

TEST_F(ArrayValues, ElementAddress)
{
    RValue value = ArrayValue(NewArray(2));
    EXPECT_EQ(Array_ElementAddress(&value, 1), &value.array->elements[1]);
    // The lookup never grows the array: index 2 equals the length and is the first one outside, so
    // it gives null without an error.
    EXPECT_EQ(Array_ElementAddress(&value, 2), nullptr);
    EXPECT_EQ(Array_ElementAddress(&value, -1), nullptr);
    RValue number = RValue_Real(1), unset = MakeValue(ValueKind_Unset);
    EXPECT_EQ(Array_ElementAddress(&number, 0), nullptr);
    EXPECT_TRUE(Mentions(ErrorsOf([&] { EXPECT_EQ(Array_ElementAddress(&unset, 0), nullptr); }), "ARRAY argument is unset"));
}

TEST_F(ArrayValues, AccessorsAnswerThroughTheirGetterAndSetter)
{
    KWObjectBase* owner = NewStruct();
    // This accessor carries its own self, so the read below works although it passes none. The
    // accessor made without one further down uses the caller's.
    RValue bound = ObjectValue(CreatePropertyAccessor(owner, GetTwiceTheIndex, RecordSet));
    RValue result = Undefined();
    EXPECT_TRUE(Array_GetValue(&result, &bound, nullptr, 21, false, false));
    EXPECT_EQ(result.real, 42);
    EXPECT_EQ(accessorSelf, owner);

    KWObjectBase* caller = NewStruct();
    RValue unbound = ObjectValue(CreatePropertyAccessor(nullptr, GetTwiceTheIndex, RecordSet));
    StoreNumber(&unbound, 8, caller, 3);
    EXPECT_EQ(accessorSelf, caller);
    EXPECT_EQ(accessorValue.real, 8);
    EXPECT_EQ(accessorIndex, 3);
    EXPECT_EQ(unbound.kind, ValueKind_Object) << "the accessor stays in its cell";

    RValue array = ArrayValue(NewArray(2));
    // Element 1 holds the accessor, so reading index 1 calls the getter with 1 and gives 2.
    SetElement(array.array, 1, unbound);
    EXPECT_EQ(Read(&array, 1, caller).real, 2) << "an element holding an accessor reads through it";
    // An accessor has no element whose address could be handed out, so even a reference read
    // returns the getter's number, 2 * 5 = 10.
    EXPECT_TRUE(Array_GetValue(&result, &unbound, caller, 5, true, true));
    EXPECT_EQ(result.real, 10);
    EXPECT_EQ(unbound.kind, ValueKind_Object) << "a reference read leaves the accessor in place";
}

TEST_F(ArrayValues, AccessorErrors)
{
    RValue getterOnly = ObjectValue(CreatePropertyAccessor(nullptr, GetTwiceTheIndex, nullptr));
    RValue one = RValue_Real(1);
    EXPECT_TRUE(Mentions(ErrorsOf([&] { RValue_AssignOrSet(&getterOnly, &one, NewStruct(), 0); }),
                         "Unable to set property"));
    RValue result = Undefined();
    EXPECT_TRUE(Mentions(ErrorsOf([&] { Array_GetValue(&result, &getterOnly, nullptr, 0, false, false); }),
                         "Dynamically bound property called with NULL self"));
    RValue setterOnly = ObjectValue(CreatePropertyAccessor(nullptr, nullptr, RecordSet));
    // A self is passed this time, so the error concerns the absent getter and not the NULL self
    // checked above.
    EXPECT_TRUE(Mentions(ErrorsOf([&] { Array_GetValue(&result, &setterOnly, NewStruct(), 0, false, false); }),
                         "Unable to get property"));
    KWObjectBase* accessor = getterOnly.object;
    EXPECT_STREQ(accessor->className, "Property");
    EXPECT_EQ(accessor->objectKind, ObjectKind_Accessor);
    EXPECT_EQ(accessor->prototype, nullptr);
}

TEST_F(ArrayValues, NewArraysAreRememberedByTheOldObjectsThatReceiveThem)
{
    RValue* global = globalObject->GetOrAddMember(VarName_FindOrAdd("table"));
    *Array_WritableElement(global, 0) = RValue_Real(1);
    // A collection of the young generation does not walk every old object. The remembered set
    // tells it about an old object's reference to a new array, without which the array could be
    // freed while still in use.
    EXPECT_NE(Gc.generations[0].rememberedSet.Find(global->array), nullptr)
        << "with no owner pushed, the global struct receives the array";
    CollectFully(0);
    EXPECT_EQ(global->array->elements[0].real, 1);
}
