/*
 * Checks how RValues are saved to and loaded from a growing buffer. RoundTrip writes a value,
 * rewinds and reads it back, while the malformed streams are put together word by word with
 * SaveBuffer::Put and read with ReadBack. The stream is a kind word followed by the payload; an
 * array has its element count and then its elements, each stored the same way. Reading and writing
 * share a nesting limit of 64 arrays, and the last test checks that a value refused by the writer
 * still leaves a stream that can be read.
 */
#include "core/streams/value_stream.h"

#include "core/gc/collector_test_support.h"
#include "core/streams/buffer.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "core/values/value_test_support.h"
#include "error_capture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using ValueStream = CollectorTest;

// The buffer saved games write into.
struct SaveBuffer : Buffer_Standard {
    SaveBuffer() : Buffer_Standard(0, BufferKind_Grow, 1) {}
    // Appends one raw 32-bit word, which lets a test forge kinds and counts that the writer would
    // not produce.
    void Put(int32_t word) { WriteBytes(&word, sizeof word, 1); }
};

// Reads at the current cursor, so repeated calls return consecutive values. The value is returned
// even after a failed read, and the caller releases it.
RValue ReadBack(SaveBuffer& buffer, bool* complete = nullptr)
{
    RValue value;
    bool read = RValue_ReadFromBuffer(&value, &buffer);
    if (complete) *complete = read;
    return value;
}

RValue RoundTrip(const RValue& value)
{
    SaveBuffer buffer;
    RValue_WriteToBuffer(&value, &buffer);
    // Writing leaves the cursor at the end, so it must go back before the read.
    buffer.Seek(0, 0);
    bool complete = false;
    RValue back = ReadBack(buffer, &complete);
    EXPECT_TRUE(complete);
    // A successful read alone would not reveal a payload that was written but skipped; the cursor
    // would then stop short of the used size.
    EXPECT_EQ(buffer.cursor, buffer.usedSize) << "everything written is read";
    return back;
}

std::string StreamedText(const RValue& value) { return value.text && value.text->text ? value.text->text : "<none>"; }

// `depth` arrays, each the only element of the one around it; the innermost holds the number 0.
RValue NestedArrays(int32_t depth)
{
    RefDynamicArrayOfRValue* inner = NewArray(1);
    // Builds from the inside out and starts at 1 because the innermost array already counts: depth
    // 3 wraps twice.
    for (int32_t level = 1; level < depth; ++level) {
        RefDynamicArrayOfRValue* outer = NewArray(1);
        SetElement(outer, 0, ArrayValue(inner));
        inner = outer;
    }
    return ArrayValue(inner);
}

struct Nesting {
    int32_t arrays;      // how many arrays nest along the first elements
    uint32_t innermost;  // the kind of the innermost array's first element
};

// Follows first elements until it meets something other than an array, or an empty array. Two
// nested arrays around a number give 2 and ValueKind_Number; a plain value gives 0 and its own
// kind. An array that is its own first element would never end the loop, so use this on values
// read back, not on such an original.
Nesting NestingOf(const RValue& value)
{
    Nesting nesting{0, RValueKind(&value)};
    for (const RValue* at = &value; RValueKind(at) == ValueKind_Array && at->array->length > 0; at = &at->array->elements[0]) {
        ++nesting.arrays;
        nesting.innermost = RValueKind(&at->array->elements[0]);
    }
    return nesting;
}

}  // namespace

TEST_F(ValueStream, ScalarsComeBackWithTheirKindAndPayload)
{
    int pointee = 0;
    const RValue cases[] = {
        MakeNumber(2.5), MakeBool(1), MakeInt32(-5), MakeValue(ValueKind_Int64, -1234567890123),
        MakeValue(ValueKind_Ref, 7), MakeValue(ValueKind_Undefined), MakeValue(ValueKind_Unset), MakeValue(ValueKind_Null),
    };
    for (const RValue& value : cases) {
        RValue back = RoundTrip(value);
        EXPECT_EQ(back.kind, value.kind);
        // An Int32 is compared through its 32-bit member and the other kinds through the 64-bit
        // one, since only that much of the payload is meaningful for an Int32.
        EXPECT_EQ(back.kind == ValueKind_Int32 ? back.i32 : back.i64, value.kind == ValueKind_Int32 ? value.i32 : value.i64);
    }
    RValue pointer = RoundTrip(MakePointerValue(ValueKind_Ptr, &pointee));
    EXPECT_EQ(pointer.kind, ValueKind_Ptr);
    EXPECT_EQ(pointer.ptr, nullptr) << "an address from another run is never handed back";
    // An object behaves like a pointer: its kind survives, but the reference comes back null.
    RValue object = RoundTrip(ObjectValue(NewStruct()));
    EXPECT_EQ(object.kind, ValueKind_Object);
    EXPECT_EQ(object.object, nullptr);
}

TEST_F(ValueStream, StringsAndNestedArrays)
{
    RValue text = MakeString("abc");
    RValue back = RoundTrip(text);
    EXPECT_EQ(StreamedText(back), "abc");
    RValueRelease(&back);
    RValueRelease(&text);
    // A string value without text is saved as the single character 0x04, so it comes back as a
    // string that does have text.
    RValue textless = RoundTrip(MakeValue(ValueKind_String));
    EXPECT_EQ(StreamedText(textless), "\x04");
    RValueRelease(&textless);

    RefDynamicArrayOfRValue* inner = NewArray(1);
    inner->elements[0] = MakeInt32(3);
    RefDynamicArrayOfRValue* outer = NewArray(2);
    SetElement(outer, 1, ArrayValue(inner));
    RValue array = RoundTrip(ArrayValue(outer));
    ASSERT_EQ(array.kind, ValueKind_Array);
    ASSERT_EQ(array.array->length, 2);
    // The reader builds a new array with one reference and no owner, sharing nothing with the
    // array that was saved.
    EXPECT_NE(array.array, outer);
    EXPECT_EQ(array.array->referenceCount, 1);
    EXPECT_EQ(array.array->owner, nullptr);
    // Element 0 was never set, so the array's initial number 0 must be saved as well.
    EXPECT_EQ(array.array->elements[0].real, 0);
    const RValue& nested = array.array->elements[1];
    ASSERT_EQ(nested.kind, ValueKind_Array);
    ASSERT_EQ(nested.array->length, 1);
    EXPECT_EQ(nested.array->elements[0].kind, ValueKind_Int32);
    EXPECT_EQ(nested.array->elements[0].i32, 3);
}

TEST_F(ValueStream, EveryCutOfAStreamFailsCleanly)
{
    RefDynamicArrayOfRValue* array = NewArray(3);
    RValue text = MakeString("words");
    SetElement(array, 1, text);
    RValueRelease(&text);
    SaveBuffer whole;
    const RValue arrayValue = ArrayValue(array);
    RValue_WriteToBuffer(&arrayValue, &whole);
    // Tries each proper prefix, from no bytes to one short of the whole. With a string between two
    // numbers, the cuts fall inside kinds, the count, payloads and text.
    for (int32_t cut = 0; cut < whole.usedSize; ++cut) {
        SaveBuffer partial;
        partial.WriteBytes(whole.data, 1, cut);
        partial.Seek(0, 0);
        bool complete = true;
        RValue value = ReadBack(partial, &complete);
        EXPECT_FALSE(complete) << cut;
        // A read may fail after some elements were built, so what it leaves in the value must
        // still be fit to release.
        RValueRelease(&value);
    }
}

TEST_F(ValueStream, ImpossibleCountsAndNestingAreRefused)
{
    const struct {
        const char* what;
        // An array is its kind, then its count, then the elements. In the last case 3 elements
        // need at least 3 kind words, 12 bytes, but only 8 bytes remain.
        std::vector<int32_t> words;
    } cases[] = {
        {"a negative count", {ValueKind_Array, -1}},
        {"more elements than bytes left", {ValueKind_Array, 1000000000, 0, 0}},
        {"an element count of 3 with 2 elements", {ValueKind_Array, 3, ValueKind_Undefined, ValueKind_Undefined}},
    };
    for (const auto& entry : cases) {
        SaveBuffer buffer;
        for (int32_t word : entry.words) buffer.Put(word);
        buffer.Seek(0, 0);
        bool complete = true;
        RValue value = ReadBack(buffer, &complete);
        EXPECT_FALSE(complete) << entry.what;
        RValueRelease(&value);
    }
    // Each level has a believable count of 1 and the stream is complete, so the depth is the one
    // reason to refuse it.
    SaveBuffer deep;
    for (int32_t level = 0; level < 100; ++level) {
        deep.Put(int32_t{ValueKind_Array});
        deep.Put(int32_t{1});
    }
    deep.Put(int32_t{ValueKind_Undefined});
    deep.Seek(0, 0);
    bool complete = true;
    ReadBack(deep, &complete);
    EXPECT_FALSE(complete) << "nesting is limited";
}

TEST_F(ValueStream, UnknownKindsReadAsUndefinedAndKindsAreMasked)
{
    SaveBuffer unknown;
    // An unknown kind is one word with no payload: the next value must start right after it, which
    // the second read checks.
    unknown.Put(int32_t{99});
    // The high bits are masked off before the kind is looked up, so this word still announces an
    // Int32 with its payload.
    unknown.Put(int32_t{ValueKind_Int32 | 0x7F000000});
    unknown.Put(int32_t{12345});
    unknown.Seek(0, 0);
    bool complete = false;
    EXPECT_EQ(ReadBack(unknown, &complete).kind, ValueKind_Undefined);
    EXPECT_TRUE(complete);
    RValue masked = ReadBack(unknown, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(masked.kind, ValueKind_Int32);
    EXPECT_EQ(masked.i32, 12345);
}

TEST_F(ValueStream, ArraysNestAsDeepWhenWrittenAsWhenReadAndNoDeeper)
{
    // Exactly at the limit: 64 arrays are written and read without loss, down to the number in the
    // innermost one.
    RValue deepest = RoundTrip(NestedArrays(64));
    EXPECT_EQ(NestingOf(deepest).arrays, 64);
    EXPECT_EQ(NestingOf(deepest).innermost, ValueKind_Number);

    // The same array appears twice at depth 2. It must be saved both times, so the check for
    // nesting may look only at the arrays around an element, not at all arrays already written.
    RefDynamicArrayOfRValue* shared = NewArray(1);
    RefDynamicArrayOfRValue* pair = NewArray(2);
    SetElement(pair, 0, ArrayValue(shared));
    SetElement(pair, 1, ArrayValue(shared));
    RValue twice = RoundTrip(ArrayValue(pair));
    EXPECT_EQ(RValueKind(&twice.array->elements[1]), ValueKind_Array) << "one array twice side by side is no nesting";

    RValue selfHolding = ArrayValue(NewArray(2));
    SetElement(selfHolding.array, 0, selfHolding);
    // In the first case 64 arrays are saved and the 65th is refused. The self-holding array is
    // refused as soon as it meets itself, so one array is saved and not 64 copies.
    const struct {
        const char* what;
        RValue value;
        int32_t arraysSaved;
    } refused[] = {{"65 nested arrays", NestedArrays(65), 64}, {"an array inside itself", selfHolding, 1}};
    for (const auto& entry : refused) {
        ErrorsShown shown;
        SaveBuffer buffer;
        const std::string printed = ErrorsOf([&] { RValue_WriteToBuffer(&entry.value, &buffer); });
        buffer.Seek(0, 0);
        EXPECT_TRUE(Mentions(printed, "value nested too deeply to save")) << entry.what << "\n" << printed;
        bool complete = false;
        RValue back = ReadBack(buffer, &complete);
        // The refused array is replaced by an Undefined value, so the counts around it still match
        // and the stream stays readable.
        EXPECT_TRUE(complete) << entry.what << ": what was written reads back";
        EXPECT_EQ(NestingOf(back).arrays, entry.arraysSaved) << entry.what;
        EXPECT_EQ(NestingOf(back).innermost, ValueKind_Undefined) << entry.what << ": the refused array";
    }
}
