// The layer manager's room-wide services: lookups of layers and elements, the making, re-sorting,
// merging and destroying of layers. Main thread only.
#include "rooms/layers/layer_lists.h"

#include "core/memory/memory_manager.h"
#include "script/instances/instance.h"

namespace {

// Keeps three views of a room's layers in step: the list ordered by depth, the depth index over it
// and the map from id to layer. Linking enters a layer in all three, and destroying or merging
// takes it out before the record is recycled. A depth change either re-sorts the layer or, for a
// dynamic layer, can pour its elements into another dynamic layer at the new depth. Lookups search
// these views and report a miss with null or -1.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Room_UnlinkLayer leaves the id map alone, so a layer that is going away must be dropped from it
// here.
void Unmap(CRoom* room, RoomLayer* layer)
{
    Room_UnlinkLayer(room, layer);
    room->layerMap.Remove(layer->id);
}

void MoveInto(RoomLayer* target, LayerElement* element)
{
    element->layer = target;
    // An instance holds its layer by id rather than by pointer, so it has to be updated along with
    // the element.
    if (element->kind == LayerElement_Instance && AsInstance(element)->instance != nullptr)
        AsInstance(element)->instance->layer = target->id;
}

// Moves every element of `layer` into `target` by the ordering rule, then drops `layer`.
void Merge(CRoom* room, RoomLayer* layer, RoomLayer* target)
{
    LayerElement* lastLeadingActive = nullptr;
    for (LayerElement* it = target->elements.first; it != nullptr && Element_IsActiveInstance(it); it = it->next)
        lastLeadingActive = it;
    LayerElement* firstInactive = target->elements.first;
    while (firstInactive != nullptr && !Element_IsInactiveInstance(firstInactive)) firstInactive = firstInactive->next;

    LayerElement* activeCursor = nullptr;
    LayerElement* otherCursor = lastLeadingActive;
    bool otherAnchored = lastLeadingActive != nullptr;
    while (LayerElement* element = layer->elements.first) {
        // Unlinked first, because an element has only one set of list links. Taking the head each
        // time keeps the moved elements of each group in their old order.
        List_Remove(layer->elements, element);
        MoveInto(target, element);
        if (Element_IsActiveInstance(element)) {
            List_InsertAfter(target->elements, activeCursor, element);
            activeCursor = element;
            // Until a fixed point exists, the other elements follow the last moved active
            // instance. Once one of them is placed, the cursor stays with them.
            if (!otherAnchored) otherCursor = element;
        } else if (Element_IsInactiveInstance(element)) {
            List_InsertBefore(target->elements, firstInactive, element);
        } else {
            List_InsertAfter(target->elements, otherCursor, element);
            otherCursor = element;
            otherAnchored = true;
        }
    }
    Unmap(room, layer);
    // The list is empty by now; LayerRecycle would otherwise recycle the moved elements as well.
    LayerRecycle(layer);
}

// The dynamic layer of the depth a layer moving there meets first: the last of that depth when it
// comes from above, the first when from below; null when the depth has none.
RoomLayer* MergeTarget(CRoom* room, int32_t depth, bool fromAbove)
{
    RoomLayer* found = nullptr;
    for (RoomLayer* it = room->layerDepths.FirstAt(depth); it != nullptr && it->depth == depth; it = it->next) {
        if (!it->dynamic) continue;
        // Moving down, the loop runs on and keeps the last match; moving up, it stops at the
        // first.
        found = it;
        if (!fromAbove) break;
    }
    return found;
}

}  // namespace

int32_t LayerTargetRoomIndex = -1;
ForcedDrawDepth LayerForcedDrawDepth;

CRoom* LayerGetTargetRoom()
{
    // -1 means no target room is chosen; an index without a room falls back to the current room
    // too.
    if (LayerTargetRoomIndex == -1) return CurrentRoom;
    CRoom* room = Room_GetByIndex(LayerTargetRoomIndex);
    return room != nullptr ? room : CurrentRoom;
}

bool LayerNamesEqual(const char* a, const char* b)
{
    for (; *a != '\0' && FoldAscii(*a) == FoldAscii(*b); ++a, ++b) {}
    // Equal only if both ended together: "Fog" and "fogs" stop at the terminator against 's' and
    // differ.
    return FoldAscii(*a) == FoldAscii(*b);
}

void Room_LinkLayer(CRoom* room, RoomLayer* layer)
{
    // Goes after existing layers of the same depth, so a new 100 among 0, 100, 200 lands before
    // 200. Depth and id must be set beforehand.
    List_InsertBefore(room->layers, room->layerDepths.FirstAbove(layer->depth, false), layer);
    room->layerDepths.Linked(layer);
    room->layerMap.Insert(layer->id, layer);
}

void Room_UnlinkLayer(CRoom* room, RoomLayer* layer)
{
    room->layerDepths.Unlinking(layer);
    List_Remove(room->layers, layer);
}

RoomLayer* Room_FindLayerAtDepth(CRoom* room, int32_t depth, bool dynamicOnly)
{
    for (RoomLayer* layer = room->layerDepths.FirstAt(depth); layer != nullptr && layer->depth == depth; layer = layer->next)
        if (!dynamicOnly || layer->dynamic) return layer;
    return nullptr;
}

RoomLayer* LayerFindById(CRoom* room, int32_t id)
{
    if (room == nullptr) return nullptr;
    auto* entry = room->layerMap.Find(id);
    return entry != nullptr ? entry->value : nullptr;
}

RoomLayer* LayerFindByName(CRoom* room, const char* name)
{
    if (room == nullptr || name == nullptr) return nullptr;
    // Of several layers with one name, the first in list order wins.
    for (RoomLayer* layer = room->layers.first; layer != nullptr; layer = layer->next)
        if (layer->name != nullptr && LayerNamesEqual(layer->name, name)) return layer;
    return nullptr;
}

LayerElement* LayerElementFindById(CRoom* room, int32_t id, RoomLayer** layer)
{
    if (room == nullptr) return nullptr;
    LayerElement* element = Room_FindElement(room, id);
    // A missing element sets the caller's layer to null; a null room returns earlier and leaves it
    // untouched.
    if (layer != nullptr) *layer = element != nullptr ? element->layer : nullptr;
    return element;
}

int32_t LayerGetInstanceLayerId(CRoom* room, int32_t instanceId)
{
    if (room == nullptr) return -1;
    auto* entry = room->instanceElementMap.Find(instanceId);
    if (entry == nullptr || entry->value->layer == nullptr) return -1;
    return entry->value->layer->id;
}

RoomLayer* LayerCreate(CRoom* room, int32_t depth, const char* name)
{
    RoomLayer* layer = LayerPool_TakeLayer();
    layer->id = Layer_NextId();
    layer->depth = depth;
    // The layer owns this copy; LayerRecycle frees names that do not lie in the game data.
    if (name != nullptr) layer->name = MemoryManager_StrDup(name);
    if (room != nullptr) Room_LinkLayer(room, layer);
    return layer;
}

RoomLayer* LayerCreateDynamic(CRoom* room, int32_t depth)
{
    RoomLayer* layer = LayerCreate(room, depth, nullptr);
    layer->dynamic = true;
    return layer;
}

void LayerDestroy(CRoom* room, int32_t layerId)
{
    RoomLayer* layer = LayerFindById(room, layerId);
    if (layer == nullptr || layer->destroyGuard) return;
    // Set before the elements are released, so a nested destroy of the same layer returns at once.
    layer->destroyGuard = true;
    while (LayerElement* element = layer->elements.first) LayerReleaseElement(room, layer, element, true);
    Unmap(room, layer);
    LayerRecycle(layer);
}

// A layer moving down goes before the layers of its new depth, one moving up after them.
void LayerSetDepth(CRoom* room, RoomLayer* layer, int32_t depth, bool merge)
{
    if (room == nullptr || layer == nullptr || layer->depth == depth) return;
    const bool down = depth < layer->depth;
    // Sought while the layer still has its old depth, so it cannot be found as its own target.
    RoomLayer* target = merge && layer->dynamic ? MergeTarget(room, depth, down) : nullptr;
    room->layerDepths.Unlinking(layer);
    layer->depth = depth;
    if (target != nullptr) {
        Merge(room, layer, target);
        return;
    }
    RoomLayer* before = room->layerDepths.FirstAbove(depth, down);
    // Already in the right place: moving from 200 to 250 between layers at 100 and 300 changes
    // only the depth.
    if (before != layer->next) {
        List_Remove(room->layers, layer);
        List_InsertBefore(room->layers, before, layer);
    }
    room->layerDepths.Linked(layer);
}
