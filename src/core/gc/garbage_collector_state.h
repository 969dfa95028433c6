// The collector's own state, shared by its source files and the objects' marking and freeing
// code; nothing outside the runtime core includes it. Everything is main-thread state except the
// hand-off block, which changes hands through the requested and done counters: the main thread
// writes the batch and then raises `requested` (release); the thread reads it after seeing that
// (acquire), fills the deferral list and thread-side free lists, then raises `done` (release);
// the main thread reads those only after seeing `done` equal `requested` (acquire). The sweep
// fills a batch of its own, so it never waits for the thread: a batch swept while the thread is
// busy waits on the main thread until a later step hands it over.
#pragma once

#include "core/collections/robin_hood_map.h"
#include "core/gc/deferral_list.h"
#include "core/memory/memory_manager.h"
#include "core/objects/kw_object_base.h"
#include "platform/system/thread.h"

#include <atomic>
#include <cstdint>

class GCObjectContainer;

constexpr int32_t GcGenerationCount = 5;
constexpr int32_t GcOldestGeneration = 4;

using RememberedSet = PtrHashMap<KWObjectBase*, KWObjectBase*>;

struct GcGeneration {
    RememberedSet rememberedSet{16, 0, 0, 0, nullptr, nullptr};  // made on first insert, at capacity 16
    int32_t slotMin = 0x7FFFFFFF;
    int32_t slotMax = -1;
    // The range a running collection took over from this generation. While it runs, the range
    // above collects only the slots of objects born meanwhile; the sweep gives back the part of
    // the taken range that still holds survivors, so the range shrinks with the generation
    // instead of only ever widening until a compaction.
    int32_t sweptMin = 0x7FFFFFFF;
    int32_t sweptMax = -1;
    int32_t lastFrame = -1;
    int32_t referenceMarked = 0;
    int32_t referenceFreed = 0;
    int32_t marked = 0;
    int32_t freed = 0;
    float referenceRatio = 4096.0f;
    int64_t time = 0;

    void ExtendSlotRange(int32_t slot)
    {
        if (slot < slotMin) slotMin = slot;
        if (slot > slotMax) slotMax = slot;
    }

    // Widens the range by the part of the taken range inside [first, last].
    void ReturnSweptRange(int32_t first, int32_t last)
    {
        first = first > sweptMin ? first : sweptMin;
        last = last < sweptMax ? last : sweptMax;
        if (first > last) return;
        ExtendSlotRange(first);
        ExtendSlotRange(last);
    }
};

struct GcObjectTable {
    KWObjectBase** objects = nullptr;  // null marks a free slot
    int32_t capacity = 0;
    int32_t liveCount = 0;
    int32_t hint = 0;
    int32_t* freeSlots = nullptr;
    int32_t freeSlotCount = 0;
    int32_t freeSlotCapacity = 0;
    // Free slots popped while a collection sweeps their range: they go back on the free-slot
    // stack when the range is cleared, rather than being lost to all but the slow scan.
    int32_t* heldSlots = nullptr;
    int32_t heldSlotCount = 0;
    int32_t heldSlotCapacity = 0;

    int32_t Add(KWObjectBase* object);
    void Remove(int32_t slot);
    void ReturnHeldSlots();
};

struct GcGreyEntry {
    KWObjectBase* object;  // null once the object was freed while queued
    bool force;
};

enum class GcPhase { Idle, Marking, Sweeping };

struct GcThreadFreeList {
    KWObjectBase* first;
    KWObjectBase* last;
};

struct GcState {
    GcObjectTable table;
    GcGeneration generations[GcGenerationCount];

    // Marking.
    GcPhase phase = GcPhase::Idle;
    uint32_t epoch = 1;
    int32_t depth = 0;
    int32_t sweptStart = 0;  // the swept range [start, end); empty while idle
    int32_t sweptEnd = 0;
    uint32_t* bitmap = nullptr;
    int32_t bitmapBits = 0;
    int32_t markedCount = 0;
    int32_t maxMarkingGeneration = GcGenerationCount;
    bool forceMark = false;
    GcGreyEntry* grey = nullptr;
    int32_t greyCount = 0;
    int32_t greyCapacity = 0;
    int32_t greyProcessed = 0;
    double smoothedWork = 0;
    int32_t previousLiveCount = -1;

    // Roots.
    KWObjectBase* globalObject = nullptr;
    GCObjectContainer* rootContainer = nullptr;
    KWObjectBase** pendingRoots = nullptr;
    int32_t pendingRootCount = 0;
    int32_t pendingRootCapacity = 0;
    KWObjectBase*** rootHolders = nullptr;
    int32_t rootHolderCount = 0;
    int32_t rootHolderCapacity = 0;
    KWObjectBase** held = nullptr;  // in the order they were held
    int32_t heldCount = 0;
    int32_t heldCapacity = 0;
    void (**heldReleases)() = nullptr;
    int32_t heldReleaseCount = 0;
    int32_t heldReleaseCapacity = 0;
    void (**rootTableReleases)() = nullptr;
    int32_t rootTableReleaseCount = 0;
    int32_t rootTableReleaseCapacity = 0;
    void (**retiredReleases)() = nullptr;
    int32_t retiredReleaseCount = 0;
    int32_t retiredReleaseCapacity = 0;

    // Settings and the depth heuristic.
    bool enabled = true;
    bool collectRequest = false;
    int64_t budget = 100;
    bool threadFrees = true;
    bool pendingThreadFrees = true;
    int32_t nextDepth = 0;
    int32_t frame = 0;
    int32_t lastCollectedDepth = -1;
    bool finishedThisStep = false;
    int32_t newObjectGeneration = 0;

    // The dead objects the sweep found and not yet handed over: main thread only.
    KWObjectBase** deferredFree = nullptr;
    int32_t deferredFreeCount = 0;
    int32_t deferredFreeCapacity = 0;
    // The hand-off (see the header comment for who may touch what, and when).
    KWObjectBase** handedOff = nullptr;
    int32_t handOffCount = 0;
    int32_t handedOffCapacity = 0;
    DeferralList deferral{};
    std::atomic<int32_t> requested{0};
    std::atomic<int32_t> done{0};
    std::atomic<uint32_t> wake{0};  // raised to wake the thread for work or to stop
    std::atomic<bool> stop{false};
    std::atomic<int64_t> lastPassTime{0};
    ThreadRecord thread;
    bool threadRunning = false;
};

extern GcState Gc;

// The thread-side twins of ObjectFreeLists: filled by the collector thread during a hand-off,
// merged into the main lists by GcProcessDeferredFrees.
extern GcThreadFreeList GcThreadFreeLists[ObjectKind_Count];

// Grows one of the collector's arrays to hold `needed` entries: from empty to `first`, then by
// doubling.
template <typename T>
void GcGrow(T*& array, int32_t& capacity, int32_t needed, int32_t first = 1)
{
    if (needed <= capacity) return;
    int32_t grown = capacity == 0 ? first : capacity;
    while (grown < needed) grown *= 2;
    MemoryManager_ReallocPtr(array, sizeof(T) * uint64_t(grown), __FILE__, __LINE__);
    capacity = grown;
}

inline bool GcInSweptRange(int32_t slot) { return slot >= Gc.sweptStart && slot < Gc.sweptEnd; }
inline bool GcIsMarked(const KWObjectBase* object) { return object->markStamp == Gc.epoch; }

// Removes the object from the remembered sets of generations 0 to `lastGeneration` and from the
// grey stack.
void GcForgetInGenerations(KWObjectBase* object, int32_t lastGeneration);

// Waits until the collector thread has finished the current hand-off; without a running thread
// the hand-off is carried out on the calling thread.
void GcWaitForThread();
// True while the running thread has a hand-off to finish; never true without a running thread.
bool GcThreadBusy();

// Frees the handed-over batch through the deferral list: the strings and arrays it held wait there
// for the main thread, and its dead arrays are queued, not deleted.
void GcFreeHandOff();
// Runs one hand-off: deletes the arrays queued by the previous one, then frees the batch.
void GcThreadPass();
// Makes the swept batch the handed-over one; only while the thread is idle and its results are
// processed.
void GcTakeSweptBatch();
// Hands the swept batch to the thread once it has finished the last one and its results are
// processed; a batch swept while the thread is busy waits for a later call.
void GcHandOffWhenIdle();
// Waits until every swept batch is freed and its results processed.
void GcFinishFrees();

// Deletes the arrays still queued from the last hand-off; only once the thread is idle and its
// results are processed.
void GcDeleteQueuedArrays();
