// The depth index of a room's active list (room_depth_order.h).
#include "rooms/rooms/room_depth_order.h"

#include "script/instances/instance.h"
#include "script/instances/room_instance_lists.h"

#include <cmath>
#include <iterator>

namespace {

int64_t OutOfOrder(const CInstance* before, const CInstance* after)
{
    // A missing neighbour makes no pair, and a comparison with NaN is false, so NaN depths are
    // counted by DisorderAround alone.
    return before != nullptr && after != nullptr && before->sortedDepth > after->sortedDepth ? 1 : 0;
}

// The disorder the instance brings where it stands: its NaN and its two neighbour pairs, less the
// pair its neighbours would make without it.
int64_t DisorderAround(const CInstance* instance)
{
    const CInstance* before = instance->depthPrevious;
    const CInstance* after = instance->depthNext;
    // Putting 9 between 1 and 5 gives 0 + 0 + 1 - 0 = 1; taking it out later subtracts the same 1.
    return (std::isnan(instance->sortedDepth) ? 1 : 0) + OutOfOrder(before, instance) + OutOfOrder(instance, after) -
           OutOfOrder(before, after);
}

CInstance* WalkFromTail(const CRoomInstanceList& list, float depth)
{
    // A NaN depth fails the first comparison, so its place is after the tail.
    CInstance* before = list.last;
    while (before != nullptr && before->sortedDepth > depth) before = before->depthPrevious;
    return before;
}

}  // namespace

CInstance* RoomDepthOrder::PlaceFor(const CRoomInstanceList& list, float depth)
{
    if (disorder > 0 || std::isnan(depth)) return WalkFromTail(list, depth);
    if (!mapped) Rebuild(list);
    // Answers an empty list and a place at the tail without searching the map.
    if (list.last == nullptr || !(list.last->sortedDepth > depth)) return list.last;
    // With depths 1, 5, 5, 9 and a new 5, the upper bound is the entry for 9 and the one before it
    // holds the last 5.
    auto above = lastAtDepth.upper_bound(depth);
    return above == lastAtDepth.begin() ? nullptr : std::prev(above)->second;
}

void RoomDepthOrder::Linked(CInstance* instance)
{
    disorder += DisorderAround(instance);
    if (disorder > 0) {
        // The map is not kept up while the list is out of order; PlaceFor rebuilds it once the
        // disorder is back to 0.
        lastAtDepth.clear();
        mapped = false;
        return;
    }
    if (!mapped) return;
    const float depth = instance->sortedDepth;
    const CInstance* after = instance->depthNext;
    // An equal neighbour behind it is still the last of that depth, so the entry stands.
    if (after != nullptr && after->sortedDepth == depth) return;
    auto hint = lastAtDepth.lower_bound(depth);
    if (hint != lastAtDepth.end() && hint->first == depth) {
        hint->second = instance;
    } else {
        lastAtDepth.emplace_hint(hint, depth, instance);
    }
}

void RoomDepthOrder::Unlinking(CInstance* instance)
{
    disorder -= DisorderAround(instance);
    if (!mapped) return;
    auto at = lastAtDepth.find(instance->sortedDepth);
    // Unless it is the last of its depth, no entry names this instance and the map needs no
    // change.
    if (at == lastAtDepth.end() || at->second != instance) return;
    CInstance* before = instance->depthPrevious;
    if (before != nullptr && before->sortedDepth == instance->sortedDepth) {
        at->second = before;
    } else {
        lastAtDepth.erase(at);
    }
}

void RoomDepthOrder::Rebuild(const CRoomInstanceList& list)
{
    lastAtDepth.clear();
    // Walking from head to tail lets a later instance replace an earlier one of equal depth, and
    // the ascending order makes the end the right hint.
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->depthNext)
        lastAtDepth.insert_or_assign(lastAtDepth.end(), instance->sortedDepth, instance);
    mapped = true;
}
