/*
 * Exercises byte buffers through typed reads and writes, seeks, fills and block copies. A value is
 * placed at the cursor after rounding it up to the buffer's alignment; what happens at the end of
 * the block then depends on the kind: fixed refuses, grow enlarges, wrap continues at the start.
 * The cases concentrate on the edges, such as positions near the int32_t limit, empty blocks and
 * conversions that lose range.
 */
#include "core/streams/buffer.h"

#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "core/values/value_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

// Takes the whole block by size, not just the used part, so untouched bytes can be compared too.
std::vector<uint8_t> Contents(const IBuffer& buffer) { return {buffer.data, buffer.data + buffer.size}; }

RValue ReadValue(IBuffer& buffer, int32_t type, int32_t* result)
{
    // Starts at 0, so a result of kBufferOutsideValue must have been stored by the read.
    RValue value = MakeNumber(0);
    *result = buffer.Read(type, &value);
    return value;
}

}  // namespace

TEST(Buffer, EndsOfTheBlockFollowTheKind)
{
    Buffer_Standard fixed(4, BufferKind_Fixed, 4);
    RValue one = MakeNumber(1);
    EXPECT_EQ(fixed.Write(BufferType_U8, &one), 0);
    EXPECT_EQ(fixed.Write(BufferType_U16, &one), BufferStatus_Full) << "aligned to 4, past the end";
    EXPECT_EQ(fixed.cursor, 4) << "the cursor keeps its aligned value";

    Buffer_Standard grow(0, BufferKind_Grow, 1);
    EXPECT_EQ(grow.Write(BufferType_F64, &one), 0);
    EXPECT_EQ(grow.size, 8);
    Buffer_Standard growText(0, BufferKind_Grow, 1);
    RValue five = MakeString("abcde");
    EXPECT_EQ(growText.Write(BufferType_Text, &five), 0);
    // The five characters and their terminator need 6 bytes, which 4 cannot hold.
    EXPECT_EQ(growText.size, 8) << "4, doubled once";
    RValueRelease(&five);

    Buffer_Standard wrap(6, BufferKind_Wrap, 4);
    RValue word = MakeNumber(0x04030201);
    EXPECT_EQ(wrap.Write(BufferType_U32, &word), 0);
    EXPECT_EQ(wrap.Write(BufferType_U32, &word), 0);
    // The second value starts at 4: its bytes 1 and 2 land on 4 and 5, then 3 and 4 on 0 and 1
    // over the first value.
    EXPECT_EQ(Contents(wrap), (std::vector<uint8_t>{3, 4, 3, 4, 1, 2})) << "the second value split across the end";
    // 6 % 4 = 2: one pass over the block shifts later alignment by 2, since alignment counts bytes
    // since the first start and not the place in the block.
    EXPECT_EQ(wrap.wrapPhase, 2);
    EXPECT_EQ(wrap.Write(BufferType_U8, &one), 0);
    EXPECT_EQ(wrap.data[2], 1) << "round_up(2 + 2, 4) - 2";

    int32_t result = 0;
    fixed.Seek(0, 0);
    RValue past = ReadValue(fixed, BufferType_F64, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(past.real, kBufferOutsideValue);

    Buffer_Standard ten(10, BufferKind_Fixed, 1);
    // Seeking past the end is allowed and keeps the position; it is the write after it that fails.
    EXPECT_EQ(ten.Seek(0, 1000), 1000);
    EXPECT_EQ(ten.Write(BufferType_U8, &one), BufferStatus_Full);

    Buffer_Fast fast(4);
    RValue fastRead = ReadValue(fast, BufferType_U32, &result);
    EXPECT_EQ(result, BufferStatus_WrongType);
    // A refused type leaves 0 here, unlike a read outside the block, which gives
    // kBufferOutsideValue.
    EXPECT_EQ(fastRead.real, 0);
}

TEST(Buffer, ValuesReadBackWithTheKindOfTheirType)
{
    const struct {
        int32_t type;
        double written;
        uint32_t kind;
        double read;
    } cases[] = {
        {BufferType_U8, 300, ValueKind_Int32, 44},         {BufferType_S8, -2, ValueKind_Int32, -2},
        {BufferType_U16, 65535, ValueKind_Int32, 65535},   {BufferType_S16, -3, ValueKind_Int32, -3},
        {BufferType_U32, 4000000000, ValueKind_Int64, 4000000000}, {BufferType_S32, -7, ValueKind_Int32, -7},
        {BufferType_F16, 1.5, ValueKind_Number, 1.5},      {BufferType_F32, 0.25, ValueKind_Number, 0.25},
        {BufferType_F64, 0.1, ValueKind_Number, 0.1},      {BufferType_Bool, 5, ValueKind_Int32, 1},
        {BufferType_U64, 1e15, ValueKind_Int64, 1e15},
    };
    for (const auto& entry : cases) {
        Buffer_Standard buffer(0, BufferKind_Grow, 8);
        RValue value = MakeNumber(entry.written);
        ASSERT_EQ(buffer.Write(entry.type, &value), 0) << entry.type;
        buffer.Seek(0, 0);
        int32_t result = 0;
        RValue back = ReadValue(buffer, entry.type, &result);
        EXPECT_EQ(result, 0) << entry.type;
        EXPECT_EQ(RValueKind(&back), entry.kind) << entry.type;
        // The kind tells which field holds the number; reading another one would give unrelated
        // bits.
        const double number = back.kind == ValueKind_Int32 ? back.i32 : back.kind == ValueKind_Int64 ? double(back.i64) : back.real;
        EXPECT_EQ(number, entry.read) << entry.type;
    }
}

TEST(Buffer, HalfFloatsRoundAndSaturateToInfinity)
{
    // 65504 is the largest finite half. 65520 lies midway between it and 65536 and rounds up to
    // infinity, while 2^-24 is the smallest value above 0.
    const struct {
        double value;
        uint16_t bits;
    } cases[] = {
        {65504, 0x7BFF}, {65520, 0x7C00}, {70000, 0x7C00}, {100000, 0x7C00}, {131071, 0x7C00},
        {-70000, 0xFC00}, {1e-30, 0x0000}, {1.0, 0x3C00}, {std::ldexp(1.0, -24), 0x0001}, {NAN, 0x7E00},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(Float16_FromDouble(entry.value), entry.bits) << entry.value;
        // Leaves out NaN and the infinities, whose exponent bits are all set; the finite patterns
        // must survive the trip through double unchanged.
        if (!std::isnan(entry.value) && (entry.bits & 0x7C00) != 0x7C00) {
            EXPECT_EQ(Float16_FromDouble(Float16_ToDouble(entry.bits)), entry.bits) << "exact read of " << entry.value;
        }
    }
    EXPECT_TRUE(std::isinf(Float16_ToDouble(0x7C00)));
}

TEST(Buffer, PositionsNearTheInt32LimitStayInsideTheBlock)
{
    Buffer_Standard fixed(16, BufferKind_Fixed, 8);
    RValue one = MakeNumber(1);
    // Rounding INT32_MAX up to a multiple of 8 gives 2^31, one more than int32_t holds, so the
    // position sums need a wider type or a check beforehand.
    fixed.Seek(0, INT32_MAX);
    EXPECT_EQ(fixed.Write(BufferType_F64, &one), BufferStatus_Full);
    EXPECT_GE(fixed.cursor, 16);
    int32_t result = 0;
    EXPECT_EQ(ReadValue(fixed, BufferType_F64, &result).real, kBufferOutsideValue);
    fixed.Poke(INT32_MAX, BufferType_F64, &one);
    RValue peeked = MakeNumber(9);
    // The start fits but start + 4 does not; a wrapped sum would look like a position inside the
    // block.
    fixed.Peek(INT32_MAX - 2, BufferType_U32, &peeked);
    EXPECT_EQ(peeked.real, 9) << "out of range leaves the value";

    Buffer_Standard grow(16, BufferKind_Grow, 1);
    grow.Seek(0, INT32_MAX);
    EXPECT_EQ(grow.Write(BufferType_F64, &one), BufferStatus_Full) << "cannot grow past the largest size";
    EXPECT_EQ(grow.size, 16);
    EXPECT_EQ(grow.WriteElements(BufferType_U8, "abc", 3), BufferStatus_Full);
}

TEST(Buffer, WrapsTakeRemaindersAndAnEmptyWrapBufferActsFixed)
{
    // Size 0 allows no remainder, so wrapping cannot be applied: writes report full, and a
    // relative seek below the start stops at 0.
    Buffer_Standard empty(0, BufferKind_Wrap, 4);
    RValue one = MakeNumber(1);
    EXPECT_EQ(empty.Write(BufferType_U8, &one), BufferStatus_Full);
    EXPECT_EQ(empty.Seek(1, -5), 0);
    int32_t result = 0;
    EXPECT_EQ(ReadValue(empty, BufferType_U8, &result).real, kBufferOutsideValue);

    Buffer_Standard single(1, BufferKind_Wrap, 1);
    EXPECT_EQ(single.Seek(1, INT32_MIN), 0);
    EXPECT_EQ(single.Seek(1, INT32_MAX), 0);

    Buffer_Standard six(6, BufferKind_Wrap, 4);
    // 0 + 19 = 3 * 6 + 1, so the cursor lands on 1 and the phase becomes 18 % 4 = 2.
    six.Seek(1, 6 * 3 + 1);
    EXPECT_EQ(six.cursor, 1);
    EXPECT_EQ(six.wrapPhase, (6 * 3) % 4) << "three wraps of 6 in one remainder";
    // 1 - 18 = -17 = -3 * 6 + 1: the cursor stays at 1, and the phase goes back by 18, from 2 to
    // 0.
    six.Seek(1, -6 * 3);
    EXPECT_EQ(six.cursor, 1);
    EXPECT_EQ(six.wrapPhase, 0);
}

TEST(Buffer, ResizeAndUntypedCopies)
{
    Buffer_Standard buffer(4, BufferKind_Fixed, 1);
    EXPECT_EQ(buffer.WriteBytes("abcdef", 1, 6), 4) << "a fixed buffer writes what fits";
    EXPECT_EQ(buffer.Resize(-1), 4);
    EXPECT_EQ(buffer.size, 4) << "a negative size changes nothing";
    EXPECT_EQ(buffer.Resize(2), 2);
    // The cursor stood at 4, beyond the new size, and is back at 0, so the read below starts with
    // "a".
    EXPECT_EQ(buffer.cursor, 0);
    char out[8] = {};
    EXPECT_EQ(buffer.ReadBytes(out, 1, 8), 2);
    EXPECT_STREQ(out, "ab");

    Buffer_Standard text(0, BufferKind_Grow, 1);
    EXPECT_EQ(text.WriteString("hi"), 0);
    // A null text is accepted and reads back below as the single byte 4, which sets it apart from
    // an empty one.
    EXPECT_EQ(text.WriteString(nullptr), 0);
    text.Seek(0, 0);
    // The returned strings belong to the caller, who frees them with MemoryManager_Free.
    char* first = text.ReadString();
    char* second = text.ReadString();
    EXPECT_STREQ(first, "hi");
    EXPECT_STREQ(second, "\x04");
    text.Seek(2, 0);
    EXPECT_EQ(text.ReadString(), nullptr) << "at the end of the block";
    MemoryManager_Free(first);
    MemoryManager_Free(second);
}

TEST(BufferFill, CopiesLandOnAlignedPositionsWithZeroGaps)
{
    struct {
        const char* what;
        int32_t size;
        int32_t alignment;
        int32_t type;
        RValue value;
        int32_t offset;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"bytes every 4", 10, 4, BufferType_U8, MakeNumber(7), 0, {7, 0, 0, 0, 7, 0, 0, 0, 7, 0}},
        {"from offset 1", 10, 4, BufferType_U8, MakeNumber(7), 1, {0xEE, 0, 0, 0, 7, 0, 0, 0, 7, 0}},
        {"a text", 11, 4, BufferType_Text, MakeString("ab"), 0, {'a', 'b', 0, 0, 'a', 'b', 0, 0, 'a', 'b', 0}},
        {"a short tail", 10, 1, BufferType_U32, MakeNumber(0x01010101), 0, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
    };
    for (const auto& entry : cases) {
        Buffer_Standard buffer(entry.size, BufferKind_Fixed, entry.alignment);
        // The marker byte separates gaps that Fill sets to zero from bytes it never touches. From
        // offset 1 the first copy moves up to 4, so byte 0 keeps 0xEE and bytes 1 to 3 become 0.
        std::fill(buffer.data, buffer.data + buffer.size, 0xEE);
        // The count of -1 fills to the end. Four-byte copies in 10 bytes fit at 0 and 4; the last
        // two bytes are too few for another and become 0.
        buffer.Fill(entry.offset, -1, entry.type, &entry.value, 0, true);
        EXPECT_EQ(Contents(buffer), entry.expected) << entry.what;
        EXPECT_EQ(buffer.usedSize, entry.size) << entry.what;
    }
    for (auto& entry : cases) RValueFree(&entry.value);
}

TEST(BufferCopy, WrapAndGrowthRules)
{
    const uint8_t six[] = {1, 2, 3, 4, 5, 6};
    Buffer_Standard wrap(4, BufferKind_Wrap, 1);
    // Source byte i lands on (2 + i) % 4, so 5 and 6 overwrite 1 and 2 at positions 2 and 3. The
    // result is the end position, (2 + 6) % 4 = 0.
    EXPECT_EQ(Buffer_CopyMemoryIn(&wrap, six, 6, 0, -1, 2, false, true, false), 0);
    EXPECT_EQ(Contents(wrap), (std::vector<uint8_t>{3, 4, 5, 6}));

    Buffer_Standard grow(2, BufferKind_Grow, 1);
    EXPECT_EQ(Buffer_CopyMemoryIn(&grow, six, 6, 0, 3, 5, true, false, false), 8);
    EXPECT_EQ(grow.size, 8) << "exactly offset + count";

    Buffer_Standard one(1, BufferKind_Wrap, 1);
    // All six bytes fall on the one position, whatever the offset, and the last one stays.
    EXPECT_EQ(Buffer_CopyMemoryIn(&one, six, 6, 0, -1, INT32_MIN, false, true, false), 0);
    EXPECT_EQ(one.data[0], 6);

    Buffer_Standard source(4, BufferKind_Fixed, 1);
    Buffer_Standard target(4, BufferKind_Fixed, 1);
    source.CopyTo(0, 4, &target, 0);
    EXPECT_EQ(target.usedSize, 0) << "nothing used, nothing copied";

    uint8_t plain[3] = {};
    // From source offset 4 a count of -1 takes what is left, the bytes 5 and 6.
    EXPECT_EQ(Buffer_CopyBlock(plain, 3, six, 6, 4, -1, 0, false, false), 2);
    EXPECT_EQ(plain[1], 6);
}
