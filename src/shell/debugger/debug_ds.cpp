/*
 * Answers the debugger's two container commands. DebugDs_Contents looks up each queried container
 * with Find and writes its size and a window of its elements through WriteContents;
 * DebugDs_SetElement locates one element with ElementAt and stores a new value in it. Both count
 * positions the same way, a stack from its top and a queue from its front, so a position that was
 * shown can be sent back to be set. Both hold the ds lock from the lookup to the last use, because
 * Find returns a bare pointer.
 */
#include "shell/debugger/debug_ds.h"

#include "core/consoles/console.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "net/debugger/debug_packet.h"
#include "shell/debugger/debug_values.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_priority.h"
#include "stdlib/containers/ds_queue.h"
#include "stdlib/containers/ds_stack.h"

#include <algorithm>
#include <string>

namespace {

constexpr int32_t kMostSent = 50;
constexpr int64_t kWholeGridCells = 400;
// Sent in place of a container's size when Find has nothing.
constexpr uint32_t kMissing = 0xFFFFFFFF;

// The debugger's container types, by their position in its ds counts.
constexpr int32_t kKindOfType[] = {DsKind_List, DsKind_Map, DsKind_Stack, DsKind_Queue, DsKind_Priority, DsKind_Grid};

void* Find(uint32_t type, uint32_t index)
{
    // The type indexes kKindOfType, so it is checked first; an index above INT32_MAX would turn
    // negative in the cast.
    if (type >= std::size(kKindOfType) || index > uint32_t(INT32_MAX)) return nullptr;
    return DsTable_FindHeld(kKindOfType[type], int32_t(index));
}

// How many elements a query sends: all of a small container from a negative start, else up to
// 50 from the start, none from a start at or beyond the size.
int32_t SentCount(int32_t size, int32_t start)
{
    if (start < 0) return size <= kMostSent ? size : 0;
    // With 120 elements, start 30 sends 50, start 100 sends 20, and start 130 gives -10, which is
    // clamped to 0.
    return std::clamp(size - start, 0, kMostSent);
}

void WriteMap(DebugReply& out, const CDS_Map& map, int32_t start, int32_t count)
{
    const DsMapNode* node = map.First();
    for (int32_t skipped = 0; skipped < start && node != nullptr; ++skipped) node = map.After(node);
    for (int32_t i = 0; i < count; ++i) {
        // The size and count are already in the reply at this point; a chain shorter than Size()
        // ends the walk instead of following null.
        if (node == nullptr) {
            DebugConsolePrintf("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", map.Size(), start, count);
            return;
        }
        Debug_WriteValue(out, node->pair.key);
        Debug_WriteValue(out, node->pair.value);
        node = map.After(node);
    }
}

void WriteGrid(DebugReply& out, CDS_Grid& grid, int32_t start)
{
    // A grid with a side below 1 keeps that side but sends no column.
    const bool hasCells = grid.width > 0 && grid.height > 0;
    int32_t columns = 0;
    // A start from 0 up names a single column; a negative one asks for the whole grid. 20 x 20 is
    // 400 cells and is sent, 21 x 20 is 420 and sends no column. The product is taken in 64 bits
    // so that large sides cannot overflow it.
    if (hasCells && start >= 0) columns = start < grid.width ? 1 : 0;
    else if (hasCells) columns = int64_t{grid.width} * grid.height <= kWholeGridCells ? grid.width : 0;
    const int32_t first = std::max(start, 0);
    out.U32(uint32_t(grid.width));
    out.U32(uint32_t(grid.height));
    out.U32(uint32_t(columns));
    for (int32_t x = first; x < first + columns; ++x)
        for (int32_t y = 0; y < grid.height; ++y) Debug_WriteValue(out, *grid.Cell(x, y));
}

void WriteContents(DebugReply& out, uint32_t type, void* container, int32_t start)
{
    // A negative start is a request for everything, so indexing begins at 0.
    const int32_t skip = std::max(start, 0);
    auto sizeAndCount = [&](int32_t size) {
        const int32_t count = SentCount(size, start);
        out.U32(uint32_t(size));
        out.U32(uint32_t(count));
        return count;
    };
    switch (kKindOfType[type]) {
    case DsKind_List: {
        auto* list = static_cast<CDS_List*>(container);
        const int32_t count = sizeAndCount(list->Size());
        for (int32_t i = 0; i < count; ++i) Debug_WriteValue(out, list->items[skip + i]);
        return;
    }
    case DsKind_Map: {
        auto* map = static_cast<CDS_Map*>(container);
        // The call in the argument writes the size and count before WriteMap's body runs, so they
        // precede the pairs.
        WriteMap(out, *map, skip, sizeAndCount(map->Size()));
        return;
    }
    case DsKind_Stack: {
        auto* stack = static_cast<CDS_Stack*>(container);
        const int32_t count = sizeAndCount(stack->Size());
        // Position 0 is the top: with 5 items, skip 1 and i 0 read items[3].
        for (int32_t i = 0; i < count; ++i) Debug_WriteValue(out, stack->items[stack->count - 1 - skip - i]);
        return;
    }
    case DsKind_Queue: {
        auto* queue = static_cast<CDS_Queue*>(container);
        const int32_t count = sizeAndCount(queue->Size());
        for (int32_t i = 0; i < count; ++i) Debug_WriteValue(out, queue->items[queue->start + skip + i]);
        return;
    }
    case DsKind_Priority: {
        auto* priority = static_cast<CDS_Priority*>(container);
        const int32_t count = sizeAndCount(priority->Size());
        for (int32_t i = 0; i < count; ++i) {
            Debug_WriteValue(out, priority->values[skip + i]);
            out.F64(Debug_NumberOf(priority->priorities[skip + i]));
        }
        return;
    }
    // Find has refused types past the table, so only a grid is left.
    default: WriteGrid(out, *static_cast<CDS_Grid*>(container), start); return;
    }
}

// The element a set names, or null when the position is outside the container.
RValue* ElementAt(uint32_t type, void* container, uint32_t key, uint32_t secondKey, DS_GCProxy** proxy)
{
    // Widened to 64 bits, a key above INT32_MAX stays positive and fails the comparison with the
    // count.
    const auto position = int64_t(key);
    switch (kKindOfType[type]) {
    case DsKind_List: {
        auto* list = static_cast<CDS_List*>(container);
        *proxy = list->proxy;
        return position < list->count ? &list->items[position] : nullptr;
    }
    case DsKind_Map: {
        auto* map = static_cast<CDS_Map*>(container);
        *proxy = map->proxy;
        DsMapNode* node = map->First();
        for (int64_t i = 0; i < position && node != nullptr; ++i) node = map->After(node);
        // Only the value of the pair can be set; the key stays.
        return node != nullptr ? &node->pair.value : nullptr;
    }
    case DsKind_Stack: {
        auto* stack = static_cast<CDS_Stack*>(container);
        *proxy = stack->proxy;
        return position < stack->count ? &stack->items[stack->count - 1 - position] : nullptr;
    }
    case DsKind_Queue: {
        auto* queue = static_cast<CDS_Queue*>(container);
        *proxy = queue->proxy;
        return position < queue->Size() ? &queue->items[queue->start + position] : nullptr;
    }
    case DsKind_Priority: {
        auto* priority = static_cast<CDS_Priority*>(container);
        *proxy = priority->proxy;
        return position < priority->count ? &priority->values[position] : nullptr;
    }
    default: {
        auto* grid = static_cast<CDS_Grid*>(container);
        *proxy = grid->proxy;
        // The key is the column and secondKey the row; both are range-checked before the casts. No
        // other kind looks at secondKey.
        return key <= uint32_t(INT32_MAX) && secondKey <= uint32_t(INT32_MAX) && grid->Contains(int32_t(key), int32_t(secondKey))
                   ? grid->Cell(int32_t(key), int32_t(secondKey))
                   : nullptr;
    }
    }
}

}  // namespace

void DebugDs_Contents(DebugPacketReader& in, DebugReply& out)
{
    // A query is three 4-byte words, hence 12.
    const uint32_t count = in.Count(12);
    out.U32(count);
    DsMutexLock lock;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t type = in.U32();
        const uint32_t index = in.U32();
        const int32_t start = in.S32();
        out.U32(type);
        out.U32(index);
        out.U32(uint32_t(std::max(start, 0)));
        void* container = Find(type, index);
        if (container == nullptr) out.U32(kMissing);
        else WriteContents(out, type, container, start);
    }
}

void DebugDs_SetElement(DebugPacketReader& in, DebugReply& out)
{
    const uint32_t type = in.U32();
    const uint32_t index = in.U32();
    const uint32_t key = in.U32();
    const uint32_t secondKey = in.U32();
    const uint32_t valueKind = in.U32();
    RValue value = RValue_Real(0);
    if (valueKind == 1) {
        const std::string text = in.Bytes(in.U32());
        RValueSetStringBytes(&value, text.data(), text.size());
    } else {
        value.real = in.F64();
    }
    DsMutexLock lock;
    // A packet that ended early changes nothing and is answered with 0.
    void* container = in.Short() ? nullptr : Find(type, index);
    DS_GCProxy* proxy = nullptr;
    RValue* element = container != nullptr ? ElementAt(type, container, key, secondKey, &proxy) : nullptr;
    if (element != nullptr) {
        // The container's proxy, when it has one, takes the store; plain assignment serves only
        // containers without one.
        if (proxy != nullptr) DsProxy_Store(proxy, element, &value);
        else RValueAssign(element, &value);
    }
    RValueFree(&value);
    out.U32(element != nullptr ? 1 : 0);
}
