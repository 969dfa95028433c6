// The collector's interface to the rest of the runtime: the owner stack, the write barrier,
// roots, registration of new objects, the grey-stack pushes, settings and statistics.
#include "core/gc/garbage_collector.h"

#include "core/gc/collector_services.h"
#include "core/gc/garbage_collector_state.h"
#include "core/gc/held_objects.h"
#include "core/objects/gc_object_container.h"

#include <algorithm>

GcState Gc;
uint64_t GcLastSerial = 0;
GcOwnerStack GcOwners;
GcThreadFreeList GcThreadFreeLists[ObjectKind_Count];

namespace {

bool Pushable(const KWObjectBase* stored)
{
    return GcInSweptRange(stored->tableSlot) && !GcIsMarked(stored) && stored->generation <= Gc.depth;
}

// Roots wait in this list only until the globals are registered (start-up, or a test without them).
void ForgetPendingRoot(const KWObjectBase* object)
{
    for (int32_t i = 0; i < Gc.pendingRootCount; ++i) {
        if (Gc.pendingRoots[i] != object) continue;
        Gc.pendingRoots[i] = Gc.pendingRoots[--Gc.pendingRootCount];
        return;
    }
}

void AddReleaseOnce(void (**&releases)(), int32_t& count, int32_t& capacity, void (*release)())
{
    for (int32_t i = 0; i < count; ++i)
        if (releases[i] == release) return;
    GcGrow(releases, capacity, count + 1);
    releases[count++] = release;
}

}  // namespace

void GcGrowOwnerStack() { GcGrow(GcOwners.owners, GcOwners.capacity, GcOwners.count + 1); }

KWObjectBase* GcOwnerTop() { return GcOwners.count > 0 ? GcOwners.owners[GcOwners.count - 1] : nullptr; }

int32_t GcOwnerDepth() { return GcOwners.count; }

void GcOwnerCutBack(int32_t depth)
{
    if (depth >= 0 && depth < GcOwners.count) GcOwners.count = depth;
}

void GcWriteBarrier(KWObjectBase* owner, KWObjectBase* stored)
{
    if (!owner || !stored) return;
    const bool marking = Gc.phase == GcPhase::Marking;
    bool pushed = false;
    if (marking && Pushable(stored) && (GcIsMarked(owner) || !GcInSweptRange(owner->tableSlot))) {
        GcQueueForMark(stored, false);
        pushed = true;
    }
    const int32_t g = stored->generation;
    if (owner->generation <= g) return;
    Gc.generations[g].rememberedSet.Insert(stored, stored);
    if (marking && !pushed && Pushable(stored)) GcQueueForMark(stored, false);
    for (int32_t k = g + 1; k < owner->generation; ++k) Gc.generations[k].rememberedSet.Insert(owner, owner);
}

void GcAddRoot(KWObjectBase* object)
{
    if (!Gc.rootContainer) {
        GcGrow(Gc.pendingRoots, Gc.pendingRootCapacity, Gc.pendingRootCount + 1);
        Gc.pendingRoots[Gc.pendingRootCount++] = object;
        return;
    }
    Gc.rootContainer->objects.Insert(object, object);
    GcWriteBarrier(Gc.rootContainer, object);
}

void GcRemoveRoot(KWObjectBase* object)
{
    if (object->objectKind == ObjectKind_Instance) Gc_ReleaseUnrootedInstance(object);
    ForgetPendingRoot(object);
    if (!Gc.rootContainer) return;
    ObjectSet& set = Gc.rootContainer->objects;
    set.Remove(object);
    if (set.count >= set.capacity / 4) return;
    int32_t wanted = static_cast<int32_t>(NextPowerOfTwo(uint32_t(std::max(8.0, set.count * 1.6666666))));
    set.Rebuild(wanted);
}

void GcRegisterRootHolder(KWObjectBase** holder)
{
    for (int32_t i = 0; i < Gc.rootHolderCount; ++i)
        if (Gc.rootHolders[i] == holder) return;
    GcGrow(Gc.rootHolders, Gc.rootHolderCapacity, Gc.rootHolderCount + 1);
    Gc.rootHolders[Gc.rootHolderCount++] = holder;
}

namespace {

// The sets from generation `first` to `last` on; the walk below, which finds most sets empty,
// comes here only at the first that holds anything, so that it neither hashes the object nor
// keeps registers of its own for the probes.
[[gnu::noinline]] void ForgetInSets(KWObjectBase* object, int32_t first, int32_t last)
{
    for (int32_t k = first; k <= last; ++k) {
        RememberedSet& set = Gc.generations[k].rememberedSet;
        if (set.count > 0) set.Remove(object);
    }
}

[[gnu::noinline]] void ForgetQueued(KWObjectBase* object)
{
    for (int32_t i = Gc.greyProcessed; i < Gc.greyCount; ++i)
        if (Gc.grey[i].object == object) Gc.grey[i].object = nullptr;
    object->objectFlags &= ~ObjectFlag_Queued;
}

}  // namespace

void GcForgetInGenerations(KWObjectBase* object, int32_t lastGeneration)
{
    // Every dead object passes here, and most sets are empty: a probe of an empty set still
    // hashes and reads its entries.
    const int32_t last = std::min(lastGeneration, GcGenerationCount - 1);
    for (int32_t k = 0; k <= last; ++k) {
        if (Gc.generations[k].rememberedSet.count > 0) {
            ForgetInSets(object, k, last);
            break;
        }
    }
    if (object->objectFlags & ObjectFlag_Queued) ForgetQueued(object);
}

// Beyond the remembered sets, the object also leaves the grey stack, the roots waiting for the
// globals and the table, so that no structure of the collector keeps a pointer to it.
void GcForgetObject(KWObjectBase* object)
{
    GcForgetInGenerations(object, object->generation);
    ForgetPendingRoot(object);
    if (object->tableSlot >= 0) {
        Gc.table.Remove(object->tableSlot);
        object->tableSlot = -1;
    }
}

void GcQueueForMark(KWObjectBase* object, bool force)
{
    if (!object || (object->objectFlags & ObjectFlag_Queued) || GcIsMarked(object)) return;
    if (!force && object->generation > Gc.maxMarkingGeneration) return;
    object->objectFlags |= ObjectFlag_Queued;
    GcGrow(Gc.grey, Gc.greyCapacity, Gc.greyCount + 1);
    Gc.grey[Gc.greyCount++] = GcGreyEntry{object, force};
}

void GcMarkValue(const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Array:
    case ValueKind_Object:
    case ValueKind_Accessor: GcQueueForMark(value->object, false); break;
    default: break;
    }
}

void GcRegisterObject(KWObjectBase* object)
{
    object->tableSlot = Gc.table.Add(object);
    object->serial = ++GcLastSerial;
    object->generation = GcNewObjectGeneration();
    Gc.generations[object->generation].ExtendSlotRange(object->tableSlot);
}

void GcHoldObject(KWObjectBase* object)
{
    object->objectFlags |= ObjectFlag_Held;
    object->generation = 0;
    Gc.generations[0].ExtendSlotRange(object->tableSlot);
    GcGrow(Gc.held, Gc.heldCapacity, Gc.heldCount + 1, 64);
    Gc.held[Gc.heldCount++] = object;
}

// Held objects mostly go in the reverse order of holding (a call's locals before its caller's),
// so the search starts at the end.
void GcForgetHeldObject(KWObjectBase* object)
{
    for (int32_t i = Gc.heldCount - 1; i >= 0; --i) {
        if (Gc.held[i] != object) continue;
        std::copy(Gc.held + i + 1, Gc.held + Gc.heldCount, Gc.held + i);
        --Gc.heldCount;
        break;
    }
    object->objectFlags &= ~ObjectFlag_Held;
    GcForgetObject(object);
}

void GcRegisterHeldRelease(void (*release)()) { AddReleaseOnce(Gc.heldReleases, Gc.heldReleaseCount, Gc.heldReleaseCapacity, release); }

void GcRegisterRootTable(void (*release)())
{
    AddReleaseOnce(Gc.rootTableReleases, Gc.rootTableReleaseCount, Gc.rootTableReleaseCapacity, release);
}

void GcRegisterRetiredRelease(void (*release)())
{
    AddReleaseOnce(Gc.retiredReleases, Gc.retiredReleaseCount, Gc.retiredReleaseCapacity, release);
}

int32_t GcNewObjectGeneration() { return Gc.newObjectGeneration; }

void GcSetNewObjectGeneration(int32_t generation)
{
    if (generation >= 0 && generation < GcGenerationCount) Gc.newObjectGeneration = generation;
}

void GcRegisterGlobals(KWObjectBase* globalObject, GCObjectContainer* rootContainer)
{
    Gc.globalObject = globalObject;
    Gc.rootContainer = rootContainer;
    if (globalObject) Gc.generations[GcOldestGeneration].rememberedSet.Insert(globalObject, globalObject);
    if (!rootContainer) return;
    for (int32_t i = 0; i < Gc.pendingRootCount; ++i) GcAddRoot(Gc.pendingRoots[i]);
    Gc.pendingRootCount = 0;
}

void GcSetEnabled(bool enabled) { Gc.enabled = enabled; }
bool GcIsEnabled() { return Gc.enabled; }
void GcSetTargetFrameTime(int64_t microseconds) { Gc.budget = microseconds < 0 ? 0 : microseconds; }
int64_t GcGetTargetFrameTime() { return Gc.budget; }

void GcRequestCollect()
{
    Gc.collectRequest = true;
    Gc.nextDepth = 3;
}

void GcSetThreadFrees(bool on) { Gc.pendingThreadFrees = on; }

void GcGetStats(GcStats* stats)
{
    *stats = GcStats{};
    stats->frame = Gc.frame;
    stats->generationCount = GcGenerationCount;
    for (int32_t slot = 0; slot < Gc.table.capacity; ++slot) {
        const KWObjectBase* object = Gc.table.objects[slot];
        if (object != nullptr && object->generation >= 0 && object->generation < GcGenerationCount)
            ++stats->objectsInGeneration[object->generation];
    }
    const int32_t n = Gc.lastCollectedDepth;
    stats->generationCollected = n;
    stats->collectionTime = Gc.lastPassTime.load(std::memory_order_relaxed);
    if (!Gc.finishedThisStep || n < 0 || n >= GcGenerationCount) return;
    stats->objectsTouched = Gc.generations[n].marked;
    stats->objectsCollected = Gc.generations[n].freed;
    stats->traversalTime = Gc.generations[n].time;
}
