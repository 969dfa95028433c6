// Where an instance goes in a room's active list, found without walking it. The list's order is
// whatever its insertions made it: an instance goes after the last one, counting from the tail,
// whose sort depth is not above its depth. The room tells this index of every link and unlink of
// the active list. While the list runs in non-decreasing sort depth with no NaN among them (the
// usual case), the index keeps the last instance of every sort depth in an ordered map, and that
// walk's answer is the map's; otherwise (a NaN depth, a saved game's order) it walks as before
// and rebuilds the map once the list is in order again. Main thread only.
#pragma once

#include <cstdint>
#include <map>

class CInstance;
struct CRoomInstanceList;

class RoomDepthOrder {
public:
    // The instance after which one of this depth is linked, null for the head.
    CInstance* PlaceFor(const CRoomInstanceList& list, float depth);
    // After the instance is linked between its depth links, its sort depth set.
    void Linked(CInstance* instance);
    // Before the instance is unlinked.
    void Unlinking(CInstance* instance);
    // The list runs in non-decreasing sort depth with no NaN: an instance's place in it is its
    // sort depth, then when it was linked among equal ones.
    bool InOrder() const { return disorder == 0; }

private:
    void Rebuild(const CRoomInstanceList& list);

    std::map<float, CInstance*> lastAtDepth;
    // NaN sort depths plus neighbours out of order; the map is used only when 0.
    int64_t disorder = 0;
    bool mapped = true;  // lastAtDepth answers for the list
};
