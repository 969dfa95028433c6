// The layer list's index of first layers by depth (layer_depth_index.h).
#include "rooms/layers/layer_depth_index.h"

#include "rooms/layers/layer.h"

// Keeps one map entry per depth, pointing at the first of the layers that share it; this rests on
// the list being in ascending order, where equal depths are neighbours.
RoomLayer* LayerDepthIndex::FirstAt(int32_t depth) const
{
    auto at = firstAtDepth.find(depth);
    return at != firstAtDepth.end() ? at->second : nullptr;
}

RoomLayer* LayerDepthIndex::FirstAbove(int32_t depth, bool orEqual) const
{
    auto at = orEqual ? firstAtDepth.lower_bound(depth) : firstAtDepth.upper_bound(depth);
    return at != firstAtDepth.end() ? at->second : nullptr;
}

void LayerDepthIndex::Linked(RoomLayer* layer)
{
    if (layer->previous != nullptr && layer->previous->depth == layer->depth) return;
    firstAtDepth.insert_or_assign(layer->depth, layer);
}

void LayerDepthIndex::Unlinking(RoomLayer* layer)
{
    auto at = firstAtDepth.find(layer->depth);
    if (at == firstAtDepth.end() || at->second != layer) return;
    // The next layer of the same depth inherits the entry: unlinking A from A, B, C, all at depth
    // 100, leaves B there.
    if (layer->next != nullptr && layer->next->depth == layer->depth) {
        at->second = layer->next;
    } else {
        firstAtDepth.erase(at);
    }
}
