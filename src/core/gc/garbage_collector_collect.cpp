// Collection steps: start, incremental marking against the time budget, the dispose pass, the
// sweep, the hand-off of dead objects, promotion and compaction, and the choice of the next depth.
#include "core/consoles/console.h"
#include "core/gc/collector_services.h"
#include "core/gc/garbage_collector.h"
#include "core/gc/garbage_collector_state.h"
#include "core/gc/held_objects.h"
#include "core/memory/memory_manager.h"
#include "core/methods/method_call.h"
#include "core/objects/gc_object_container.h"
#include "core/runtime/startup_settings.h"
#include "core/values/value_copy.h"
#include "platform/system/clock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int32_t kClockCheckInterval = 32;
constexpr double kWorkWeight = 0.02;
constexpr double kWorkFactor = 3.0;
constexpr int32_t kHeuristicMarked = 200;
constexpr int64_t kHeuristicTime = 500;
constexpr double kSurvivorGrowth = 2.0;
constexpr double kFreedFraction = 4.0;
constexpr double kRatioDrop = 0.5;
constexpr float kRatioGrowth = 1.1f;
constexpr double kTimeGrowth = 2.0;
constexpr float kDefaultRatio = 4096.0f;
constexpr double kShrinkFactor = 1.6666666;

int32_t BitmapWords(int32_t bits) { return (bits + 31) / 32; }

void ResizeBitmap(bool starting)
{
    const int32_t bits = Gc.table.capacity;
    if (bits != Gc.bitmapBits) {
        const int32_t oldWords = BitmapWords(Gc.bitmapBits);
        const int32_t words = BitmapWords(bits);
        MemoryManager_ReallocPtr(Gc.bitmap, sizeof(uint32_t) * uint64_t(std::max(words, 1)), __FILE__, __LINE__);
        if (!starting && words > oldWords) std::fill(Gc.bitmap + oldWords, Gc.bitmap + words, 0u);
        Gc.bitmapBits = bits;
    }
    if (starting) std::fill(Gc.bitmap, Gc.bitmap + BitmapWords(Gc.bitmapBits), 0u);
}

bool BitSet(int32_t slot) { return (Gc.bitmap[slot >> 5] >> (slot & 31)) & 1u; }

void ClearSweptRange()
{
    Gc.sweptStart = 0;
    Gc.sweptEnd = 0;
    Gc.table.ReturnHeldSlots();
}

// Gives the generations of the running collection back the part of their taken ranges inside
// [first, last]; the whole of them for a collection that ends without a sweep.
void ReturnSweptRanges(int32_t first, int32_t last)
{
    for (int32_t k = 0; k <= Gc.depth && k < GcGenerationCount; ++k) {
        GcGeneration& generation = Gc.generations[k];
        generation.ReturnSweptRange(first, last);
        generation.sweptMin = 0x7FFFFFFF;
        generation.sweptMax = -1;
    }
}

void EndWithoutSweep()
{
    ReturnSweptRanges(0, 0x7FFFFFFF);
    Gc.phase = GcPhase::Idle;
    ClearSweptRange();
}

void DropGreyStack()
{
    for (int32_t i = Gc.greyProcessed; i < Gc.greyCount; ++i)
        if (KWObjectBase* object = Gc.grey[i].object) object->objectFlags &= ~ObjectFlag_Queued;
    Gc.greyCount = 0;
    Gc.greyProcessed = 0;
}

void StartCollection(int32_t n)
{
    ++Gc.epoch;
    Gc.depth = n;
    GcGeneration& generation = Gc.generations[n];
    generation.time = 0;
    int32_t start = 0x7FFFFFFF;
    int32_t end = -1;
    for (int32_t k = 0; k <= n; ++k) {
        GcGeneration& taken = Gc.generations[k];
        start = std::min(start, taken.slotMin);
        end = std::max(end, taken.slotMax + 1);
        taken.sweptMin = taken.slotMin;
        taken.sweptMax = taken.slotMax;
        taken.slotMin = 0x7FFFFFFF;
        taken.slotMax = -1;
    }
    Gc.sweptStart = start < end ? start : 0;
    Gc.sweptEnd = start < end ? end : 0;
    DropGreyStack();
    Gc.phase = GcPhase::Marking;
    Gc.markedCount = 0;
    Gc.maxMarkingGeneration = n;
    generation.rememberedSet.ForEachLive([](RememberedSet::Entry& entry) { GcQueueForMark(entry.value, true); });
}

// Roots made before the globals' root container exists wait in a list of their own; until the
// container takes them over, that list roots them.
void PushPendingRoots()
{
    for (int32_t i = 0; i < Gc.pendingRootCount; ++i) GcQueueForMark(Gc.pendingRoots[i], true);
}

void PushHeldObjects()
{
    for (int32_t i = 0; i < Gc.heldCount; ++i) GcQueueForMark(Gc.held[i], true);
}

int32_t MinimumWork()
{
    const int32_t live = Gc.table.liveCount;
    int32_t minimum = 0;
    if (Gc.previousLiveCount >= 0) {
        Gc.smoothedWork = std::max(0, live - Gc.previousLiveCount) * kWorkFactor * kWorkWeight +
                          (1.0 - kWorkWeight) * Gc.smoothedWork;
        minimum = static_cast<int32_t>(Gc.smoothedWork);
    }
    Gc.previousLiveCount = live;
    return minimum;
}

// False when the deadline passed first; the collection then stays in the marking state.
bool DrainGreyStack(bool finish, int64_t deadline, int32_t minimumWork)
{
    int32_t processed = 0;
    while (Gc.greyProcessed < Gc.greyCount) {
        const GcGreyEntry entry = Gc.grey[Gc.greyProcessed];
        if (entry.object) {
            Gc.forceMark = entry.force;
            entry.object->Mark(Gc.bitmap, Gc.bitmapBits);
            Gc.forceMark = false;
            entry.object->objectFlags &= ~ObjectFlag_Queued;
        }
        ++Gc.greyProcessed;
        ++processed;
        if (!finish && processed >= minimumWork && processed % kClockCheckInterval == 0 &&
            Gc.greyProcessed < Gc.greyCount && MicrosecondClock() > deadline)
            return false;
    }
    Gc.greyCount = 0;
    Gc.greyProcessed = 0;
    return true;
}

// Runs what an unreachable object asks for before it goes: its "@@Dispose@@" method and, when
// this step frees on the main thread, a plain struct's "dispose" member. Either may store the
// object where scripts reach it, so it is left to the next collection, which marks it again.
// The disposed flag is set before the calls.
bool Dispose(KWObjectBase* object)
{
    RValue* method = object->FindDisposeMethod();
    const bool withMethod = method && JS_IsCallable(method);
    const bool withMember = !Gc.threadFrees && KWObjectBase::FindDisposeMember(object);
    if (!withMethod && !withMember) return false;
    object->objectFlags |= ObjectFlag_Disposed;
    if (withMethod) {
        RValue result;
        RValueSetUnset(&result);
        CallMethodGuarded(object, &result, method->object);
        RValueFree(&result);
    }
    if (withMember) KWObjectBase::RunDisposeMember(object);
    return true;
}

// Script code runs here: it may allocate (moving the table) or free objects, so the table is read
// again for every slot.
bool DisposePass(int32_t n)
{
    bool called = false;
    for (int32_t slot = Gc.sweptStart; slot < Gc.sweptEnd; ++slot) {
        if (Gc.bitmap[slot >> 5] == ~0u) {
            slot |= 31;
            continue;
        }
        if (BitSet(slot)) continue;
        KWObjectBase* object = Gc.table.objects[slot];
        if (!object || object->generation > n || (object->objectFlags & ObjectFlag_Disposed)) continue;
        called = Dispose(object) || called;
    }
    return called;
}

void AppendDeferredFree(KWObjectBase* object)
{
    GcGrow(Gc.deferredFree, Gc.deferredFreeCapacity, Gc.deferredFreeCount + 1, 64);
    Gc.deferredFree[Gc.deferredFreeCount++] = object;
}

void FreeSwept(KWObjectBase* object, int32_t slot, int32_t n)
{
    if (object->tableSlot != slot) {
        DebugConsolePrintf("Entry in wrong slot - entry = %d, actual = %d\n", object->tableSlot, slot);
        object->tableSlot = slot;
    }
    GcForgetInGenerations(object, n);
    object->PrepareFree();
    Gc.table.Remove(slot);
    object->tableSlot = -1;
    if (KWObjectBase::IsSmallStruct(object)) KWObjectBase::RecycleSmallStruct(object);
    else AppendDeferredFree(object);
    ++Gc.generations[n].freed;
}

// Without thread frees the batch is freed here, the way the thread frees it: slot order may put a
// dead array before the dead struct that holds it, so every member of the batch is released
// before any of its arrays is deleted.
void FreeBatchOnMainThread()
{
    GcTakeSweptBatch();
    GcFreeHandOff();
    GcProcessDeferredFrees();
    GcDeleteQueuedArrays();
}

// The slots of the swept range that may still hold objects of the collected generations.
struct SurvivorSpan {
    int32_t first = 0x7FFFFFFF;
    int32_t last = -1;

    void Add(int32_t from, int32_t to)
    {
        if (from > to) return;
        first = std::min(first, from);
        last = std::max(last, to);
    }
};

void Sweep(int32_t n, int32_t liveAtStart)
{
    GcGeneration& generation = Gc.generations[n];
    generation.freed = 0;
    int32_t seen = 0;
    SurvivorSpan survivors;
    const int32_t firstWord = Gc.sweptStart >> 5;
    for (int32_t word = firstWord; word <= (Gc.sweptEnd - 1) >> 5 && Gc.sweptEnd > 0; ++word) {
        const int32_t skipped = word == firstWord ? Gc.sweptStart & 31 : 0;
        if (Gc.bitmap[word] == ~0u) {
            seen += 32 - skipped;
            survivors.Add(word * 32 + skipped, std::min(word * 32 + 31, Gc.sweptEnd - 1));
        } else {
            for (int32_t bit = skipped; bit < 32; ++bit) {
                const int32_t slot = word * 32 + bit;
                if (slot >= Gc.sweptEnd) break;
                if (BitSet(slot)) {
                    ++seen;
                    survivors.Add(slot, slot);
                    continue;
                }
                KWObjectBase* object = Gc.table.objects[slot];
                if (!object) continue;
                ++seen;
                if (object->generation <= n) FreeSwept(object, slot, n);
            }
        }
        if (seen >= liveAtStart) {
            // The slots not walked are kept as they were.
            survivors.Add(word * 32 + 32, Gc.sweptEnd - 1);
            break;
        }
    }
    ReturnSweptRanges(survivors.first, survivors.last);
}

void MoveRememberedSetsUp(int32_t n)
{
    for (int32_t k = n - 2; k >= 0; --k) {
        RememberedSet& younger = Gc.generations[k].rememberedSet;
        RememberedSet& older = Gc.generations[k + 1].rememberedSet;
        younger.ForEachLive([&](RememberedSet::Entry& entry) { older.Insert(entry.key, entry.value); });
        younger.Clear();
    }
}

void CompactAndPromote(int32_t n)
{
    int32_t first = 0x7FFFFFFF;
    int32_t last = -1;
    for (int32_t k = 0; k <= n; ++k) {
        first = std::min(first, Gc.generations[k].slotMin);
        last = std::max(last, Gc.generations[k].slotMax);
        Gc.generations[k].slotMin = 0x7FFFFFFF;
        Gc.generations[k].slotMax = -1;
    }
    GcObjectTable& table = Gc.table;
    int32_t next = first;
    for (int32_t slot = first; slot <= last && slot < table.capacity; ++slot) {
        KWObjectBase* object = table.objects[slot];
        if (!object) continue;
        if (object->generation < n - 1 && !(object->objectFlags & ObjectFlag_Held)) ++object->generation;
        int32_t kept = slot;
        if (next < slot) {
            table.objects[next] = object;
            table.objects[slot] = nullptr;
            object->tableSlot = next;
            kept = next;
        }
        next = kept + 1;
        Gc.generations[object->generation].ExtendSlotRange(kept);
    }
    table.freeSlotCount = 0;
    table.heldSlotCount = 0;
}

void RecordStatistics(int32_t n, int32_t frame, int64_t stepTime)
{
    GcGeneration& generation = Gc.generations[n];
    if (generation.lastFrame == -1) {
        generation.referenceFreed = generation.freed;
        generation.referenceMarked = Gc.markedCount;
    } else if (frame > generation.lastFrame + 1) {
        for (int32_t d = n + 1; d < GcGenerationCount; ++d) {
            if (Gc.generations[d].lastFrame <= generation.lastFrame) continue;
            generation.referenceMarked = Gc.markedCount;
            generation.referenceRatio =
                Gc.markedCount == 0 ? kDefaultRatio : float(generation.freed) / float(Gc.markedCount);
        }
    }
    generation.lastFrame = frame;
    generation.marked = Gc.markedCount;
    generation.time += stepTime;
    Gc.phase = GcPhase::Idle;
    ClearSweptRange();
    Gc.finishedThisStep = true;
}

void GcCollect(int32_t n, int32_t frame, bool finish)
{
    if (n > GcOldestGeneration) return;
    const int64_t stepStart = MicrosecondClock();
    const int32_t liveAtStart = Gc.table.liveCount;
    const bool starting = Gc.phase == GcPhase::Idle;
    GcHandOffWhenIdle();
    ResizeBitmap(starting);
    if (starting) StartCollection(n);
    n = Gc.depth;
    // A budget of up to 2^63 - 1 microseconds (gc_target_frame_time's largest) holds the deadline
    // at the clock's end instead of wrapping it into the past.
    const int64_t deadline = Gc.budget > INT64_MAX - stepStart ? INT64_MAX : stepStart + Gc.budget;
    Gc_PushRunnerRoots();
    PushPendingRoots();
    PushHeldObjects();
    if (!DrainGreyStack(finish, deadline, MinimumWork())) {
        Gc.generations[n].time += MicrosecondClock() - stepStart;
        return;
    }
    // A step sweeps without waiting for the thread: waiting steps kept the swept range closed to
    // new objects, which then took slots beyond it, and the table grew with every step the thread
    // was late. A finishing collection, or one that frees on this thread from now on, waits.
    if (Gc.threadFrees && (finish || !Gc.pendingThreadFrees)) {
        GcWaitForThread();
        GcProcessDeferredFrees();
    }
    Gc.threadFrees = Gc.pendingThreadFrees;
    Gc.maxMarkingGeneration = GcGenerationCount;
    Gc.phase = GcPhase::Sweeping;
    if (DisposePass(n)) {
        EndWithoutSweep();
        return;
    }
    Sweep(n, liveAtStart);
    if (!Gc.threadFrees) FreeBatchOnMainThread();
    if (Gc.deferredFreeCount > 0) {
        GcHandOffWhenIdle();
    } else {
        Gc.lastPassTime.store(0, std::memory_order_relaxed);
    }
    MoveRememberedSetsUp(n);
    if (n > 1) CompactAndPromote(n);
    RecordStatistics(n, frame, MicrosecondClock() - stepStart);
}

void ShrinkRememberedSets(int32_t depth)
{
    for (int32_t k = 0; k < depth; ++k) {
        RememberedSet& set = Gc.generations[k].rememberedSet;
        if (set.capacity <= 16 || set.count >= set.capacity / 16) continue;
        set.Rebuild(int32_t(NextPowerOfTwo(uint32_t(std::max(16.0, set.count * kShrinkFactor)))));
    }
}

bool ChooseDeeper(int32_t n)
{
    GcGeneration& g = Gc.generations[n];
    if (g.referenceMarked == 0) return false;
    if (g.marked <= kHeuristicMarked && g.time <= kHeuristicTime) return false;
    const int32_t divisor = g.referenceMarked - g.referenceFreed;
    const double growth = divisor > 0 ? double(g.marked - g.freed) / divisor : 0.0;
    if (growth > kSurvivorGrowth) return true;
    if (n >= 3 || g.marked <= 0) return false;
    if (g.referenceRatio == 0) return true;
    if (g.referenceRatio < 0) return false;
    const double freedFraction = double(g.freed) / g.marked;
    const bool ratioDropped = freedFraction < kFreedFraction && freedFraction / g.referenceRatio < kRatioDrop;
    g.referenceRatio *= kRatioGrowth;
    if (ratioDropped) return true;
    const int64_t youngerTime = n == 1 || n == 2 ? Gc.generations[n - 1].time : 0;
    return youngerTime > 0 && double(g.time) / double(youngerTime) > kTimeGrowth;
}

}  // namespace

void GC_Collect(int32_t depth)
{
    Gc.finishedThisStep = false;
    if (depth > GcOldestGeneration) return;
    if (!Gc.enabled && !Gc.collectRequest) return;
    bool finish = false;
    if (Gc.collectRequest || depth >= 0) {
        if (Gc.phase == GcPhase::Marking) EndWithoutSweep();
        finish = true;
    }
    Gc.collectRequest = false;
    if (Gc.phase == GcPhase::Idle) {
        if (depth >= 0) Gc.nextDepth = depth;
        ShrinkRememberedSets(Gc.nextDepth);
    }
    GcCollect(Gc.nextDepth, Gc.frame, finish);
    if (Gc.phase == GcPhase::Marking) return;
    const int32_t n = Gc.nextDepth;
    Gc.lastCollectedDepth = n;
    if (ChooseDeeper(n)) {
        Gc.nextDepth = n + 1;
        if (Gc.nextDepth >= GcOldestGeneration) {
            Gc.generations[3].referenceMarked = Gc.generations[3].marked;
            Gc.nextDepth = 3;
        }
    } else {
        Gc.nextDepth = 0;
    }
    ++Gc.frame;
}

void GC_CollectAll()
{
    if (Startup.headless) return;
    const bool enabled = Gc.enabled;
    Gc.enabled = true;
    GC_Collect(GcOldestGeneration);
    GcFinishFrees();
    GcDeleteQueuedArrays();
    Gc.enabled = enabled;
}

// The objects a marking collection reached belong to the run that is ending: once they are freed
// nothing may mark from them, so the collection ends here without a sweep, and the next one starts
// afresh from the next run's roots.
void GcAbandonCollection()
{
    if (Gc.phase == GcPhase::Idle) return;
    DropGreyStack();
    EndWithoutSweep();
    Gc.maxMarkingGeneration = GcGenerationCount;
}

void GcWaitAndReset()
{
    GcAbandonCollection();
    if (Gc.threadFrees) {
        GcFinishFrees();
        GcDeleteQueuedArrays();
    }
    Gc.nextDepth = 0;
    Gc.frame = 0;
    for (GcGeneration& generation : Gc.generations) {
        generation.rememberedSet.Clear();
        generation.slotMin = 0x7FFFFFFF;
        generation.slotMax = -1;
        generation.sweptMin = 0x7FFFFFFF;
        generation.sweptMax = -1;
        generation.referenceMarked = 0;
        generation.marked = 0;
        generation.referenceRatio = kDefaultRatio;
    }
}

void GcReleaseGlobals()
{
    if (Gc.threadFrees) GcFinishFrees();
    GcAbandonCollection();
    for (int32_t i = 0; i < Gc.heldReleaseCount; ++i) Gc.heldReleases[i]();
    for (int32_t i = 0; i < Gc.rootTableReleaseCount; ++i) Gc.rootTableReleases[i]();
    // Both stay in the table until a collection frees them; no remembered set may hand either to
    // a later collection, which would mark the roots of the ended run through them. Nor what the
    // ended run's older objects held: the young roots the container held, the members of the
    // globals. A young collection marks every entry of its set by force, and the tables of the
    // ended run free what those entries reach.
    if (Gc.globalObject) GcForgetInGenerations(Gc.globalObject, GcOldestGeneration);
    if (Gc.rootContainer) GcForgetInGenerations(Gc.rootContainer, GcOldestGeneration);
    for (GcGeneration& generation : Gc.generations) generation.rememberedSet.Clear();
    Gc.globalObject = nullptr;
    Gc.rootContainer = nullptr;
    Gc.pendingRootCount = 0;
    for (int32_t i = 0; i < Gc.rootHolderCount; ++i) *Gc.rootHolders[i] = nullptr;
    Gc.rootHolderCount = 0;
}
