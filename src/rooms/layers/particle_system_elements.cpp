// Places particle systems on the running room's layers for the particles of src/draw, which
// cannot reach the rooms themselves. An element that could not be added goes back to its pool.
#include "rooms/layers/particle_system_elements.h"

#include "draw/particles/particle_layers.h"
#include "rooms/layers/layer.h"

#include <cmath>

namespace {

// The result may be null, which Placed allows for when the add fails.
LayerElement* NewSystemElement(int32_t system)
{
    LayerElement* element = LayerNewParticleSystemElement();
    if (element != nullptr) static_cast<LayerParticleSystemElement*>(element)->systemId = system;
    return element;
}

// The element's id, or -1 with the element returned to its pool.
int32_t Placed(LayerElement* element, int32_t id)
{
    // An id of -1 means that no layer took the element, so it is still this file's to return.
    if (id == -1 && element != nullptr) LayerPool_ReturnElement(element);
    return id;
}

// The clamp comes before the cast, because converting a float outside int32 range is undefined.
// 3.0e9 becomes 2000000000, -7.9 becomes -7, and a NaN becomes 2000000000, since fmin returns its
// other argument.
int32_t WholeDepth(float depth) { return int32_t(std::trunc(std::fmax(std::fmin(depth, 2.0e9f), -2.0e9f))); }

int32_t AddAtDepth(int32_t system, float depth)
{
    LayerElement* element = NewSystemElement(system);
    return Placed(element, LayerAddElementAtDepth(CurrentRoom, WholeDepth(depth), element, true, true));
}

int32_t AddToLayer(int32_t system, int32_t layerId, float* depth)
{
    RoomLayer* layer = LayerFindById(CurrentRoom, layerId);
    // The layer is looked up before an element is taken, so a missing layer leaves nothing to
    // return and `depth` unwritten.
    if (layer == nullptr) return -1;
    *depth = float(layer->depth);
    LayerElement* element = NewSystemElement(system);
    return Placed(element, LayerAddElement(CurrentRoom, layer, element, true));
}

int32_t AddToNamedLayer(int32_t system, const char* name, float depth)
{
    RoomLayer* layer = LayerFindByName(CurrentRoom, name);
    // The depth counts only when the layer has to be made; a layer already bearing the name keeps
    // its own.
    if (layer == nullptr && CurrentRoom != nullptr) layer = LayerCreate(CurrentRoom, WholeDepth(depth), name);
    if (layer == nullptr) return -1;
    LayerElement* element = NewSystemElement(system);
    return Placed(element, LayerAddElement(CurrentRoom, layer, element, true));
}

void RemoveSystemElement(int32_t elementId) { LayerElementRemove(CurrentRoom, elementId, true, false); }

// The outputs are written only when the element and its layer are found; at -1 they keep the
// caller's values. The name is the layer's own pointer, not a copy.
int32_t LayerOf(int32_t elementId, float* depth, bool* dynamic, const char** name)
{
    RoomLayer* layer = nullptr;
    if (CurrentRoom == nullptr || LayerElementFindById(CurrentRoom, elementId, &layer) == nullptr || layer == nullptr)
        return -1;
    *depth = float(layer->depth);
    *dynamic = layer->dynamic;
    *name = layer->name;
    return layer->id;
}

// The search is in the target room, which may differ from the running room that the add and remove
// operations use.
ParticleLayerPlace PlaceOf(int32_t layerId)
{
    CRoom* target = LayerGetTargetRoom();
    if (target == nullptr || LayerFindById(target, layerId) == nullptr) return ParticleLayer_Missing;
    return target == CurrentRoom ? ParticleLayer_InRunningRoom : ParticleLayer_InOtherRoom;
}

int32_t FindByName(const char* name)
{
    const RoomLayer* layer = LayerFindByName(LayerGetTargetRoom(), name);
    return layer != nullptr ? layer->id : -1;
}

// The initialisers are positional, so their order must follow the members of
// ParticleLayerServices. The table has static storage, so the pointer handed over at installation
// stays valid.
constexpr ParticleLayerServices Services{AddAtDepth, AddToLayer, AddToNamedLayer, RemoveSystemElement, LayerOf, PlaceOf,
    FindByName};

}  // namespace

void ParticleSystemElements_Install() { ParticleLayers_Install(&Services); }
