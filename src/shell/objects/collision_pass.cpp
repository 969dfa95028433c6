/*
 * Runs a step's collisions in two phases. SearchPairs first drains CollisionCheckList, asking the
 * collision tree for each instance's candidates, and the callback gathers the pairs worth testing.
 * Only then does Collision_ProcessPair test each pair and Respond move the instances and run their
 * events, so the events of one pair cannot disturb the search. The phases share the file's pair
 * list, counters and pass number, which makes the pass non-reentrant.
 */
#include "shell/objects/collision_pass.h"

#include "core/runtime/profiler.h"
#include "net/rollback/rollback_state.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "shell/events/event_dispatch.h"
#include "shell/objects/object_lists.h"

#include <vector>

// Written once at the end of a pass, so events that run during a pass still see the figures of the
// one before.
CollisionPassCounters CollisionPassStats;

namespace {

std::vector<CollisionPair> pairs;
// Stamped on each instance once its search is done, so later searches of the same pass can tell
// that its pairs are already listed.
int32_t passNumber = 0;
int32_t treeHits = 0;
int32_t collided = 0;

bool HasCollisionEvent(const CInstance* self, const CInstance* other)
{
    return self->objectDefinition != nullptr && self->objectDefinition->HasEvent(EventType_Collision, other->objectIndex);
}

// The path position goes back with the place, otherwise the next path advance would start from the
// abandoned spot.
void MoveBack(CInstance* instance)
{
    instance->SetPosition(instance->xPrevious, instance->yPrevious);
    if (CInstancePathAndTimeline* path = instance->pathAndTimeline; path != nullptr && path->pathIndex >= 0)
        instance->SetPathPosition(path->pathPositionPrevious);
}

bool Solid(const CInstance* instance) { return (instance->flags & InstanceFlag_Solid) != 0; }

// The solid response and both events of a pair that collides.
void Respond(CInstance* first, CInstance* second, bool refresh)
{
    // One solid instance is enough to send both back, and it happens before the events, which
    // therefore see the previous positions.
    if (Solid(first) || Solid(second)) {
        MoveBack(first);
        MoveBack(second);
    }
    PerformEventSafe(first, second, EventType_Collision, second->objectIndex);
    // The object index is read after the first event has run, so an object change made there
    // decides which event is looked up here.
    PerformEventSafe(second, first, EventType_Collision, first->objectIndex);
    // Solidity is read again because the events may have changed it.
    if (!Solid(first) && !Solid(second)) return;
    first->AdvancePath();
    second->AdvancePath();
    // Repeats the step with the speeds the events left. Without a path, an instance moved back
    // from 104 to 100 whose event set hSpeed to -4 ends at 96; if the pair still overlaps, both
    // return to their previous places.
    first->SetPosition(first->x + first->hSpeed, first->y + first->vSpeed);
    second->SetPosition(second->x + second->hSpeed, second->y + second->vSpeed);
    if (first->CollideInstance(second, refresh)) {
        MoveBack(first);
        MoveBack(second);
    }
}

void SearchPairs(CInstanceLink& requeue)
{
    while (CollisionCheckList.next != &CollisionCheckList) {
        CInstanceLink* link = CollisionCheckList.next;
        CInstance* self = link->instance;
        if (self == nullptr || !Instance_IsActive(self)) {
            link->Unlink();
            continue;
        }
        treeHits += CollisionTree->Search(CollisionTree_KeyRect(self->Box()), Collision_AddPairCallback, self);
        link->Unlink();
        const CSprite* sprite = self->MaskSprite();
        // A precise sprite with several masks can change shape while standing still, so it is
        // searched again in the next pass even if it does not move.
        if ((self->flags & InstanceFlag_PreciseMask) && sprite != nullptr && sprite->CollisionMaskCount() > 1)
            CollisionTree_LinkAtHead(self->checkLink, requeue);
        // Set after the instance's own search. With A and B both queued, A's search lists (A, B),
        // and B's search then skips the stamped A, so the pair is handled once.
        self->collisionPassStamp = passNumber;
    }
}

// Requeued instances go back to the head of the check list in the order they were requeued.
void Requeue(CInstanceLink& requeue)
{
    while (requeue.previous != &requeue) CollisionTree_LinkAtHead(*requeue.previous, CollisionCheckList);
}

void EachLiveInstance(CObjectDef* definition, auto visit)
{
    for (auto* node = definition->instances.head; node != nullptr; node = node->next)
        if (Instance_IsActive(node->payload)) visit(node->payload);
}

// Managed instances are outside the tree while a rollback game runs: their object pairs are
// tested instance against instance, in the pair set's order, the same on every peer.
void ManagedPairs()
{
    // A key holds two object indices, the first in its low 32 bits: 0x0000000700000003 pairs
    // object 3 with object 7.
    for (uint64_t key : CollisionPairs_Keys()) {
        CObjectDef* a = ObjectHash_Find(int32_t(uint32_t(key)));
        CObjectDef* b = ObjectHash_Find(int32_t(key >> 32));
        if (a == nullptr || b == nullptr || !((a->flags | b->flags) & ObjectFlag_Managed)) continue;
        EachLiveInstance(a, [&](CInstance* f) {
            EachLiveInstance(b, [&](CInstance* h) {
                if (f->CollideInstance(h, true)) Respond(f, h, true);
            });
        });
    }
}

}  // namespace

// Returns true in all cases so that the search goes on to the next candidate.
bool Collision_AddPairCallback(CInstance* candidate, void* context)
{
    auto* self = static_cast<CInstance*>(context);
    if (candidate == self || candidate->collisionPassStamp == passNumber) return true;
    if (HasCollisionEvent(self, candidate) || HasCollisionEvent(candidate, self)) pairs.push_back({self, candidate});
    return true;
}

void Collision_ProcessPair(const CollisionPair& pair)
{
    CInstance* first = pair.first;
    CInstance* second = pair.second;
    // Tested with the positions of this moment, since the events of earlier pairs may have moved
    // either instance.
    if (!first->CollideInstance(second, false)) return;
    if ((first->flags | second->flags) & InstanceFlag_Deactivated) return;
    ++collided;
    // The check list was emptied before the pairs are handled, so this queues the second instance
    // for the next pass.
    CollisionTree_QueueCheck(second);
    Respond(first, second, false);
}

void Collision_StepPass()
{
    const ProfileScope section(ProfileKind_Section, ProfileSection_HandleCollision);
    pairs.clear();
    CInstanceLink requeue;
    if (CollisionTree != nullptr) {
        // Pending box changes must reach the tree first, or the search would work on old places.
        CollisionTree_FlushUpdates();
        SearchPairs(requeue);
    }
    // Raised once the search is over, which retires the stamps just given without touching the
    // instances.
    ++passNumber;
    const int32_t hits = treeHits;
    treeHits = 0;
    collided = 0;
    if (CollisionTree != nullptr) {
        while (CollisionCheckList.next != &CollisionCheckList) CollisionCheckList.next->Unlink();
        Requeue(requeue);
    }
    for (size_t i = 0; i < pairs.size(); ++i) Collision_ProcessPair(pairs[i]);
    if (RollbackGameActive) ManagedPairs();
    // Managed pairs are not in these figures, because ManagedPairs calls Respond directly.
    CollisionPassStats = {hits, int32_t(pairs.size()), collided};
}
