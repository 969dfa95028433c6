/*
 * Finds instances by id, by object or by a special target, and keeps the lists of changes that
 * wait to be applied. A hash map holds the instances by id, and an index over it points to the
 * first node of each id, so the two must change together. Object changes reach the object lists
 * late, which is why iterators and counts walk the pending lists as well. An InstanceIterator is
 * set up by Init, read by Next and moved on by Advance. Bits in an instance's pendingLists mirror
 * the pending lists that hold it.
 */
#include "script/instances/instance_table.h"

#include "core/collections/chained_hash_map.h"
#include "core/collections/robin_hood_map.h"
#include "core/objects/global_object.h"
#include "script/instances/instance.h"
#include "script/instances/object_table.h"
#include "script/instances/room_instance_lists.h"

#include <algorithm>

std::vector<CInstance*> ChangedObjectInstances;
std::vector<CInstance*> Run_ActivationChangeList;
std::vector<CInstance*> Run_DepthChangeList;
bool ActiveInstancesChanged = false;
bool DeactivatedInstancesChanged = false;
int32_t DestroyedInstanceCount = 0;
int32_t PendingManagedDestroyCount = 0;

namespace {

constexpr int32_t IdBuckets = 512;
// An instance with a pending object change can still be in its old object's list, so it is passed
// over there and counted from ChangedObjectInstances.
constexpr uint32_t CountedExclusions = InstanceFlags_Inactive | InstanceFlag_ObjectChanged;
constexpr uint32_t ActivationExclusions = InstanceFlag_Destroyed | InstanceFlag_ManagedDestroyPending;

// Made on first use, so that no allocation runs before the memory manager exists.
CHash<CInstance>& IdMap()
{
    static CHash<CInstance>* map = new CHash<CInstance>(IdBuckets);
    return *map;
}

// The map's first node of every id and how many nodes hold it: its 512 chains grow with the
// instances, so a look-up or a removal by id walking its chain would cost in proportion to them.
struct IdNodes {
    CHash<CInstance>::Node* first;
    int32_t count;
};

IntHashMap<IdNodes>& IdIndex()
{
    static IntHashMap<IdNodes> index{};
    return index;
}

using enum InstanceIterator::Stage;

bool IsActive(const CInstance* instance) { return (instance->flags & InstanceFlags_Inactive) == 0; }

// An entry of the activation list counts only while it is flagged as being on the inactive list.
bool Matches(const CInstance* instance, int32_t stage, int32_t target)
{
    if (stage == ActivationChanged && !(instance->flags & InstanceFlag_InInactiveList)) return false;
    return Instance_IsOfObject(instance, target);
}

const std::vector<CInstance*>& StageArray(int32_t stage)
{
    return stage == Changed ? ChangedObjectInstances : Run_ActivationChangeList;
}

// Without includeDeactivated the cursor is null, and the walk ends there. Next and Advance add 1
// to reach the following stage, so the enumerators must keep the order Changed, ActivationChanged,
// Deactivated.
void EnterStage(InstanceIterator& it, int32_t stage)
{
    it.stage = stage;
    it.index = 0;
    if (stage == Deactivated) {
        RoomInstanceLists* room = CurrentRoomInstances();
        it.deactivatedCursor = it.includeDeactivated && room != nullptr ? room->deactivatedInstances.first : nullptr;
    }
}

// Compares the whole group of inactive bits, so an instance that is inactive for a second reason
// as well doesn't pass.
bool IsDeactivatedOnly(const CInstance* instance)
{
    return (instance->flags & InstanceFlags_Inactive) == InstanceFlag_Deactivated;
}

// Activates the room's deactivated instances (active list first, then the deactivated list) that
// the filter accepts. Activation moves no instance between the lists, so walking them is safe.
template <typename Filter>
void ActivateDeactivated(Filter accepts)
{
    RoomInstanceLists* room = CurrentRoomInstances();
    if (room == nullptr) return;
    for (const CRoomInstanceList* list : {&room->activeInstances, &room->deactivatedInstances}) {
        for (CInstance* instance = list->first; instance != nullptr; instance = instance->depthNext) {
            if (IsDeactivatedOnly(instance) && accepts(instance)) instance->Activate();
        }
    }
}

void InitObject(InstanceIterator& it)
{
    it.object = ObjectHash_Find(it.target);
    if (it.object == nullptr) return;
    it.stage = ObjectList;
    it.node = it.object->allInstances.head;
    // Next reads the node without a null test, so an empty object list has to be passed over here.
    if (it.node == nullptr) EnterStage(it, Changed);
}

}  // namespace

// Ids may repeat: a second instance with the same id raises the count to 2, and the index keeps
// its first node.
void InstanceIdMap_Add(CInstance* instance)
{
    CHash<CInstance>::Node* node = IdMap().Add(instance->id, instance);
    if (auto* listed = IdIndex().Find(instance->id)) {
        ++listed->value.count;
    } else {
        IdIndex().Insert(instance->id, IdNodes{node, 1});
    }
}

// The first node of the id goes; a later one of the same id, further on in its chain, becomes first.
void InstanceIdMap_Remove(int32_t id)
{
    auto* listed = IdIndex().Find(id);
    if (listed == nullptr) return;
    CHash<CInstance>::Node* node = listed->value.first;
    if (--listed->value.count == 0) {
        IdIndex().Remove(id);
    } else {
        // Has to run before Unlink, while node is still in its chain. The loop needs no null test
        // because the count says that another node of this id follows.
        CHash<CInstance>::Node* next = node->next;
        while (next->key != id) next = next->next;
        listed->value.first = next;
    }
    IdMap().Unlink(node);
}

void InstanceIdMap_Clear()
{
    CHash<CInstance>& map = IdMap();
    // The bound is inclusive because mask is the index of the last bucket.
    for (int32_t b = 0; b <= map.mask; ++b) {
        while (map.buckets[b].first != nullptr) map.Unlink(map.buckets[b].first);
    }
    IdIndex().Free();
}

// A repeated id gives its first node. No flags are looked at, so callers that need an active
// instance test that themselves, as Command_InstanceCount does.
CInstance* Instance_FindById(int32_t id)
{
    if (id < 0) return nullptr;
    const auto* listed = IdIndex().Find(id);
    return listed != nullptr ? listed->value.first->value : nullptr;
}

// The result is a snapshot in bucket order, so the map may change while a caller walks it.
std::vector<CInstance*> InstanceIdMap_Instances()
{
    std::vector<CInstance*> instances;
    CHash<CInstance>& map = IdMap();
    for (int32_t b = 0; b <= map.mask; ++b) {
        for (auto* node = map.buckets[b].first; node != nullptr; node = node->next) instances.push_back(node->value);
    }
    return instances;
}

// An instance belongs to its own object and to every ancestor of it. The step limit ends the climb
// if the parents form a loop: with 3 objects it looks at 4 definitions at most.
bool Instance_IsOfObject(const CInstance* instance, int32_t objectIndex)
{
    int32_t steps = ObjectCount + 1;
    for (const CObjectDef* definition = instance->objectDefinition; definition != nullptr && steps > 0;
         definition = definition->parent, --steps) {
        if (definition->index == objectIndex) return true;
    }
    return false;
}

void InstanceIterator::Init(InstanceIterator& it, int32_t target, KWObjectBase* self, KWObjectBase* other,
                            bool includeDeactivated)
{
    it = InstanceIterator{};
    it.target = target;
    it.includeDeactivated = includeDeactivated;
    switch (target) {
    case Target_Self: it.single = self; return;
    case Target_Other: it.single = other; return;
    case Target_Global: it.single = GlobalObject; return;
    case Target_All:
        if (RoomInstanceLists* room = CurrentRoomInstances()) {
            it.stage = All;
            it.roomCursor = room->activeInstances.first;
        }
        return;
    default: break;
    }
    // What is left is split by size: ids start at InstanceIdBase, and smaller values are looked up
    // as objects.
    if (target >= InstanceIdBase) it.single = Instance_FindById(target);
    else InitObject(it);
}

// Shows the current match without using it up, so a second call gives the same answer until
// Advance, and null ends the walk. The All stage checks no flags, so inactive instances in the
// active list come back too.
KWObjectBase* InstanceIterator::Next(InstanceIterator& it)
{
    switch (it.stage) {
    case All: return it.roomCursor;
    case Single: return it.single;
    case ObjectList: return it.node->payload;
    default: break;
    }
    while (it.stage == Changed || it.stage == ActivationChanged) {
        const std::vector<CInstance*>& array = StageArray(it.stage);
        for (; size_t(it.index) < array.size(); ++it.index) {
            if (Matches(array[size_t(it.index)], it.stage, it.target)) return array[size_t(it.index)];
        }
        EnterStage(it, it.stage + 1);
    }
    while (it.deactivatedCursor != nullptr && !Instance_IsOfObject(it.deactivatedCursor, it.target))
        it.deactivatedCursor = it.deactivatedCursor->depthNext;
    return it.deactivatedCursor;
}

// Follows the link of the current list item, so that item must still be linked when this is
// called.
void InstanceIterator::Advance(InstanceIterator& it)
{
    switch (it.stage) {
    case All:
        if (it.roomCursor != nullptr) it.roomCursor = it.roomCursor->depthNext;
        break;
    case Single: it.single = nullptr; break;
    case ObjectList:
        it.node = it.node->next;
        if (it.node == nullptr || it.node->payload == nullptr) EnterStage(it, Changed);
        break;
    case Changed:
    case ActivationChanged:
        if (size_t(it.index) < StageArray(it.stage).size()) ++it.index;
        else EnterStage(it, it.stage + 1);
        break;
    default:
        if (it.deactivatedCursor != nullptr) it.deactivatedCursor = it.deactivatedCursor->depthNext;
        break;
    }
}

// Counts active instances only. After a change from A to B, the node in A's list is skipped for
// its ObjectChanged flag, and the instance is counted from the changed list for B and B's
// ancestors.
uint32_t Command_InstanceCount(int32_t target)
{
    RoomInstanceLists* room = CurrentRoomInstances();
    if (room == nullptr) return 0;
    uint32_t count = 0;
    if (target == Target_All) {
        for (CInstance* instance = room->activeInstances.first; instance != nullptr;
             instance = instance->depthNext)
            count += IsActive(instance);
        return count;
    }
    if (target >= InstanceIdBase) {
        const CInstance* instance = Instance_FindById(target);
        return instance != nullptr && IsActive(instance) ? 1 : 0;
    }
    const CObjectDef* definition = ObjectHash_Find(target);
    if (definition == nullptr) return 0;
    for (const SLinkedListNode<CInstance>* node = definition->allInstances.head; node != nullptr; node = node->next)
        count += (node->payload->flags & CountedExclusions) == 0;
    for (const CInstance* instance : ChangedObjectInstances)
        count += IsActive(instance) && Matches(instance, Changed, target);
    for (const CInstance* instance : Run_ActivationChangeList)
        count += IsActive(instance) && Matches(instance, ActivationChanged, target);
    return count;
}

bool InstanceExistsDirect(CInstance* self, CInstance* other, int32_t target)
{
    if (target == Target_Self || target == Target_Other) {
        const CInstance* instance = target == Target_Self ? self : other;
        return instance != nullptr && IsActive(instance);
    }
    return Command_InstanceCount(target) != 0;
}

// Ids are tested before object indices, since an id would pass the last test too. A negative
// target other than the special ones does nothing.
void ActivateInstances(CInstance* self, CInstance* other, int32_t target)
{
    if (target == Target_Self || target == Target_Other) {
        CInstance* instance = target == Target_Self ? self : other;
        if (instance != nullptr && !(instance->flags & ActivationExclusions)) instance->Activate();
    } else if (target == Target_All) {
        ActivateDeactivated([](const CInstance*) { return true; });
    } else if (target >= InstanceIdBase) {
        CInstance* instance = Instance_FindById(target);
        if (instance != nullptr && IsDeactivatedOnly(instance)) instance->Activate();
    } else if (target >= 0) {
        ActivateDeactivated([target](const CInstance* instance) { return Instance_IsOfObject(instance, target); });
    }
}

// The bits are cleared first because the sweep drops exactly those entries whose bit is missing.
// An instance in no list skips the sweep.
void RemoveInstanceFromPendingLists(CInstance* instance)
{
    if (instance->pendingLists == 0) return;
    instance->pendingLists = 0;
    PendingLists_DropUnmarked();
}

// The list's address picks the bit, so only the three global vectors may be passed; a copy of one
// would be given 4.
uint8_t PendingList_Mark(const std::vector<CInstance*>& list)
{
    if (&list == &ChangedObjectInstances) return 1;
    return &list == &Run_ActivationChangeList ? 2 : 4;
}

// The bit keeps an instance from being listed twice without a search through the list.
void PendingList_Add(std::vector<CInstance*>& list, CInstance* instance)
{
    const uint8_t mark = PendingList_Mark(list);
    if (instance->pendingLists & mark) return;
    instance->pendingLists |= mark;
    list.push_back(instance);
}

// The list is emptied and the bits cleared before the caller handles the result, so an instance
// can be queued again meanwhile.
std::vector<CInstance*> PendingList_Take(std::vector<CInstance*>& list)
{
    const uint8_t mark = PendingList_Mark(list);
    std::vector<CInstance*> taken;
    taken.swap(list);
    for (CInstance* instance : taken) instance->pendingLists &= uint8_t(~mark);
    return taken;
}

void PendingList_Clear(std::vector<CInstance*>& list) { PendingList_Take(list); }

// One pass can drop many instances whose bits were cleared beforehand. It reads every listed
// instance, so all of them must still exist when it runs.
void PendingLists_DropUnmarked()
{
    for (std::vector<CInstance*>* list : {&Run_ActivationChangeList, &Run_DepthChangeList, &ChangedObjectInstances}) {
        const uint8_t mark = PendingList_Mark(*list);
        std::erase_if(*list, [mark](const CInstance* instance) { return !(instance->pendingLists & mark); });
    }
}

KWObjectBase* FirstInstanceOf(KWObjectBase* self, KWObjectBase* other, int32_t target)
{
    InstanceIterator it;
    InstanceIterator::Init(it, target, self, other, false);
    return InstanceIterator::Next(it);
}
