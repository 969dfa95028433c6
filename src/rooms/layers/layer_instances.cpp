// Instances on layers: placing an instance on the layer of its id or of its depth (making the
// dynamic layer of that depth when there is none), taking it off again, keeping deactivated
// instances' elements at the tail, and following depth changes. Main thread only.
#include "rooms/layers/layer_lists.h"

#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "core/text/number_truncation.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"

#include <cmath>

namespace {

// Ties an instance to a layer through three things that have to agree: its layer id, its on-layer
// flag and the element that carries it. LayerAssignInstance picks the layer and LayerAddInstance
// does the binding; LayerRemoveInstance undoes it through LayerRemoveInstanceElement, which also
// drops a dynamic layer left empty. The flag guards both directions: an instance already placed is
// not added again, and one not placed is not removed. A depth change either moves the layer itself
// or removes and assigns the instance anew.
constexpr float LayerFollowRange = 20.0f;

bool OnLayer(const CInstance* instance) { return (instance->flags & InstanceFlag_OnLayer) != 0; }
bool Deactivated(const CInstance* instance) { return (instance->flags & InstanceFlag_Deactivated) != 0; }

// The cast holds because LayerInsertElement puts only instance elements into this map.
LayerInstanceElement* ElementOf(CRoom* room, int32_t instanceId)
{
    auto* entry = room->instanceElementMap.Find(instanceId);
    return entry != nullptr ? AsInstance(entry->value) : nullptr;
}

// Looks before creating, so instances of equal depth share one dynamic layer.
RoomLayer* DynamicLayerAt(CRoom* room, int32_t depth)
{
    RoomLayer* layer = Room_FindLayerAtDepth(room, depth, true);
    return layer != nullptr ? layer : LayerCreateDynamic(room, depth);
}

// The element must already be in this layer's list; its maps and the list's count come out
// unchanged.
void MoveToEnd(RoomLayer* layer, LayerElement* element, bool tail)
{
    List_Remove(layer->elements, element);
    if (tail) {
        List_PushBack(layer->elements, element);
    } else {
        List_PushFront(layer->elements, element);
    }
}

}  // namespace

void LayerAssignInstance(CRoom* room, CInstance* instance)
{
    if (!NewRuntime || room == nullptr || instance == nullptr || OnLayer(instance)) return;
    // A layer id set beforehand wins over the depth; the depth decides only when there is no id or
    // its layer is gone.
    RoomLayer* layer = instance->layer != -1 ? LayerFindById(room, instance->layer) : nullptr;
    if (layer == nullptr) layer = DynamicLayerAt(room, ClampToInt32(instance->depth));
    LayerAddInstance(room, layer, instance);
}

// An element may already wait for this instance, mapped by id but unbound; it is then reused with
// its id. One that is already bound means a second add, which is reported and dropped.
void LayerAddInstance(CRoom* room, RoomLayer* layer, CInstance* instance)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || OnLayer(instance)) return;
    LayerInstanceElement* element = ElementOf(room, instance->id);
    const bool fresh = element == nullptr;
    if (fresh) {
        element = AsInstance(LayerPool_TakeElement(LayerElement_Instance));
        element->id = LayerElement_NextId();
        element->instanceId = instance->id;
    } else if (element->instance != nullptr) {
        DebugConsolePrintf("Attempting to add instance %d multiple times to a layer\n", instance->id);
        return;
    }
    element->instance = instance;
    instance->flags |= InstanceFlag_OnLayer;
    instance->layer = layer->id;
    // The instance takes the layer's depth, so a different depth it had before is lost.
    instance->depth = float(layer->depth);
    element->runtimeReady = true;
    const bool inactive = (instance->flags & InstanceFlag_InInactiveList) != 0;
    if (fresh) {
        LayerInsertElement(room, layer, element, inactive);
    } else if (element->layer != layer) {
        // A reused element that lies on another layer follows its instance.
        if (element->layer != nullptr) List_Remove(element->layer->elements, element);
        // Inserting also sets the element's layer and maps it again; a deactivated instance goes
        // to the tail.
        LayerInsertElement(room, layer, element, Deactivated(instance));
    } else if (NewRuntime && Deactivated(instance)) {
        MoveToEnd(layer, element, true);
    }
}

void LayerRemoveInstance(CRoom* room, CInstance* instance)
{
    if (instance == nullptr || !OnLayer(instance)) return;
    if (RoomLayer* layer = LayerFindById(room, instance->layer)) {
        LayerRemoveInstanceElement(room, layer, instance);
        return;
    }
    // The layer no longer exists, so only the instance's own fields are left to clear.
    instance->layer = -1;
    instance->flags &= ~InstanceFlag_OnLayer;
}

void LayerRemoveInstanceElement(CRoom* room, RoomLayer* layer, CInstance* instance)
{
    if (room == nullptr || layer == nullptr || instance == nullptr || !OnLayer(instance)) return;
    LayerInstanceElement* element = ElementOf(room, instance->id);
    if (element == nullptr || element->layer == nullptr) return;
    if (element->layer != layer) {
        DebugConsolePrintf("Layer system integrity compromised, instance %d not on layer %d\n", instance->id, layer->id);
        return;
    }
    Room_ForgetElement(room, element);
    room->instanceElementMap.Remove(instance->id);
    List_Remove(layer->elements, element);
    LayerElement_Recycle(element);
    instance->flags &= ~InstanceFlag_OnLayer;
    instance->layer = -1;
    // Comes last, because the layer must not be used after this.
    if (layer->dynamic && layer->elements.count == 0) LayerDestroy(room, layer->id);
}

// To be called after an instance's activation changes: a deactivated one goes to the tail, an
// active one to the head of the same layer.
void LayerRepositionInstance(CRoom* room, CInstance* instance)
{
    if (!NewRuntime || room == nullptr || instance == nullptr || !OnLayer(instance)) return;
    if (LayerFindById(room, instance->layer) == nullptr) return;
    LayerInstanceElement* element = ElementOf(room, instance->id);
    if (element == nullptr || element->layer == nullptr) return;
    MoveToEnd(element->layer, element, Deactivated(instance));
}

void LayerUpdateInstanceDepth(CRoom* room, CInstance* instance)
{
    if (room == nullptr || instance == nullptr || !OnLayer(instance)) return;
    RoomLayer* layer = LayerFindById(room, instance->layer);
    if (layer == nullptr) return;
    const int32_t depth = ClampToInt32(instance->depth);
    if (depth == layer->depth) return;
    const LayerElement* only = layer->elements.count == 1 ? layer->elements.first : nullptr;
    // A dynamic layer holding nothing but this instance moves along with it for small changes.
    // From layer depth 100, an instance depth of 119 differs by 19 and takes the layer to 119; 120
    // differs by 20, so the instance changes layers instead.
    if (std::fabs(double(instance->depth) - double(layer->depth)) < LayerFollowRange && layer->dynamic &&
        only != nullptr && only->kind == LayerElement_Instance &&
        static_cast<const LayerInstanceElement*>(only)->instance == instance) {
        LayerSetDepth(room, layer, depth, true);
        return;
    }
    LayerRemoveInstance(room, instance);
    // With no layer id left, LayerAssignInstance has to choose by the new depth.
    instance->layer = -1;
    LayerAssignInstance(room, instance);
}
