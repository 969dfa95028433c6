/*
 * Keeps the collision boxes of instances in a spatial tree, entering an object's instances only
 * once something makes them relevant, and tells a query whether to search the tree, scan instances
 * or give up. A changed box reaches the tree through CollisionTree_UpdateInstance, which needs the
 * box as it was before the change. Instances whose box is to be worked out later wait on
 * TreeUpdateList until CollisionTree_FlushUpdates, so a search made before that may meet old
 * boxes. InstanceFlag_InCollisionTree on each instance records whether it has an entry and must
 * change together with the tree.
 */
#include "script/instances/collision_tree.h"

#include "net/rollback/rollback_state.h"
#include "platform/system/thread.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "script/instances/room_instance_lists.h"
#include "sprites/skeletons/skeleton_instance.h"

#include <cassert>
#include <cmath>

InstanceTree* CollisionTree = nullptr;
CInstanceLink TreeUpdateList;
CInstanceLink CollisionCheckList;
bool AllInTree = false;

namespace {

constexpr int32_t NodesPerBlock = 1024;
// InCollisionTree is among the excluded flags so that InsertTarget passes over an instance already
// entered instead of giving it a second entry.
constexpr uint32_t BaseExclusionMask =
    InstanceFlag_Destroyed | InstanceFlag_Deactivated | InstanceFlag_InCollisionTree | InstanceFlag_ManagedDestroyPending;

void EnsureTree()
{
    if (CollisionTree == nullptr) CollisionTree = new InstanceTree(NodesPerBlock);
}

// Leaves the instances' InCollisionTree flags as they were; CollisionTree_Rebuild clears them
// itself.
void EmptyTree()
{
    EnsureTree();
    CollisionTree->Clear();
}

// NaN is tested first because fmax ignores a NaN operand and would yield -1e30. The limits turn
// infinities into finite numbers, so a width is at most 2e30 and never infinity minus infinity.
float KeyCoordinate(float value)
{
    if (std::isnan(value)) return 0;
    return std::fmin(std::fmax(value, -1e30f), 1e30f);
}

// Remove answers true when it finds no entry under the given rectangle; the second search then
// covers the whole tree, slower but independent of the box.
void RemoveEntry(CInstance* instance, const SpriteBox& box)
{
    if (CollisionTree->Remove(CollisionTree_KeyRect(box), instance))
        CollisionTree->Remove(InstanceTree::NodeCover(CollisionTree->root), instance);
}

// Does not check for an existing entry, so callers must first make sure that there is none.
void Insert(CInstance* instance)
{
    EnsureTree();
    CollisionTree->Insert(CollisionTree_KeyRect(instance->Box()), instance, 0);
    instance->flags |= InstanceFlag_InCollisionTree;
}

// A query's target enters the tree: its box is brought up to date without touching the tree.
void InsertTarget(CInstance* instance)
{
    if (instance->flags & CollisionExclusionMask) return;
    if (instance->flags & InstanceFlag_BoundingBoxDirty) instance->ComputeBoundingBox(false);
    Insert(instance);
}

// Asking for every instance enters those with a shape.
void InsertOwnInstancesWithShape(CObjectDef* definition)
{
    for (auto* node = definition->instances.head; node != nullptr; node = node->next)
        if (node->payload->MaskSprite() != nullptr) InsertTarget(node->payload);
}

void ClearLinks(CInstanceLink& list)
{
    while (list.next != &list) list.next->Unlink();
}

}  // namespace

uint32_t CollisionExclusionMask = BaseExclusionMask;

// Puts the edges in order, since a box may arrive flipped: left 40 and right 10 give a minimum of
// 10 and a maximum of 40. Entries are made and searched for under this same conversion, so both
// sides agree.
RTreeRect CollisionTree_KeyRect(const SpriteBox& box)
{
    const float left = KeyCoordinate(box.left);
    const float right = KeyCoordinate(box.right);
    const float top = KeyCoordinate(box.top);
    const float bottom = KeyCoordinate(box.bottom);
    return {std::fmin(left, right), std::fmin(top, bottom), std::fmax(left, right), std::fmax(top, bottom)};
}

bool CollisionTree_IsRelevant(const CInstance* instance)
{
    const CObjectDef* definition = instance->objectDefinition;
    if (definition == nullptr || !(definition->flags & ObjectFlag_MayEnterTree)) return false;
    return AllInTree || CollisionTree_HasRelevanceMarks(instance);
}

// A link sits in one list at most, so linking it again moves it to the head instead of duplicating
// it. The old first link must be read and repointed before list.next is overwritten.
void CollisionTree_LinkAtHead(CInstanceLink& link, CInstanceLink& list)
{
    assert(ThreadIsMain());
    if (link.list != nullptr) link.Unlink();
    link.previous = &list;
    link.next = list.next;
    list.next->previous = &link;
    list.next = &link;
    link.list = &list;
}

void CollisionTree_AddInstance(CInstance* instance)
{
    EnsureTree();
    instance->ComputeBoundingBox(true);
    CollisionTree_QueueCheck(instance);
}

void CollisionTree_LinkForUpdate(CInstance* instance)
{
    CollisionTree_LinkAtHead(instance->updateLink, TreeUpdateList);
    CollisionTree_QueueCheck(instance);
}

void CollisionTree_QueueCheck(CInstance* instance)
{
    if (instance->objectDefinition != nullptr && (instance->objectDefinition->flags & ObjectFlag_InCollisionEvents))
        CollisionTree_LinkAtHead(instance->checkLink, CollisionCheckList);
}

void CollisionTree_UpdateInstance(CInstance* instance, const SpriteBox& oldBox)
{
    assert(ThreadIsMain());
    const uint32_t flags = instance->flags;
    // An inactive instance that still has an entry goes on, so that its entry follows the box; one
    // without an entry is not given one.
    if (!(flags & InstanceFlag_InCollisionTree) && (flags & InstanceFlags_Inactive)) return;
    if (!CollisionTree_IsRelevant(instance)) return;
    if ((flags & InstanceFlag_Managed) && RollbackGameActive) return;
    EnsureTree();
    if (!(flags & InstanceFlag_InCollisionTree)) {
        Insert(instance);
        return;
    }
    // A box recomputed without the tree since the entry was made leaves the entry elsewhere than
    // oldBox; the search under oldBox then falls back to the root's cover, which holds every entry.
    if (!CollisionTree->Update(CollisionTree_KeyRect(oldBox), CollisionTree_KeyRect(instance->Box()), instance)) return;
    CollisionTree->Remove(InstanceTree::NodeCover(CollisionTree->root), instance);
    Insert(instance);
}

void CollisionTree_RemoveInstance(CInstance* instance)
{
    assert(ThreadIsMain());
    if (CollisionTree != nullptr && (instance->flags & InstanceFlag_InCollisionTree)) RemoveEntry(instance, instance->Box());
    instance->flags &= ~InstanceFlag_InCollisionTree;
    instance->updateLink.Unlink();
    instance->checkLink.Unlink();
}

// Each link is taken off before its instance is handled, so one queued again meanwhile is picked
// up by this same loop. Inactive instances are dropped without a new box.
void CollisionTree_FlushUpdates()
{
    while (TreeUpdateList.next != &TreeUpdateList) {
        CInstanceLink* link = TreeUpdateList.next;
        CInstance* instance = link->instance;
        link->Unlink();
        if (instance->flags & InstanceFlags_Inactive) continue;
        // Copied before the box is overwritten below, because the tree entry is still filed under
        // these old edges.
        const SpriteBox old = instance->Box();
        if (instance->skeletonInstance != nullptr) {
            SpriteBox posed;
            if (instance->skeletonInstance->GetBoundingBox(posed, instance->imageIndex, instance->x, instance->y,
                                                           instance->imageXScale, instance->imageYScale,
                                                           instance->imageAngle)) {
                instance->boundingBox[0] = posed.left;
                instance->boundingBox[1] = posed.top;
                instance->boundingBox[2] = posed.right;
                instance->boundingBox[3] = posed.bottom;
                instance->flags &= ~InstanceFlag_BoundingBoxDirty;
            } else {
                instance->ComputeBoundingBox(false);
            }
            CollisionTree_UpdateInstance(instance, old);
        } else {
            // Passing true leaves the tree update to ComputeBoundingBox, so unlike the skeleton
            // branch no call follows here.
            instance->ComputeBoundingBox(true);
        }
    }
}

void CollisionTree_Reset()
{
    EmptyTree();
    ClearLinks(TreeUpdateList);
    ClearLinks(CollisionCheckList);
}

void CollisionTree_Rebuild(bool clearTargets)
{
    EmptyTree();
    RoomInstanceLists* room = CurrentRoomInstances();
    if (room == nullptr) return;
    if (clearTargets) ObjectTable_ForEach([](CObjectDef* definition) { definition->flags &= ~ObjectFlag_CollisionTarget; });
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->depthNext) {
        // The tree was just emptied, so the flag must go before the CollisionExclusionMask test
        // below; that mask contains it, and instances entered earlier would otherwise be skipped.
        instance->flags = (instance->flags & ~InstanceFlag_InCollisionTree) | InstanceFlag_BoundingBoxDirty;
        if (CollisionTree_HasRelevanceMarks(instance)) {
            CollisionTree_LinkAtHead(instance->updateLink, TreeUpdateList);
            CollisionTree_QueueCheck(instance);
        }
        if (!(instance->flags & CollisionExclusionMask) && instance->objectDefinition != nullptr &&
            (instance->objectDefinition->flags & ObjectFlag_MayEnterTree))
            instance->ComputeBoundingBox(true);
    }
    for (CInstance* instance = room->deactivatedInstances.first; instance != nullptr; instance = instance->depthNext)
        instance->flags &= ~InstanceFlag_InCollisionTree;
}

void Collision_ExcludeManagedInstances()
{
    CollisionExclusionMask |= InstanceFlag_Managed;
    // The mask is consulted when instances are entered, so entries made under the old mask go only
    // by building the tree anew.
    CollisionTree_Rebuild(true);
}

void Collision_IncludeManagedInstances()
{
    CollisionExclusionMask &= ~InstanceFlag_Managed;
    CollisionTree_Rebuild(true);
}

// The order of the tests matters: instance ids, and managed objects during a rollback game, are
// answered with a scan before the tree is considered. The definition stays null for those and for
// Target_All. Other negative targets find no object and yield CollisionTarget_None.
int32_t Collision_PrepareTarget(int32_t target, CObjectDef** definition)
{
    *definition = nullptr;
    CObjectDef* object = target >= 0 ? ObjectHash_Find(target) : nullptr;
    if ((RollbackGameActive && object != nullptr && (object->flags & ObjectFlag_Managed)) || target >= InstanceIdBase)
        return CollisionTarget_Scan;
    if (target == Target_All) {
        if (AllInTree) return CollisionTarget_Tree;
        AllInTree = true;
        ObjectTable_ForEach([](CObjectDef* each) {
            // Objects that already carry a mark are passed over, as their instances are entered by
            // other paths.
            if (each->flags & CollisionRelevanceMarks) return;
            each->flags |= ObjectFlag_CollisionTarget;
            InsertOwnInstancesWithShape(each);
        });
        return CollisionTarget_Tree;
    }
    *definition = object;
    if (object == nullptr || object->allInstances.count == 0) return CollisionTarget_None;
    EnsureTree();
    // Fewer instances than the tree has levels are cheaper to scan: at root level 2, one instance
    // is scanned while two go on to the tree. A scan leaves the object unmarked.
    if (object->allInstances.count < CollisionTree->root->level) return CollisionTarget_Scan;
    if ((object->flags & CollisionRelevanceMarks) || AllInTree) return CollisionTarget_Tree;
    // The mark lets later queries return at the test above instead of walking the instances again.
    object->MarkCollisionTarget();
    for (auto* node = object->allInstances.head; node != nullptr; node = node->next) InsertTarget(node->payload);
    return CollisionTarget_Tree;
}
