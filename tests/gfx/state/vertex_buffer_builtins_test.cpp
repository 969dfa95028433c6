// The vertex_* builtins called as scripts call them on the recording device: the bytes the writers
// leave, their refusals, growth, submits through the batch and from a frozen device copy, buffers
// made from binary buffers, and the fast forms of release mode.
#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "gfx/state/vertex_buffer_builtins.h"
#include "gfx/state/vertex_buffers.h"
#include "gfx/support/builtin_call_support.h"
#include "gfx/support/graphics_test_support.h"
#include "shell/platform/platform_service_builtins.h"

#include <gmock/gmock.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Calls the vertex_* builtins by name and checks their results, the console text, the VertexBuffer
// fields and the log of the recording device. The usual path is vertex_begin with a format, the
// element writers, vertex_end, then a submit or a freeze. Submits of unfrozen buffers are gathered
// in a batch, so tests call VertexBuilder_Flush before they read the draws, while a frozen
// buffer's draw is logged without a flush. The fixture shares one position and colour format of 12
// bytes, and its TearDown deletes the recorded buffers and turns the guarded writers back on.
RValue BufferNum(double number) { return RValue_Real(number); }

class VertexBuffers : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        RegisterModules();
        positionColour_ = MakeVertexFormat({{VertexType_Float2, VertexUsage_Position}, {VertexType_Colour, VertexUsage_Colour}});
    }
    void TearDown() override
    {
        // The guard setting outlives a test, so it is restored here, where it also runs after a
        // failed assertion; otherwise later tests would meet the fast writers, which report
        // nothing.
        VertexBuffer_SetGuardedWriters(true);
        for (int32_t index : buffers_) VertexBuffer_Delete(index);
        VertexFormat_Delete(positionColour_);
        RecordingGraphics::TearDown();
    }

    // The default of 256 bytes is also the smallest size vertex_create_buffer_ext gives. It holds
    // 21 vertices of positionColour_ (252 bytes) before the block has to grow.
    int32_t NewBuffer(std::vector<RValue> args = {BufferNum(256)})
    {
        auto index = int32_t(Builtin("vertex_create_buffer_ext", args).result.real);
        buffers_.push_back(index);
        return index;
    }

    // A closed buffer of `count` (position, colour) vertices (x = i, y = 2i, colour i).
    int32_t FilledBuffer(int32_t count)
    {
        int32_t index = NewBuffer();
        Builtin("vertex_begin", {BufferNum(index), BufferNum(positionColour_)});
        for (int32_t i = 0; i < count; ++i) {
            // Position goes before colour, as the format declares them; the other order would put
            // a warning on the console.
            Builtin("vertex_position", {BufferNum(index), BufferNum(i), BufferNum(2 * i)});
            Builtin("vertex_argb", {BufferNum(index), BufferNum(i)});
        }
        Builtin("vertex_end", {BufferNum(index)});
        return index;
    }

    std::vector<std::string> Draws() { return Lines("Draw "); }

    // Float2 position at 0 and colour at 8, so the stride is 12; the byte counts expected in the
    // tests below build on that.
    int32_t positionColour_ = -1;
    std::vector<int32_t> buffers_;
};

float FloatAt(const VertexBuffer* buffer, uint32_t offset)
{
    // Copied byte by byte because the block is raw memory and an offset need not be aligned for a
    // float.
    float value = 0;
    std::memcpy(&value, buffer->data + offset, 4);
    return value;
}

TEST_F(VertexBuffers, SizesAreAtLeast256AndSlotsAreReused)
{
    int32_t small = NewBuffer({BufferNum(10)});
    EXPECT_EQ(Builtin("vertex_get_buffer_size", {BufferNum(small)}).result.real, 256.0);
    auto plain = int32_t(Builtin("vertex_create_buffer", {}).result.real);
    buffers_.push_back(plain);
    EXPECT_EQ(Builtin("vertex_get_buffer_size", {BufferNum(plain)}).result.real, 32768.0);
    Builtin("vertex_delete_buffer", {BufferNum(plain)});
    // The freed slot is handed out again. Its index is already in buffers_, so TearDown deletes
    // this second buffer without another push.
    EXPECT_EQ(Builtin("vertex_create_buffer", {}).result.real, plain);
}

TEST_F(VertexBuffers, TheCapacityGrowsByHalfPlusAStride)
{
    int32_t index = NewBuffer();
    std::vector<double> capacities = {256};
    Builtin("vertex_begin", {BufferNum(index), BufferNum(positionColour_)});
    for (int i = 0; i < 3000; ++i) {
        Builtin("vertex_position", {BufferNum(index), BufferNum(i), BufferNum(i)});
        Builtin("vertex_colour", {BufferNum(index), BufferNum(0xFF), BufferNum(1)});
        // Asked after each whole vertex, so that each new capacity is seen once and in order.
        double size = Builtin("vertex_get_buffer_size", {BufferNum(index)}).result.real;
        if (size != capacities.back()) capacities.push_back(size);
    }
    // Asserted, since the next lines index the second and third capacity.
    ASSERT_GE(capacities.size(), 3u);
    // The first 21 vertices take 252 bytes, and the 22nd forces growth to 256 + 128 + 12 = 396.
    // The next step gives 396 + 198 + 12 = 606.
    EXPECT_EQ(capacities[1], 396.0);
    EXPECT_EQ(capacities[2], 606.0);
    EXPECT_EQ(Builtin("vertex_get_number", {BufferNum(index)}).result.real, 3000.0);
}

TEST_F(VertexBuffers, ElementsLandAtTheirFormatOffsetsWhateverTheCallOrder)
{
    int32_t index = NewBuffer();
    Builtin("vertex_begin", {BufferNum(index), BufferNum(positionColour_)});
    // Colour is written first although the format puts it second. The text of both calls is
    // joined, so the comparison also shows that the position written afterwards adds no warning of
    // its own.
    std::string console = Builtin("vertex_colour", {BufferNum(index), BufferNum(0x0000FF), BufferNum(0.5)}).console;
    console += Builtin("vertex_position", {BufferNum(index), BufferNum(3), BufferNum(4)}).console;
    EXPECT_EQ(console, "warning - vertex_colour - vertex buffer is being filled out of order, should be filled in "
                       "same order as format declaration\n");
    const VertexBuffer* buffer = VertexBuffer_FromIndex(index);
    // The vertex counts as complete once both elements are there, in whichever order they came.
    EXPECT_EQ(buffer->vertexCount, 1);
    EXPECT_EQ(FloatAt(buffer, 0), 3.0f);
    EXPECT_EQ(FloatAt(buffer, 4), 4.0f);
    uint32_t colour = 0;
    std::memcpy(&colour, buffer->data + 8, 4);
    // Alpha 0.5 becomes 0.5 * 255 = 127.5, cut to 127 = 0x7F, in the top byte above the colour
    // 0x0000FF.
    EXPECT_EQ(colour, 0x7F0000FFu);
}

TEST_F(VertexBuffers, MisuseIsReportedAndWritesNothing)
{
    struct Misuse {
        const char* title;
        std::vector<std::pair<const char*, std::vector<double>>> before;  // index 0 is the buffer's
        const char* name;
        std::vector<double> args;
        const char* message;
    };
    // Held as a double because a braced list of doubles does not accept a non-constant int32_t.
    const double pc = positionColour_;
    const Misuse cases[] = {
        {"position twice", {{"vertex_begin", {0, pc}}, {"vertex_position", {0, 1, 1}}}, "vertex_position", {0, 2, 2},
         "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"},
        {"normal", {{"vertex_begin", {0, pc}}}, "vertex_normal", {0, 1, 1, 1},
         "VERTEX BUILDER: Vertex format does not contain selected type.\n\n"},
        {"not open", {}, "vertex_position", {0, 1, 1}, "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
        {"count", {{"vertex_begin", {0, pc}}}, "vertex_position", {0, 1}, "VERTEX BUILDER: Illegal argument count"},
        {"half a vertex", {{"vertex_begin", {0, pc}}, {"vertex_position", {0, 1, 1}}}, "vertex_end", {0},
         "Must finish writing vertex before end."},
        {"never ended", {{"vertex_begin", {0, pc}}}, "vertex_submit", {0, 4, -1},
         "vertex_submit: Must finish with vertex_end() before submitting."},
        {"kind 0", {{"vertex_begin", {0, pc}}, {"vertex_end", {0}}}, "vertex_submit", {0, 0, -1},
         "vertex_submit: Primitive type error."},
        {"kind 7", {{"vertex_begin", {0, pc}}, {"vertex_end", {0}}}, "vertex_submit", {0, 7, -1},
         "vertex_submit: Primitive type error."},
        {"unknown format", {}, "vertex_begin", {0, 12345}, "Illegal vertex format specified"},
        {"freeze while open", {{"vertex_begin", {0, pc}}}, "vertex_freeze", {0},
         "vertex_freeze: must end the vertex builder first"},
        {"missing buffer", {}, "vertex_get_number", {999}, "vertex_get_number: specified vertex buffer doesn't exists"},
    };
    for (const Misuse& c : cases) {
        SCOPED_TRACE(c.title);
        int32_t index = NewBuffer();
        auto withIndex = [&](std::vector<double> numbers) {
            std::vector<RValue> args;
            // Just a 0 in first place is replaced by the new buffer's index. In {0, 0, -1} the
            // second 0 stays and is the primitive kind, and the 999 of the missing buffer case is
            // passed on as it is.
            for (size_t i = 0; i < numbers.size(); ++i) args.push_back(BufferNum(i == 0 && numbers[0] == 0 ? index : numbers[i]));
            return args;
        };
        // The preparing calls must be silent, so that the message checked below can come from the
        // call under test alone.
        for (const auto& [name, numbers] : c.before) EXPECT_EQ(Builtin(name, withIndex(numbers)).console, "") << name;
        // Taken by value, since the lookup returns a pointer to the live buffer, whose counters
        // would change along with the call. For the missing buffer case this is an uninvolved
        // buffer that must stay untouched.
        const VertexBuffer before = *VertexBuffer_FromIndex(index);
        std::string console = Builtin(c.name, withIndex(c.args)).console;
        EXPECT_TRUE(ShowsError(console, c.message)) << console;
        const VertexBuffer* after = VertexBuffer_FromIndex(index);
        EXPECT_EQ(after->bytesUsed, before.bytesUsed);
        EXPECT_EQ(after->writtenElements, before.writtenElements);
        EXPECT_EQ(after->vertexCount, before.vertexCount);
    }
}

TEST_F(VertexBuffers, AClosedBufferIsDrawnThroughTheBatch)
{
    int32_t index = FilledBuffer(6);
    EXPECT_EQ(Builtin("vertex_submit", {BufferNum(index), BufferNum(PrimitiveKind_TriangleList), BufferNum(-1)}).console, "");
    // The submit has just put the vertices into the batch; the device sees a draw when the batch
    // is flushed.
    VertexBuilder_Flush();
    EXPECT_THAT(Draws(), ElementsAre("Draw 6 0"));
}

TEST_F(VertexBuffers, AFormatWithoutColourIsRefusedWithoutAUserShader)
{
    // Position and texture coordinates are written in full and the buffer is closed properly, so
    // the absent colour is the one reason left for a refusal.
    int32_t format = MakeVertexFormat({{VertexType_Float2, VertexUsage_Position}, {VertexType_Float2, VertexUsage_TexCoord}});
    int32_t index = NewBuffer();
    Builtin("vertex_begin", {BufferNum(index), BufferNum(format)});
    Builtin("vertex_position", {BufferNum(index), BufferNum(1), BufferNum(1)});
    Builtin("vertex_texcoord", {BufferNum(index), BufferNum(0), BufferNum(0)});
    Builtin("vertex_end", {BufferNum(index)});
    std::string console = Builtin("vertex_submit", {BufferNum(index), BufferNum(PrimitiveKind_PointList), BufferNum(-1)}).console;
    EXPECT_TRUE(ShowsError(console, "vertex_submit: vertex format not supported by fixed function emulation (at a "
                                    "minimum you need position and colour)"))
        << console;
    VertexFormat_Delete(format);
}

TEST_F(VertexBuffers, LargeListsAreCopiedInWholePrimitivesAndLargeStripsRefused)
{
    int32_t format = MakeVertexFormat({{VertexType_Float3, VertexUsage_Position}, {VertexType_Colour, VertexUsage_Colour},
                                       {VertexType_Float2, VertexUsage_TexCoord}});
    int32_t index = NewBuffer();
    VertexBuffer* buffer = VertexBuffer_FromIndex(index);
    // The stride is 12 + 4 + 8 = 24, so 20000 vertices need 480000 bytes. The block is grown and
    // the fields are filled in by hand, which spares 40000 or more writer calls; the three fields
    // must agree with each other as vertex_end would leave them.
    ASSERT_TRUE(VertexBuffer_Grow(buffer, 20000 * 24, 24));
    buffer->bytesUsed = 20000 * 24;
    buffer->vertexCount = 20000;
    buffer->formatId = format;
    // The counter keeps running across submits, so the test compares the difference and not the
    // total.
    uint32_t before = VertexBuilder_Stats().reservations;
    Builtin("vertex_submit", {BufferNum(index), BufferNum(PrimitiveKind_TriangleList), BufferNum(-1)});
    EXPECT_EQ(VertexBuilder_Stats().reservations - before, 2u);
    VertexBuilder_Flush();
    // The list was copied in two reservations but still leaves as one draw of all 20000 vertices.
    EXPECT_THAT(Draws(), ElementsAre("Draw 20000 0"));
    ClearLog();
    // Neighbouring triangles of a strip share vertices, so it cannot be cut in pieces the way a
    // list can; the same amount of data is refused whole and nothing reaches the batch.
    std::string console = Builtin("vertex_submit", {BufferNum(index), BufferNum(PrimitiveKind_TriangleStrip), BufferNum(-1)}).console;
    EXPECT_EQ(console, "vertex_submit()::size exceeds maximum allowable size\n");
    VertexBuilder_Flush();
    EXPECT_THAT(Draws(), IsEmpty());
    VertexFormat_Delete(format);
}

TEST_F(VertexBuffers, AFrozenBufferIsDrawnFromItsDeviceCopyAndKeepsItsFigures)
{
    int32_t index = FilledBuffer(3);
    EXPECT_EQ(Builtin("vertex_freeze", {BufferNum(index)}).result.real, 0.0);
    // The device copy holds the 3 * 12 = 36 bytes written, not the 256 bytes of capacity, which
    // the size builtin goes on reporting.
    EXPECT_THAT(Created("CreateBuffer"), ElementsAre("CreateBuffer bytes=36 usage=default bind=0x1"));
    EXPECT_EQ(Builtin("vertex_get_number", {BufferNum(index)}).result.real, 3.0);
    EXPECT_EQ(Builtin("vertex_get_buffer_size", {BufferNum(index)}).result.real, 256.0);
    EXPECT_TRUE(ShowsError(Builtin("vertex_begin", {BufferNum(index), BufferNum(positionColour_)}).console,
                           "Illegal vertex buffer specified"));
    // A fan is refused for a frozen buffer with the same message as an unknown kind.
    EXPECT_TRUE(ShowsError(Builtin("vertex_submit", {BufferNum(index), BufferNum(PrimitiveKind_TriangleFan), BufferNum(-1)}).console,
                           "vertex_submit: Primitive type error."));
    ClearLog();
    Builtin("vertex_submit", {BufferNum(index), BufferNum(PrimitiveKind_TriangleList), BufferNum(-1)});
    // No flush comes before this check: a frozen buffer does not wait in the batch.
    EXPECT_THAT(Draws(), ElementsAre("Draw 3 0"));
}

TEST_F(VertexBuffers, AnEmptyBufferIsNotFrozen)
{
    int32_t index = NewBuffer();
    Builtin("vertex_begin", {BufferNum(index), BufferNum(positionColour_)});
    Builtin("vertex_end", {BufferNum(index)});
    // With no bytes there is nothing to upload, so the freeze answers -1, creates no device buffer
    // and leaves the block in place.
    EXPECT_EQ(Builtin("vertex_freeze", {BufferNum(index)}).result.real, -1.0);
    EXPECT_THAT(Lines("CreateBuffer "), IsEmpty());
    EXPECT_FALSE(VertexBuffer_FromIndex(index)->frozen);
    EXPECT_NE(VertexBuffer_FromIndex(index)->data, nullptr);
}

TEST_F(VertexBuffers, AReopenedBufferDrawsOnlyTheBytesWrittenSince)
{
    // The stride is 16 + 4 = 20, so the twelve vertices fill 240 of the 256 bytes and the block
    // does not have to grow.
    int32_t wide = MakeVertexFormat({{VertexType_Float4, VertexUsage_Position}, {VertexType_Colour, VertexUsage_Colour}});
    int32_t index = NewBuffer({BufferNum(256)});
    Builtin("vertex_begin", {BufferNum(index), BufferNum(wide)});
    for (int i = 0; i < 12; ++i) {
        Builtin("vertex_float4", {BufferNum(index), BufferNum(0), BufferNum(0), BufferNum(0), BufferNum(1)});
        Builtin("vertex_argb", {BufferNum(index), BufferNum(0)});
    }
    Builtin("vertex_end", {BufferNum(index)});
    // Reopening starts again at byte 0 with another format, while the old 240 bytes still lie in
    // the block. There is no vertex_end before the submit, so a draw going by the earlier count of
    // 12 would show those old vertices.
    Builtin("vertex_begin", {BufferNum(index), BufferNum(positionColour_)});
    Builtin("vertex_position", {BufferNum(index), BufferNum(1), BufferNum(1)});
    Builtin("vertex_argb", {BufferNum(index), BufferNum(1)});
    Builtin("vertex_submit", {BufferNum(index), BufferNum(PrimitiveKind_PointList), BufferNum(-1)});
    // Flushed first, so that an empty log means nothing was queued, not that a draw is still
    // waiting.
    VertexBuilder_Flush();
    EXPECT_THAT(Draws(), IsEmpty());  // 12 bytes written hold no vertex of the old 20-byte format
    VertexFormat_Delete(wide);
}

TEST_F(VertexBuffers, BuffersMadeFromBinaryBuffers)
{
    int32_t source = Buffer_Create(100, BufferKind_Fixed, 1);
    IBuffer* bytes = Buffer_Get(source);
    // Each byte holds its own position, so a copied byte tells where in the source it came from.
    // Writing through data does not move usedSize, which is therefore set by hand.
    for (int i = 0; i < 100; ++i) bytes->data[i] = uint8_t(i);
    bytes->usedSize = 50;
    auto index = int32_t(Builtin("vertex_create_buffer_from_buffer", {BufferNum(source), BufferNum(positionColour_)}).result.real);
    buffers_.push_back(index);
    // The used 50 bytes hold four whole vertices (48 bytes); the last 2 bytes are dropped, and the
    // unused rest of the 100 is ignored.
    EXPECT_EQ(Builtin("vertex_get_number", {BufferNum(index)}).result.real, 4.0);
    EXPECT_EQ(Builtin("vertex_get_buffer_size", {BufferNum(index)}).result.real, 256.0);

    auto ext = int32_t(Builtin("vertex_create_buffer_from_buffer_ext", {BufferNum(source), BufferNum(positionColour_), BufferNum(12), BufferNum(2)})
                           .result.real);
    buffers_.push_back(ext);
    ASSERT_NE(VertexBuffer_FromIndex(ext), nullptr);
    // Here the capacity is exactly 2 * 12 = 24, without the minimum of 256. The copy starts at
    // byte 12 and so ends with byte 35.
    EXPECT_EQ(VertexBuffer_FromIndex(ext)->capacity, 24u);
    EXPECT_EQ(VertexBuffer_FromIndex(ext)->data[0], 12);
    EXPECT_EQ(VertexBuffer_FromIndex(ext)->data[23], 35);

    // A negative count, and one whose byte size overflows: 0x15555556 * 12 is 2^32 + 8, which cut
    // to 32 bits would look like a harmless 8 bytes.
    for (double count : {-1.0, double(0x15555556)}) {
        SCOPED_TRACE(count);
        Call call = Builtin("vertex_create_buffer_from_buffer_ext", {BufferNum(source), BufferNum(positionColour_), BufferNum(0), BufferNum(count)});
        EXPECT_EQ(call.result.real, -1.0);
        EXPECT_TRUE(ShowsError(call.console, "vertex_create_buffer_from_buffer_ext: could not create vertex buffer"));
    }
    Buffer_Free(source);
}

TEST_F(VertexBuffers, FastWritersCountWholeVerticesAndStayInsideTheBlock)
{
    int32_t narrow = MakeVertexFormat({{VertexType_Float2, VertexUsage_Position}});
    // Set before the writes and undone by TearDown.
    VertexBuffer_SetGuardedWriters(false);
    // Asks for size 0, so the unguarded writers have to grow the block on their way to 1600 bytes.
    int32_t index = NewBuffer({BufferNum(0)});
    VertexBuffer* buffer = VertexBuffer_FromIndex(index);
    Builtin("vertex_begin", {BufferNum(index), BufferNum(narrow)});
    // The format declares 8 bytes per vertex, but each call writes 16, so 100 calls leave 1600
    // bytes.
    for (int i = 0; i < 100; ++i) Builtin("vertex_float4", {BufferNum(index), BufferNum(1), BufferNum(2), BufferNum(3), BufferNum(4)});
    EXPECT_EQ(buffer->bytesUsed, 1600u);
    EXPECT_GE(buffer->capacity, 1600u);
    EXPECT_EQ(Builtin("vertex_end", {BufferNum(index)}).console, "");
    // One vertex per call, not 1600 / 8 = 200, as a division by the stride would give.
    EXPECT_EQ(buffer->vertexCount, 100);

    Builtin("vertex_begin", {BufferNum(index), BufferNum(positionColour_)});
    Builtin("vertex_position", {BufferNum(index), BufferNum(1), BufferNum(1)});
    // Half a vertex (8 of 12 bytes) is reported by the guarded form; here the end is silent and
    // the unfinished vertex is not counted, although its bytes stay in bytesUsed.
    EXPECT_EQ(Builtin("vertex_end", {BufferNum(index)}).console, "");
    EXPECT_EQ(buffer->vertexCount, 0);
    EXPECT_EQ(Builtin("vertex_position", {BufferNum(index), BufferNum(1), BufferNum(1)}).console, "");  // closed: nothing written
    EXPECT_EQ(buffer->bytesUsed, 8u);
    Builtin("vertex_submit", {BufferNum(9999), BufferNum(4), BufferNum(-1)});
    EXPECT_EQ(Builtin("vertex_freeze", {BufferNum(9999)}).result.real, -1.0);
    VertexFormat_Delete(narrow);
}

TEST_F(VertexBuffers, AFrozenBufferIsUploadedAgainToANewDevice)
{
    int32_t index = FilledBuffer(3);
    ASSERT_EQ(Builtin("vertex_freeze", {BufferNum(index)}).result.real, 0.0);
    // Stands for the loss of the device: the device copies go, but the buffer stays frozen and has
    // to keep what it needs for a new upload.
    VertexBuffer_ReleaseAllGPU();
    EXPECT_EQ(VertexBuffer_FromIndex(index)->gpu, nullptr);
    ClearLog();
    VertexBuffer_RecreateAllGPU();
    EXPECT_THAT(Created("CreateBuffer"), ElementsAre("CreateBuffer bytes=36 usage=default bind=0x1"));
    // The log was cleared after the first upload, so this single update belongs to the recreated
    // buffer.
    EXPECT_EQ(Lines("UpdateSubresource").size(), 1u);
}

}  // namespace

// vsl_release_mode itself: the fourteen builtins swap to their fast forms and back; a buffer frozen
// before the swap still draws; bad handles and refused kinds draw nothing and touch no memory
// outside a buffer (the asan preset runs this test too).
TEST_F(VertexBuffers, ReleaseModeSwapsTheVertexBuiltinsAndTheFastFormsStaySafe)
{
    const char* const swapped[] = {"vertex_position", "vertex_position_3d", "vertex_colour", "vertex_color",
        "vertex_argb", "vertex_texcoord", "vertex_normal", "vertex_float1", "vertex_float2", "vertex_float3",
        "vertex_float4", "vertex_ubyte4", "vertex_submit", "vertex_freeze"};
    // Reads the function table anew at each call, so the same name shows which form is installed
    // at that moment.
    auto functionOf = [](const char* name) {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        return BuiltinFunctions.entries[id].function;
    };
    std::vector<BuiltinFn> guarded;
    // Taken before release mode is switched on; these pointers are the reference for both the swap
    // and the way back.
    for (const char* name : swapped) guarded.push_back(functionOf(name));
    const int32_t frozen = FilledBuffer(3);
    ASSERT_EQ(Builtin("vertex_freeze", {BufferNum(frozen)}).result.real, 0.0);
    auto releaseMode = [](double flag) {
        RValue result = Undefined();
        RValue argument = BufferNum(flag);
        F_VslReleaseMode(result, nullptr, nullptr, 1, &argument);
    };

    releaseMode(1);
    for (size_t i = 0; i < std::size(swapped); ++i) EXPECT_NE(functionOf(swapped[i]), guarded[i]) << swapped[i];
    // Drops the freeze from the log, and the second clear below drops the good draw, so that the
    // final check for no draws covers the refused calls alone.
    ClearLog();
    EXPECT_EQ(Builtin("vertex_submit", {BufferNum(frozen), BufferNum(PrimitiveKind_TriangleList), BufferNum(-1)}).console, "");
    EXPECT_THAT(Draws(), ElementsAre("Draw 3 0")) << "the frozen buffer draws from its device copy";
    ClearLog();
    // Read as signed 32 bits, 4294967295 is -1 and 2147483648 the lowest number, so a bound tested
    // on one side would let some of these through. The last value is a real buffer, which being
    // frozen must take neither writes nor a second freeze.
    for (double bad : {-1.0, 9999.0, 4294967295.0, 2147483648.0, double(frozen)}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Builtin("vertex_position", {BufferNum(bad), BufferNum(1), BufferNum(2)}).console, "");
        EXPECT_EQ(Builtin("vertex_float4", {BufferNum(bad), BufferNum(1), BufferNum(2), BufferNum(3), BufferNum(4)}).console, "");
        // Submitting the frozen buffer as a triangle list is legal and would draw, which would
        // spoil the check for no draws.
        if (bad != frozen) {
            EXPECT_EQ(Builtin("vertex_submit", {BufferNum(bad), BufferNum(PrimitiveKind_TriangleList), BufferNum(-1)}).console, "");
        }
        EXPECT_EQ(Builtin("vertex_freeze", {BufferNum(bad)}).result.real, -1.0);
    }
    Builtin("vertex_submit", {BufferNum(frozen), BufferNum(PrimitiveKind_TriangleFan), BufferNum(-1)});
    Builtin("vertex_submit", {BufferNum(frozen), BufferNum(0), BufferNum(-1)});
    VertexBuilder_Flush();
    EXPECT_THAT(Draws(), IsEmpty()) << "no bad handle and no refused kind draws";

    releaseMode(0);
    for (size_t i = 0; i < std::size(swapped); ++i) EXPECT_EQ(functionOf(swapped[i]), guarded[i]) << swapped[i];
    // The same kind of call was silent in release mode; the message shows that the guard works
    // again, beyond the table entries being equal.
    EXPECT_TRUE(ShowsError(Builtin("vertex_position", {BufferNum(9999), BufferNum(1), BufferNum(2)}).console,
                           "VERTEX BUILDER: Illegal vertex buffer specified."));
}

// The size is read unsigned: -1 and 2^31 would ask for gigabytes, past the binary buffers' largest
// size, and are refused before any block is asked for.
TEST_F(VertexBuffers, ASizePastTheBuffersLargestIsRefused)
{
    for (double size : {-1.0, 2147483648.0, 4294967295.0, double(kBufferMaxSize) + 1}) {
        SCOPED_TRACE(size);
        // Calls the builtin directly and not through NewBuffer, so the -1 of a refusal does not
        // end up in buffers_.
        Call call = Builtin("vertex_create_buffer_ext", {BufferNum(size)});
        EXPECT_EQ(call.result.real, -1.0);
        EXPECT_TRUE(Mentions(call.console, "vertex_create_buffer_ext: Illegal size")) << call.console;
    }
    const int32_t small = NewBuffer({BufferNum(10)});
    EXPECT_EQ(Builtin("vertex_get_buffer_size", {BufferNum(small)}).result.real, 256.0);
}
