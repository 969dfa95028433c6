/*
 * Issues, finds and frees the handles under which containers are stored, with one table per kind.
 * Issue takes the lowest empty element or appends one, Take empties an element and hands its
 * container back, and lookups read without changing anything. The functions that change a table
 * hold DsMutex throughout, and lowestFree saves them a search from the start.
 */
#include "stdlib/containers/ds_handles.h"

#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"

constinit ManagerLock DsMutex;
bool DsChecksEnabled = true;
DsHandleTable DsHandleTables[DsKind_Last + 1];

namespace {

constexpr int32_t kGrowth = 16;

// Does no range check, so callers must pass a valid kind.
DsHandleTable& TableOf(int32_t kind) { return DsHandleTables[kind]; }

bool Grow(DsHandleTable& table)
{
    // Tested before adding, because the int32 sum would overflow.
    if (table.capacity > INT32_MAX - kGrowth) {
        MemoryManager_ReportFailure(UINT64_MAX);
        return false;
    }
    const int32_t capacity = table.capacity + kGrowth;
    void* grown = MM_Realloc(table.elements, sizeof(void*) * static_cast<uint64_t>(capacity));
    if (grown == nullptr) return false;
    table.elements = static_cast<void**>(grown);
    table.capacity = capacity;
    return true;
}

// Issuing raises the hint past every element it proves taken; freeing lowers it.
int32_t LowestFree(DsHandleTable& table)
{
    while (table.lowestFree < table.used && table.elements[table.lowestFree] != nullptr) ++table.lowestFree;
    return table.lowestFree;
}

}  // namespace

int32_t DsTable_Issue(int32_t kind, void* container)
{
    DsMutexLock lock;
    DsHandleTable& table = TableOf(kind);
    int32_t handle = LowestFree(table);
    if (handle == table.used) {
        if (table.used == table.capacity && !Grow(table)) return -1;
        ++table.used;
    }
    // With handles 0 and 2 live and 1 free, this fills 1 and sets the hint to 2; the next issue
    // steps past 2 and appends 3.
    table.elements[handle] = container;
    table.lowestFree = handle + 1;
    return handle;
}

void* DsTable_FindLocked(int32_t kind, int32_t handle)
{
    DsMutexLock lock;
    return DsTable_FindHeld(kind, handle);
}

void* DsTable_Take(int32_t kind, int32_t handle)
{
    DsMutexLock lock;
    DsHandleTable& table = TableOf(kind);
    if (handle < 0 || handle >= table.used) return nullptr;
    void* container = table.elements[handle];
    table.elements[handle] = nullptr;
    if (container != nullptr && handle < table.lowestFree) table.lowestFree = handle;
    return container;
}

const DsHandleTable& DsTable_Of(int32_t kind) { return TableOf(kind); }

bool Ds_Exists(int32_t handle, int32_t kind)
{
    DsMutexLock lock;
    // The kind is tested first because it indexes the table array.
    return Ds_IsKind(kind) && DsTable_FindHeld(kind, handle) != nullptr;
}

int32_t Ds_Usage(int32_t kind, int32_t* highestHandle, int32_t* usedCount)
{
    DsMutexLock lock;
    const DsHandleTable& table = TableOf(kind);
    int32_t live = 0;
    *highestHandle = -1;
    // Walks upward, so the last live handle seen is the highest.
    for (int32_t handle = 0; handle < table.used; ++handle) {
        if (table.elements[handle] == nullptr) continue;
        ++live;
        *highestHandle = handle;
    }
    *usedCount = table.used;
    return live;
}

void Ds_ReportInvalidHandle() { ScriptError("Data structure with index does not exist."); }
