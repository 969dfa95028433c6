/*
 * Implements the buffer builtins that scripts call by name. Each function reads its arguments,
 * finds the buffer through its index and passes the work to the buffer's own methods or to the
 * file, surface and vertex-buffer helpers. Most look the buffer up with BufferArg, which reports a
 * bad index, while queries such as buffer_exists use SilentBufferArg and do not. Results that can
 * fail are usually set to -1 or 0 first, so an early return leaves a defined value. Builtins that
 * make a buffer own it or its block until the buffer table accepts it, and free it themselves
 * otherwise.
 */
#include "io/buffers/buffer_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/streams/buffer_table.h"
#include "core/values/value_copy.h"
#include "io/buffers/buffer_async.h"
#include "io/buffers/buffer_files.h"
#include "io/buffers/buffer_graphics.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int32_t kMaxAlignment = 1024;

// The buffer an index argument names; an index that names none is reported and gives null.
IBuffer* BufferArg(const RValue* args, int32_t i)
{
    const int32_t index = ArgInt32(args, i);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) ScriptError("Illegal Buffer Index %d", index);
    return buffer;
}

// buffer_exists and its kin: numbers, texts and refs name buffers, other kinds silently do not.
IBuffer* SilentBufferArg(const RValue* args, int32_t i)
{
    // The kind is tested before ArgInt32 runs, so a value of a kind not listed is not converted
    // and simply names no buffer.
    switch (RValueKind(&args[i])) {
    case ValueKind_Number:
    case ValueKind_String:
    case ValueKind_Int32:
    case ValueKind_Int64:
    case ValueKind_Bool:
    case ValueKind_Ref: return Buffer_Get(ArgInt32(args, i));
    default: return nullptr;
    }
}

// Zero is a valid size, and so is kBufferMaxSize itself.
bool IsBadSize(int32_t size) { return size < 0 || size > kBufferMaxSize; }

// Accepts each whole number from 1 to 1024, not just powers of two.
bool IsBadAlignment(int32_t alignment) { return alignment < 1 || alignment > kMaxAlignment; }

// The size is checked before the alignment, so a call with both wrong reports the size. The result
// stays -1 after either error.
void F_BufferCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    const int32_t size = ArgInt32(args, 0);
    const int32_t kind = ArgInt32(args, 1);
    const int32_t alignment = ArgInt32(args, 2);
    if (IsBadSize(size)) ScriptError("buffer_create: Illegal size %d", size);
    else if (IsBadAlignment(alignment)) ScriptError("buffer_create: Illegal alignment size %d", alignment);
    else RValueSetReal(&result, Buffer_Create(size, kind, alignment));
}

// An index without a buffer is ignored with no error, unlike in most builtins here, so deleting
// twice is harmless to the script.
void F_BufferDelete(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t index = ArgInt32(args, 0);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) return;
    // The count is above 0 while, for example, an async load waits to fill this buffer; freeing it
    // then would leave the load without its target.
    if (buffer->asyncUsers > 0) ScriptError("Cannot delete buffer, it's in use by %d others", buffer->asyncUsers);
    else Buffer_Free(index);
}

// The result is whatever Write returns, or -1 when the index names no buffer. The value goes on by
// address, so Write sees its kind and does the converting itself.
void F_BufferWrite(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    if (IBuffer* buffer = BufferArg(args, 0)) RValueSetReal(&result, buffer->Write(ArgInt32(args, 1), &args[2]));
}

void F_BufferRead(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, 0);
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    const bool fast = buffer->kind == BufferKind_Fast;
    // An outside read shows itself by a nonzero return together with the number
    // kBufferOutsideValue in the result. Both are needed: a nonzero return with another result is
    // passed on untouched. Fast buffers skip the check, so their scripts get what Read left,
    // without an error.
    if (buffer->Read(ArgInt32(args, 1), &result) != 0 && !fast && RValueKind(&result) == ValueKind_Number &&
        result.real == kBufferOutsideValue) {
        ScriptError("Attempting to read from outside the buffer, returning 0");
        RValueSetReal(&result, 0);
    }
}

// Unlike buffer_write, this leaves the result alone, so the script learns of a bad index through
// the error and not through a return value.
void F_BufferPoke(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->Poke(ArgInt32(args, 1), ArgInt32(args, 2), &args[3]);
}

// With a bad index the result is not touched here, where buffer_read would have set 0.
void F_BufferPeek(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->Peek(ArgInt32(args, 1), ArgInt32(args, 2), &result);
}

void F_BufferSeek(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    if (IBuffer* buffer = BufferArg(args, 0)) RValueSetReal(&result, buffer->Seek(ArgInt32(args, 1), ArgInt32(args, 2)));
}

// Saves with 0 and -1 in the places where buffer_save_ext passes the script's own offset and size.
// The result is 0 whether or not the file was written, so it says nothing about success.
void F_BufferSave(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, 0);
    if (IBuffer* buffer = BufferArg(args, 0)) Buffer_SaveToFile(buffer, ArgString(args, 1), 0, -1);
}

void F_BufferSaveExt(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        Buffer_SaveToFile(buffer, ArgString(args, 1), ArgInt32(args, 2), ArgInt32(args, 3));
}

// Loads into a new buffer that is not in the table yet, so a failed load uses up no index. A
// missing file is logged to the console and gives -1; it is not a script error.
void F_BufferLoad(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    const char* name = ArgString(args, 0);
    auto* buffer = new Buffer_Standard();
    if (!Buffer_LoadFromFile(buffer, name, 0, -1, 0)) {
        delete buffer;
        DebugConsolePrintf("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
        return;
    }
    const int32_t index = Buffer_Add(buffer);
    // A negative index means that the table did not take the buffer, so it still belongs to this
    // function and must be deleted here.
    if (index < 0) delete buffer;
    RValueSetReal(&result, index);
}

void F_BufferLoadExt(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The fixed 0 and -1 take the places of arguments 2 and 3 of buffer_load_partial, so the
    // script chooses just the last number, its argument 2 here.
    if (IBuffer* buffer = BufferArg(args, 0)) Buffer_LoadFromFile(buffer, ArgString(args, 1), 0, -1, ArgInt32(args, 2));
}

void F_BufferLoadPartial(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0))
        Buffer_LoadFromFile(buffer, ArgString(args, 1), ArgInt32(args, 2), ArgInt32(args, 3), ArgInt32(args, 4));
}

// Looks up both buffers with Buffer_Get instead of BufferArg, so that the error can say which of
// the two is wrong. The checks form one chain: if both indices are bad, just the source is
// reported.
void F_BufferCopy(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, 0);
    const int32_t sourceIndex = ArgInt32(args, 0);
    const int32_t destinationIndex = ArgInt32(args, 3);
    IBuffer* source = Buffer_Get(sourceIndex);
    IBuffer* destination = Buffer_Get(destinationIndex);
    if (source == nullptr) ScriptError("Illegal Source Buffer Index %d", sourceIndex);
    else if (destination == nullptr) ScriptError("Illegal Destination Buffer Index %d", destinationIndex);
    else if (source == destination) ScriptError("Source and Destination buffers can't be the same");
    else source->CopyTo(ArgInt32(args, 1), ArgInt32(args, 2), destination, ArgInt32(args, 4));
}

void F_BufferExists(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetBool(&result, SilentBufferArg(args, 0) != nullptr);
}

// Gives -1 without an error when there is no such buffer, so a script can probe an index with it.
void F_BufferGetType(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const IBuffer* buffer = SilentBufferArg(args, 0);
    RValueSetReal(&result, buffer != nullptr ? buffer->kind : -1);
}

void F_BufferGetAlignment(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const IBuffer* buffer = SilentBufferArg(args, 0);
    RValueSetReal(&result, buffer != nullptr ? buffer->alignment : -1);
}

void F_BufferFill(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Fill takes its arguments in another order than the script gives them: the script's argument
    // 4 goes second and its argument 2 third. The value, argument 3, is passed by address so that
    // it keeps its kind.
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Fill(ArgInt32(args, 1), ArgInt32(args, 4), ArgInt32(args, 2), &args[3], 0, true);
}

// Reports the buffer's full size, not usedSize, which can be smaller and is the limit for
// buffer_save_async.
void F_BufferGetSize(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    if (const IBuffer* buffer = BufferArg(args, 0)) RValueSetReal(&result, buffer->size);
}

void F_BufferTell(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    if (const IBuffer* buffer = BufferArg(args, 0)) RValueSetReal(&result, buffer->cursor);
}

void F_BufferResize(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    // Its users (buffer sounds among them) hold its bytes where they lie.
    if (buffer->asyncUsers > 0) ScriptError("Cannot resize buffer, it's in use by %d others", buffer->asyncUsers);
    else buffer->Resize(ArgInt32(args, 1));
}

// A bad index is reported and the result left untouched; the SHA-1, CRC-32 and Base64 encoding
// builtins below work the same way.
void F_BufferMd5(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (const IBuffer* buffer = BufferArg(args, 0)) buffer->MD5(&result, ArgInt32(args, 1), ArgInt32(args, 2));
}

void F_BufferSha1(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (const IBuffer* buffer = BufferArg(args, 0)) buffer->SHA1(&result, ArgInt32(args, 1), ArgInt32(args, 2));
}

void F_BufferCrc32(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (const IBuffer* buffer = BufferArg(args, 0)) buffer->CRC32(&result, ArgInt32(args, 1), ArgInt32(args, 2));
}

void F_BufferBase64Encode(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (const IBuffer* buffer = BufferArg(args, 0))
        buffer->Base64Encode(&result, ArgInt32(args, 1), ArgInt32(args, 2));
}

void F_BufferBase64Decode(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    // Owned here until the table takes it: reading the argument or decoding may raise an error.
    const char* text = ArgString(args, 0);
    std::unique_ptr<Buffer_Standard> buffer(new Buffer_Standard());
    // A failed decode leaves the result at -1, and the unique_ptr deletes the buffer on return.
    if (!buffer->Base64Decode(text, 0, -1)) return;
    const int32_t index = Buffer_Add(buffer.get());
    // Ownership passes on just when the table gave an index. With a negative one the pointer is
    // kept and the buffer is deleted at the end of the function; releasing it then would leak it,
    // and not releasing it on success would delete a buffer the table still lists.
    if (index >= 0) buffer.release();
    RValueSetReal(&result, index);
}

// Decodes into an existing buffer, with argument 2 where buffer_base64_decode passes 0. No new
// index is made, and the outcome of the decode is not returned.
void F_BufferBase64DecodeExt(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->Base64Decode(ArgString(args, 1), ArgInt32(args, 2), -1);
}

// Argument 0 is a data type here, not a buffer index, so no buffer is looked up.
void F_BufferSizeof(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, BufferTypeSize(ArgInt32(args, 0)));
}

void F_BufferGetAddress(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const IBuffer* buffer = BufferArg(args, 0);
    // The result is replaced as a whole below, so what it held must be freed first or it would
    // leak. A bad index still yields a value of the pointer kind, holding null.
    RValueFree(&result);
    result = RValue{.ptr = buffer != nullptr ? buffer->data : nullptr, .flags = 0, .kind = ValueKind_Ptr};
}

void ReportMissingSurface(int32_t surface) { ScriptError("surface does not exist %d", surface); }

// A call reports at most one of the two problems: a missing buffer is reported by BufferArg, and
// the surface is then not tried.
void F_BufferGetSurface(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    const int32_t surface = ArgInt32(args, 1);
    const int32_t offset = ArgInt32(args, 2);
    if (buffer != nullptr && !Buffer_GetSurface(buffer, surface, offset)) ReportMissingSurface(surface);
}

// The mirror of buffer_get_surface: here the buffer is the source, which is why it can be const.
void F_BufferSetSurface(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const IBuffer* buffer = BufferArg(args, 0);
    const int32_t surface = ArgInt32(args, 1);
    const int32_t offset = ArgInt32(args, 2);
    if (buffer != nullptr && !Buffer_SetSurface(buffer, surface, offset)) ReportMissingSurface(surface);
}

void F_BufferSetUsedSize(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    const int32_t size = ArgInt32(args, 1);
    if (buffer == nullptr) return;
    // The used size can grow but not shrink, and stops at the buffer's size. With size 100 and 40
    // bytes used, asking for 60 gives 60, asking for 20 leaves 40, and asking for 500 gives 100.
    if (size < 0) ScriptError("Illegal size passed to buffer_set_used_size %d", size);
    else buffer->usedSize = std::min(std::max(buffer->usedSize, size), buffer->size);
}

// The vertex-buffer builtins' checks, each failure reported with its builtin's own text.
struct VertexChecks {
    // The callers fill this struct by position, so the order missing, frozen, empty must stay in
    // step with their lists.
    const char* missing;
    const char* frozen;
    const char* empty;
};

bool CheckVertexBuffer(int32_t index, const VertexChecks& texts, VertexBufferView* view)
{
    // The order matters: VertexBuffer_Get must succeed before the view's fields mean anything, so
    // frozen and vertexCount are read after it. The first failing test picks the text.
    const char* failure = !VertexBuffer_Get(index, view)   ? texts.missing
                          : view->frozen                    ? texts.frozen
                          : view->vertexCount <= 0          ? texts.empty
                                                            : nullptr;
    // Passed through "%s" so that a percent sign in a text is printed and not read as a format.
    if (failure != nullptr) ScriptError("%s", failure);
    return failure == nullptr;
}

// The vertices [first, first + count) limited to those the buffer holds; false (reported) when
// the range or the format is bad.
bool VertexRange(const VertexBufferView& view, const char* prefix, int32_t first, int32_t* count)
{
    // Count is both input and output. With 10 vertices, first 8 and count 5, it comes back as 2.
    // Comparing with vertexCount - first avoids adding first and count, which could overflow.
    if (*count <= 0) ScriptError("%sSpecified number of verts invalid.", prefix);
    else if (first < 0 || first >= view.vertexCount) ScriptError("%sSpecified start vertex out of range.", prefix);
    else if (view.stride <= 0) ScriptError("%svertex format is invalid.", prefix);
    else {
        *count = std::min(*count, view.vertexCount - first);
        // Too many bytes give false without an error text, unlike the cases above. The product is
        // taken in 64 bits, so a large count times the stride is compared correctly; callers may
        // then multiply the two as int32_t.
        return int64_t{*count} * view.stride <= kBufferMaxSize;
    }
    return false;
}

// Expects first and count to have passed VertexRange, and the result to be set to -1 already,
// since a failure here leaves it as it is.
void CreateFromVertices(RValue& result, const VertexBufferView& view, int32_t first, int32_t count, int32_t kind,
                        int32_t alignment)
{
    // Cannot overflow, because VertexRange has held this same product to kBufferMaxSize.
    const int32_t bytes = count * view.stride;
    const int32_t index = Buffer_Create(bytes, kind, alignment);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        ScriptError("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return;
    }
    // The source pointer is moved to the first wanted vertex, so the source offset is 0: first 8
    // with stride 24 starts 192 bytes in. The new buffer already has the exact size, so neither
    // growing nor wrapping is asked for.
    Buffer_CopyMemoryIn(buffer, view.data + int64_t{first} * view.stride, bytes, 0, -1, 0, false, false, false);
    RValueSetReal(&result, index);
}

// Takes the whole vertex buffer: first is 0 and count starts as vertexCount, so VertexRange has
// nothing to cut and serves to check the stride and the total size.
void F_BufferCreateFromVertexBuffer(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    VertexBufferView view{};
    const VertexChecks texts{"buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.",
                             "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.",
                             "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."};
    if (!CheckVertexBuffer(ArgInt32(args, 0), texts, &view)) return;
    const int32_t alignment = ArgInt32(args, 2);
    int32_t count = view.vertexCount;
    if (IsBadAlignment(alignment)) ScriptError("buffer_create_from_vertex_buffer: Illegal alignment size");
    else if (VertexRange(view, "buffer_create_from_vertex_buffer: ", 0, &count))
        CreateFromVertices(result, view, 0, count, ArgInt32(args, 1), alignment);
}

// The same steps for a part of the vertices; a count that runs past the end is shortened, while a
// start outside the buffer is an error.
void F_BufferCreateFromVertexBufferExt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    VertexBufferView view{};
    const VertexChecks texts{"buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.",
                             "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer.",
                             "buffer_create_from_vertex_buffer_ext: Can't create buffer from empty vertex buffer."};
    if (!CheckVertexBuffer(ArgInt32(args, 0), texts, &view)) return;
    const int32_t alignment = ArgInt32(args, 2);
    const int32_t first = ArgInt32(args, 3);
    int32_t count = ArgInt32(args, 4);
    if (IsBadAlignment(alignment)) ScriptError("buffer_create_from_vertex_buffer_ext: Illegal alignment size");
    else if (VertexRange(view, "buffer_create_from_vertex_buffer_ext: ", first, &count))
        CreateFromVertices(result, view, first, count, ArgInt32(args, 1), alignment);
}

void F_BufferCopyFromVertexBuffer(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    VertexBufferView view{};
    const VertexChecks texts{"buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index",
                             "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.",
                             "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."};
    if (!CheckVertexBuffer(ArgInt32(args, 0), texts, &view)) return;
    const int32_t first = ArgInt32(args, 1);
    int32_t count = ArgInt32(args, 2);
    // Count is final after this call, so the byte sizes below must be worked out later than this.
    // The range is also checked before the destination, so with both wrong the range is reported.
    if (!VertexRange(view, "buffer_copy_from_vertex_buffer: ", first, &count)) return;
    IBuffer* destination = Buffer_Get(ArgInt32(args, 3));
    if (destination == nullptr) {
        ScriptError("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
        return;
    }
    // The copy below gets the whole vertex data plus an offset into it, so the full length must
    // fit an int32_t too, not just the part copied. If it is above kBufferMaxSize, nothing is
    // copied and no error is raised.
    const int64_t total = int64_t{view.vertexCount} * view.stride;
    if (total > kBufferMaxSize) return;
    // Here the source offset picks the part: first 2, count 3 and stride 24 copy 72 bytes from
    // offset 48. The destination may grow if it is of the grow kind or still has size 0, and a
    // wrap buffer wraps around.
    Buffer_CopyMemoryIn(destination, view.data, static_cast<int32_t>(total), first * view.stride, count * view.stride,
                        ArgInt32(args, 4), destination->kind == BufferKind_Grow || destination->size == 0,
                        destination->kind == BufferKind_Wrap, false);
}

// A new buffer of the source's kind and alignment on the block; -1 for no block.
void StoreBlock(RValue& result, const IBuffer* source, uint8_t* block, int32_t size)
{
    // The result is left as the caller set it, which is -1. The block is freed here too, because
    // size 0 can come with a block that is not null.
    if (block == nullptr || size == 0) {
        MemoryManager_Free(block);
        return;
    }
    const bool fast = source->kind == BufferKind_Fast;
    const int32_t index = Buffer_CreateFromMemory(block, size, true, source->kind, source->alignment);
    // On success the new buffer keeps the block, so it must not be freed. The fast kind is the
    // exception, where the block is freed even after success, and after a failed creation no
    // buffer exists to own it.
    if (fast || index < 0) MemoryManager_Free(block);
    RValueSetReal(&result, index);
}

void F_BufferCompress(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    const IBuffer* buffer = Buffer_Get(ArgInt32(args, 0));
    if (buffer == nullptr) {
        ScriptError("Error in buffer_compress(): Illegal Buffer Index");
        return;
    }
    // Starts at 0 so that StoreBlock sees an empty result if Compress returns without setting it.
    // StoreBlock takes over the block, so it must not be used or freed after that call.
    int32_t size = 0;
    uint8_t* block = buffer->Compress(ArgInt32(args, 1), ArgInt32(args, 2), &size);
    StoreBlock(result, buffer, block, size);
}

// Works on the whole buffer, with no range from the script. The new buffer takes the kind and
// alignment of the compressed one, not those of the buffer that was once compressed.
void F_BufferDecompress(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    RValueSetReal(&result, -1);
    const IBuffer* buffer = Buffer_Get(ArgInt32(args, 0));
    if (buffer == nullptr) {
        ScriptError("Error in buffer_decompress(): Illegal Buffer Index");
        return;
    }
    int32_t size = 0;
    uint8_t* block = buffer->Decompress(&size);
    StoreBlock(result, buffer, block, size);
}

}  // namespace

// The last number is the argument count and must cover the highest argument index its function
// reads: F_BufferFill reads args[4], so buffer_fill has 5.
void Buffer_RegisterBuiltins()
{
    Builtin_Register("buffer_create", F_BufferCreate, 3);
    Builtin_Register("buffer_delete", F_BufferDelete, 1);
    Builtin_Register("buffer_write", F_BufferWrite, 3);
    Builtin_Register("buffer_read", F_BufferRead, 2);
    Builtin_Register("buffer_poke", F_BufferPoke, 4);
    Builtin_Register("buffer_peek", F_BufferPeek, 3);
    Builtin_Register("buffer_seek", F_BufferSeek, 3);
    Builtin_Register("buffer_save", F_BufferSave, 2);
    Builtin_Register("buffer_save_ext", F_BufferSaveExt, 4);
    Builtin_Register("buffer_load", F_BufferLoad, 1);
    Builtin_Register("buffer_load_ext", F_BufferLoadExt, 3);
    Builtin_Register("buffer_load_partial", F_BufferLoadPartial, 5);
    // The async builtins are registered at this point, between buffer_load_partial and
    // buffer_copy; moving the call changes the order of registration.
    BufferAsync_RegisterBuiltins();
    Builtin_Register("buffer_copy", F_BufferCopy, 5);
    Builtin_Register("buffer_exists", F_BufferExists, 1);
    Builtin_Register("buffer_get_type", F_BufferGetType, 1);
    Builtin_Register("buffer_get_alignment", F_BufferGetAlignment, 1);
    Builtin_Register("buffer_fill", F_BufferFill, 5);
    Builtin_Register("buffer_get_size", F_BufferGetSize, 1);
    Builtin_Register("buffer_tell", F_BufferTell, 1);
    Builtin_Register("buffer_resize", F_BufferResize, 2);
    Builtin_Register("buffer_md5", F_BufferMd5, 3);
    Builtin_Register("buffer_sha1", F_BufferSha1, 3);
    Builtin_Register("buffer_crc32", F_BufferCrc32, 3);
    Builtin_Register("buffer_base64_encode", F_BufferBase64Encode, 3);
    Builtin_Register("buffer_base64_decode", F_BufferBase64Decode, 1);
    Builtin_Register("buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3);
    Builtin_Register("buffer_sizeof", F_BufferSizeof, 1);
    Builtin_Register("buffer_get_address", F_BufferGetAddress, 1);
    Builtin_Register("buffer_get_surface", F_BufferGetSurface, 3);
    Builtin_Register("buffer_set_surface", F_BufferSetSurface, 3);
    Builtin_Register("buffer_set_used_size", F_BufferSetUsedSize, 2);
    Builtin_Register("buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3);
    Builtin_Register("buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5);
    Builtin_Register("buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5);
    Builtin_Register("buffer_compress", F_BufferCompress, 3);
    Builtin_Register("buffer_decompress", F_BufferDecompress, 1);
}
