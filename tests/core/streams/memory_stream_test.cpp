/*
 * Checks CStream, a growable byte stream with one position shared by reads and writes, and
 * ZDecompressStream, which inflates zlib data out of such a stream into a new one. Tests write
 * first, seek back to the start, then read, because a write leaves the position after its last
 * byte. The size of a stream is what it has allocated, so it can exceed what was written, and
 * several tests depend on writes that leave no such slack. Strings and streams handed out by the
 * code belong to the caller; TakeText and Decompress take care of releasing them.
 */
#include "core/memory/memory_manager.h"
#include "core/streams/memory_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Copies up to size and not up to position, so unused room from growth is included. Comparisons
// with exact contents therefore also check that the stream has no slack.
std::vector<uint8_t> Bytes(const CStream& stream)
{
    return std::vector<uint8_t>(stream.data, stream.data + stream.size);
}

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& plain)
{
    // compress2 takes length as the room available and sets it to the bytes produced, so the
    // vector starts at zlib's worst case and is cut down afterwards.
    uLongf length = compressBound(plain.size());
    std::vector<uint8_t> packed(length);
    EXPECT_EQ(compress2(packed.data(), &length, plain.data(), plain.size(), 9), Z_OK);
    packed.resize(length);
    return packed;
}

// A zlib block as the assets hold it: its 32-bit length, then the zlib bytes.
void WriteBlock(CStream* stream, const std::vector<uint8_t>& packed)
{
    stream->WriteInt32(static_cast<int32_t>(packed.size()));
    stream->WriteBytes(packed.data(), static_cast<int64_t>(packed.size()));
}

// Repeatable noise from a linear congruential generator: the same seed gives the same bytes. Noise
// hardly compresses, which keeps packed blocks large.
std::vector<uint8_t> Pattern(size_t length, uint32_t seed)
{
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after short periods.
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

// Copies the text and frees it, so call it once per string handed out. Null becomes "<null>",
// which keeps it distinct from an empty text.
std::string TakeText(char* text)
{
    std::string copy = text ? text : "<null>";
    MemoryManager_Free(text);
    return copy;
}

// Takes ownership of the inflated stream; a failed call gives an empty pointer, which the tests
// compare with nullptr.
std::unique_ptr<CStream> Decompress(CStream* source, int64_t limit = kZDecompressOutputLimit)
{
    return std::unique_ptr<CStream>(ZDecompressStream(source, limit));
}

}  // namespace

TEST(CStream, ValuesReadBackAsWritten)
{
    CStream stream;
    stream.WriteInt32(-123456);
    stream.WriteInt64(INT64_MIN + 7);
    stream.WriteReal(-0.1);
    stream.WriteString("grün");
    stream.WriteString(nullptr);
    stream.WriteString("");
    EXPECT_EQ(stream.WriteBytes("xyz", 3), 3);
    // Remembered so that the last check can show that the reads consumed exactly as many bytes as
    // the writes produced.
    int64_t end = stream.position;
    EXPECT_EQ(stream.Seek(0, 0), 0);

    EXPECT_EQ(stream.ReadInt32(), -123456);
    EXPECT_EQ(stream.ReadInt64(), INT64_MIN + 7);
    EXPECT_EQ(stream.ReadReal(), -0.1);
    char* text = nullptr;
    EXPECT_TRUE(stream.ReadString(&text));
    EXPECT_EQ(TakeText(text), "grün");
    EXPECT_TRUE(stream.ReadString(&text));
    // TakeText has just freed the old pointer, so ReadString must overwrite it. Null and empty
    // strings both come back as null with a true result, so the stream does not tell them apart.
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(stream.ReadString(&text));
    EXPECT_EQ(text, nullptr);
    // The fourth byte stays zero and terminates the three that are read.
    char tail[4] = {};
    EXPECT_EQ(stream.ReadBytes(tail, 3), 3);
    EXPECT_STREQ(tail, "xyz");
    EXPECT_EQ(stream.position, end);
}

TEST(CStream, ValuesAreLittleEndian)
{
    CStream stream;
    stream.WriteInt32(0x01020304);
    stream.WriteString("ab");
    // 4 bytes of integer, 4 of string length and 2 of text make 10: the text is stored without a
    // NUL. Just these 10 are compared, since size may include spare room.
    EXPECT_EQ(stream.position, 10);
    EXPECT_EQ(std::vector<uint8_t>(stream.data, stream.data + 10), (std::vector<uint8_t>{4, 3, 2, 1, 2, 0, 0, 0, 'a', 'b'}));
}

TEST(CStream, WritesGrowToTwiceTheSizeOrWhatIsNeeded)
{
    // A write that does not fit grows the stream to the larger of twice its size and position plus
    // count. In the first row, size 8 is full, so one more byte gives 16; the next 7 fit exactly
    // and the byte after them gives 32. In the last row 8 bytes are needed and twice 2 is too
    // small, so the size becomes 8.
    struct Step {
        int bytes;
        int64_t sizeAfter;
    };
    struct Case {
        int64_t initial;
        std::vector<Step> steps;
    } cases[] = {
        {0, {{4, 4}, {4, 8}, {1, 16}, {7, 16}, {1, 32}}},
        {10, {{8, 10}, {8, 20}, {4, 20}}},
        {2, {{8, 8}}},
    };
    for (const Case& c : cases) {
        CStream stream(c.initial);
        for (const Step& step : c.steps) {
            // The byte count also picks the writer, so the typed writes and WriteBytes are held to
            // the same growth rule.
            if (step.bytes == 4) stream.WriteInt32(1);
            else if (step.bytes == 8) stream.WriteInt64(1);
            else stream.WriteBytes(std::string(step.bytes, 'x').data(), step.bytes);
            EXPECT_EQ(stream.size, step.sizeAfter) << "initial " << c.initial;
        }
    }
}

TEST(CStream, WritingNothingChangesNothing)
{
    CStream stream;
    // A null source, a zero count and a negative count each return 0 before anything is allocated,
    // so data stays null.
    EXPECT_EQ(stream.WriteBytes(nullptr, 4), 0);
    EXPECT_EQ(stream.WriteBytes("a", 0), 0);
    EXPECT_EQ(stream.WriteBytes("a", -3), 0);
    EXPECT_EQ(stream.size, 0);
    EXPECT_EQ(stream.data, nullptr);
}

TEST(CStream, WritesOverwriteAtThePosition)
{
    CStream stream;
    stream.WriteBytes("abcdef", 6);
    stream.Seek(2, 0);
    stream.WriteBytes("XY", 2);
    // Overwriting inside the data needs no room, so the size stays at 6 and the bytes after the
    // two new ones survive.
    EXPECT_EQ(stream.size, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.data), 6), "abXYef");
}

TEST(CStream, SeekKeepsThePositionWithinTheData)
{
    // Each case starts at 3 in a 10-byte stream. Whence 0 counts from the start, 1 from the
    // position and 2 from the end, with the offset added: -2 from the end gives 8. Results are
    // clamped to 0 through 10, even for offsets whose sum would overflow, and an unknown whence
    // such as 7 leaves the position at 3.
    struct Case {
        int64_t start;
        int64_t offset;
        int whence;
        int64_t expected;
    } cases[] = {
        {3, 5, 0, 5},   {3, 2, 1, 5},         {3, -2, 2, 8},       {3, 0, 2, 10},
        {3, 11, 0, 10}, {3, -4, 1, 0},        {3, 1, 2, 10},       {3, -11, 2, 0},
        {3, INT64_MAX, 1, 10}, {3, INT64_MIN, 1, 0}, {3, INT64_MIN, 2, 0}, {3, 4, 7, 3},
    };
    for (const Case& c : cases) {
        CStream stream(10);
        stream.Seek(c.start, 0);
        EXPECT_EQ(stream.Seek(c.offset, c.whence), c.expected) << c.offset << " whence " << c.whence;
        EXPECT_EQ(stream.position, c.expected);
    }
}

TEST(CStream, ReadBytesCopiesWhatIsLeft)
{
    CStream stream;
    stream.WriteBytes("hello", 5);
    stream.Seek(3, 0);
    char out[8] = {};
    // A null destination reads nothing and must not advance, or the next read would miss "lo".
    EXPECT_EQ(stream.ReadBytes(nullptr, 2), 0);
    EXPECT_EQ(stream.position, 3);
    // Asking for 8 bytes with 2 left is a short read, not a failure: the count returned says how
    // much was copied.
    EXPECT_EQ(stream.ReadBytes(out, 8), 2);
    EXPECT_STREQ(out, "lo");
    EXPECT_EQ(stream.ReadBytes(out, 8), 0);
    EXPECT_EQ(stream.position, 5);
}

TEST(CStream, FixedReadsAtTheEndGiveZeroAndStay)
{
    CStream stream;
    stream.WriteInt32(99);
    // The first write into an empty stream allocates just what it needs, so the position is
    // already at the end without a seek.
    EXPECT_EQ(stream.position, stream.size);
    EXPECT_EQ(stream.ReadInt32(), 0);
    EXPECT_EQ(stream.ReadInt64(), 0);
    EXPECT_EQ(stream.ReadReal(), 0.0);
    EXPECT_EQ(stream.position, 4);
}

// A value with some but not enough bytes gives 0, not a number made from the partial bytes, and
// moves to the end. For example, an 8-byte read with 7 bytes left ends at position 7.
TEST(CStream, AValueCutShortReadsAsZeroAndEndsTheStream)
{
    struct Case {
        int have;
        int kind;
    } cases[] = {{3, 4}, {1, 4}, {7, 8}, {4, 8}, {5, 0}};
    for (const Case& c : cases) {
        CStream stream;
        stream.WriteBytes("\x11\x22\x33\x44\x55\x66\x77", c.have);
        stream.Seek(0, 0);
        // Kind 4 reads an int32, 8 an int64 and anything else a real, so the last case is a real
        // with 5 of its 8 bytes.
        double value = c.kind == 4 ? stream.ReadInt32() : c.kind == 8 ? stream.ReadInt64() : stream.ReadReal();
        EXPECT_EQ(value, 0) << c.have << " bytes for " << c.kind;
        EXPECT_EQ(stream.position, c.have);
    }
}

TEST(CStream, ReadStringRefusesLengthsPastTheEnd)
{
    // After the 4-byte length, a length beyond the bytes left fails and moves to the end: 3 with
    // two bytes left ends at 6. Length 1 takes just the 'a' and stops at 5. Length 0 succeeds with
    // a null text, so the return value is what separates it from a failure.
    struct Case {
        std::vector<uint8_t> bytes;
        bool ok;
        std::string text;
        int64_t positionAfter;
    } cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}, false, "<null>", 6},
        {{3, 0, 0, 0, 'a', 'b'}, false, "<null>", 6},
        {{2, 0, 0, 0, 'a', 'b'}, true, "ab", 6},
        {{1, 0, 0, 0, 'a', 'b'}, true, "a", 5},
        {{0, 0, 0, 0, 'a', 'b'}, true, "<null>", 4},
        {{2, 0}, false, "<null>", 2},
        {{}, false, "<null>", 0},
    };
    for (const Case& c : cases) {
        CStream stream;
        stream.WriteBytes(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        stream.Seek(0, 0);
        // Starts as a non-null dummy so the test notices if ReadString leaves it unset; on failure
        // it must store null, because TakeText frees whatever is there.
        char* text = reinterpret_cast<char*>(1);
        EXPECT_EQ(stream.ReadString(&text), c.ok) << c.bytes.size();
        EXPECT_EQ(TakeText(text), c.text);
        EXPECT_EQ(stream.position, c.positionAfter);
    }
}

TEST(CStream, FromHexStringTakesTheLeadingPairs)
{
    // Digits of either case are taken in pairs up to the first pair that is not two hex digits.
    // "ABC" loses its unpaired C, "12z456" stops after 0x12, and "1 23" gives nothing because its
    // first pair contains a space.
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0aFf10", {0x0A, 0xFF, 0x10}},
        {"ABC", {0xAB}},
        {"zz", {}},
        {"12z456", {0x12}},
        {"1 23", {}},
        {"", {}},
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        CStream stream;
        // Old contents must be gone afterwards even when the new text gives no bytes.
        stream.WriteBytes("old contents", 12);
        stream.FromHexString(c.text);
        EXPECT_EQ(Bytes(stream), c.bytes) << (c.text ? c.text : "null");
        EXPECT_EQ(stream.position, 0);
    }
}

TEST(CStream, ToHexStringCoversTheBytesBeforeThePosition)
{
    CStream stream;
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(stream.ToHexString(&text), 0);
    EXPECT_EQ(text, nullptr);

    stream.WriteBytes("\x00\x7F\xAB\xff\x10", 5);
    stream.Seek(4, 0);
    // The result counts bytes, not characters: 4 bytes before the position give 8 digits. The
    // fifth byte, 0x10, lies at the position and is left out.
    EXPECT_EQ(stream.ToHexString(&text), 4);
    EXPECT_EQ(TakeText(text), "007FABFF");
}

TEST(CStream, HexTextRoundTrips)
{
    std::vector<uint8_t> bytes = Pattern(300, 7);
    CStream stream;
    stream.WriteBytes(bytes.data(), 300);
    char* text = nullptr;
    // No seek before this call: it converts what lies before the position, which the write left at
    // 300.
    stream.ToHexString(&text);
    CStream copy;
    copy.FromHexString(text);
    MemoryManager_Free(text);
    EXPECT_EQ(Bytes(copy), bytes);
}

TEST(CStream, ABorrowedStreamLeavesItsBytesToTheirOwner)
{
    uint8_t owner[6] = {1, 2, 3, 4, 5, 6};
    CStream stream;
    // Set up by hand as a view of a stack array, which the stream must neither free nor change.
    stream.borrowed = 1;
    stream.data = owner;
    stream.size = 6;
    stream.Seek(4, 0);
    stream.WriteInt32(0x0A0B0C0D);
    EXPECT_EQ(stream.borrowed, 0u);
    EXPECT_NE(stream.data, owner);
    // Writing 4 bytes at position 4 needs 8, more than the 6 borrowed, so the stream moves to its
    // own allocation of twice 6. The first bytes are carried over, the unused tail is zero, and
    // the owner still has its 5.
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{1, 2, 3, 4, 0x0D, 0x0C, 0x0B, 0x0A, 0, 0, 0, 0}));
    EXPECT_EQ(owner[4], 5);

    // Refilling and freeing both have to let go of the borrowed bytes and clear the flag, leaving
    // the owner's array as it was.
    for (bool refill : {false, true}) {
        CStream view;
        view.borrowed = 1;
        view.data = owner;
        view.size = 6;
        if (refill) {
            view.FromHexString("ABCD");
            EXPECT_EQ(Bytes(view), (std::vector<uint8_t>{0xAB, 0xCD}));
        } else {
            view.Free();
            EXPECT_EQ(view.data, nullptr);
            EXPECT_EQ(view.size, 0);
        }
        EXPECT_EQ(view.borrowed, 0u);
        EXPECT_EQ(owner[0], 1);
    }
}

TEST(ZDecompressStream, InflatesTheBlockAtThePosition)
{
    std::vector<uint8_t> first = Pattern(1000, 1);
    std::vector<uint8_t> second(70000, 'q');
    CStream source;
    // Puts the first block at offset 8, so inflating must begin at the position and not at the
    // start of the source.
    source.WriteInt64(42);
    WriteBlock(&source, Zlib(first));
    WriteBlock(&source, Zlib(second));
    source.WriteInt32(-5);
    source.Seek(8, 0);

    auto one = Decompress(&source);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(Bytes(*one), first);
    EXPECT_EQ(one->position, 0);
    auto two = Decompress(&source);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(Bytes(*two), second);
    // Reading -5 shows that the second call stopped exactly after its block and did not run into
    // the data that follows.
    EXPECT_EQ(source.ReadInt32(), -5);
}

TEST(ZDecompressStream, InputLargerThanOneChunk)
{
    std::vector<uint8_t> plain = Pattern(200000, 3);
    std::vector<uint8_t> packed = Zlib(plain);
    // Guards the premise of the test: the packed input must exceed 3 * 16384 = 49152 bytes, so
    // that it has to be fed to zlib in several pieces. Compressible data could shrink below one
    // piece.
    ASSERT_GT(packed.size(), 3 * 16384u);
    CStream source;
    WriteBlock(&source, packed);
    source.Seek(0, 0);
    auto result = Decompress(&source);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Bytes(*result), plain);
}

TEST(ZDecompressStream, LengthZeroInflatesTheWholeSource)
{
    std::vector<uint8_t> plain = Pattern(5000, 9);
    std::vector<uint8_t> packed = Zlib(plain);
    CStream source;
    source.WriteBytes(packed.data(), static_cast<int64_t>(packed.size()));
    // The position is at the end here, so the block length reads as 0, which selects the whole
    // source from its start. Any slack in size would become part of the input, hence the check.
    ASSERT_EQ(source.size, static_cast<int64_t>(packed.size()));
    auto result = Decompress(&source);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Bytes(*result), plain);
    EXPECT_EQ(source.position, source.size);
}

TEST(ZDecompressStream, BadBlocksGiveNull)
{
    std::vector<uint8_t> packed = Zlib(Pattern(4000, 5));
    std::vector<uint8_t> corrupt = packed;
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[corrupt.size() / 2 + 1] ^= 0xAA;
    std::vector<uint8_t> garbage = {0x12, 0x34, 0x56, 0x78, 0x9A};

    // A positionAfter of -1 stands for the end of the bytes, filled in below because the block
    // sizes are known only at run time. Failures also consume their input.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int64_t positionAfter;
    } cases[] = {
        {"corrupt", {}, -1},
        {"garbage", {}, -1},
        {"cut short", {}, -1},
        {"length past the end", {}, -1},
        {"length 0xFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF, 0x78, 0x9C}, 6},
        {"partial length", {0x10, 0x00}, 2},
        {"empty source", {}, 0},
    };
    // The stated length is separate from the body so that it can lie. Bytes returns no slack here,
    // since each body is longer than the 4-byte length: the 5 garbage bytes need 9 in total, more
    // than twice 4.
    auto block = [](const std::vector<uint8_t>& body, uint32_t length) {
        CStream stream;
        stream.WriteInt32(static_cast<int32_t>(length));
        stream.WriteBytes(body.data(), static_cast<int64_t>(body.size()));
        return Bytes(stream);
    };
    cases[0].bytes = block(corrupt, static_cast<uint32_t>(corrupt.size()));
    cases[1].bytes = block(garbage, static_cast<uint32_t>(garbage.size()));
    // The first half of a valid zlib stream, whose input runs out before its end mark. It is used
    // once with a true length and once with a length one byte too large.
    std::vector<uint8_t> half(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
    cases[2].bytes = block(half, static_cast<uint32_t>(half.size()));
    cases[3].bytes = block(half, static_cast<uint32_t>(half.size() + 1));
    for (Case& c : cases) {
        if (c.positionAfter < 0) c.positionAfter = static_cast<int64_t>(c.bytes.size());
        CStream source;
        source.WriteBytes(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        source.Seek(0, 0);
        EXPECT_EQ(Decompress(&source), nullptr) << c.name;
        EXPECT_EQ(source.position, c.positionAfter) << c.name;
    }
}

TEST(ZDecompressStream, OutputPastTheLimitGivesNull)
{
    std::vector<uint8_t> plain(100000, 0);
    CStream source;
    WriteBlock(&source, Zlib(plain));
    source.Seek(0, 0);
    EXPECT_EQ(Decompress(&source, 99999), nullptr);
    // The failed call has moved the position, so the same block needs another seek. The limit is
    // inclusive: 100000 bytes pass a limit of 100000 but not one of 99999.
    source.Seek(0, 0);
    auto exact = Decompress(&source, 100000);
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(exact->size, 100000);
}
