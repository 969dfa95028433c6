#include "draw/effects/effects_manager.h"

#include "core/consoles/console.h"
#include "core/gc/garbage_collector.h"
#include "gfx/textures/surfaces.h"

#include <vector>

namespace {

struct TempSurfaceEntry {
    int32_t width, height, surface;
    int32_t releasedFrame;
    bool inUse;
};

struct EffectsManager {
    std::vector<TempSurfaceEntry> pool;
    int32_t frame = 0;
    KWObjectBase* constructorSelf = nullptr;
};

EffectsManager Effects;

// Kept while in use or released no more than one frame ago, and only while its surface exists.
bool KeepEntry(const TempSurfaceEntry& entry)
{
    return (entry.inUse || Effects.frame - entry.releasedFrame <= 1) && GR_Surface_Exists(entry.surface);
}

void SweepPool()
{
    std::vector<TempSurfaceEntry>& pool = Effects.pool;
    for (size_t i = 0; i < pool.size();) {
        if (KeepEntry(pool[i])) {
            ++i;
            continue;
        }
        GR_Surface_Free(pool[i].surface, false);
        // Refused while a level of the surface stack saves it: kept, to be freed by a later step.
        if (GR_Surface_Exists(pool[i].surface)) {
            ++i;
            continue;
        }
        pool[i] = pool.back();
        pool.pop_back();
    }
}

}  // namespace

void FX_SetConstructorSelf(KWObjectBase* self)
{
    if (Effects.constructorSelf) GcRemoveRoot(Effects.constructorSelf);
    Effects.constructorSelf = self;
    if (self) GcAddRoot(self);
}

KWObjectBase* FX_ConstructorSelf() { return Effects.constructorSelf; }

void FX_StepTempSurfaces()
{
    SweepPool();
    ++Effects.frame;
}

void FX_FreeTempSurfaces()
{
    for (const TempSurfaceEntry& entry : Effects.pool) GR_Surface_Free(entry.surface, false);
    Effects.pool.clear();
}

int32_t FX_FrameCount() { return Effects.frame; }

int32_t FX_AcquireTempSurface(int32_t width, int32_t height)
{
    for (TempSurfaceEntry& entry : Effects.pool) {
        if (entry.inUse || entry.width != width || entry.height != height || !GR_Surface_Exists(entry.surface)) continue;
        entry.inUse = true;
        return entry.surface;
    }
    // A surface that cannot be made is not pooled, so no pass draws into id -1.
    const int32_t surface = GR_Surface_Create(width, height, -1);
    if (surface < 0) return -1;
    Effects.pool.push_back({width, height, surface, 0, true});
    return surface;
}

void FX_ReleaseTempSurface(int32_t id)
{
    for (TempSurfaceEntry& entry : Effects.pool) {
        if (entry.surface != id) continue;
        if (!entry.inUse) {
            DebugConsolePrintf("Warning: temporary surface %d released while not in use\n", id);
            continue;
        }
        entry.inUse = false;
        entry.releasedFrame = Effects.frame;
    }
}
