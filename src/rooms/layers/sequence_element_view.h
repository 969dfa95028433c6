// A sequence element as the sequence manager sees it: its placement, its layer's offsets and its
// dirty word, which the update clears. Used by the room's sequence pass and the room draw.
#pragma once

#include "sequences/playback/sequence_manager.h"

struct LayerSequenceElement;
struct RoomLayer;

SequenceElementView SequenceElement_View(LayerSequenceElement* element, const RoomLayer* layer);
