/*
 * Checks the counted text records behind string values: who owns the text, how the length field is
 * read, and when a record is freed. Values are made by the init functions or MakeString, then
 * changed by the RValueSet functions, which release the old content, and finally released. CountOf
 * exposes the reference count, so a missing or extra reference shows as a wrong number.
 */
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "core/values/value_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Not on the heap: freeing it would be caught by the address sanitizer, and the text must stay.
const char kConstantText[] = "constant";

}  // namespace

TEST(SharedText, RecordIsSixteenBytes)
{
    EXPECT_EQ(sizeof(SharedText), 16u);
}

TEST(RValueInitConstString, BorrowsTheTextAndTheLastReleaseLeavesItAlone)
{
    RValue value = MakeValue(ValueKind_Undefined);
    RValueInitConstString(&value, kConstantText);
    EXPECT_EQ(RValueKind(&value), ValueKind_String);
    // The pointers are compared, not the characters: the record must refer to the constant itself.
    EXPECT_EQ(value.text->text, kConstantText);
    EXPECT_TRUE(SharedText_IsBorrowed(value.text));
    EXPECT_EQ(SharedText_Length(value.text), 8);
    EXPECT_EQ(CountOf(value), 1);

    RValue copy = value;
    // The plain assignment copied only the fields. This call adds the reference that the second
    // release below gives back.
    RValueCopy(&copy, &value);
    RValueRelease(&value);
    RValueRelease(&copy);
    EXPECT_STREQ(kConstantText, "constant");
}

TEST(RValueInitString, OwnsACopyOfTheText)
{
    char text[] = "owned";
    RValue value = MakeValue(ValueKind_Undefined);
    RValueInitString(&value, text);
    // Changing the source afterwards shows that the value does not depend on the caller's buffer.
    text[0] = 'X';
    EXPECT_NE(value.text->text, text);
    EXPECT_STREQ(value.text->text, "owned");
    EXPECT_FALSE(SharedText_IsBorrowed(value.text));
    EXPECT_EQ(SharedText_Length(value.text), 5);
    RValueRelease(&value);
}

TEST(RValueInitString, NullTextGivesAnEmptyRecord)
{
    for (bool constant : {false, true}) {
        RValue value = MakeValue(ValueKind_Undefined);
        if (constant)
            RValueInitConstString(&value, nullptr);
        else
            RValueInitString(&value, nullptr);
        ASSERT_NE(value.text, nullptr);
        EXPECT_EQ(value.text->text, nullptr);
        // The raw field is read here, so the borrowed flag must be absent too, even from the
        // constant variant.
        EXPECT_EQ(value.text->length, 0);
        RValueRelease(&value);
    }
}

TEST(RValueSetString, ReleasesTheOldContent)
{
    RValue keeper = MakeString("before");
    RValue value = keeper;
    RValueCopy(&value, &keeper);
    RValueSetString(&value, "after");
    // The count went from 1 to 2 with the copy, and replacing value's content must drop exactly
    // that one reference.
    EXPECT_EQ(CountOf(keeper), 1);
    EXPECT_STREQ(value.text->text, "after");
    EXPECT_EQ(CountOf(value), 1);
    RValueRelease(&value);
    RValueRelease(&keeper);
}

TEST(RValueSetString, AcceptsTheValuesOwnText)
{
    RValue value = MakeString("itself");
    // The source lies in the record being replaced, so the new copy must be made before the old
    // record is released.
    RValueSetString(&value, value.text->text);
    EXPECT_STREQ(value.text->text, "itself");
    RValueRelease(&value);
}

TEST(RValueSetStringBytes, CopiesAPartOfTheValuesOwnTextWithItsLength)
{
    RValue value = MakeString("a part within");
    // Offset 2 of "a part within" with 4 bytes is "part". No NUL follows the part, so the length
    // alone must end it.
    RValueSetStringBytes(&value, value.text->text + 2, 4);
    EXPECT_STREQ(value.text->text, "part");
    EXPECT_EQ(SharedText_Length(value.text), 4);
    EXPECT_FALSE(SharedText_IsBorrowed(value.text));
    // Length 0 gives an empty text in a record of its own, not a null text.
    RValueSetStringBytes(&value, value.text->text, 0);
    EXPECT_STREQ(value.text->text, "");
    EXPECT_EQ(CountOf(value), 1);
    RValueRelease(&value);
}

// All values set to the same single ASCII character point to one shared record, whichever text the
// byte came from. It is marked borrowed and stays usable after both values here let go of it.
TEST(RValueSetStringBytes, OneAsciiCharacterSharesARecordNoReleaseFrees)
{
    RValue first = MakeString("xyz");
    RValue second = MakeString("x");
    RValueSetStringBytes(&first, "a-", 1);
    RValueSetStringBytes(&second, "-a", 2);
    RValueSetStringBytes(&second, second.text->text + 1, 1);
    ASSERT_EQ(first.text, second.text);
    EXPECT_TRUE(SharedText_IsBorrowed(first.text));
    EXPECT_STREQ(first.text->text, "a");
    EXPECT_EQ(SharedText_Length(first.text), 1);
    // The shared record may have other holders, so only the change in its count is checked, not
    // its absolute value.
    const int32_t shared = CountOf(first);
    RValueRelease(&first);
    EXPECT_EQ(CountOf(second), shared - 1);
    RValueRelease(&second);
    RValue again = MakeString("");
    RValueSetStringBytes(&again, "a", 1);
    EXPECT_STREQ(again.text->text, "a");
    // A lone byte above 0x7F is not ASCII, so it gets an ordinary record with a count of 1.
    RValueSetStringBytes(&again, "\xC3\xA9", 1);
    EXPECT_FALSE(SharedText_IsBorrowed(again.text));
    EXPECT_EQ(CountOf(again), 1);
    RValueRelease(&again);
}

TEST(RValueSetStringRecordCopy, SharesTheRecordAndLeavesAGlobalIntact)
{
    RValue global = MakeValue(ValueKind_Undefined);
    RValueInitConstString(&global, kConstantText);
    RValue value = MakeString("old");
    RValueSetStringRecordCopy(&value, global.text);
    EXPECT_EQ(value.text, global.text);
    // One reference for the global and one for value; releasing value must return the count to 1
    // and leave the global readable.
    EXPECT_EQ(CountOf(global), 2);
    RValueRelease(&value);
    EXPECT_EQ(CountOf(global), 1);
    EXPECT_STREQ(global.text->text, "constant");
    RValueRelease(&global);
}

TEST(RValueSetStringRecordCopy, AcceptsTheValuesOwnRecord)
{
    RValue value = MakeString("mine");
    // The new reference has to be taken before the old one is dropped. In the other order the
    // count would reach 0 and the record would be freed while still needed.
    RValueSetStringRecordCopy(&value, value.text);
    EXPECT_EQ(CountOf(value), 1);
    EXPECT_STREQ(value.text->text, "mine");
    RValueRelease(&value);
}

TEST(SharedText, TextLengthIsTheStoredCountWhereItCanBeAndMeasuredBeyond)
{
    // A record of 2 GiB or more keeps INT32_MAX: its length is measured (here on a short text, so
    // that a kept count would read as wrong).
    SharedText capped{"long", {1}, INT32_MAX};
    EXPECT_EQ(SharedText_TextLength(&capped), 4u);
    // The flag shares the field with the length, so it must be masked off to get 8.
    SharedText borrowed{kConstantText, {1}, 8 | SharedText_Borrowed};
    EXPECT_EQ(SharedText_TextLength(&borrowed), 8u);
    SharedText none{nullptr, {1}, 0};
    EXPECT_EQ(SharedText_TextLength(&none), 0u);
}
