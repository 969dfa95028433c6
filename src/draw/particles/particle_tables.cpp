// The type and system tables and the emitters inside each system. A destroyed type or system
// frees its slot for the next creation; a destroyed emitter keeps its record until reused.
#include "draw/particles/particle_draw.h"
#include "draw/particles/particle_effects.h"
#include "draw/particles/particle_rooms.h"
#include "draw/particles/particles.h"

#include <algorithm>

namespace {

// The index into this table is the type number scripts hold, so a destroyed type leaves a null
// slot instead of being erased, which would renumber the types after it. Each record is a separate
// allocation, so its address survives growth of the table.
std::vector<std::unique_ptr<CParticleType>> Types;
std::vector<std::unique_ptr<CParticleSystem>> Systems;
// Equals the number of emitters with exists set over all systems. Any code that drops emitters
// must subtract the live ones first.
int32_t LiveEmitters = 0;
// Systems whose depth was set since the last apply, in the order they were first set, without
// duplicates.
std::vector<int32_t> DepthChanged;

// Fills the lowest empty slot before growing the table. With slots {A, null, C} the result is 1,
// and the next call, finding no hole, appends and returns 3.
template <typename T>
int32_t TakeSlot(std::vector<std::unique_ptr<T>>& table)
{
    for (size_t i = 0; i < table.size(); ++i) {
        if (!table[i]) {
            table[i] = std::make_unique<T>();
            return int32_t(i);
        }
    }
    table.push_back(std::make_unique<T>());
    return int32_t(table.size() - 1);
}

// Null covers both an index outside the table and an empty slot, so callers need one test. The
// table keeps ownership of the record.
template <typename T>
T* SlotAt(const std::vector<std::unique_ptr<T>>& table, int32_t index)
{
    if (index < 0 || size_t(index) >= table.size()) return nullptr;
    return table[size_t(index)].get();
}

// For slots {A, null, C, null} last is 2 and size is 2; an empty table gives -1 and 0.
template <typename T>
void CountSlots(const std::vector<std::unique_ptr<T>>& table, int32_t& last, int32_t& size)
{
    last = -1;
    size = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        if (!table[i]) continue;
        last = int32_t(i);
        ++size;
    }
}

// Counts flags because destroyed emitters stay in the vector, so its size may be larger than the
// live count.
int32_t LiveEmittersOf(const CParticleSystem& system)
{
    int32_t live = 0;
    for (const CParticleEmitter& emitter : system.emitters) live += emitter.exists ? 1 : 0;
    return live;
}

}  // namespace

void Particles_Init()
{
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
}

void Particles_Shutdown()
{
    ParticleSystem_DestroyAll();
    ParticleType_DestroyAll();
    Particles_FreeTextures();
}

int32_t ParticleType_Create() { return TakeSlot(Types); }

void ParticleType_Destroy(int32_t type)
{
    if (ParticleType_Exists(type)) Types[size_t(type)].reset();
}

// Builds a default record, carries the kept fields over and assigns it in place, so the type's
// number and any pointer to its record stay valid.
void ParticleType_Clear(int32_t type)
{
    CParticleType* record = ParticleType_Get(type);
    if (record == nullptr) return;
    CParticleType cleared;
    cleared.colourParam4 = record->colourParam4;
    cleared.colourParam5 = record->colourParam5;
    cleared.colourParam6 = record->colourParam6;
    cleared.additive = record->additive;
    *record = cleared;
}

bool ParticleType_Exists(int32_t type) { return SlotAt(Types, type) != nullptr; }
CParticleType* ParticleType_Get(int32_t type) { return SlotAt(Types, type); }
// Drops the slots themselves, so the next type created is number 0 again.
void ParticleType_DestroyAll()
{
    Types.clear();
    Effects_Forget();
}

int32_t ParticleSystem_Create() { return TakeSlot(Systems); }

void ParticleSystem_Destroy(int32_t system)
{
    CParticleSystem* record = ParticleSystem_Get(system);
    if (record == nullptr) return;
    // Detaching takes the index, so it runs while the table still holds the record. The live count
    // is also taken before the reset, which frees the record.
    ParticleSystem_Detach(system);
    LiveEmitters -= LiveEmittersOf(*record);
    Systems[size_t(system)].reset();
}

bool ParticleSystem_Exists(int32_t system) { return SlotAt(Systems, system) != nullptr; }
CParticleSystem* ParticleSystem_Get(int32_t system) { return SlotAt(Systems, system); }

// The element link and the room-end flag survive; the other fields, depth and position included,
// return to their defaults.
void ParticleSystem_Clear(int32_t system)
{
    CParticleSystem* record = ParticleSystem_Get(system);
    if (record == nullptr) return;
    // Must come before the assignment below, which empties the emitter list.
    LiveEmitters -= LiveEmittersOf(*record);
    const int32_t elementId = record->elementId;
    const bool destroyAtRoomEnd = record->destroyAtRoomEnd;
    *record = CParticleSystem{};
    record->elementId = elementId;
    record->destroyAtRoomEnd = destroyAtRoomEnd;
}

void ParticleSystem_DestroyAll()
{
    Systems.clear();
    LiveEmitters = 0;
    // Indices start again from 0 after this, so a queued index left here could name an unrelated
    // new system.
    DepthChanged.clear();
    ParticleSystems_ForgetCarriedLayers();
    Effects_Forget();
}

// The depth is stored at once, but only the index is queued. Setting 5 and then 10 before the next
// apply leaves one entry and a stored depth of 10.
void ParticleSystem_SetDepth(int32_t system, float depth)
{
    CParticleSystem* record = ParticleSystem_Get(system);
    if (record == nullptr) return;
    record->depth = depth;
    if (std::find(DepthChanged.begin(), DepthChanged.end(), system) == DepthChanged.end()) DepthChanged.push_back(system);
}

void ParticleSystems_ApplyQueuedDepths()
{
    std::vector<int32_t> queued;
    // Taking the queue out first means a depth set during the loop lands in the emptied list for
    // the next call and cannot disturb this iteration.
    queued.swap(DepthChanged);
    for (int32_t system : queued) ParticleSystem_ApplyDepth(system);
}

// Reuses the lowest destroyed emitter's slot, else appends; -1 when the system does not exist.
// Appending can move the vector, so pointers from ParticleEmitter_Get must not be held across this
// call.
int32_t ParticleEmitter_Create(int32_t system)
{
    CParticleSystem* record = ParticleSystem_Get(system);
    if (record == nullptr) return -1;
    ++LiveEmitters;
    for (size_t i = 0; i < record->emitters.size(); ++i) {
        if (record->emitters[i].exists) continue;
        record->emitters[i] = CParticleEmitter{.exists = true};
        return int32_t(i);
    }
    record->emitters.push_back(CParticleEmitter{.exists = true});
    return int32_t(record->emitters.size() - 1);
}

// A second destroy of the same emitter finds null through ParticleEmitter_Get, so the count drops
// once.
void ParticleEmitter_Destroy(int32_t system, int32_t emitter)
{
    CParticleEmitter* record = ParticleEmitter_Get(system, emitter);
    if (record == nullptr) return;
    record->exists = false;
    --LiveEmitters;
}

// Unlike single destruction this removes the slots too, so the system's next emitter is number 0.
void ParticleEmitter_DestroyAll(int32_t system)
{
    CParticleSystem* record = ParticleSystem_Get(system);
    if (record == nullptr) return;
    LiveEmitters -= LiveEmittersOf(*record);
    record->emitters.clear();
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) { return ParticleEmitter_Get(system, emitter) != nullptr; }

CParticleEmitter* ParticleEmitter_Get(int32_t system, int32_t emitter)
{
    CParticleSystem* record = ParticleSystem_Get(system);
    if (record == nullptr || emitter < 0 || size_t(emitter) >= record->emitters.size()) return nullptr;
    CParticleEmitter& slot = record->emitters[size_t(emitter)];
    return slot.exists ? &slot : nullptr;
}

void ParticleEmitter_Clear(int32_t system, int32_t emitter)
{
    // The exists flag is set again in the fresh record, so the emitter keeps its number and
    // LiveEmitters needs no change.
    if (CParticleEmitter* record = ParticleEmitter_Get(system, emitter)) *record = CParticleEmitter{.exists = true};
}

int32_t ParticleEmitter_Count() { return LiveEmitters; }

void ParticleTypes_Count(int32_t& last, int32_t& size) { CountSlots(Types, last, size); }
void ParticleSystems_Count(int32_t& last, int32_t& size) { CountSlots(Systems, last, size); }
int32_t ParticleTypes_Slots() { return int32_t(Types.size()); }
int32_t ParticleSystems_Slots() { return int32_t(Systems.size()); }
