// A sequence element as the sequence manager sees it: its placement, its layer's offsets and its
// dirty word, which the update clears. Used by the room's sequence pass and the room draw.
#pragma once

#include "sequences/playback/sequence_manager.h"

class CRoom;
struct LayerSequenceElement;
struct RoomLayer;

SequenceElementView SequenceElement_View(LayerSequenceElement* element, const RoomLayer* layer);

// The id of the room's sequence element showing the sequence instance: `cachedElementId` when that
// element still does, else the first such element in layer order; -1 when none.
int32_t Room_FindSequenceElementShowing(CRoom* room, int32_t cachedElementId, int32_t instanceId);
