/*
 * Tracks vertex buffers by slot index and carries them from growable CPU bytes to a device copy.
 * Freezing swaps the CPU block for a device record plus a kept copy of the bytes, from which the
 * device copy can be made again. Around a device reset, VertexBuffer_ReleaseAllGPU has to run
 * first, because VertexBuffer_RecreateAllGPU passes over buffers that still have a device record.
 */
#include "gfx/state/vertex_buffers.h"

#include "core/memory/memory_manager.h"
#include "gfx/state/vertex_format.h"
#include "io/buffers/buffer_graphics.h"

#include <cstring>

namespace {

// Slots of the table; a deleted buffer's slot is reused, lowest first.
VertexBuffer** Table = nullptr;
int32_t TableSize = 0;

int32_t FreeSlot()
{
    for (int32_t i = 0; i < TableSize; ++i)
        if (!Table[i]) return i;
    const int32_t first = TableSize;
    const int32_t grown = TableSize == 0 ? 32 : TableSize * 2;
    MemoryManager_ReallocPtr(Table, size_t(grown) * sizeof(VertexBuffer*), __FILE__, __LINE__);
    // Null marks an empty slot, so the added tail is cleared before anything scans it: with 32
    // slots full, slots 32 to 63 become null and 32 is returned.
    std::memset(Table + first, 0, size_t(grown - first) * sizeof(VertexBuffer*));
    TableSize = grown;
    return first;
}

void FreeGpuCopy(VertexBuffer* buffer)
{
    if (!buffer->gpu) return;
    VertexBuffer_ReleaseGPUBuffer(buffer->gpu);
    MemoryManager_Free(buffer->gpu);
    // The null lets a second call do nothing and tells VertexBuffer_RecreateAllGPU that a copy is
    // due.
    buffer->gpu = nullptr;
}

// A device copy of `bytes` in the buffer's format; null when the device refuses it.
VertexGpuBuffer* MakeGpuCopy(const VertexBuffer* buffer, const uint8_t* bytes, uint32_t length)
{
    auto* record = static_cast<VertexGpuBuffer*>(MM_Alloc(sizeof(VertexGpuBuffer), true));
    if (!VertexBuffer_CreateGPUBuffer(record, buffer->formatId, buffer->vertexCount, 0)) {
        VertexBuffer_ReleaseGPUBuffer(record);
        MemoryManager_Free(record);
        return nullptr;
    }
    VertexBuffer_UploadGPUBuffer(record, bytes, length);
    return record;
}

}  // namespace

int32_t VertexBuffer_Create(uint32_t size)
{
    const int32_t index = FreeSlot();
    auto* buffer = static_cast<VertexBuffer*>(MM_Alloc(sizeof(VertexBuffer), true));
    buffer->data = static_cast<uint8_t*>(MM_Alloc(size, true));
    buffer->capacity = buffer->data ? size : 0;
    // Both ids use -1 for no format, so zeroed memory is not enough here.
    buffer->openFormatId = -1;
    buffer->formatId = -1;
    Table[index] = buffer;
    return index;
}

VertexBuffer* VertexBuffer_FromIndex(int32_t index)
{
    return index >= 0 && index < TableSize ? Table[index] : nullptr;
}

bool VertexBuffer_Delete(int32_t index)
{
    VertexBuffer* buffer = VertexBuffer_FromIndex(index);
    if (!buffer) return false;
    FreeGpuCopy(buffer);
    MemoryManager_Free(buffer->data);
    MemoryManager_Free(buffer->uploaded);
    MemoryManager_Free(buffer);
    // The emptied slot can go to the next buffer created, so an index kept after deletion may come
    // to name another buffer.
    Table[index] = nullptr;
    return true;
}

bool VertexBuffer_Grow(VertexBuffer* buffer, uint64_t needed, uint32_t stride)
{
    // With capacity 100, stride 20 and 180 bytes needed, the steps give 170, then 275. A stride of
    // 0 adds `needed` instead, so one step is enough. The 64-bit sum cannot wrap at the 32-bit
    // limit.
    uint64_t capacity = buffer->capacity;
    while (capacity < needed) capacity += capacity / 2 + (stride ? stride : needed);
    // A step that overshoots 32 bits falls back to the exact need; only a need that is itself too
    // large is refused.
    if (capacity > UINT32_MAX) capacity = needed;
    if (capacity > UINT32_MAX) return false;
    // The new block comes cleared; on failure the old one is kept, with its capacity.
    auto* grown = static_cast<uint8_t*>(MemoryManager_Realloc(buffer->data, capacity, __FILE__, __LINE__));
    if (!grown) return false;
    buffer->data = grown;
    buffer->capacity = uint32_t(capacity);
    return true;
}

// An empty buffer is not frozen: the device has no buffer of no bytes to give it.
int32_t VertexBuffer_Freeze(VertexBuffer* buffer)
{
    if (buffer->vertexCount <= 0 || buffer->bytesUsed == 0) return -1;
    VertexGpuBuffer* record = MakeGpuCopy(buffer, buffer->data, buffer->bytesUsed);
    if (!record) return -1;
    // The device buffer may be smaller than the bytes written: 100 bytes against a record of 96
    // keep 96. That length becomes bytesUsed, which later uploads pass on.
    const uint32_t kept = buffer->bytesUsed < record->size ? buffer->bytesUsed : record->size;
    buffer->gpu = record;
    buffer->uploaded = static_cast<uint8_t*>(MM_Alloc(kept, false));
    std::memcpy(buffer->uploaded, buffer->data, kept);
    buffer->bytesUsed = kept;
    buffer->frozen = true;
    MemoryManager_Free(buffer->data);
    buffer->data = nullptr;
    return 0;
}

void VertexBuffer_ReleaseAllGPU()
{
    for (int32_t i = 0; i < TableSize; ++i)
        if (Table[i]) FreeGpuCopy(Table[i]);
}

void VertexBuffer_RecreateAllGPU()
{
    for (int32_t i = 0; i < TableSize; ++i) {
        VertexBuffer* buffer = Table[i];
        // A copy the device refuses leaves gpu null, so a later call tries again.
        if (buffer && buffer->frozen && !buffer->gpu) buffer->gpu = MakeGpuCopy(buffer, buffer->uploaded, buffer->bytesUsed);
    }
}

bool VertexBuffer_Get(int32_t index, VertexBufferView* out)
{
    const VertexBuffer* buffer = VertexBuffer_FromIndex(index);
    if (!buffer) return false;
    const VertexFormat* format = VertexFormat_Find(buffer->formatId);
    out->data = buffer->data;
    out->vertexCount = buffer->vertexCount;
    out->stride = format ? format->stride : 0;
    out->frozen = buffer->frozen;
    return true;
}
