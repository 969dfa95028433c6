// The six handle tables that turn a script's handle into its container, one per DsKind, the
// process-wide "DsMutex", and the check switch of compiled code's grid accessors. A table owns its
// containers; a handle is valid while it lies below the table's used count and its element is set.
// Handles are issued lowest free first, and a table grows by 16 elements and never shrinks.
// Every table operation on maps and lists holds "DsMutex", so producers on any thread may issue
// their handles while the main thread creates and destroys containers. Grids, stacks, queues and
// priority queues belong to the main thread: their lookups take no lock, which keeps the grid
// cells that compiled code reads in its loops cheap. Lock order: "HttpMutex" before "DsMutex".
// "DsMutex" is the memory manager's kind of recursive lock: every map builtin takes it, mostly
// uncontended, and there one exchange to take it and a store to leave it cost far less than the
// recursive pthread mutex's calls; producers hold it only for one add.
#pragma once

#include "core/memory/memory_manager_lock.h"
#include "stdlib/containers/ds_kinds.h"

#include <cstdint>

extern constinit ManagerLock DsMutex;

class DsMutexLock : public ManagerLockHold {
public:
    DsMutexLock() : ManagerLockHold(DsMutex) {}
};

// While on, the grid accessors check handles and coordinates and warn (vsl_release_mode turns it
// off). Main thread.
extern bool DsChecksEnabled;

struct DsHandleTable {
    void** elements;
    int32_t used;      // handles ever issued; every handle below it has an element
    int32_t capacity;  // elements allocated
    int32_t lowestFree;  // no free element lies below it
};

// Stores the container in the lowest free handle of its kind and returns the handle; -1 when the
// table cannot grow.
int32_t DsTable_Issue(int32_t kind, void* container);

// The tables by kind; read them only through the lookups below.
extern DsHandleTable DsHandleTables[DsKind_Last + 1];

// The container of a valid handle, else null, for a caller that holds "DsMutex" already or looks
// up a kind only the main thread changes.
inline void* DsTable_FindHeld(int32_t kind, int32_t handle)
{
    const DsHandleTable& table = DsHandleTables[kind];
    // One unsigned test rejects a negative handle along with one past the table, and the index
    // it passed needs no widening.
    const uint32_t index = static_cast<uint32_t>(handle);
    if (index >= static_cast<uint32_t>(table.used)) return nullptr;
    return table.elements[index];
}
// DsTable_FindHeld under "DsMutex".
void* DsTable_FindLocked(int32_t kind, int32_t handle);
// The container of a valid handle, else null. Maps and lists are issued and freed by producers on
// other threads too, so they are looked up under "DsMutex"; the other kinds' tables change on the
// main thread alone, and their lookup is inline, because compiled code reads grid cells in loops.
inline void* DsTable_Find(int32_t kind, int32_t handle)
{
    if (kind == DsKind_Map || kind == DsKind_List) return DsTable_FindLocked(kind, handle);
    return DsTable_FindHeld(kind, handle);
}

// Frees a valid handle and returns what it held, for the caller to destroy; null for an invalid one.
void* DsTable_Take(int32_t kind, int32_t handle);

// The table of a kind, for the walks of game-end teardown; hold "DsMutex" while reading it.
const DsHandleTable& DsTable_Of(int32_t kind);

// ds_exists: whether the handle of that kind holds a container. Any kind number is accepted.
bool Ds_Exists(int32_t handle, int32_t kind);

// The usage figures of the debug statistics: live containers of the kind, the highest live
// handle (-1 when none) and the used count.
int32_t Ds_Usage(int32_t kind, int32_t* highestHandle, int32_t* usedCount);

// The error of every handle-taking builtin given an invalid handle.
void Ds_ReportInvalidHandle();
