// The room's half of sequence playback: the room's list of sequence elements walked for the
// update pass and the sequences' room events, each element handed to the sequence manager as a
// view of its placement and its layer's offsets. Main thread only.
#include "rooms/layers/layer.h"
#include "rooms/layers/sequence_element_view.h"
#include "rooms/rooms/room.h"
#include "sequences/playback/sequence_events.h"
#include "sequences/playback/sequence_frame.h"
#include "sequences/playback/sequence_manager.h"

#include <vector>

// The placement is copied, but `dirty` points into the element, so a view must not outlive it.
// Without a layer the view gets layer id -1 and zero offsets.
SequenceElementView SequenceElement_View(LayerSequenceElement* element, const RoomLayer* layer)
{
    SequenceElementView view;
    view.elementId = element->id;
    view.instanceId = element->sequenceInstanceId;
    view.layerId = layer != nullptr ? layer->id : -1;
    view.x = element->x;
    view.y = element->y;
    view.xscale = element->xscale;
    view.yscale = element->yscale;
    view.angle = element->angle;
    view.blend = element->blend;
    view.alpha = element->alpha;
    view.layerOffsetX = layer != nullptr ? layer->x : 0;
    view.layerOffsetY = layer != nullptr ? layer->y : 0;
    view.dirty = &element->flags;
    return view;
}

int32_t Room_FindSequenceElementShowing(CRoom* room, int32_t cachedElementId, int32_t instanceId)
{
    // A negative instance id is answered before any element is compared with it.
    if (room == nullptr || instanceId < 0) return -1;
    const auto shows = [&](const LayerElement* element) {
        return element != nullptr && element->kind == LayerElement_Sequence &&
               static_cast<const LayerSequenceElement*>(element)->sequenceInstanceId == instanceId;
    };
    // The cached id is only a hint: its element may be gone or show another instance by now, so it
    // is tested like the rest before the full walk is skipped.
    if (cachedElementId >= 0 && shows(LayerElementFindById(room, cachedElementId, nullptr))) return cachedElementId;
    for (const RoomLayer* layer = room->layers.first; layer != nullptr; layer = layer->next)
        for (const LayerElement* element = layer->elements.first; element != nullptr; element = element->next)
            if (shows(element)) return element->id;
    return -1;
}

namespace {

// The room's sequence elements with their layers; a copy, as a handler may add or remove some.
template <typename Visit>
void ForEachSequenceElement(CRoom* room, Visit visit)
{
    if (room == nullptr) return;
    // Ids are copied rather than pointers, and each is looked up when its turn comes. With 4, 5
    // and 6 listed, a visit to 4 that removes 5 makes the lookup of 5 give null, and the walk goes
    // on to 6. Elements added meanwhile wait for the next walk.
    const std::vector<int32_t> ids = room->sequenceElements;
    for (int32_t id : ids) {
        RoomLayer* layer = nullptr;
        LayerElement* element = LayerElementFindById(room, id, &layer);
        if (element == nullptr || element->kind != LayerElement_Sequence) continue;
        visit(static_cast<LayerSequenceElement*>(element), layer);
    }
}

}  // namespace

void Room_CreateSequenceLayer(CRoom* room, const std::vector<int32_t>& sequenceIds)
{
    if (room == nullptr || sequenceIds.empty()) return;
    RoomLayer* layer = LayerCreate(room, 0, "Sequence");
    LayerSetLoadedMaxId(layer->id);
    for (int32_t id : sequenceIds) {
        // An id without a sequence is passed over, but the layer exists by then, so a list of such
        // ids leaves an empty layer.
        if (CSequenceManager::GetSequence(id) == nullptr) continue;
        auto* element = static_cast<LayerSequenceElement*>(LayerNewSequenceElement());
        element->sequence = id;
        LayerAddElement(room, layer, element, false);
    }
}

// Each room's stored list is emptied once its layer is made, so a second call does not add the
// same sequences again.
void Rooms_AddStoredSequenceLayers()
{
    for (int32_t i = 0; i < Room_Count(); ++i) {
        CRoom* room = Room_GetByIndex(i);
        if (room == nullptr || room->storedSequences.empty()) continue;
        Room_CreateSequenceLayer(room, room->storedSequences);
        room->storedSequences.clear();
    }
}

void Sequences_RoomEvent(int32_t type, int32_t subtype)
{
    // Room events go to the running room, whichever room Sequences_UpdateRoom was given.
    ForEachSequenceElement(CurrentRoom, [&](LayerSequenceElement* element, RoomLayer*) {
        CSequenceManager::PerformRoomEvent(CSequenceManager::GetInstance(element->sequenceInstanceId), type, subtype);
    });
}

void Sequences_UpdateRoom(CRoom* room)
{
    // The events are cleared before the walk and posted after it, so their handlers run when the
    // elements have been updated, not between two of them. Posting calls back into
    // Sequences_RoomEvent, which makes a walk of its own.
    Sequence_ClearElementEvents();
    ForEachSequenceElement(room, [](LayerSequenceElement* element, RoomLayer* layer) {
        SequenceElementView view = SequenceElement_View(element, layer);
        CSequenceManager::UpdateElement(view, false);
    });
    Sequence_PostMessageEvents(Sequences_RoomEvent);
}

void Sequences_PostFrameEvents()
{
    // Posting has to come before clearing, or the events would be lost unseen.
    Sequence_PostSpriteEvents(Sequences_RoomEvent);
    Sequence_ClearSpriteEvents();
}
