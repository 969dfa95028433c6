// How particle systems sit on room layers under the new runtime: each system is drawn by one
// particle-system element of the running room; a persistent system on a named layer is carried
// to the layer of the same name in the next room, any other to a dynamic layer at its depth.
#include "core/data_image/game_header.h"
#include "draw/particles/particle_layers.h"
#include "draw/particles/particle_rooms.h"
#include "draw/particles/particles.h"

#include <string>
#include <unordered_map>

namespace {

// Keeps each system's layer element in step with its depth, its layer and the change of rooms,
// working through a table of functions supplied from outside. Operations that move a system remove
// the old element before adding the new one, so a system is not drawn twice. At room end the
// elements go and the names of fixed layers are remembered by system index; at room start those
// names are used up to place the systems again. Without the new runtime or the table, the entry
// points leave elements alone.
const ParticleLayerServices* Services = nullptr;
// The named layers of the systems carried over a room change, by system index.
std::unordered_map<int32_t, std::string> CarriedLayerNames;

// The functions that call through the table test this first; RemoveElement does not, and relies on
// its callers for it.
bool Attached() { return NewRuntime && Services != nullptr; }

void RemoveElement(CParticleSystem& s)
{
    if (s.elementId != -1) Services->removeElement(s.elementId);
    s.elementId = -1;
}

// Runs `visit` on each existing system with its index.
template <typename Visit>
void ForEachSystem(Visit visit)
{
    int32_t last = 0, size = 0;
    ParticleSystems_Count(last, size);
    // The range is taken once and each slot is looked up again, so `visit` may destroy the system
    // it was given.
    for (int32_t i = 0; i <= last; ++i) {
        if (CParticleSystem* s = ParticleSystem_Get(i)) visit(i, *s);
    }
}

}  // namespace

void ParticleLayers_Install(const ParticleLayerServices* services) { Services = services; }

int32_t ParticleSystem_CreateOnLayer(int32_t layerId, bool persistent)
{
    // Without layers there is no element to make, and `persistent` has no effect.
    if (!Attached()) return ParticleSystem_Create();
    const int32_t system = ParticleSystem_Create();
    float depth = 0;
    int32_t element = -1;
    if (layerId == -1) {
        element = Services->addAtDepth(system, 0);
    } else {
        const ParticleLayerPlace place = Services->placeOf(layerId);
        if (place == ParticleLayer_InRunningRoom) element = Services->addToLayer(system, layerId, &depth);
        // An element can only be added to the running room, so a layer of another room leads to a
        // dynamic layer at depth 0 here.
        if (place == ParticleLayer_InOtherRoom) element = Services->addAtDepth(system, 0);
        // A missing layer or a failed add takes the new system back, so the caller gets -1 and no
        // stray system. With no layer asked for, the system is kept even without an element, and
        // the next room start tries again.
        if (element == -1) {
            ParticleSystem_Destroy(system);
            return -1;
        }
    }
    CParticleSystem* s = ParticleSystem_Get(system);
    s->elementId = element;
    s->destroyAtRoomEnd = !persistent;
    if (layerId != -1) s->depth = depth;
    return system;
}

void ParticleSystem_Detach(int32_t system)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s != nullptr && Attached()) RemoveElement(*s);
}

void ParticleSystem_ApplyDepth(int32_t system)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || !Attached()) return;
    RemoveElement(*s);
    s->elementId = Services->addAtDepth(system, s->depth);
}

void ParticleSystem_Relink(int32_t system)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || !Attached()) return;
    float depth = 0;
    bool dynamic = false;
    const char* name = nullptr;
    // `depth` is filled in by the call before it is compared, so the order of the tests matters.
    // An element on a fixed layer at depth 0 stays where it is.
    if (s->elementId != -1 && Services->layerOf(s->elementId, &depth, &dynamic, &name) != -1 && depth == 0) return;
    RemoveElement(*s);
    s->elementId = Services->addAtDepth(system, 0);
}

void ParticleSystem_SetLayer(int32_t system, int32_t layerId)
{
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || !Attached()) return;
    RemoveElement(*s);
    float depth = s->depth;
    // The layer's depth reaches the system only once the element was added; otherwise the system
    // keeps its depth and falls through to a dynamic layer there.
    if (Services->placeOf(layerId) == ParticleLayer_InRunningRoom) s->elementId = Services->addToLayer(system, layerId, &depth);
    if (s->elementId != -1) {
        s->depth = depth;
        return;
    }
    s->elementId = Services->addAtDepth(system, s->depth);
}

int32_t ParticleSystem_GetLayer(int32_t system)
{
    const CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || !Attached() || s->elementId == -1) return -1;
    float depth = 0;
    bool dynamic = false;
    const char* name = nullptr;
    return Services->layerOf(s->elementId, &depth, &dynamic, &name);
}

int32_t ParticleLayers_FindByName(const char* name) { return Attached() ? Services->findByName(name) : -1; }

void ParticleSystems_RoomEnd()
{
    if (!Attached()) return;
    ForEachSystem([](int32_t index, CParticleSystem& s) {
        float depth = 0;
        bool dynamic = false;
        const char* name = nullptr;
        // Asked before the element is removed, since afterwards its id no longer leads to a layer.
        const bool onLayer = s.elementId != -1 && Services->layerOf(s.elementId, &depth, &dynamic, &name) != -1;
        RemoveElement(s);
        if (s.destroyAtRoomEnd) {
            // Index order is kept and `s` is not touched after this, as the system behind it is
            // gone.
            ParticleSystem_Destroy(index);
        } else if (onLayer && !dynamic && name != nullptr) {
            CarriedLayerNames[index] = name;
        }
    });
}

void ParticleSystems_RoomStart()
{
    if (!Attached()) return;
    ForEachSystem([](int32_t index, CParticleSystem& s) {
        // A system that already got its element in this room keeps it.
        if (s.elementId != -1) return;
        const auto carried = CarriedLayerNames.find(index);
        if (carried != CarriedLayerNames.end()) s.elementId = Services->addToNamedLayer(index, carried->second.c_str(), s.depth);
        if (s.elementId == -1) s.elementId = Services->addAtDepth(index, s.depth);
    });
    // A name serves one room change; kept longer, it could pull a later system with the same index
    // onto the wrong layer.
    CarriedLayerNames.clear();
}

void ParticleSystems_ForgetCarriedLayers() { CarriedLayerNames.clear(); }
