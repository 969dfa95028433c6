/*
 * Calls the synchronous buffer builtins through the function table and checks their results, the
 * buffers they leave behind and the errors they print. Call does the raw call, and Number, Text
 * and Create turn its result into plain C++ values. Buffers live in one global table, which the
 * fixture empties before and after each test so that indexes start again at 0. Arguments stay the
 * property of the test, which frees the strings it makes.
 */
#include "io/buffers/buffer_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/streams/buffer_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "core/values/value_test_support.h"
#include "error_capture.h"
#include "io/sandbox/sandbox_folders_fixture.h"

#include <zlib.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

class BufferBuiltins : public SandboxFolders {
protected:
    void SetUp() override
    {
        SandboxFolders::SetUp();
        if (Builtin_FindIndex("buffer_create") < 0) Buffer_RegisterBuiltins();
        Buffer_FreeAll();
    }
    void TearDown() override
    {
        Buffer_FreeAll();
        SandboxFolders::TearDown();
    }

    // Calls the builtin as compiled code does; the result starts undefined.
    static RValue Call(const char* name, std::initializer_list<RValue> arguments)
    {
        // Copies the values but frees none of them, so one string can serve several calls and its
        // maker must free it at the end.
        std::vector<RValue> args(arguments);
        const char* entryName;
        BuiltinFn function;
        int32_t count;
        Function_GetEntry(Builtin_FindIndex(name), &entryName, &function, &count);
        RValue result = MakeValue(ValueKind_Undefined);
        CurrentBuiltinName = name;
        function(result, nullptr, nullptr, int(args.size()), args.data());
        CurrentBuiltinName = nullptr;
        return result;
    }

    // Failing builtins return -1, so a result that is not a number gets the different value -999.
    static double Number(const char* name, std::initializer_list<RValue> arguments)
    {
        RValue result = Call(name, arguments);
        return RValueKind(&result) == ValueKind_Number ? result.real : -999;
    }

    // The text is copied out before the result is freed. "(none)" marks a result that is not a
    // string, which an empty string would hide.
    static std::string Text(const char* name, std::initializer_list<RValue> arguments)
    {
        RValue result = Call(name, arguments);
        std::string text = RValueKind(&result) == ValueKind_String ? RValueStringText(&result) : "(none)";
        RValueFree(&result);
        return text;
    }

    static int32_t Create(int32_t size, int32_t kind, int32_t alignment)
    {
        return static_cast<int32_t>(Number("buffer_create", {MakeNumber(size), MakeNumber(kind), MakeNumber(alignment)}));
    }

    static int32_t WithBytes(const std::string& bytes)
    {
        const int32_t index = Create(0, BufferKind_Grow, 1);
        Buffer_Get(index)->WriteBytes(bytes.data(), 1, static_cast<int32_t>(bytes.size()));
        return index;
    }

    // Reads only the used bytes, not the whole allocation. A missing buffer gives "(none)", so it
    // cannot be mistaken for an empty one.
    static std::string Used(int32_t index)
    {
        const IBuffer* buffer = Buffer_Get(index);
        return buffer != nullptr ? std::string(reinterpret_cast<char*>(buffer->data), buffer->usedSize) : "(none)";
    }

    ErrorsShown shown;
};

RValue N(double number) { return MakeNumber(number); }

}  // namespace

TEST_F(BufferBuiltins, SlotsAreReusedAndTheTableGrows)
{
    EXPECT_EQ(Create(1, BufferKind_Fixed, 1), 0);
    // Fills slots 1 to 32 after slot 0, which makes 33 buffers, one more than 32, and leaves the
    // capacity at 64.
    for (int32_t i = 1; i < 33; ++i) Create(1, BufferKind_Fixed, 1);
    int32_t highest = 0, capacity = 0;
    EXPECT_EQ(Buffer_CountInUse(&highest, &capacity), 33);
    EXPECT_EQ(capacity, 64);
    // The freed slot 3 is taken again before a new slot at the end, which would have been 33.
    Call("buffer_delete", {N(3)});
    EXPECT_EQ(Create(1, BufferKind_Fixed, 1), 3);
    // Index 99 lies beyond the capacity of 64, and the call only has to return.
    Call("buffer_delete", {N(99)});
}

TEST_F(BufferBuiltins, CreateChecksItsArguments)
{
    // Each row breaks one argument and must return -1 with its own message. The size INT32_MAX is
    // refused even for a growing buffer, and 9 is not a known kind.
    const struct {
        int32_t size, kind, alignment;
        const char* message;
    } cases[] = {
        {8, BufferKind_Fixed, 0, "buffer_create: Illegal alignment size 0"},
        {8, BufferKind_Fixed, 1025, "buffer_create: Illegal alignment size 1025"},
        {-1, BufferKind_Fixed, 1, "buffer_create: Illegal size -1"},
        {INT32_MAX, BufferKind_Grow, 1, "buffer_create: Illegal size 2147483647"},
        {8, 9, 1, "Unknown buffer type, should be one of buffer_fixed"},
    };
    for (const auto& entry : cases) {
        double index = 0;
        const std::string printed = ErrorsOf([&] { index = Create(entry.size, entry.kind, entry.alignment); });
        EXPECT_EQ(index, -1) << entry.message;
        EXPECT_TRUE(Mentions(printed, entry.message)) << printed;
    }
    // Counted after all the rows, so a buffer left behind by any of the failed calls would show
    // here.
    int32_t highest = 0, capacity = 0;
    EXPECT_EQ(Buffer_CountInUse(&highest, &capacity), 0) << "an unknown kind leaves no buffer";
}

TEST_F(BufferBuiltins, QueriesReadsAndUsedSizes)
{
    const int32_t buffer = Create(4, BufferKind_Fixed, 1);
    // An object cannot be a buffer index, and buffer_exists must answer false for it just as it
    // does for -1.
    RValue structValue = MakeValue(ValueKind_Object);
    // A truth value as every reader of one takes it: the real 1 or 0.
    for (const auto& [argument, truth] : {std::pair{structValue, false}, std::pair{N(-1), false}, std::pair{N(buffer), true}}) {
        const RValue exists = Call("buffer_exists", {argument});
        EXPECT_EQ(RValueKind(&exists), ValueKind_Bool);
        EXPECT_EQ(exists.real, truth ? 1.0 : 0.0);
        EXPECT_EQ(RValueToBool(&exists), truth);
    }
    // The four bytes of a U32 fill the buffer, so the position stands at its end and the next read
    // of even one byte falls outside.
    Call("buffer_write", {N(buffer), N(BufferType_U32), N(7)});
    // Starts at 1 so that the 0 expected below has to come from the builtin.
    double read = 1;
    const std::string printed = ErrorsOf([&] { read = Number("buffer_read", {N(buffer), N(BufferType_U8)}); });
    EXPECT_EQ(read, 0);
    EXPECT_TRUE(Mentions(printed, "Attempting to read from outside the buffer, returning 0")) << printed;
    Call("buffer_set_used_size", {N(buffer), N(0)});
    EXPECT_EQ(Buffer_Get(buffer)->usedSize, 4) << "never lowered";
    EXPECT_EQ(Number("buffer_sizeof", {N(BufferType_F64)}), 8);
    // Seeking is not limited to the four bytes of this fixed buffer: the position asked for is
    // returned unchanged.
    EXPECT_EQ(Number("buffer_seek", {N(buffer), N(0), N(INT32_MAX)}), INT32_MAX);
    EXPECT_TRUE(Mentions(ErrorsOf([&] { Call("buffer_tell", {N(77)}); }), "Illegal Buffer Index 77"));
}

TEST_F(BufferBuiltins, FilesSaveUsedBytesAndLoadWholePartialAndWrapped)
{
    // Only 10 of the 100 bytes are written, and the saved file must hold those 10 without the
    // unused rest.
    const int32_t hundred = Create(100, BufferKind_Fixed, 1);
    Buffer_Get(hundred)->WriteBytes("0123456789", 1, 10);
    RValue name = MakeString("ten.bin");
    Call("buffer_save", {N(hundred), name});
    EXPECT_EQ(ReadFile(saveArea / "ten.bin"), "0123456789");

    RValue six = MakeString("six.bin");
    WriteFile(game / "six.bin", "abcdef");
    const int32_t partial = Create(0, BufferKind_Grow, 1);
    // Reads from file offset 2 to the end, as size -1 asks, and writes at buffer offset 0. That is
    // 6 - 2 = 4 bytes, and the empty buffer grows to exactly that size.
    Call("buffer_load_partial", {N(partial), six, N(2), N(-1), N(0)});
    EXPECT_EQ(Buffer_Get(partial)->size, 4);
    EXPECT_EQ(Used(partial), "cdef");

    const int32_t wrap = Create(12, BufferKind_Wrap, 1);
    // Ten bytes written from offset 8 into a wrapping buffer of 12: "0123" fills offsets 8 to 11,
    // then "456789" continues at 0. Offsets 6 and 7 keep their zeros.
    Call("buffer_load_ext", {N(wrap), name, N(8)});
    // The literal is split because "\00123" would be read as an octal escape followed by "23". The
    // length is given because the text contains zero bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(wrap)->data), 12), std::string("456789\0\0" "0123", 12));

    const int32_t loaded = static_cast<int32_t>(Number("buffer_load", {name}));
    EXPECT_EQ(Used(loaded), "0123456789") << "the save area first";
    RValue web = MakeString("https://example.com/x");
    // A web address is not opened as a file and yields -1.
    EXPECT_EQ(Number("buffer_load", {web}), -1);
    RValue missing = MakeString("missing.bin");
    EXPECT_TRUE(Mentions(ErrorsOf([&] { Call("buffer_load", {missing}); }), "Failed to open file"));
    for (RValue* value : {&name, &six, &web, &missing}) RValueFree(value);
}

TEST_F(BufferBuiltins, DigestsAndBase64)
{
    const int32_t abc = WithBytes("abc");
    EXPECT_EQ(Text("buffer_md5", {N(abc), N(0), N(-1)}), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Text("buffer_sha1", {N(abc), N(0), N(-1)}), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // This is the usual CRC-32 of "abc", 891568578, without the final inversion: 4294967295 -
    // 891568578 = 3403398717. An empty buffer therefore gives the starting value 4294967295 and
    // not 0.
    EXPECT_EQ(Number("buffer_crc32", {N(abc), N(0), N(-1)}), 3403398717.0);
    const int32_t empty = Create(0, BufferKind_Grow, 1);
    // MD5 of an empty buffer returns no string, while SHA-1 returns the digest of empty input.
    // Scripts can see this difference, so both are pinned.
    EXPECT_EQ(Text("buffer_md5", {N(empty), N(0), N(-1)}), "(none)");
    EXPECT_EQ(Text("buffer_sha1", {N(empty), N(0), N(-1)}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Number("buffer_crc32", {N(empty), N(0), N(-1)}), 4294967295.0);
    EXPECT_EQ(Text("buffer_base64_encode", {N(abc), N(0), N(-1)}), "YWJj");
    RValue text = MakeString("YWJjZA==");
    // Eight characters with two padding signs decode to four bytes, and the new buffer is exactly
    // that large.
    const int32_t decoded = static_cast<int32_t>(Number("buffer_base64_decode", {text}));
    EXPECT_EQ(Used(decoded), "abcd");
    EXPECT_EQ(Buffer_Get(decoded)->size, 4);
    RValueFree(&text);
}

TEST_F(BufferBuiltins, CompressionRoundTripsAndDecompressionIsCapped)
{
    std::string plain;
    // Repeats the letters a to g, which gives plain text that compresses well and is easy to
    // compare.
    for (int i = 0; i < 5000; ++i) plain += static_cast<char>('a' + i % 7);
    const int32_t source = WithBytes(plain);
    const int32_t packed = static_cast<int32_t>(Number("buffer_compress", {N(source), N(0), N(-1)}));
    ASSERT_GE(packed, 0);
    const int32_t unpacked = static_cast<int32_t>(Number("buffer_decompress", {N(packed)}));
    ASSERT_GE(unpacked, 0);
    EXPECT_EQ(Used(unpacked), plain);
    // The unpacked buffer is sized to the output, with no spare room after it.
    EXPECT_EQ(Buffer_Get(unpacked)->usedSize, Buffer_Get(unpacked)->size);

    const int32_t notZlib = WithBytes("definitely not zlib");
    double result = 0;
    std::string printed = ErrorsOf([&] { result = Number("buffer_decompress", {N(notZlib)}); });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(Mentions(printed, "inflate failed with error:")) << printed;

    // 300 MiB of zeros compress to about 300 KiB, and inflate past the 256 MiB cap.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 9), Z_OK);
    std::vector<uint8_t> zeros(1 << 20), bomb;
    std::vector<uint8_t> out(1 << 16);
    // Feeds the same block of 1 MiB 300 times, so the plain data never has to be in memory at
    // once. Only the last round passes Z_FINISH, which ends the stream.
    for (int mib = 0; mib < 300; ++mib) {
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(zeros.size());
        // A full output block means deflate may hold more, so it is called again until it leaves
        // some space unused.
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, mib == 299 ? Z_FINISH : Z_NO_FLUSH);
            bomb.insert(bomb.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    const int32_t capped = WithBytes(std::string(bomb.begin(), bomb.end()));
    // The cap is 256 * 1048576 = 268435456 bytes, and this stream would inflate to 314572800.
    printed = ErrorsOf([&] { result = Number("buffer_decompress", {N(capped)}); });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(Mentions(printed, "output larger than 268435456 bytes")) << printed;
}

TEST_F(BufferBuiltins, SurfacesThatDoNotExistAreReported)
{
    const int32_t buffer = Create(64, BufferKind_Fixed, 1);
    // No surface is created in this test, so number 0 names nothing, and copying in either
    // direction must report it.
    for (const char* name : {"buffer_get_surface", "buffer_set_surface"}) {
        const std::string printed = ErrorsOf([&] { Call(name, {N(buffer), N(0), N(0)}); });
        EXPECT_TRUE(Mentions(printed, "surface does not exist 0")) << name << printed;
    }
    const std::string printed = ErrorsOf([&] { Call("buffer_create_from_vertex_buffer", {N(0), N(1), N(1)}); });
    EXPECT_TRUE(Mentions(printed, "Specified vertex buffer doesn't exist.")) << printed;
}
