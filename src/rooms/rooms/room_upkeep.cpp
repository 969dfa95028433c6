// The per-pass and per-frame upkeep of a running room: removing destroyed instances, moving
// instances between the active and inactive lists, scrolling the legacy backgrounds and keeping
// the legacy tiles in draw order.
#include "core/memory/memory_manager.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/room_events.h"
#include "rooms/rooms/room_internal.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"

#include <algorithm>
#include <vector>

namespace {

// Past this many removals in one pass the tree is built again once instead of kept up per instance.
constexpr int32_t TreeRebuildThreshold = 250;

// Answers how many it removed.
int32_t RemoveDestroyed(CRoom* room, CRoomInstanceList& list)
{
    int32_t removed = 0;
    for (CInstance* instance = list.first; instance != nullptr;) {
        CInstance* next = instance->depthNext;
        if (instance->flags & InstanceFlag_Destroyed) {
            instance->pendingLists &= uint8_t(~PendingList_Mark(Run_DepthChangeList));
            room->RemoveInstance(instance, true);
            ++removed;
        }
        instance = next;
    }
    if (removed > 0) PendingLists_DropUnmarked();
    return removed;
}

// A managed destroy waits for its rollback frame to be confirmed; it then runs as an immediate one.
void CarryOutManagedDestroys(CRoomInstanceList& list, bool rollback)
{
    for (CInstance* instance = list.first; instance != nullptr && PendingManagedDestroyCount > 0;) {
        CInstance* next = instance->depthNext;
        if (instance->flags & InstanceFlag_ManagedDestroyPending) RoomEvents_CarryOutManagedDestroy(instance, rollback);
        instance = next;
    }
}

// The instances an application of activation changes moves, each in the order its list holds them.
struct ActivationMoves {
    std::vector<CInstance*> waking;    // from the inactive list
    std::vector<CInstance*> sleeping;  // from the active list
};

bool Waking(const CInstance* instance) { return !(instance->flags & InstanceFlag_Deactivated); }

bool Sleeping(const CInstance* instance)
{
    return (instance->flags & InstanceFlag_Deactivated) && !(instance->flags & InstanceFlag_InInactiveList);
}

std::vector<CInstance*> Walk(const CRoomInstanceList& list, bool (*moves)(const CInstance*))
{
    std::vector<CInstance*> found;
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->depthNext)
        if (moves(instance)) found.push_back(instance);
    return found;
}

ActivationMoves WholeListMoves(const CRoom& room)
{
    return {Walk(room.deactivatedInstances, Waking), Walk(room.activeInstances, Sleeping)};
}

// Only the instances the pass named, put in their lists' order without walking the lists, while
// the active list is in depth order; out of order, the active list is walked for them.
ActivationMoves NamedMoves(CRoom& room)
{
    ActivationMoves moves;
    for (CInstance* instance : Run_ActivationChangeList) {
        if (instance->roomList == &room.deactivatedInstances && Waking(instance)) moves.waking.push_back(instance);
        if (instance->roomList == &room.activeInstances && Sleeping(instance)) moves.sleeping.push_back(instance);
    }
    std::sort(moves.waking.begin(), moves.waking.end(),
              [](const CInstance* a, const CInstance* b) { return a->linkedAt < b->linkedAt; });
    if (!room.depthOrder.InOrder()) {
        if (!moves.sleeping.empty()) moves.sleeping = Walk(room.activeInstances, Sleeping);
        return moves;
    }
    std::sort(moves.sleeping.begin(), moves.sleeping.end(), [](const CInstance* a, const CInstance* b) {
        return a->sortedDepth != b->sortedDepth ? a->sortedDepth < b->sortedDepth : a->linkedAt < b->linkedAt;
    });
    return moves;
}

}  // namespace

void CRoom::RemoveDestroyedInstances(bool rollback)
{
    if (PendingManagedDestroyCount > 0) {
        CarryOutManagedDestroys(activeInstances, rollback);
        CarryOutManagedDestroys(deactivatedInstances, rollback);
    }
    int32_t removed = RemoveDestroyed(this, activeInstances);
    if (deactivatedInstances.count > 0) removed += RemoveDestroyed(this, deactivatedInstances);
    if (removed > TreeRebuildThreshold && CurrentRoom == this) CollisionTree_Rebuild(false);
}

void CRoom::ApplyActivationChanges()
{
    const ActivationMoves moves = unlistedActivationChanges ? WholeListMoves(*this) : NamedMoves(*this);
    unlistedActivationChanges = false;
    for (CInstance* instance : moves.waking) {
        UnlinkInstance(deactivatedInstances, instance);
        InsertInstanceByDepth(instance);
        instance->flags &= ~InstanceFlag_InInactiveList;
        if (instance->objectDefinition != nullptr) instance->objectDefinition->AddInstance(instance);
        LayerRepositionInstance(this, instance);
    }
    for (CInstance* instance : moves.sleeping) {
        UnlinkInstance(activeInstances, instance);
        AppendInstance(deactivatedInstances, instance);
        if (instance->objectDefinition != nullptr) instance->objectDefinition->RemoveInstance(instance);
        instance->flags |= InstanceFlag_InInactiveList;
        LayerRepositionInstance(this, instance);
    }
}

void CRoom::RunPersistentCleanUp()
{
    for (CInstance* instance = activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->depthNext;
        if (instance->flags & InstanceFlag_Persistent) RoomEvents_CleanUp(instance);
        instance = next;
    }
}

void CRoom::ScrollBackgrounds()
{
    for (RoomBackgroundSlot* slot : backgrounds) {
        slot->x += slot->hspeed;
        slot->y += slot->vspeed;
    }
}

// A room definition counts its tile records without holding tiles; it has nothing to sort.
void CRoom::SortTiles()
{
    if (tileCount < 2 || tileCount > tileCapacity) return;
    auto deeperFirst = [](const RoomTile& a, const RoomTile& b) { return a.depth > b.depth; };
    if (std::is_sorted(tiles, tiles + tileCount, deeperFirst)) return;
    std::stable_sort(tiles, tiles + tileCount, deeperFirst);
}

void CRoom::SetTileCapacity(int32_t n)
{
    if (n <= 0) {
        MemoryManager_Free(tiles);
        tiles = nullptr;
        tileCapacity = 0;
        tileCount = 0;
        return;
    }
    tiles = static_cast<RoomTile*>(MM_Realloc(tiles, sizeof(RoomTile) * uint64_t(n)));
    tileCapacity = n;
    tileCount = std::min(tileCount, n);
}
