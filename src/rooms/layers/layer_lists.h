// The list primitives of a room's layer list and of a layer's element list: doubly linked lists
// with head, tail and count, linked through the records' own next and previous fields. Every
// operation keeps head, tail and count right; none checks membership, so callers link a record
// into one list at a time.
#pragma once

#include "rooms/layers/layer.h"

template <typename List, typename Record>
void List_Remove(List& list, Record* record)
{
    (record->previous != nullptr ? record->previous->next : list.first) = record->next;
    (record->next != nullptr ? record->next->previous : list.last) = record->previous;
    record->next = record->previous = nullptr;
    --list.count;
}

// Links `record` after `after`, or at the head when `after` is null.
template <typename List, typename Record>
void List_InsertAfter(List& list, Record* after, Record* record)
{
    record->previous = after;
    record->next = after != nullptr ? after->next : list.first;
    (record->next != nullptr ? record->next->previous : list.last) = record;
    (after != nullptr ? after->next : list.first) = record;
    ++list.count;
}

// Links `record` before `before`, or at the tail when `before` is null.
template <typename List, typename Record>
void List_InsertBefore(List& list, Record* before, Record* record)
{
    List_InsertAfter(list, before != nullptr ? before->previous : list.last, record);
}

template <typename List, typename Record>
void List_PushFront(List& list, Record* record)
{
    List_InsertAfter(list, static_cast<Record*>(nullptr), record);
}

template <typename List, typename Record>
void List_PushBack(List& list, Record* record)
{
    List_InsertAfter(list, static_cast<Record*>(list.last), record);
}

// Links a tile block after the element's last one.
inline void TileBlocks_Append(LayerOldTileBlockElement* element, TileBlock* block)
{
    block->previous = element->lastBlock;
    (element->lastBlock != nullptr ? element->lastBlock->next : element->firstBlock) = block;
    element->lastBlock = block;
    ++element->blockCount;
}

// Element kinds as their derived records; the caller has checked the kind.
inline LayerInstanceElement* AsInstance(LayerElement* element) { return static_cast<LayerInstanceElement*>(element); }

// An instance element whose instance is bound and not deactivated.
bool Element_IsActiveInstance(const LayerElement* element);
// An instance element whose instance is bound and deactivated.
bool Element_IsInactiveInstance(const LayerElement* element);

// Looks an element up through the room's one-entry cache, then its element map.
LayerElement* Room_FindElement(CRoom* room, int32_t id);
// Takes an element out of the room's element map and cache; its list and pool are the caller's.
void Room_ForgetElement(CRoom* room, const LayerElement* element);

// The first layer of the depth (only a dynamic one with `dynamicOnly`); null when there is none.
RoomLayer* Room_FindLayerAtDepth(CRoom* room, int32_t depth, bool dynamicOnly);

// Links a layer before the first layer whose depth is greater (at the end when there is none) and
// maps its id. The room's layer list changes only through this and Room_UnlinkLayer (and the
// re-sort of LayerSetDepth), which keep the room's depth index.
void Room_LinkLayer(CRoom* room, RoomLayer* layer);
// Takes the layer out of the list; its id stays mapped.
void Room_UnlinkLayer(CRoom* room, RoomLayer* layer);
