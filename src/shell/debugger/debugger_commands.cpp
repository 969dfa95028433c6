/*
 * Answers the debugger's commands: DebuggerCommands_Handle picks a handler, which reads its
 * arguments from the packet and appends its answer to the reply. Most queries send a count and
 * then, for each item, the id or address asked for and either its data or a mark that it was not
 * found. Ids and addresses come from outside and may be out of date, so they are looked up before
 * use. The game-state command has a short form for a running game and a long one for a paused
 * game, which also walks the held run, the runs that called it and their call frames.
 * DebuggerCommands_Install connects all this to the debugger link and the VM.
 */
#include "shell/debugger/debugger_commands.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/consoles/console.h"
#include "core/consoles/debug_messages.h"
#include "core/data_image/game_header.h"
#include "core/gc/object_lookup.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/profiler.h"
#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "core/values/rvalue_cell_pool.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"
#include "net/debugger/debug_packet.h"
#include "net/debugger/debugger_link.h"
#include "platform/system/c_heap.h"
#include "script/code/code.h"
#include "script/code/debug_side_file.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/vm/vm_breakpoints.h"
#include "script/vm/vm_run.h"
#include "shell/debugger/debug_ds.h"
#include "shell/debugger/debug_fragments.h"
#include "shell/debugger/debug_game_data.h"
#include "shell/debugger/debug_values.h"
#include "shell/frame/frame_driver.h"
#include "shell/frame/profiler_report.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kNoIndex = 0xFFFFFFFF;
constexpr int32_t kBufferPage = 1024;

uint64_t PoolBytesFree() { return MemoryManager_GetPoolFreeBytes() + RValueCellPool_FreeBytes(); }

// The heap in use less what lies free in the pools and what the link itself holds.
uint32_t MemoryInUse(const DebugReply& out)
{
    const uint64_t inUse = CHeap_BytesInUse();
    const uint64_t aside = PoolBytesFree() + out.Size();
    // The comparison keeps the unsigned difference from wrapping, and the result is capped to fit
    // 32 bits. With 5,000,000 bytes in use, 1,200,000 free in the pools and 300 in the reply, it
    // gives 3,799,700.
    return uint32_t(std::min<uint64_t>(inUse > aside ? inUse - aside : 0, 0xFFFFFFFFu));
}

void WriteProfile(DebugReply& out)
{
    // The profiler writes to a buffer of the game's own kind, so its packet is built there first
    // and then copied. The cursor marks how much was written; the rest of the buffer is not sent.
    Buffer_Standard profile(1024, BufferKind_Grow, 1);
    Profiler_WritePacket(&profile);
    out.Raw(profile.data, size_t(profile.cursor));
}

// 1: u32 echo, s32 flags.
void Status(DebugPacketReader& in, DebugReply& out)
{
    const uint32_t echo = in.U32();
    const int32_t flags = in.S32();
    // Both switches are set by each status command, so a cleared bit undoes an earlier one. Flags
    // 3 turn the profiler on and frame pacing off; flags 0 do the reverse.
    Profiler_SetEnabled((flags & 1) != 0);
    FramePacingOn = (flags & 2) == 0;
    out.U32(DebuggerPaused ? 1 : 0);
    out.U32(echo);
    DebuggerFrameSamples samples = Debugger_TakeFrameSamples();
    if (NewRuntime) {
        out.U32(uint32_t(samples.values.size()));
        for (float sample : samples.values) out.F32(sample);
        out.S32(FrameTimes.fps);
    } else {
        // The older layout sends one average in place of the samples and the frame rate; the test
        // avoids a division by zero when no frame was sampled.
        out.S32(samples.count > 0 ? int32_t(samples.sum / samples.count) : 0);
    }
    out.U32(MemoryInUse(out));
    out.U64(PoolBytesFree());
    if (NewRuntime) {
        // The count is sent in 16 bits, so one reply carries at most 65535 messages. Of 70000, the
        // first 65535 go now and are erased below, and 4465 wait for the next status.
        const size_t count = std::min<size_t>(DebugMessages.size(), 0xFFFF);
        out.U16(uint16_t(count));
        for (size_t i = 0; i < count; ++i) {
            out.U16(uint16_t(DebugMessages[i].kind));
            out.String(DebugMessages[i].text);
        }
        DebugMessages.erase(DebugMessages.begin(), DebugMessages.begin() + std::ptrdiff_t(count));
        DebugMessagesOverflowed = false;
    }
    out.String(DebugOutputTake());
    WriteProfile(out);
}

// 7: u32 count, count u32 ids.
void Instances(DebugPacketReader& in, DebugReply& out)
{
    const uint32_t count = in.Count(4);
    out.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t id = in.S32();
        out.U32(uint32_t(id));
        // A negative id is not looked up. Each answer is the id and then 0, or 1 followed by the
        // record, so a missing instance does not shift the others.
        CInstance* instance = id >= 0 ? Instance_FindById(id) : nullptr;
        if (instance == nullptr) {
            out.U32(0);
            continue;
        }
        out.U32(1);
        Debug_WriteInstance(out, instance);
    }
}

// 8: u32 count, count u64 addresses; an address counts only when a live object other than an
// array starts there.
void Structs(DebugPacketReader& in, DebugReply& out)
{
    const uint32_t count = in.Count(8);
    out.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t address = in.U64();
        out.U64(address);
        // The object may have been collected since its address was sent, so the address is not
        // dereferenced until the lookup has found a live object there. Arrays answer 0 here
        // because command 12 serves them.
        KWObjectBase* object = GcFindObject(address);
        if (object == nullptr || object->objectKind == ObjectKind_Array) {
            out.U32(0);
            continue;
        }
        out.U32(1);
        Debug_WriteStruct(out, object);
    }
}

// 10: u32 count, count watch records.
void Watches(DebugPacketReader& in, DebugReply& out)
{
    const uint32_t count = in.Count(16);
    const size_t countAt = out.ReserveU32();
    uint32_t answered = 0;
    // The packet is tested before each watch, and the count sent is of those answered. If three
    // are asked for and the packet runs short during the second, two are answered.
    for (; answered < count && !in.Short(); ++answered) DebugFragment_Watch(in, out);
    out.PatchU32(countAt, answered);
}

// 12: u32 count; per array u64 address, s32 ignored.
void Arrays(DebugPacketReader& in, DebugReply& out)
{
    const uint32_t count = in.Count(12);
    out.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t address = in.U64();
        // The second word is read to reach the next address, and its value is dropped.
        in.U32();
        out.U64(address);
        KWObjectBase* object = GcFindObject(address);
        const auto* array = object != nullptr && object->objectKind == ObjectKind_Array
                                ? static_cast<const RefDynamicArrayOfRValue*>(object)
                                : nullptr;
        // An address that is no live array, and an array without elements, both answer as length 0
        // with the same three header words.
        const int32_t length = array != nullptr && array->elements != nullptr ? array->length : 0;
        out.U32(uint32_t(length));
        out.U32(0);
        out.U32(uint32_t(length));
        for (int32_t element = 0; element < length; ++element) Debug_WriteValue(out, array->elements[element]);
    }
}

void WriteRenderStates(DebugReply& out)
{
    constexpr uint32_t kStates = 35;
    // The count covers the 35 states, numbered from 1, and the three words that follow them: 38 in
    // all.
    out.U32(kStates + 3);
    for (uint32_t state = 1; state <= kStates; ++state) out.U32(uint32_t(RenderStates.GetRenderState(int(state))));
    out.U32(GR_DrawColour);
    out.U32(uint32_t(GR_DrawAlpha));
    out.U32(0);
}

void WriteTextures(DebugReply& out)
{
    // Both counts stand in front of both lists, so both places are reserved before the first
    // texture is written.
    const size_t texturesAt = out.ReserveU32();
    const size_t surfacesAt = out.ReserveU32();
    uint32_t textures = 0;
    for (int32_t id = 0; id < GR_TextureCount; ++id) {
        if (GR_Textures[id] == nullptr || !GR_Textures[id]->inUse) continue;
        out.S32(id);
        ++textures;
    }
    uint32_t surfaces = 0;
    // The mask is the number of buckets less one, hence the inclusive bound: a mask of 63 means
    // buckets 0 to 63.
    for (int32_t bucket = 0; bucket <= SurfaceTable.mask; ++bucket) {
        for (auto* node = SurfaceTable.buckets[bucket].first; node != nullptr; node = node->next) {
            out.S32(node->value->id);
            out.S32(node->value->textureId);
            ++surfaces;
        }
    }
    out.PatchU32(texturesAt, textures);
    out.PatchU32(surfacesAt, surfaces);
}

// A level's place: its bytecode's address and the offset of the instruction numbered `index`
// (0 when the level has none).
void WritePlace(DebugReply& out, const VMBuffer* buffer, int32_t index)
{
    // Callers pass an index already lowered by one, so a level that has run no instruction arrives
    // as -1 and gets offset 0.
    const bool placed = buffer != nullptr && buffer->instructionOffsets != nullptr && index >= 0;
    out.U64(buffer != nullptr ? reinterpret_cast<uint64_t>(buffer->bytes) : 0);
    out.U32(placed ? uint32_t(buffer->instructionOffsets[index]) : 0);
}

void WriteArguments(DebugReply& out, const RValue* args, int32_t argc)
{
    out.U32(uint32_t(std::max(argc, 0)));
    for (int32_t i = 0; i < argc; ++i) Debug_WriteValue(out, args[i]);
}

// The levels of a run that called its current one, innermost first, as their call frames keep
// them: each a record like the run's own. At most kCallRecordLimit; a frame outside the run's
// stack block or without the frame tag ends the walk. Returns the records written.
uint32_t WriteCallerLevels(DebugReply& out, const VMExec* run)
{
    // Each pass adds one record, so the limit also ends a walk over damaged frames that lead back
    // to one another.
    constexpr uint32_t kCallRecordLimit = 100;
    const uint8_t* blockStart = run->stackBase;
    const uint8_t* blockEnd = run->stackBase + run->stackSize;
    // These start as the state of the current level and are replaced while walking outwards, since
    // a call frame holds what its caller had at the time of the call.
    KWObjectBase* self = run->self;
    KWObjectBase* other = run->other;
    const KWObjectBase* locals = run->locals;
    const RValue* slotCells = run->slotCells;
    const uint8_t* at = run->frame;
    uint32_t records = 0;
    // The whole frame must lie inside the stack block before a byte of it is read.
    while (records < kCallRecordLimit && at != nullptr && at >= blockStart && at + sizeof(VMCallFrame) <= blockEnd) {
        VMCallFrame frame;
        // The frame is copied out, so its place on the stack need not be aligned for the struct.
        std::memcpy(&frame, at, sizeof frame);
        if (!VM_IsFrameTag(frame.tag) || (frame.tag & VMFrameTopFlag) != 0 || frame.code == nullptr) break;
        // A level without locals kept neither self and other nor the locals: they are its caller's.
        if ((frame.tag & VMFrameNoLocalsFlag) == 0) {
            self = frame.self;
            other = frame.other;
            // With the slot-cells flag the caller had no locals object yet. The null makes
            // Debug_WriteLevelLocals read the cells instead.
            locals = (frame.tag & VMFrameSlotCellsFlag) != 0 ? nullptr : frame.locals;
            slotCells = frame.slotCells;
        }
        const VMBuffer* buffer = frame.code->code;
        // The saved index is that of the instruction to resume at, so the call itself is the one
        // before it.
        WritePlace(out, buffer, frame.callerIndex - 1);
        Debug_WriteSelf(out, self);
        Debug_WriteSelf(out, other);
        const uint8_t* args = at + frame.callerArgsOffset;
        // The full length of the arguments is checked, not just their start, because the count is
        // read from the frame as well.
        const bool argsInBlock = args >= blockStart && args + sizeof(RValue) * size_t(std::max(frame.callerArgc, 0)) <= blockEnd;
        if (argsInBlock) WriteArguments(out, reinterpret_cast<const RValue*>(args), frame.callerArgc);
        else out.U32(0);
        Debug_WriteLevelLocals(out, locals, slotCells, buffer);
        ++records;
        // The next frame outwards ends where this caller's arguments begin. If the arguments lie
        // outside the block there is no telling where it is, so the walk stops after this record.
        at = argsInBlock ? args - sizeof(VMCallFrame) : nullptr;
    }
    return records;
}

// From the held run outwards: each run's own record (its current level: place, self, other,
// arguments, locals), left out for the held run, whose place the game-state block gave, then the
// records of the levels that called that level inside the run. u32 0xFFFFFFFF alone when not asked for.
void WriteCallStack(DebugReply& out, const VMExec* held, bool asked)
{
    if (!asked) {
        out.U32(kNoIndex);
        return;
    }
    // The held run's arguments precede the count, because its own record is left out of the list
    // below.
    WriteArguments(out, held->args, held->argc);
    const size_t countAt = out.ReserveU32();
    uint32_t records = 0;
    // A held run with two calling levels, started from a run with one calling level, gives 2 + 1 +
    // 1 = 4 records. The limit on levels applies to each run separately.
    for (const VMExec* run = held; run != nullptr; run = run->caller) {
        if (run != held) {
            WritePlace(out, run->buffer, run->dispatchIndex - 1);
            Debug_WriteSelf(out, run->self);
            Debug_WriteSelf(out, run->other);
            WriteArguments(out, run->args, run->argc);
            Debug_WriteLocals(out, run);
            ++records;
        }
        records += WriteCallerLevels(out, run);
    }
    out.PatchU32(countAt, records);
}

// Where the held run stands, or u64 -1 alone when no run is held.
void WriteHeldRun(DebugReply& out, int32_t flags)
{
    const VMExec* held = CurrentVMRun;
    const int32_t offset = VM_HeldOffset();
    // Without bytecode or a valid offset there is no place to report, and the reply holds the
    // single marker instead of the whole block.
    if (held == nullptr || held->buffer == nullptr || offset < 0) {
        out.U64(~uint64_t{0});
        return;
    }
    out.U64(reinterpret_cast<uint64_t>(held->buffer->bytes));
    out.U32(uint32_t(offset));
    Debug_WriteSelf(out, held->self);
    Debug_WriteSelf(out, held->other);
    // A block that was not asked for still sends its zero count, so the blocks after it can be
    // found.
    if ((flags & 16) != 0) Debug_WriteLocals(out, held);
    else out.U32(0);
    // The instance record is sent only when self is an instance, as the cast below requires; a
    // struct as self answers 0 even when the bit is set.
    if ((flags & 32) != 0 && held->self != nullptr && held->self->objectKind == ObjectKind_Instance) {
        out.U32(1);
        Debug_WriteInstance(out, static_cast<CInstance*>(held->self));
    } else {
        out.U32(0);
    }
    WriteCallStack(out, held, (flags & 64) != 0);
}

// 11: s32 flags.
void GameState(DebugPacketReader& in, DebugReply& out)
{
    // Each bit asks for one block: 1 instances, 2 render states, 4 textures and surfaces, 8
    // globals, 16 locals, 32 the instance that is self, 64 the call stack. Flags 25 thus ask for
    // locals, globals and instances.
    const int32_t flags = in.S32();
    out.U32(DebuggerPaused ? 1 : 0);
    // While the game runs, the reply is shorter: no memory figures, held run, output, render
    // states, textures or error. The first word tells the reader which form follows.
    if (!DebuggerPaused) {
        if ((flags & 8) != 0) Debug_WriteGlobals(out);
        else out.U32(0);
        Debug_WriteDsCounts(out);
        if ((flags & 1) != 0) Debug_WriteInstanceList(out);
        else out.U32(0);
        return;
    }
    out.U32(MemoryInUse(out));
    out.U64(PoolBytesFree());
    WriteHeldRun(out, flags);
    if ((flags & 8) != 0) Debug_WriteGlobals(out);
    else out.U32(0);
    out.String(DebugOutputTake());
    Debug_WriteDsCounts(out);
    if ((flags & 1) != 0) Debug_WriteInstanceList(out);
    else out.U32(0);
    if ((flags & 2) != 0) WriteRenderStates(out);
    else out.U32(0);
    if ((flags & 4) != 0) {
        WriteTextures(out);
    } else {
        // Two zeros, since WriteTextures begins with two counts.
        out.U32(0);
        out.U32(0);
    }
    out.String(Debugger_TakePendingError());
}

// 16: s32 count; per query s32 buffer id, u32 page.
void Buffers(DebugPacketReader& in, DebugReply& out)
{
    const uint32_t count = in.Count(8);
    out.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t id = in.S32();
        const uint32_t page = in.U32();
        out.U32(uint32_t(id));
        IBuffer* buffer = id >= 0 ? Buffer_Get(id) : nullptr;
        if (buffer == nullptr) {
            out.U32(kNoIndex);
            continue;
        }
        // The product is formed in 64 bits, as a large page number times 1024 would overflow 32.
        int64_t offset = int64_t(page) * kBufferPage;
        // A page past the end answers with the last page. With size 2500, page 7 asks for offset
        // 7168 and gets 2048 with length 452; an empty buffer gives offset 0 and length 0. The
        // offset is sent, so the reader can see which page it got.
        if (offset >= buffer->size) offset = buffer->size > 0 ? int64_t((buffer->size - 1) / kBufferPage) * kBufferPage : 0;
        const int64_t length = std::clamp<int64_t>(buffer->size - offset, 0, kBufferPage);
        out.U32(uint32_t(buffer->size));
        out.U32(uint32_t(buffer->kind));
        out.U32(uint32_t(buffer->alignment));
        out.U32(uint32_t(buffer->cursor));
        out.U32(uint32_t(offset));
        out.U32(uint32_t(length));
        out.Raw(buffer->data + offset, size_t(length));
    }
}

// The pixels of one texture (surface -1) or surface, or s32 -1.
void WritePixels(DebugReply& out, int32_t textureId, int32_t surfaceId, int32_t width, int32_t height)
{
    D3DTexture* native = GR_D3D_Device != nullptr ? GR_Texture_GetNative(textureId) : nullptr;
    // The pixels come back as a block this function owns and frees below. No device, no native
    // texture, an empty size and a failed read all end in the single -1.
    uint32_t* pixels = native != nullptr && width > 0 && height > 0 ? GR_Texture_ReadPixels(native, 0, 0, width, height) : nullptr;
    if (pixels == nullptr) {
        out.S32(-1);
        return;
    }
    // Four bytes a pixel: 64 by 32 sends 8192 bytes.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    out.S32(textureId);
    out.S32(surfaceId);
    out.U32(uint32_t(width));
    out.U32(uint32_t(height));
    out.U32(uint32_t(bytes));
    out.Raw(pixels, bytes);
    MemoryManager_Free(pixels);
}

// 18: s32 count; per query u32 id, u32 kind (1 texture, 0 surface).
void SendPixels(DebugPacketReader& in, DebugReply& out)
{
    const uint32_t count = in.Count(8);
    out.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t id = in.S32();
        const uint32_t kind = in.U32();
        if (kind == 1) {
            // The range is tested before the table is indexed, and a slot no longer in use counts
            // as missing.
            const TextureEntry* entry = id >= 0 && id < GR_TextureCount ? GR_Textures[id] : nullptr;
            if (entry == nullptr || !entry->inUse) out.S32(-1);
            else WritePixels(out, id, -1, entry->width, entry->height);
            continue;
        }
        // Any kind other than 1 is taken as a surface. The pixels are read from the texture behind
        // it, and both ids are sent.
        const SurfaceRecord* surface = GR_Surface_Exists(id) ? GR_Surface_Get(id) : nullptr;
        if (surface == nullptr) out.S32(-1);
        else WritePixels(out, surface->textureId, id, surface->width, surface->height);
    }
}

// The side file as it was loaded with the game data, or u32 0 without one.
void SendSideFile(DebugReply& out)
{
    const std::vector<uint8_t>& bytes = DebugSideFile_Bytes();
    if (bytes.empty()) out.U32(0);
    else out.Raw(bytes.data(), bytes.size());
    DebugConsolePrintf("Debug_SendKWDebug: packet size %d\n", int(out.Size()));
}

}  // namespace

// Dispatches on the command number. An unknown command is logged and adds nothing to the reply,
// and its arguments stay unread.
void DebuggerCommands_Handle(uint32_t command, DebugPacketReader& in, DebugReply& out)
{
    switch (command) {
    case 1: Status(in, out); return;
    case 2: Debug_SendGameData(out); return;
    case 7: Instances(in, out); return;
    case 8: Structs(in, out); return;
    case 10: Watches(in, out); return;
    case 11: GameState(in, out); return;
    case 12: Arrays(in, out); return;
    case 13: DebugDs_Contents(in, out); return;
    case 16: Buffers(in, out); return;
    case 17: DebugDs_SetElement(in, out); return;
    case 18: SendPixels(in, out); return;
    case 21: SendSideFile(out); return;
    default: DebugConsolePrintf("Debug_ReadCommand: unknown command %d\n", int(command)); return;
    }
}

// Sets the two hooks through which the rest of the program reaches this code: the link's command
// handler, and the function the VM asks whether a conditional breakpoint should hold.
void DebuggerCommands_Install()
{
    Debugger_Services().command = DebuggerCommands_Handle;
    VMBreakpointCondition = Debug_RunCodeFromBuffer;
}
