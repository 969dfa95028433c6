/*
 * Gives buffers integer indices and finds them again through a shared vector of pointers. New
 * buffers are built before the lock is taken, then Buffer_Add picks a slot and fills it under that
 * lock. Freeing works the other way round: the pointer leaves the table under the lock and the
 * buffer is deleted after it is released. The lock guards the table only, so a pointer from
 * Buffer_Get is valid just as long as nobody frees that index.
 */
#include "core/streams/buffer_table.h"

#include "core/errors/script_error.h"

#include <algorithm>
#include <vector>

constinit CriticalSection BufferAllocLock;

namespace {

constexpr size_t kFirstCapacity = 32;

// Never destroyed: the threads that fill or read buffers (HTTP requests, asynchronous saves and
// loads) may still look one up while the process exits.
auto& slots = *new std::vector<IBuffer*>();

// Under the lock: the lowest free slot, growing the table (32 slots, then doubling) when none is
// free; -1 when it cannot grow. The caller fills the slot under the same lock, so no placeholder
// marks it in between.
int32_t Buffer_ReserveIndex()
{
    auto free = std::find(slots.begin(), slots.end(), nullptr);
    if (free == slots.end()) {
        const size_t first = slots.size();
        // Keeps the doubled slot count within the range of an int32_t index.
        if (first >= size_t{INT32_MAX} / 2) return -1;
        slots.resize(first == 0 ? kFirstCapacity : first * 2, nullptr);
        // Resizing invalidates the old iterator, so it is made again from the old count: a full
        // table of 32 grows to 64 and hands out index 32.
        free = slots.begin() + static_cast<ptrdiff_t>(first);
    }
    return static_cast<int32_t>(free - slots.begin());
}

IBuffer* NewBuffer(int32_t size, int32_t kind, int32_t alignment)
{
    // A fast buffer takes no alignment, so the argument is dropped for that kind.
    if (kind == BufferKind_Fast) return new Buffer_Fast(size);
    return new Buffer_Standard(size, kind, alignment);
}

// Relies on the kinds being consecutive values from fixed to vbuffer.
bool KnownKind(int32_t kind) { return kind >= BufferKind_Fixed && kind <= BufferKind_VBuffer; }

}  // namespace

int32_t Buffer_Add(IBuffer* buffer)
{
    CriticalSectionLock lock(&BufferAllocLock);
    const int32_t index = Buffer_ReserveIndex();
    if (index >= 0) slots[static_cast<size_t>(index)] = buffer;
    return index;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment)
{
    if (!KnownKind(kind)) {
        ScriptError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                    "buffer_vbuffer");
        return -1;
    }
    IBuffer* buffer = NewBuffer(size, kind, alignment);
    const int32_t index = Buffer_Add(buffer);
    // Without a slot nothing else refers to the new buffer, so it is deleted here.
    if (index < 0) delete buffer;
    return index;
}

int32_t Buffer_CreateFromMemory(uint8_t* data, int32_t size, bool owns, int32_t kind, int32_t alignment)
{
    IBuffer* buffer = nullptr;
    if (kind == BufferKind_Fast) {
        buffer = new Buffer_Fast(size);
        buffer->WriteElements(BufferType_U8, data, size);
    } else {
        buffer = IBuffer::ConstructOnMemory(data, size, kind, alignment, owns);
    }
    buffer->usedSize = buffer->size;
    const int32_t index = Buffer_Add(buffer);
    if (index < 0) {
        // The caller keeps its memory on failure, so a buffer built on that memory must not free
        // it. A fast buffer holds its own copy and still has to.
        buffer->ownsBlock = kind == BufferKind_Fast;
        delete buffer;
    }
    return index;
}

IBuffer* Buffer_Get(int32_t index)
{
    CriticalSectionLock lock(&BufferAllocLock);
    if (index < 0 || static_cast<size_t>(index) >= slots.size()) return nullptr;
    return slots[static_cast<size_t>(index)];
}

int32_t Buffer_IndexOf(const IBuffer* buffer)
{
    CriticalSectionLock lock(&BufferAllocLock);
    const auto found = std::find(slots.begin(), slots.end(), buffer);
    // Free slots are null, so a search for a null buffer could match one; the test turns that into
    // -1.
    return buffer != nullptr && found != slots.end() ? static_cast<int32_t>(found - slots.begin()) : -1;
}

void Buffer_Free(int32_t index)
{
    IBuffer* buffer = nullptr;
    {
        CriticalSectionLock lock(&BufferAllocLock);
        if (index < 0 || static_cast<size_t>(index) >= slots.size()) return;
        // Swapping in null frees the slot for reuse. Freeing an already empty index then deletes
        // null, which does nothing.
        std::swap(buffer, slots[static_cast<size_t>(index)]);
    }
    delete buffer;
}

void Buffer_FreeAll()
{
    std::vector<IBuffer*> freed;
    {
        CriticalSectionLock lock(&BufferAllocLock);
        // The table is left with no slots at all, so the next buffer added gets index 0 again.
        freed.swap(slots);
    }
    for (IBuffer* buffer : freed) delete buffer;
}

int32_t Buffer_CallByIndex(int32_t index, int32_t type, const RValue* value)
{
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        ScriptError("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->Write(type, value);
}

int32_t Buffer_WriteElementsByIndex(int32_t index, const void* source, int32_t count)
{
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        ScriptError("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->WriteElements(BufferType_U8, source, count);
}

int32_t Buffer_CountInUse(int32_t* highestIndex, int32_t* capacity)
{
    CriticalSectionLock lock(&BufferAllocLock);
    int32_t count = 0;
    *highestIndex = -1;
    // The scan covers free slots too, since holes may lie below the highest index: buffers at 0
    // and 2 of 32 slots give count 2, highest 2 and capacity 32.
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i] == nullptr) continue;
        ++count;
        *highestIndex = static_cast<int32_t>(i);
    }
    *capacity = static_cast<int32_t>(slots.size());
    return count;
}
