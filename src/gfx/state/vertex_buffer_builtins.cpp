/*
 * Implements the script functions that create, fill, submit, freeze and delete vertex buffers.
 * vertex_begin opens a format on a buffer, the writers append elements, and vertex_end turns the
 * open format into the finished one that submitting requires; the functions that copy a binary
 * buffer set that finished format directly. Submitting sends a frozen buffer's device copy to be
 * drawn and copies any other buffer's vertices into the batch. The writers, vertex_submit and
 * vertex_freeze each exist in two forms, a guarded one that reports misuse and a fast one that
 * mostly returns quietly, and one table switches between them.
 */
#include "gfx/state/vertex_buffer_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/state/builtin_values.h"
#include "gfx/state/shaders.h"
#include "gfx/state/vertex_buffers.h"
#include "gfx/state/vertex_format.h"
#include "gfx/textures/texture_reference.h"

#include <algorithm>
#include <cstring>

namespace {

// The floor for a size asked for by a script or taken from a binary buffer's contents.
constexpr uint32_t kSmallestBuffer = 256;
// The most vertices handed to the batch in one piece, whatever their stride.
constexpr int32_t kMaxSubmitVertices = 16384;

// One writer: the element it claims and how many arguments it takes (the buffer index first).
struct Writer {
    const char* name;
    const char* warningName;  // the name the out-of-order warning prints; null: claimed by type only
    // Compared only for writers with a warningName; the zeros in the rows without one have no
    // effect.
    int32_t usage;
    int32_t type;
    int argumentCount;
};

// Indexed by WriterRow, so the rows must stay in the order of that enum. The argument count
// includes the buffer index: vertex_argb takes 2, the buffer and one packed colour.
constexpr Writer kWriters[] = {
    {"vertex_position", "vertex_position", VertexUsage_Position, VertexType_Float2, 3},
    {"vertex_position_3d", "vertex_position_3d", VertexUsage_Position, VertexType_Float3, 4},
    {"vertex_colour", "vertex_colour", VertexUsage_Colour, VertexType_Colour, 3},
    {"vertex_color", "vertex_colour", VertexUsage_Colour, VertexType_Colour, 3},
    {"vertex_argb", "vertex_argb", VertexUsage_Colour, VertexType_Colour, 2},
    {"vertex_texcoord", "vertex_texcoord", VertexUsage_TexCoord, VertexType_Float2, 3},
    {"vertex_normal", "vertex_normal", VertexUsage_Normal, VertexType_Float3, 4},
    {"vertex_float1", nullptr, 0, VertexType_Float1, 2},
    {"vertex_float2", nullptr, 0, VertexType_Float2, 3},
    {"vertex_float3", nullptr, 0, VertexType_Float3, 4},
    {"vertex_float4", nullptr, 0, VertexType_Float4, 5},
    {"vertex_ubyte4", nullptr, 0, VertexType_UByte4, 5},
};

// Each value is both an index into kWriters and a case in MakeElement. A new row needs an entry in
// both and in kReleaseForms; without its own case it would be written as four single bytes.
enum WriterRow {
    WritePosition, WritePosition3d, WriteColour, WriteColor, WriteArgb, WriteTexcoord, WriteNormal,
    WriteFloat1, WriteFloat2, WriteFloat3, WriteFloat4, WriteUByte4,
};

// The bytes of one element as a writer makes them from its arguments.
struct ElementBytes {
    // Room for four floats, the largest element a writer makes.
    uint8_t bytes[16];
    uint32_t size;
};

// Packs the colour of argument 1 and the alpha of argument 2 into one word with alpha in the top
// byte. An alpha of 0.5 gives 127.5, cut to 127, so colour 0x0000FF becomes 0x7F0000FF.
uint32_t ColourWord(const RValue* args)
{
    const double alpha = ArgReal(args, 2) * 255.0;
    // Clamped before the cast, since converting a double outside the integer's range is undefined.
    // A NaN fails both comparisons and gives 0.
    const uint32_t a = alpha >= 255.0 ? 255u : alpha > 0.0 ? uint32_t(alpha) : 0u;
    return (ArgUInt32(args, 1) & 0xFFFFFFu) | (a << 24);
}

// Turns the arguments after the buffer index into raw bytes for both writer forms. It does not
// check argc, so the callers must have made sure that the row's argument count is there.
ElementBytes MakeElement(int row, const RValue* args)
{
    ElementBytes element = {};
    auto putFloats = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const float value = ArgFloat(args, 1 + i);
            std::memcpy(element.bytes + 4 * i, &value, 4);
        }
        element.size = uint32_t(4 * count);
    };
    auto putWord = [&](uint32_t word) {
        std::memcpy(element.bytes, &word, 4);
        element.size = 4;
    };
    switch (row) {
    case WritePosition: case WriteTexcoord: case WriteFloat2: putFloats(2); break;
    case WritePosition3d: case WriteNormal: case WriteFloat3: putFloats(3); break;
    case WriteFloat1: putFloats(1); break;
    case WriteFloat4: putFloats(4); break;
    case WriteColour: case WriteColor: putWord(ColourWord(args)); break;
    case WriteArgb: putWord(ArgUInt32(args, 1)); break;
    default:
        // Each value keeps only its low 8 bits, so 300 is stored as 44.
        for (int i = 0; i < 4; ++i) element.bytes[i] = uint8_t(ArgUInt32(args, 1 + i));
        element.size = 4;
        break;
    }
    return element;
}

// A frozen buffer is drawn from its device copy, so it is refused here for writing, reopening,
// ending or freezing again.
bool Usable(const VertexBuffer* buffer) { return buffer && !buffer->frozen; }

// The type must agree for every writer, the usage only for those with a warningName. So
// vertex_float2 can claim a position or a texture coordinate of two floats, while vertex_texcoord
// takes only the latter.
bool Matches(const Writer& writer, const VertexElement& element)
{
    return element.type == writer.type && (!writer.warningName || element.usage == writer.usage);
}

// Claims the first unwritten element of the format the writer matches and writes it; reports
// when there is none.
void VertexBuffer_ClaimElement(VertexBuffer* buffer, const VertexFormat* format, const Writer& writer,
    const ElementBytes& bytes)
{
    // Tells the two failures apart at the end: a fitting element that is already taken, or no
    // fitting element at all.
    bool matchedWritten = false;
    for (int32_t i = 0; i < format->elementCount; ++i) {
        const VertexElement& element = format->elements[i];
        if (!Matches(writer, element)) continue;
        if (buffer->writtenElements & element.bit) {
            matchedWritten = true;
            // Looking further lets a second vertex_texcoord call fill the second texture
            // coordinate of a format that has two.
            continue;
        }
        // Only a warning: the element is still written, at its own offset. The break limits it to
        // one message for each write, however many earlier elements are missing.
        if (writer.warningName) {
            for (int32_t j = 0; j < i; ++j) {
                if (buffer->writtenElements & format->elements[j].bit) continue;
                DebugConsolePrintf("warning - %s - vertex buffer is being filled out of order, should be filled in "
                                   "same order as format declaration\n", writer.warningName);
                break;
            }
        }
        buffer->writtenElements |= element.bit;
        // bytesUsed stays at the start of the current vertex until it is complete, so offsets
        // count from there. The caller must already have made room for a whole stride.
        std::memcpy(buffer->data + buffer->bytesUsed + element.offset, bytes.bytes, bytes.size);
        // The last missing element completes the vertex. With a stride of 16, completing the
        // second vertex moves bytesUsed from 16 to 32, where the third begins.
        if (buffer->writtenElements == format->elementMask) {
            buffer->writtenElements = 0;
            buffer->vertexCount += 1;
            buffer->bytesUsed += uint32_t(format->stride);
        }
        return;
    }
    ScriptErrorText(matchedWritten ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                                   : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
}

// The guarded writer, instantiated once for each row of kWriters. It checks everything before
// touching the buffer, then leaves the choice of element to VertexBuffer_ClaimElement.
template <int Row>
void F_VertexWrite(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    const Writer& writer = kWriters[Row];
    BuiltinResult_Real(result, 0.0);
    if (argc != writer.argumentCount) return ScriptErrorText("VERTEX BUILDER: Illegal argument count");
    VertexBuffer* buffer = VertexBuffer_FromIndex(ArgInt32(args, 0));
    if (!Usable(buffer)) return ScriptErrorText("VERTEX BUILDER: Illegal vertex buffer specified.");
    if (buffer->openFormatId == -1)
        return ScriptErrorText("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    const VertexFormat* format = VertexFormat_Find(buffer->openFormatId);
    if (!format) return ScriptErrorText("VERTEX BUILDER: vertex format invalid\n\n");
    // Room for the whole vertex is made before its first element, because elements may arrive in
    // any order and land anywhere within the stride. The sum is 64 bits wide so that it cannot
    // wrap.
    const uint64_t needed = uint64_t(buffer->bytesUsed) + format->stride;
    if (buffer->capacity < needed && !VertexBuffer_Grow(buffer, needed, uint32_t(format->stride))) return;
    VertexBuffer_ClaimElement(buffer, format, writer, MakeElement(Row, args));
}

// Writes in call order whatever the format says, so it grows against the element it writes.
template <int Row>
void F_VertexWriteFast(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Extra arguments are accepted here, unlike in the guarded form; too few end the call, as
    // MakeElement would read past them.
    if (argc < kWriters[Row].argumentCount) return;
    VertexBuffer* buffer = VertexBuffer_FromIndex(ArgInt32(args, 0));
    if (!Usable(buffer) || buffer->openFormatId == -1) return;
    const ElementBytes bytes = MakeElement(Row, args);
    // The element can be larger than the stride: vertex_float4 on a format holding one 4-byte
    // colour writes 16 bytes, so 16 are needed rather than 4.
    const uint64_t needed = uint64_t(buffer->bytesUsed) + std::max<uint32_t>(bytes.size, uint32_t(buffer->openStride));
    if (buffer->capacity < needed && !VertexBuffer_Grow(buffer, needed, uint32_t(buffer->openStride))) return;
    std::memcpy(buffer->data + buffer->bytesUsed, bytes.bytes, bytes.size);
    // Moves on by the element, not by the vertex as the guarded form does, so each call appends
    // directly after the last.
    buffer->bytesUsed += bytes.size;
    // Vertices are counted by calls, not by bytes or types: with two elements in the format, every
    // second call adds one. The guarded form tracks progress in writtenElements instead, so one
    // vertex must be written by a single form throughout.
    if (++buffer->elementCounter >= buffer->elementsPerVertex) {
        buffer->vertexCount += 1;
        buffer->elementCounter = 0;
    }
}

void F_VertexCreateBuffer(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue*)
{
    BuiltinResult_Real(result, -1.0);
    if (argc != 0) return ScriptErrorText("vertex_create_buffer: Illegal argument count");
    // Only the starting size, as the writers grow the buffer when it fills up.
    BuiltinResult_Real(result, VertexBuffer_Create(32768));
}

// The size is read unsigned, so -1 asks for 4 GiB: past the binary buffers' largest it is refused.
void F_VertexCreateBufferExt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    const uint32_t size = ArgUInt32(args, 0);
    if (size > kBufferMaxSize) return ScriptError("vertex_create_buffer_ext: Illegal size %u", size);
    // A request for 0 bytes still gets a buffer of 256.
    BuiltinResult_Real(result, VertexBuffer_Create(std::max(size, kSmallestBuffer)));
}

void F_VertexDeleteBuffer(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Stays -1 whether or not the buffer was deleted.
    BuiltinResult_Real(result, -1.0);
    if (argc != 1) return ScriptErrorText("vertex_delete_buffer: Illegal argument count");
    if (!VertexBuffer_Delete(int32_t(ArgUInt32(args, 0))))
        ScriptErrorText("vertex_delete_buffer: Invalid vertex buffer specified");
}

// A format that can hold vertices: one with elements, so a stride.
const VertexFormat* DrawableFormat(int32_t id)
{
    const VertexFormat* format = VertexFormat_Find(id);
    return format && format->stride > 0 ? format : nullptr;
}

// Starts a new fill from the beginning. The data block and its capacity are kept, so refilling a
// buffer reuses its memory.
void F_VertexBegin(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    VertexBuffer* buffer = VertexBuffer_FromIndex(ArgInt32(args, 0));
    if (!Usable(buffer)) return ScriptErrorText("Illegal vertex buffer specified");
    const VertexFormat* format = DrawableFormat(ArgInt32(args, 1));
    if (!format) return ScriptErrorText("Illegal vertex format specified");
    // Drops any half-written vertex of the guarded writers; elementCounter below does the same for
    // the fast ones.
    buffer->writtenElements = 0;
    buffer->openFormatId = format->id;
    buffer->openFormat = VertexFormat_Find(format->id);
    // The stride and the element count are kept in the buffer so that the fast writers need no
    // format lookup on each call.
    buffer->openStride = format->stride;
    buffer->bytesUsed = 0;
    buffer->vertexCount = 0;
    buffer->elementCounter = 0;
    buffer->elementsPerVertex = format->elementCount;
}

void F_VertexEnd(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    VertexBuffer* buffer = VertexBuffer_FromIndex(ArgInt32(args, 0));
    if (!Usable(buffer)) return ScriptErrorText("Illegal vertex buffer specified.");
    // A nonzero mask means that the guarded writers have begun a vertex without completing it. The
    // buffer stays open, so the script can write the rest and end again.
    if (buffer->writtenElements != 0) return ScriptErrorText("Must finish writing vertex before end.");
    buffer->openFormat = nullptr;
    // Must come before the reset below, or the finished format would be -1 and vertex_submit would
    // refuse the buffer.
    buffer->formatId = buffer->openFormatId;
    buffer->openFormatId = -1;
}

// Copies the vertices into the batch, in pieces the batch can take when there are many.
void CopyIntoBatch(const VertexBuffer* buffer, int kind, D3DTexture* texture, const VertexFormat* format, int32_t count)
{
    const auto stride = uint32_t(format->stride);
    const uint32_t limit = VertexBuilder_GetMaxBatchBytes();
    int32_t chunk = count;
    if (uint64_t(count) * stride >= limit || count >= kMaxSubmitVertices) {
        // The vertices of one primitive in each list kind. Strips and fans share vertices between
        // neighbouring primitives, so they cannot be cut into independent pieces; they get 0 and
        // are refused when too large.
        const int32_t group = kind == PrimitiveKind_PointList ? 1 : kind == PrimitiveKind_LineList ? 2
                              : kind == PrimitiveKind_TriangleList ? 3 : 0;
        if (group == 0) return DebugConsolePrintf("vertex_submit()::size exceeds maximum allowable size\n");
        // Rounded down to whole primitives so that none is split between pieces. For triangles
        // with a stride of 24 and a limit of 100000 bytes, 4166 vertices would fit and 4164 are
        // sent at a time.
        chunk = std::min<int32_t>(int32_t(limit / stride), kMaxSubmitVertices) / group * group;
    }
    // The chunk is 0 when not even one primitive fits the limit; without that test the loop would
    // never advance.
    for (int32_t first = 0; first < count && chunk > 0; first += chunk) {
        const int32_t n = std::min(chunk, count - first);
        void* reserved = VertexBuilder_Alloc(kind, texture, format->id, n);
        // When the batch gives no room, the remaining pieces are dropped; those already copied
        // stay in the batch.
        if (!reserved) return;
        std::memcpy(reserved, buffer->data + size_t(first) * stride, size_t(n) * stride);
    }
}

// What both forms of vertex_submit draw once the buffer and kind passed: a frozen buffer from its
// device copy, any other through the batch, never more vertices than its bytes hold.
void SubmitCore(const VertexBuffer* buffer, int kind, const RValue* textureArg)
{
    D3DTexture* texture = TextureReference_Native(TextureReference_FromArgument(textureArg, 0));
    if (buffer->frozen) {
        VertexBuilder_DrawBuffer(kind, uint32_t(buffer->vertexCount), 0, buffer->formatId, texture, buffer->gpu);
        return;
    }
    const VertexFormat* format = DrawableFormat(buffer->formatId);
    if (!format) return ScriptErrorText("vertex_submit: vertex format invalid");
    // A bound shader lifts this demand, since only the fixed function emulation needs both
    // position and colour.
    if (!BoundShader && !VertexFormat_HasPositionAndColour(format->usageMask))
        return ScriptErrorText("vertex_submit: vertex format not supported by fixed function emulation (at a minimum "
                               "you need position and colour)");
    // The two can disagree after the fast writers, which count calls. Two vertex_float1 calls on a
    // format of two elements and stride 24 count as one vertex but hold 8 bytes, so 8 / 24 = 0 and
    // nothing is drawn, rather than reading beyond the written bytes.
    const int32_t count = std::min<int32_t>(buffer->vertexCount, int32_t(buffer->bytesUsed / uint32_t(format->stride)));
    if (count > 0) CopyIntoBatch(buffer, kind, texture, format, count);
}

// A frozen buffer's device copy has no fan.
bool SubmittableKind(const VertexBuffer* buffer, int32_t kind)
{
    return kind >= PrimitiveKind_PointList && kind <= (buffer->frozen ? PrimitiveKind_TriangleStrip
                                                                      : PrimitiveKind_TriangleFan);
}

// Returns -1 whether or not anything is drawn. The buffer may be frozen, so only its existence and
// its finished format are checked, not Usable.
void F_VertexSubmit(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    if (argc != 3) return ScriptErrorText("vertex_submit: Illegal argument count");
    const VertexBuffer* buffer = VertexBuffer_FromIndex(ArgInt32(args, 0));
    if (!buffer) return ScriptErrorText("vertex_submit: Illegal vertex buffer specified.");
    if (buffer->formatId == -1) return ScriptErrorText("vertex_submit: Must finish with vertex_end() before submitting.");
    const int32_t kind = ArgInt32(args, 1);
    if (!SubmittableKind(buffer, kind)) return ScriptErrorText("vertex_submit: Primitive type error.");
    SubmitCore(buffer, kind, args + 2);
}

// Makes the same checks on the buffer and kind without a message and ignores extra arguments.
// SubmitCore is shared, so its errors about the vertex format are still reported.
void F_VertexSubmitFast(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    if (argc < 3) return;
    const VertexBuffer* buffer = VertexBuffer_FromIndex(ArgInt32(args, 0));
    const int32_t kind = ArgInt32(args, 1);
    if (!buffer || buffer->formatId == -1 || !SubmittableKind(buffer, kind)) return;
    SubmitCore(buffer, kind, args + 2);
}

void F_VertexFreeze(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    if (argc != 1) return ScriptErrorText("vertex_freeze: Illegal argument count");
    VertexBuffer* buffer = VertexBuffer_FromIndex(ArgInt32(args, 0));
    if (!Usable(buffer)) return ScriptErrorText("vertex_freeze: Illegal vertex buffer specified.");
    // An open format means that vertex_end has not run since vertex_begin, so the contents may be
    // incomplete.
    if (buffer->openFormatId != -1) return ScriptErrorText("vertex_freeze: must end the vertex builder first");
    BuiltinResult_Real(result, VertexBuffer_Freeze(buffer));
}

// Gives -1 in the cases where the guarded form would report, so a script can still tell that
// nothing was frozen.
void F_VertexFreezeFast(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    if (argc < 1) return;
    VertexBuffer* buffer = VertexBuffer_FromIndex(ArgInt32(args, 0));
    if (Usable(buffer) && buffer->openFormatId == -1) BuiltinResult_Real(result, VertexBuffer_Freeze(buffer));
}

void F_VertexGetNumber(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, 0.0);
    if (argc != 1) return ScriptErrorText("vertex_get_number: Illegal argument count");
    const VertexBuffer* buffer = VertexBuffer_FromIndex(ArgInt32(args, 0));
    if (!buffer) return ScriptErrorText("vertex_get_number: specified vertex buffer doesn't exists");
    // Counts completed vertices only, and also answers for a buffer still being filled or already
    // frozen.
    BuiltinResult_Real(result, buffer->vertexCount);
}

void F_VertexGetBufferSize(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    const VertexBuffer* buffer = VertexBuffer_FromIndex(ArgInt32(args, 0));
    if (!buffer) return ScriptErrorText("Vertex Buffer index is out of range");
    // This is the allocated size, not the bytes written, so it can exceed what the vertices take
    // and rises when a writer grows the buffer.
    BuiltinResult_Real(result, buffer->capacity);
}

// The texts of one of the two builtins that make a vertex buffer from a binary buffer.
struct FromBufferTexts {
    int argumentCount;
    const char* count;
    const char* noBuffer;
    const char* noFormat;
    const char* notMade;
};

constexpr FromBufferTexts kFromBuffer = {2, "vertex_create_buffer_from_buffer: Illegal argument count",
    "vertex_create_buffer_from_buffer: specified buffer doesn't exists",
    "vertex_create_buffer_from_buffer: specified vertex format doesn't exist",
    "vertex_create_buffer_from_buffer: could not create vertex buffer"};

constexpr FromBufferTexts kFromBufferExt = {4, "vertex_create_buffer_from_buffer_ext: Illegal argument count",
    "vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists",
    "vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist",
    "vertex_create_buffer_from_buffer_ext: could not create vertex buffer"};

// The source buffer and the format of a call, or false after reporting.
bool FromBufferSources(const FromBufferTexts& texts, int argc, const RValue* args, IBuffer** source,
    const VertexFormat** format)
{
    // The comma runs the report, which has no value of its own, and then returns false.
    if (argc != texts.argumentCount) return ScriptErrorText(texts.count), false;
    *source = Buffer_Get(ArgInt32(args, 0));
    if (!*source) return ScriptErrorText(texts.noBuffer), false;
    *format = DrawableFormat(ArgInt32(args, 1));
    if (!*format) return ScriptErrorText(texts.noFormat), false;
    return true;
}

// Copies the whole used part of a binary buffer into a new vertex buffer, which can be submitted
// at once without vertex_begin or vertex_end.
void F_VertexCreateBufferFromBuffer(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    IBuffer* source = nullptr;
    const VertexFormat* format = nullptr;
    if (!FromBufferSources(kFromBuffer, argc, args, &source, &format)) return;
    // The used size is signed, so a negative one counts as empty before the conversion could turn
    // it into a huge number.
    const auto used = uint32_t(std::max(source->usedSize, 0));
    const int32_t index = VertexBuffer_Create(std::max(used, kSmallestBuffer));
    VertexBuffer* buffer = VertexBuffer_FromIndex(index);
    // The capacity is checked before the copy, which would otherwise run past a smaller block. The
    // buffer is deleted before the report, so a failed call does not keep it.
    if (!Usable(buffer) || buffer->capacity < used) {
        VertexBuffer_Delete(index);
        return ScriptErrorText(kFromBuffer.notMade);
    }
    if (used > 0) std::memcpy(buffer->data, source->data, used);
    buffer->bytesUsed = used;
    // Only whole vertices count: 100 bytes with a stride of 24 make 4 vertices, and the last 4
    // bytes belong to none.
    buffer->vertexCount = int32_t(used / uint32_t(format->stride));
    buffer->formatId = format->id;
    BuiltinResult_Real(result, index);
}

// The size is worked out in 64 bits, so no count can wrap it into a small block.
void F_VertexCreateBufferFromBufferExt(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1.0);
    IBuffer* source = nullptr;
    const VertexFormat* format = nullptr;
    if (!FromBufferSources(kFromBufferExt, argc, args, &source, &format)) return;
    const int32_t count = ArgInt32(args, 3);
    // A stride of 24 and 200000000 vertices need 4800000000 bytes, which in 32 bits would have
    // wrapped to 505032704.
    const int64_t size = int64_t(format->stride) * count;
    if (count < 0 || size > kBufferMaxSize) return ScriptErrorText(kFromBufferExt.notMade);
    const int32_t index = VertexBuffer_Create(uint32_t(size));
    VertexBuffer* buffer = VertexBuffer_FromIndex(index);
    if (!Usable(buffer) || buffer->capacity < uint32_t(size)) {
        VertexBuffer_Delete(index);
        return ScriptErrorText(kFromBufferExt.notMade);
    }
    // The copy is given the source's full size, not its used size, and is told whether the source
    // is a wrapping buffer.
    Buffer_CopyBlock(buffer->data, int32_t(size), source->data, source->size, ArgInt32(args, 2), int32_t(size), 0,
        false, source->kind == BufferKind_Wrap);
    buffer->bytesUsed = uint32_t(size);
    buffer->vertexCount = count;
    buffer->formatId = format->id;
    BuiltinResult_Real(result, index);
}

// The two forms of one builtin under a single script name. Both must read their arguments in the
// same order, since scripts call whichever is installed.
struct ReleaseForms {
    const char* name;
    BuiltinFn guarded;
    BuiltinFn fast;
    int argumentCount;
};

// Builds a writer's entry from its kWriters row, so the name and argument count are held in one
// place.
template <int Row>
constexpr ReleaseForms WriterForms()
{
    return {kWriters[Row].name, F_VertexWrite<Row>, F_VertexWriteFast<Row>, kWriters[Row].argumentCount};
}

// Both registration and switching walk this table, so a builtin with a fast form belongs here and
// not among the single registrations below.
constexpr ReleaseForms kReleaseForms[] = {
    WriterForms<WritePosition>(), WriterForms<WritePosition3d>(), WriterForms<WriteColour>(),
    WriterForms<WriteColor>(), WriterForms<WriteArgb>(), WriterForms<WriteTexcoord>(), WriterForms<WriteNormal>(),
    WriterForms<WriteFloat1>(), WriterForms<WriteFloat2>(), WriterForms<WriteFloat3>(), WriterForms<WriteFloat4>(),
    WriterForms<WriteUByte4>(),
    {"vertex_submit", F_VertexSubmit, F_VertexSubmitFast, 3},
    {"vertex_freeze", F_VertexFreeze, F_VertexFreezeFast, 1},
};

}  // namespace

// Installs the guarded forms, so misuse is reported until VertexBuffer_SetGuardedWriters(false)
// swaps them out.
void VertexBuffer_Register()
{
    Builtin_Register("vertex_create_buffer", F_VertexCreateBuffer, 0);
    Builtin_Register("vertex_create_buffer_ext", F_VertexCreateBufferExt, 1);
    Builtin_Register("vertex_delete_buffer", F_VertexDeleteBuffer, 1);
    Builtin_Register("vertex_begin", F_VertexBegin, 2);
    Builtin_Register("vertex_end", F_VertexEnd, 1);
    for (const ReleaseForms& forms : kReleaseForms) Builtin_Register(forms.name, forms.guarded, forms.argumentCount);
    Builtin_Register("vertex_get_number", F_VertexGetNumber, 1);
    Builtin_Register("vertex_get_buffer_size", F_VertexGetBufferSize, 1);
    Builtin_Register("vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2);
    Builtin_Register("vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4);
}

// Swaps all the paired builtins at once, by name; the others have one form and keep their checks.
// Switch between vertices, not within one, as the two writer forms track a partial vertex
// differently.
void VertexBuffer_SetGuardedWriters(bool guarded)
{
    for (const ReleaseForms& forms : kReleaseForms) Function_Replace(forms.name, guarded ? forms.guarded : forms.fast);
}
