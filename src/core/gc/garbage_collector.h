// The garbage collector that owns every KWObjectBase: a generational, incremental, non-moving
// mark-and-sweep over one object table, with a write barrier, five generations with remembered
// sets, a time budget per frame step, a dispose pass, and the "GC Thread" that deletes dead
// objects while the main thread runs (the sweep recycles small plain structs itself). Everything
// here runs on the main thread except the thread itself, which touches only the objects of a
// handed-over batch.
// Invariant: an object of generation g that an older object holds is in the remembered set of g,
// or its older holder is in the set of every generation strictly between g and its own.
#pragma once

#include <cstdint>

class GCObjectContainer;
class KWObjectBase;
struct RValue;

// The owner stack names the object receiving values; value copies of arrays and objects run the
// barrier against its top. It is not a root set. Push and pop are inline: every store into an
// array element or member pushes its receiver.
struct GcOwnerStack {
    KWObjectBase** owners = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
extern GcOwnerStack GcOwners;

void GcGrowOwnerStack();

inline void GcOwnerPush(KWObjectBase* owner)
{
    if (GcOwners.count >= GcOwners.capacity) [[unlikely]]
        GcGrowOwnerStack();
    GcOwners.owners[GcOwners.count++] = owner;
}

inline void GcOwnerPop(int32_t count) { GcOwners.count = count >= GcOwners.count ? 0 : GcOwners.count - count; }

KWObjectBase* GcOwnerTop();

// Catch sites of script exceptions save the depth before the guarded call and cut the stack back
// to it when an exception arrives, so that no stale owner outlives the code that pushed it.
int32_t GcOwnerDepth();
void GcOwnerCutBack(int32_t depth);

// Pushes an owner for the scope of a C++ routine that stores into it.
class GcOwnerScope {
public:
    explicit GcOwnerScope(KWObjectBase* owner) { GcOwnerPush(owner); }
    ~GcOwnerScope() { GcOwnerPop(1); }
    GcOwnerScope(const GcOwnerScope&) = delete;
    GcOwnerScope& operator=(const GcOwnerScope&) = delete;
};

// Tells the collector that `owner` now holds `stored`; a no-op when either is null.
void GcWriteBarrier(KWObjectBase* owner, KWObjectBase* stored);

// Roots: objects kept alive by the global root container. A root added before the container
// exists waits and joins it when the container is registered.
void GcAddRoot(KWObjectBase* object);
void GcRemoveRoot(KWObjectBase* object);

// Holders of shared objects (the shared prototypes) are cleared by GcReleaseGlobals, so that a
// restarted runner builds them again instead of reusing freed ones.
void GcRegisterRootHolder(KWObjectBase** holder);

// A table that roots its entries and keeps pointers to them (the sequences, the curves) registers,
// once, how it empties itself: GcReleaseGlobals calls `release` while the entries still live, so
// that no table points at what the next collection frees.
void GcRegisterRootTable(void (*release)());

// Code that frees an object itself calls this before KWObjectBase::FreeObject.
void GcForgetObject(KWObjectBase* object);

// Grey-stack pushes for Mark: an object, or the object a value of kind 2, 6 or 11 holds.
void GcQueueForMark(KWObjectBase* object, bool force);
void GcMarkValue(const RValue* value);

// Gives a new object its table slot and generation.
void GcRegisterObject(KWObjectBase* object);
int32_t GcNewObjectGeneration();
void GcSetNewObjectGeneration(int32_t generation);

// The global-variables struct and the root container it holds as "ObjectContainer"; the game
// data loader registers them once it has made them (the global struct then sits in generation 4).
void GcRegisterGlobals(KWObjectBase* globalObject, GCObjectContainer* rootContainer);

// One collection step; -1 picks the depth automatically, 0 to 4 runs a collection to completion.
void GC_Collect(int32_t depth);
void GC_CollectAll();
// Ends a marking collection without a sweep; whatever frees the objects of a run calls it first.
// Releasing the globals and the reset at shutdown both do.
void GcAbandonCollection();
void GcWaitAndReset();
void GcReleaseGlobals();

// The collector thread: started once the game data is loaded, stopped and joined at shutdown.
void GcStartThread();
void GcStopThread();
void GcProcessDeferredFrees();
// A kind whose free on the collector thread leaves a release that belongs to the main thread
// registers that release once; GcProcessDeferredFrees calls it each time the main thread takes
// back what the thread freed, so nothing waits for a later use of the kind (or leaks at exit).
void GcRegisterRetiredRelease(void (*release)());

// Settings.
void GcSetEnabled(bool enabled);
bool GcIsEnabled();
void GcSetTargetFrameTime(int64_t microseconds);
int64_t GcGetTargetFrameTime();
void GcRequestCollect();
void GcSetThreadFrees(bool on);

struct GcStats {
    int32_t objectsTouched;
    int32_t objectsCollected;
    int64_t traversalTime;
    int64_t collectionTime;
    int32_t frame;
    int32_t generationCollected;
    int32_t generationCount;
    int32_t objectsInGeneration[5];
};

// The collector's frame, the generation it collected last, the thread's last freeing time and the
// objects per generation; the counts of the last collection only when the last step completed one.
void GcGetStats(GcStats* stats);
