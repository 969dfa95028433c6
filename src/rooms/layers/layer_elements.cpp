// Layer elements at run time: linking them into a layer by the ordering rule, building and
// undoing their run-time parts, and removing them. Main thread only.
#include "rooms/layers/layer_lists.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "rooms/layers/layer_draw.h"
#include "rooms/rooms/room_events.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "sequences/playback/sequence_manager.h"

namespace {

// Keeps a room's layer elements, their lists and the two maps that find them in step as elements
// come and go. Adding gives a record its id, links and maps it through LayerInsertElement and, if
// asked, starts it. LayerElementStart and LayerElementStop build and undo what an element needs
// while it runs, with runtimeReady telling which state it is in. Removal forgets, stops, unlinks
// and recycles the record in that order. A record must be out of its list and maps before it is
// recycled, because its pool may hand it out again.
constexpr int32_t InstanceIdNoDestroy = -14;
constexpr int32_t SequenceEvent_Create = 0;
constexpr int32_t SequenceEvent_CleanUp = 12;

bool IsElementDeactivated(const CInstance* instance) { return (instance->flags & InstanceFlag_Deactivated) != 0; }

// Both stopping an element and releasing its parts come through here; the second pass finds no
// first block and changes nothing.
void ReturnTileBlocks(LayerOldTileBlockElement* element)
{
    while (TileBlock* block = element->firstBlock) {
        // The next link is read before the block goes back, since the pool may reuse the record
        // from then on.
        element->firstBlock = block->next;
        LayerPool_ReturnTileBlock(block);
    }
    element->lastBlock = nullptr;
    element->blockCount = 0;
}

// Frees what the element owns beyond its own record. Tile records and cells may lie inside the
// game data, which must not be freed piece by piece, so only those outside it go to the memory
// manager.
void ReleaseParts(LayerElement* element)
{
    switch (element->kind) {
    case LayerElement_Background: delete static_cast<LayerBackgroundElement*>(element)->background; break;
    case LayerElement_OldTileBlock: {
        auto* tiles = static_cast<LayerOldTileBlockElement*>(element);
        if (!IsInGameData(tiles->tileRecords)) MemoryManager_Free(tiles->tileRecords);
        ReturnTileBlocks(tiles);
        break;
    }
    case LayerElement_Tilemap: {
        auto* tilemap = static_cast<LayerTilemapElement*>(element);
        if (!IsInGameData(tilemap->cells)) MemoryManager_Free(tilemap->cells);
        break;
    }
    default: break;
    }
}

// Copies the tile records into pooled blocks in record order. Without a record table the count is
// 0 and no block is taken.
void LayerTileBlocks_Build(LayerOldTileBlockElement* element)
{
    const int64_t count = element->tileRecords != nullptr ? element->tileRecords->count : 0;
    element->tileCount = int32_t(count);
    // Each block takes up to 32 tiles: 70 records give starts 0, 32 and 64 and blocks of 32, 32
    // and 6. The step and the inner bound must stay equal, or records would be skipped or copied
    // twice.
    for (int64_t first = 0; first < count; first += 32) {
        TileBlock* block = LayerPool_TakeTileBlock();
        for (int64_t i = first; i < count && i < first + 32; ++i)
            block->tiles[block->count++] = RoomTile_FromRecord(*element->tileRecords->records[i]);
        TileBlocks_Append(element, block);
    }
}

// An instance sitting on another layer leaves the element that carries it there.
void TakeFromOtherLayer(CRoom* room, LayerInstanceElement* element, CInstance* instance)
{
    if (instance->layer == -1 || (instance->flags & InstanceFlag_OnLayer) == 0) return;
    RoomLayer* other = LayerFindById(room, instance->layer);
    if (other == nullptr) return;
    for (LayerElement* it = other->elements.first; it != nullptr; it = it->next) {
        // The new element may lie on the same layer, so it is passed over. The loop stops after
        // the first match because the recycled record's links can no longer be followed.
        if (it == element || it->kind != LayerElement_Instance || AsInstance(it)->instance != instance) continue;
        List_Remove(other->elements, it);
        Room_ForgetElement(room, it);
        LayerElement_Recycle(it);
        break;
    }
    // Points the instance's id at the new element even when no older one was found.
    room->instanceElementMap.Insert(instance->id, element);
}

// Without a live instance of that id the element stays linked but unbound and runtimeReady stays
// false, so a later start can try again.
void StartInstance(CRoom* room, RoomLayer* layer, LayerInstanceElement* element)
{
    CInstance* instance = Instance_FindById(element->instanceId);
    if (instance == nullptr) return;
    // Must run before instance->layer is overwritten, as that field is how the older element is
    // found.
    TakeFromOtherLayer(room, element, instance);
    element->instance = instance;
    instance->flags |= InstanceFlag_OnLayer;
    instance->layer = layer->id;
    element->runtimeReady = true;
}

void StartSequence(CRoom* room, LayerSequenceElement* element)
{
    CSequenceInstance* instance = CSequenceManager::CreateInstance();
    if (instance == nullptr) {
        DebugConsolePrintf("Couldn't create new sequence instance for layer element\n");
        return;
    }
    instance->sequenceIndex = element->sequence;
    instance->headPosition = element->headPosition;
    // For an unknown sequence the new instance keeps the speed scale it was created with.
    if (CSequenceManager::GetSequence(element->sequence) != nullptr) instance->speedScale = element->speedScale;
    room->AddSequenceElementId(element->id);
    // Stored before the create event, so code run by the event can already get from the element to
    // its sequence instance.
    element->sequenceInstanceId = instance->id;
    CSequenceManager::PerformInstanceEvent(instance, SequenceEvent_Create, 0);
    element->runtimeReady = true;
}

// The element's id leaves the room's list even when the sequence instance is already gone.
// Otherwise the clean-up event runs first, while the instance still exists.
void StopSequence(CRoom* room, LayerSequenceElement* element)
{
    room->RemoveSequenceElementId(element->id);
    CSequenceInstance* instance = CSequenceManager::GetInstance(element->sequenceInstanceId);
    if (instance == nullptr) return;
    CSequenceManager::PerformInstanceEvent(instance, SequenceEvent_CleanUp, 0);
    CSequenceManager::FreeInstance(instance);
}

// Takes the element out of the maps, undoes its run-time part, unlinks it and returns it to its
// pool with its parts; only then is the instance it carried destroyed when asked, because the
// destroy event may remove elements or the layer itself.
void RemoveElement(CRoom* room, RoomLayer* layer, LayerElement* element, bool destroyInstance)
{
    Room_ForgetElement(room, element);
    LayerElementStop(room, element);
    int32_t doomed = InstanceIdNoDestroy;
    if (element->kind == LayerElement_Instance) {
        LayerInstanceElement* carrier = AsInstance(element);
        auto* entry = room->instanceElementMap.Find(carrier->instanceId);
        // The map may already lead to another element for the same instance, as TakeFromOtherLayer
        // arranges; that entry has to stay.
        if (entry != nullptr && entry->value == element) room->instanceElementMap.Remove(carrier->instanceId);
        // The id is copied out now because the record may be reused once it is recycled.
        if (destroyInstance) doomed = carrier->instanceId;
    }
    List_Remove(layer->elements, element);
    LayerElement_Recycle(element);
    if (doomed != InstanceIdNoDestroy) RoomEvents_DestroyInstance(doomed);
}

}  // namespace

bool Element_IsActiveInstance(const LayerElement* element)
{
    if (element->kind != LayerElement_Instance) return false;
    const CInstance* instance = static_cast<const LayerInstanceElement*>(element)->instance;
    return instance != nullptr && !IsElementDeactivated(instance);
}

bool Element_IsInactiveInstance(const LayerElement* element)
{
    if (element->kind != LayerElement_Instance) return false;
    const CInstance* instance = static_cast<const LayerInstanceElement*>(element)->instance;
    return instance != nullptr && IsElementDeactivated(instance);
}

// A hit in the map becomes the cached element, so repeated lookups of one id skip the map; a miss
// leaves the cache as it was.
LayerElement* Room_FindElement(CRoom* room, int32_t id)
{
    if (room->elementCache != nullptr && room->elementCache->id == id) return room->elementCache;
    auto* entry = room->elementMap.Find(id);
    if (entry == nullptr) return nullptr;
    room->elementCache = entry->value;
    return entry->value;
}

void Room_ForgetElement(CRoom* room, const LayerElement* element)
{
    room->elementMap.Remove(element->id);
    // Room_FindElement asks the cache first, so a stale entry would keep returning a recycled
    // record for its old id.
    if (room->elementCache == element) room->elementCache = nullptr;
}

void LayerElement_Recycle(LayerElement* element)
{
    // During a draw walk neither the parts nor the pool are touched here.
    if (element == nullptr || LayerDrawWalk_Defer(element)) return;
    if (!element->pooled) ReleaseParts(element);
    LayerPool_ReturnElement(element);
}

// Keeps active instances at the head, deactivated ones at the tail and other elements between.
// With active A and B, tile T and inactive C, a new sprite S gives A B S T C, while a new active
// instance goes before A.
void LayerInsertElement(CRoom* room, RoomLayer* layer, LayerElement* element, bool inactive)
{
    if (room == nullptr || layer == nullptr || element == nullptr) return;
    if (inactive) {
        List_PushBack(layer->elements, element);
    } else if (element->kind == LayerElement_Instance) {
        List_PushFront(layer->elements, element);
    } else {
        LayerElement* after = nullptr;
        // Finds the end of the leading run of active instances. An instance element not yet bound
        // ends the run too; if the run is empty, `after` stays null and the element becomes the
        // head.
        for (LayerElement* it = layer->elements.first; it != nullptr && Element_IsActiveInstance(it); it = it->next)
            after = it;
        List_InsertAfter(layer->elements, after, element);
    }
    element->layer = layer;
    room->elementMap.Insert(element->id, element);
    if (element->kind == LayerElement_Instance)
        room->instanceElementMap.Insert(AsInstance(element)->instanceId, element);
}

// Returns the new id, or -1 for a null argument. The element is linked and mapped before it
// starts, so a sequence's create event finds it in place. Without `start`, LayerElementStart has
// to be called later.
int32_t LayerAddElement(CRoom* room, RoomLayer* layer, LayerElement* element, bool start)
{
    if (room == nullptr || layer == nullptr || element == nullptr) return -1;
    element->id = LayerElement_NextId();
    LayerInsertElement(room, layer, element, false);
    if (start) LayerElementStart(room, layer, element);
    return element->id;
}

int32_t LayerAddElementAtDepth(CRoom* room, int32_t depth, LayerElement* element, bool start, bool dynamicOnly)
{
    if (room == nullptr || element == nullptr) return -1;
    RoomLayer* found = Room_FindLayerAtDepth(room, depth, dynamicOnly);
    if (found == nullptr) {
        // Only a dynamicOnly request may make a missing layer; the other kind fails with -1.
        if (!dynamicOnly) return -1;
        found = LayerCreateDynamic(room, depth);
    }
    return LayerAddElement(room, found, element, start);
}

void LayerElementStart(CRoom* room, RoomLayer* layer, LayerElement* element)
{
    if (room == nullptr || layer == nullptr || element == nullptr || element->runtimeReady) return;
    switch (element->kind) {
    // Instances and sequences return at once because their own start functions set runtimeReady,
    // and only on success; the line after the switch would mark a failed start as done.
    case LayerElement_Instance: StartInstance(room, layer, AsInstance(element)); return;
    case LayerElement_OldTileBlock: LayerTileBlocks_Build(static_cast<LayerOldTileBlockElement*>(element)); break;
    case LayerElement_Sequence: StartSequence(room, static_cast<LayerSequenceElement*>(element)); return;
    default: break;
    }
    element->runtimeReady = true;
}

void LayerElementStop(CRoom* room, LayerElement* element)
{
    if (element == nullptr || !element->runtimeReady) return;
    switch (element->kind) {
    case LayerElement_Instance: {
        LayerInstanceElement* carrier = AsInstance(element);
        // Looked up by id rather than through the stored pointer, so an instance that has left the
        // table is not touched.
        if (CInstance* instance = Instance_FindById(carrier->instanceId)) {
            instance->flags &= ~InstanceFlag_OnLayer;
            instance->layer = -1;
        }
        carrier->instance = nullptr;
        break;
    }
    case LayerElement_OldTileBlock: ReturnTileBlocks(static_cast<LayerOldTileBlockElement*>(element)); break;
    case LayerElement_Sequence:
        if (room != nullptr) StopSequence(room, static_cast<LayerSequenceElement*>(element));
        break;
    default: break;
    }
    element->runtimeReady = false;
}

void LayerElementRemove(CRoom* room, int32_t elementId, bool dropEmptyDynamicLayer, bool destroyInstance)
{
    if (room == nullptr) return;
    LayerElement* element = Room_FindElement(room, elementId);
    if (element == nullptr || element->layer == nullptr) return;
    // The layer's id is kept, not its pointer, because destroying the instance may run code that
    // removes the layer; the lookup after the removal tells whether it still exists.
    const int32_t layerId = element->layer->id;
    RemoveElement(room, element->layer, element, destroyInstance);
    const RoomLayer* layer = LayerFindById(room, layerId);
    if (dropEmptyDynamicLayer && layer != nullptr && layer->dynamic && layer->elements.count == 0)
        LayerDestroy(room, layerId);
}

// For callers that already hold the element: `layer` must be the one it is linked into, since
// unlinking adjusts that list's count unchecked. An emptied dynamic layer is left standing.
void LayerReleaseElement(CRoom* room, RoomLayer* layer, LayerElement* element, bool destroyInstance)
{
    if (room == nullptr || layer == nullptr || element == nullptr) return;
    RemoveElement(room, layer, element, destroyInstance);
}
