// The "GC Thread" and the main thread's half of the hand-off. The thread sleeps on the wake
// counter, frees each batch the main thread hands it, and raises the done counter; the main
// thread waits on that counter (never spinning) before it reads the results.
#include "core/arrays/ref_dynamic_array.h"
#include "core/consoles/console.h"
#include "core/gc/deferral_list.h"
#include "core/gc/garbage_collector.h"
#include "core/gc/garbage_collector_state.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "platform/system/clock.h"

#include <utility>

namespace {

// A batch is outstanding while the two counters differ. The acquire on the requested counter pairs
// with the release in GcHandOffWhenIdle, so a thread that sees the new count also sees the batch.
bool WorkPending()
{
    return Gc.done.load(std::memory_order_relaxed) != Gc.requested.load(std::memory_order_acquire);
}

uint32_t GcThreadMain(ThreadRecord*)
{
    // The wake counter is read before the check for work. If Wake runs between the check and the
    // wait, the counter no longer equals the value seen and the wait returns at once. Stop is
    // looked at only when no work is pending, so a batch already handed over is freed before the
    // thread ends.
    for (;;) {
        const uint32_t seen = Gc.wake.load(std::memory_order_acquire);
        if (WorkPending()) {
            GcThreadPass();
            continue;
        }
        if (Gc.stop.load(std::memory_order_acquire)) return 0;
        Gc.wake.wait(seen, std::memory_order_acquire);
    }
}

void Wake()
{
    Gc.wake.fetch_add(1, std::memory_order_release);
    Gc.wake.notify_one();
}

}  // namespace

// Moves the value instead of copying it: the list takes over the reference and the source becomes
// unset, so the reference is dropped once, later, in GcProcessDeferredFrees on the main thread.
void DeferralList_DeferValue(DeferralList* list, RValue* value)
{
    GcGrow(list->values, list->valueCapacity, list->valueCount + 1, 64);
    list->values[list->valueCount++] = *value;
    value->i64 = 0;
    value->kind = ValueKind_Unset;
}

void DeferralList_QueueArray(DeferralList* list, RefDynamicArrayOfRValue* array)
{
    GcGrow(list->arraysToDelete, list->arrayCapacity, list->arrayCount + 1, 64);
    list->arraysToDelete[list->arrayCount++] = array;
}

void GcDeleteQueuedArrays()
{
    DeferralList& list = Gc.deferral;
    // Count and pointer are read afresh on each turn, so an array queued on this list during a
    // delete would still be reached, even after the list has grown.
    for (int32_t i = 0; i < list.arrayCount; ++i) {
        if (!list.arraysToDelete[i]) {
            DebugConsolePrintf("NULL array found in free list\n");
            continue;
        }
        delete list.arraysToDelete[i];
    }
    list.arrayCount = 0;
}

// Recycled structs keep a small member map, so that the next struct made costs no allocation.
void GcFreeHandOff()
{
    for (int32_t i = 0; i < Gc.handOffCount; ++i) KWObjectBase::RecycleOnThread(Gc.handedOff[i], true, &Gc.deferral);
}

// Runs on the GC thread, or inline from GcWaitForThread when there is none. The done counter must
// rise last: its release publishes the free lists, deferred values and pass time to the waiting
// main thread.
void GcThreadPass()
{
    const int64_t start = MicrosecondClock();
    GcDeleteQueuedArrays();
    GcFreeHandOff();
    Gc.lastPassTime.store(MicrosecondClock() - start, std::memory_order_relaxed);
    Gc.done.fetch_add(1, std::memory_order_release);
    Gc.done.notify_all();
}

// Swaps the two buffers with their capacities, so no pointers are copied and both allocations are
// reused. With 300 swept objects, handOffCount becomes 300 and deferredFreeCount 0. The thread
// must be idle, since it reads handedOff without a lock.
void GcTakeSweptBatch()
{
    std::swap(Gc.handedOff, Gc.deferredFree);
    std::swap(Gc.handedOffCapacity, Gc.deferredFreeCapacity);
    Gc.handOffCount = Gc.deferredFreeCount;
    Gc.deferredFreeCount = 0;
}

void GcHandOffWhenIdle()
{
    if (Gc.deferredFreeCount == 0 || GcThreadBusy()) return;
    // Needed although the thread is not busy: its acquire makes the last pass's results visible,
    // and without a running thread it carries out a batch still pending. Those results must be
    // collected before the next batch reuses the same lists.
    GcWaitForThread();
    GcProcessDeferredFrees();
    GcTakeSweptBatch();
    Gc.requested.fetch_add(1, std::memory_order_release);
    Wake();
}

void GcFinishFrees()
{
    GcWaitForThread();
    GcProcessDeferredFrees();
    if (Gc.deferredFreeCount == 0) return;
    GcHandOffWhenIdle();
    GcWaitForThread();
    GcProcessDeferredFrees();
}

// Without a running thread nobody else would ever finish the hand-off: the caller then waits,
// which carries it out inline.
bool GcThreadBusy() { return Gc.threadRunning && WorkPending(); }

void GcWaitForThread()
{
    if (!Gc.threadRunning) {
        if (WorkPending()) GcThreadPass();
        return;
    }
    for (;;) {
        const int32_t done = Gc.done.load(std::memory_order_acquire);
        // Relaxed is enough here because the requested counter is raised only by the side that
        // waits.
        if (done == Gc.requested.load(std::memory_order_relaxed)) return;
        Gc.done.wait(done, std::memory_order_acquire);
    }
}

void GcProcessDeferredFrees()
{
    for (int32_t kind = 0; kind < ObjectKind_Count; ++kind) {
        GcThreadFreeList& side = GcThreadFreeLists[kind];
        if (!side.first) continue;
        // Puts the thread's whole chain in front of the main one without walking it: X, Y before
        // A, B gives X, Y, A, B.
        side.last->freeListNext = ObjectFreeLists[kind];
        ObjectFreeLists[kind] = side.first;
        side = GcThreadFreeList{};
    }
    DeferralList& list = Gc.deferral;
    for (int32_t i = list.valueCount - 1; i >= 0; --i) {
        RValue& value = list.values[i];
        switch (RValueKind(&value)) {
        case ValueKind_Array:
            if (value.array) value.array->DecRef();
            break;
        case ValueKind_String:
            if (value.text) SharedText_Release(value.text);
            break;
        default: DebugConsolePrintf("Invalid rval found in decref list\n"); break;
        }
        RValueSetUnset(&value);
        value.flags = 0;
    }
    list.valueCount = 0;
    RValueCellPool_SpliceChain(&list.cells);
    Gc.handOffCount = 0;
    for (int32_t i = 0; i < Gc.retiredReleaseCount; ++i) Gc.retiredReleases[i]();
}

void GcStartThread()
{
    if (Gc.threadRunning) return;
    // Cleared before the start, or a restarted thread would find the old stop request and leave.
    // If the start fails, threadRunning stays false and passes run inline.
    Gc.stop.store(false, std::memory_order_release);
    Gc.threadRunning = ThreadStart(&Gc.thread, GcThreadMain, 0, "GC Thread", ThreadPriority_Normal);
}

void GcStopThread()
{
    if (!Gc.threadRunning) return;
    Gc.stop.store(true, std::memory_order_release);
    Wake();
    ThreadJoin(&Gc.thread);
    Gc.threadRunning = false;
}
