// The first layer of every depth in a room's layer list, which runs in ascending depth: finding
// the layers of a depth, or the place for a new one, costs a look-up in an ordered map, not a walk
// of the list, however many dynamic layers the instances placed by depth have made. The room's
// layer list changes only through Room_LinkLayer and Room_UnlinkLayer (layer_lists.h), which keep
// it. Main thread only.
#pragma once

#include <cstdint>
#include <map>

struct RoomLayer;

class LayerDepthIndex {
public:
    // The first layer of the depth, null when none has it.
    RoomLayer* FirstAt(int32_t depth) const;
    // The first layer whose depth is above the given one (`orEqual`: not below it), null when none.
    RoomLayer* FirstAbove(int32_t depth, bool orEqual) const;
    // After the layer is linked into the list.
    void Linked(RoomLayer* layer);
    // Before the layer is unlinked; nothing when the index does not list it as the first of its
    // depth under its present depth.
    void Unlinking(RoomLayer* layer);
    void Clear() { firstAtDepth.clear(); }

private:
    std::map<int32_t, RoomLayer*> firstAtDepth;
};
