/*
 * Checks who holds references as values are copied, assigned, released and freed. RValueCopy takes
 * a reference without releasing what the destination held, RValueAssign and RValueSet replace the
 * old content, RValueRelease drops a reference, and RValueFree also destroys an owned pointer. A
 * plain C++ copy of an RValue takes no reference, so tests often make one and then call RValueCopy
 * to count it. Strings are counted in their record and arrays in referenceCount, while objects are
 * shared without a count.
 */
#include "core/arrays/ref_dynamic_array.h"
#include "core/objects/kw_object_base.h"
#include "core/values/value_copy.h"
#include "core/values/value_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Compares kind, flags and payload at once, and works for payloads that are no valid number or
// pointer.
bool SameBytes(const RValue& a, const RValue& b) { return std::memcmp(&a, &b, sizeof(RValue)) == 0; }

// Takes no reference; the tests set referenceCount by hand to the number of values that hold the
// array.
RValue CopiedArrayValue(RefDynamicArrayOfRValue* array) { return MakePointerValue(ValueKind_Array, array); }

class TrackedTarget : public IOwnedPointer {
public:
    explicit TrackedTarget(bool* destroyed) : destroyed_(destroyed) {}
    ~TrackedTarget() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

}  // namespace

TEST(RValue, IsAPlainSixteenByteRecordWhoseZeroBytesReadAsTheNumberZero)
{
    RValue zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(RValueKind(&zero), ValueKind_Number);
    EXPECT_EQ(zero.real, 0.0);
    // i32 overlays the low half of the 64-bit payload.
    RValue value = MakeValue(ValueKind_Int32, 0x1122334455667788);
    EXPECT_EQ(value.i32, 0x55667788);
}

TEST(IsReferenceKind, HoldsExactlyStringArrayAndObject)
{
    for (uint32_t kind = 0; kind < 32; ++kind)
        EXPECT_EQ(IsReferenceKind(kind), kind == 1 || kind == 2 || kind == 6) << kind;
    EXPECT_FALSE(IsReferenceKind(ValueKind_Unset));
}

// Every kind that holds no reference is copied by its 16 bytes, and releasing it touches nothing.
TEST(RValueAssign, CopiesKindsWithoutReferencesByteForByteAndReleasesTheOldString)
{
    const uint32_t plainKinds[] = {ValueKind_Number, ValueKind_Ptr, ValueKind_Vec3, ValueKind_Undefined,
                                   ValueKind_Int32, ValueKind_Vec4, ValueKind_Vec44, ValueKind_Int64,
                                   ValueKind_Accessor, ValueKind_Null, ValueKind_Bool, ValueKind_Iterator,
                                   ValueKind_Ref, ValueKind_Unset, 16, 0x123456};
    RValue keeper = MakeString("held");
    for (uint32_t kind : plainKinds) {
        // The payload 0x0102030405060708 is no real pointer, so releasing a plain kind must not
        // follow it.
        RValue source = MakeValue(kind, 0x0102030405060708, 7);
        // The plain copy does not count; RValueCopy raises the count to 2, so the assignment must
        // bring it back to 1.
        RValue destination = keeper;
        RValueCopy(&destination, &keeper);
        ASSERT_EQ(CountOf(keeper), 2);

        RValueAssign(&destination, &source);
        EXPECT_TRUE(SameBytes(destination, source)) << kind;
        EXPECT_EQ(CountOf(keeper), 1) << kind;

        RValueRelease(&destination);
        EXPECT_TRUE(SameBytes(destination, source)) << kind;
    }
    RValueRelease(&keeper);
}

TEST(RValueCopy, StringSharesTheRecordAndReleaseDropsIt)
{
    RValue original = MakeString("shared");
    RValue copy = MakeValue(ValueKind_String);
    RValueCopy(&copy, &original);
    EXPECT_EQ(copy.text, original.text);
    EXPECT_EQ(CountOf(original), 2);

    RValueRelease(&copy);
    // Releasing a string clears the pointer, so the released value cannot reach the record again.
    EXPECT_EQ(copy.text, nullptr);
    EXPECT_EQ(CountOf(original), 1);
    EXPECT_STREQ(original.text->text, "shared");
    RValueRelease(&original);
}

TEST(RValueCopy, KindWordIsMaskedBeforeTheReferenceTest)
{
    RValue original = MakeString("marked");
    // An extra high bit in the kind word must not hide that this is a string; without masking, no
    // reference would be taken and the count would stay 1.
    original.kind |= 0x01000000;
    RValue copy = original;
    RValueCopy(&copy, &original);
    EXPECT_EQ(CountOf(original), 2);
    RValueRelease(&copy);
    RValueRelease(&original);
}

TEST(RValueCopy, NullStringRecordCopiesAndReleasesAsNothing)
{
    RValue empty = MakeValue(ValueKind_String);
    RValue copy = MakeString("old");
    // The old string is replaced and the null record is copied as it stands; neither release nor
    // free may follow it.
    RValueAssign(&copy, &empty);
    EXPECT_EQ(RValueKind(&copy), ValueKind_String);
    EXPECT_EQ(copy.text, nullptr);
    RValueRelease(&copy);
    RValueFree(&empty);
}

TEST(RValueAssign, SelfAssignmentKeepsEveryCount)
{
    RefDynamicArrayOfRValue array;
    RValue arrayValue = CopiedArrayValue(&array);
    array.referenceCount = 1;
    RValue stringValue = MakeString("self");

    // With a count of 1, releasing the destination before taking the new reference would drop the
    // last reference to the very thing being copied.
    RValueAssign(&arrayValue, &arrayValue);
    RValueAssign(&stringValue, &stringValue);
    EXPECT_EQ(array.referenceCount, 1);
    EXPECT_EQ(CountOf(stringValue), 1);
    EXPECT_STREQ(stringValue.text->text, "self");
    RValueRelease(&stringValue);
}

TEST(RValueAssign, SameStringFromAnotherValueKeepsTheCount)
{
    RValue a = MakeString("twice");
    RValue b = a;
    RValueCopy(&b, &a);
    RValueAssign(&b, &a);
    EXPECT_EQ(CountOf(a), 2);
    RValueRelease(&a);
    EXPECT_EQ(CountOf(b), 1);
    EXPECT_STREQ(b.text->text, "twice");
    RValueRelease(&b);
}

TEST(RValueCopy, ArrayCountsAReferenceAndClaimsTheCurrentOwnerWhenItHasNone)
{
    KWObjectBase writer, otherWriter;
    ArrayOwnerScope scope(&writer);
    RefDynamicArrayOfRValue array;
    RValue held = CopiedArrayValue(&array);
    array.referenceCount = 1;

    RValue copy = MakeValue(ValueKind_Array);
    // The array has no owner yet, so this copy makes writer, the current owner, its owner.
    RValueCopy(&copy, &held);
    EXPECT_EQ(copy.array, &array);
    EXPECT_EQ(array.referenceCount, 2);
    EXPECT_EQ(array.owner, &writer);

    // Another current owner is set to show that a release does not change the array's owner.
    CurrentArrayOwner = &otherWriter;
    RValueRelease(&copy);
    EXPECT_EQ(array.referenceCount, 1);
    EXPECT_EQ(array.owner, &writer);
    EXPECT_EQ(copy.array, &array) << "an array release leaves the payload";
}

TEST(RValueAssign, SameArrayFromAnotherValueKeepsItsCount)
{
    RefDynamicArrayOfRValue array;
    RValue a = CopiedArrayValue(&array), b = CopiedArrayValue(&array);
    array.referenceCount = 2;
    RValueAssign(&b, &a);
    EXPECT_EQ(array.referenceCount, 2);
    EXPECT_EQ(b.array, &array);
}

TEST(RValueAssign, ArrayOverStringAndStringOverArrayMoveBothCounts)
{
    RefDynamicArrayOfRValue array;
    RValue arrayValue = CopiedArrayValue(&array);
    // Stands for the reference of arrayValue itself, so when slot later gives its own back the
    // count returns to 1, not 0.
    array.referenceCount = 1;
    RValue keeper = MakeString("text");
    RValue slot = keeper;
    RValueCopy(&slot, &keeper);

    RValueAssign(&slot, &arrayValue);
    EXPECT_EQ(CountOf(keeper), 1);
    EXPECT_EQ(array.referenceCount, 2);

    RValueAssign(&slot, &keeper);
    EXPECT_EQ(CountOf(keeper), 2);
    EXPECT_EQ(array.referenceCount, 1);
    RValueRelease(&slot);
    RValueRelease(&keeper);
}

TEST(RValueAssign, ObjectIsSharedWithoutACount)
{
    KWObjectBase object;
    RValue source = MakePointerValue(ValueKind_Object, &object, 5);
    RValue destination = MakeString("gone");
    RValueAssign(&destination, &source);
    EXPECT_TRUE(SameBytes(destination, source));
    RValueRelease(&destination);
    EXPECT_EQ(destination.object, &object);
}

TEST(RValueFree, OnlyFreeDestroysAnOwnedPointer)
{
    bool destroyed = false;
    IOwnedPointer* target = new TrackedTarget(&destroyed);
    RValue owned = MakePointerValue(ValueKind_Ptr, target, ValueFlag_OwnedPointer);
    // Release leaves an owned pointer alone; destroying it is left to RValueFree, and only when
    // ValueFlag_OwnedPointer is set.
    RValueRelease(&owned);
    EXPECT_FALSE(destroyed);
    RValueFree(&owned);
    EXPECT_TRUE(destroyed);

    bool notOwnedDestroyed = false;
    TrackedTarget notOwned(&notOwnedDestroyed);
    // The cast stores the same pointer type as in the owned case, so the two differ only in the
    // flag. The target is a local object, which must not be freed.
    RValue borrowed = MakePointerValue(ValueKind_Ptr, static_cast<IOwnedPointer*>(&notOwned));
    RValueFree(&borrowed);
    EXPECT_FALSE(notOwnedDestroyed);
}

TEST(RValueSetUnset, ClearsThePayloadKeepsTheFlagsAndReleasesNothing)
{
    RValue keeper = MakeString("kept");
    RValue value = keeper;
    value.flags = 6;
    RValueCopy(&value, &keeper);
    // Overwrites without releasing, so the count remains 2 and that reference has to be dropped
    // through the pointer still held in keeper.
    RValueSetUnset(&value);
    EXPECT_EQ(value.kind, ValueKind_Unset);
    EXPECT_EQ(value.i64, 0);
    EXPECT_EQ(value.flags, 6u);
    EXPECT_EQ(CountOf(keeper), 2);
    SharedText_Release(keeper.text);  // the reference the unset value dropped without releasing
    RValueRelease(&keeper);
}

TEST(RValueSet, ReleasesTheDestinationAndCopiesTheSource)
{
    RValue source = MakeString("new");
    RValue destination = MakeString("old");
    RValueSet(&destination, &source);
    EXPECT_EQ(destination.text, source.text);
    // One reference for source, one for destination.
    EXPECT_EQ(CountOf(source), 2);
    RValueRelease(&destination);
    RValueRelease(&source);
}
