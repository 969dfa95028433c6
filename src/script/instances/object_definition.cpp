/*
 * Keeps one object's event map and live-instance lists in step with its place in the hierarchy.
 * The event map is derived in stages: it is stripped to the entries the object defined itself,
 * filled from the parent's finished map, then widened so that a collision event also answers for
 * the target's descendants. An instance is listed at its own object and at every ancestor up the
 * parent links. Maps hold only pointers to events, so removing an entry frees no event. Edits to
 * events or lists raise the matching global version counter.
 */
#include "script/instances/object_definition.h"

#include "core/memory/memory_manager.h"
#include "script/instances/object_table.h"

#include <cstring>

namespace {

constexpr int32_t ChildrenCapacity = 4;
constexpr int32_t EventsCapacity = 8;

// Every walk up or down the hierarchy stops after this many steps, whatever the links say.
int32_t WalkLimit() { return ObjectCount + 1; }

bool IsCollision(uint64_t key) { return EventKeyType(key) == uint32_t(EventType_Collision); }

// Null when no object has the index the subtype holds, so callers test the result before using it.
CObjectDef* CollisionTarget(uint64_t key) { return ObjectHash_Find(int32_t(EventKeySubtype(key))); }

}  // namespace

CObjectDef::CObjectDef(int32_t objectIndex) : index(objectIndex)
{
    children.Init(ChildrenCapacity);
    events.Init(EventsCapacity);
}

// Clear leaves both maps initialised anew, so they have to be freed once more here.
CObjectDef::~CObjectDef()
{
    Clear();
    children.Free();
    events.Free();
}

// Entries that other definitions hold, in the parent's children map and the ancestors'
// allInstances, are left alone; Object_Delete takes them out beforehand.
void CObjectDef::Clear()
{
    ++ObjectEventsVersion;
    MemoryManager_Free(name);
    name = nullptr;
    ClearInstanceLists();
    children.Free();
    children.Init(ChildrenCapacity);
    events.Free();
    events.Init(EventsCapacity);
    physicsVertices.clear();
    ResetFields();
}

// The parent pointer and parentIndex are reset together, because some walks follow the one and
// some the other.
void CObjectDef::ResetFields()
{
    parent = nullptr;
    usesPhysics = physicsSensor = physicsAwake = physicsKinematic = false;
    physicsShape = physicsGroup = 0;
    physicsDensity = physicsRestitution = physicsLinearDamping = physicsAngularDamping = physicsFriction = 0;
    flags = ObjectFlags_New;
    spriteIndex = -1;
    depth = 0;
    parentIndex = -1;
    maskIndex = -1;
}

void CObjectDef::SetName(const char* text) { TakeName(text != nullptr ? MemoryManager_StrDup(text) : nullptr); }

// The old name is freed first, so text must not be the block already held.
void CObjectDef::TakeName(char* text)
{
    MemoryManager_Free(name);
    name = text;
}

// The two numbers form one key: type 4 with subtype 7 looks up 0x400000007.
CEvent* CObjectDef::FindEvent(int32_t type, int32_t subtype) const
{
    const EventMap::Entry* entry = events.Find(EventKey(uint32_t(type), uint32_t(subtype)));
    return entry != nullptr ? entry->value : nullptr;
}

// A widened entry keeps its owner, so an object's own event for target 5 is also found under 5's
// child 7 once widened.
CEvent* CObjectDef::FindOwnEvent(int32_t type, int32_t subtype) const
{
    CEvent* event = FindEvent(type, subtype);
    return event != nullptr && event->owner == index ? event : nullptr;
}

// The walk starts at the parent, so an object is not its own descendant, and a negative ancestor
// gives false.
bool CObjectDef::IsDescendantOf(int32_t ancestor) const
{
    int32_t at = parentIndex;
    for (int32_t steps = WalkLimit(); at >= 0 && steps > 0; --steps) {
        if (at == ancestor) return true;
        const CObjectDef* definition = ObjectHash_Find(at);
        if (definition == nullptr) return false;
        at = definition->parentIndex;
    }
    return false;
}

void CObjectDef::AddInstance(CInstance* instance)
{
    ++ObjectInstanceListsVersion;
    instances.Append(instance);
    int32_t steps = WalkLimit();
    for (CObjectDef* definition = this; definition != nullptr && steps > 0; definition = definition->parent, --steps)
        definition->allInstances.Append(instance);
}

// This must walk the same parents as AddInstance did, which is why Object_SetParent empties the
// ancestors' lists before it changes the link.
void CObjectDef::RemoveInstance(CInstance* instance)
{
    ++ObjectInstanceListsVersion;
    instances.Remove(instance);
    int32_t steps = WalkLimit();
    for (CObjectDef* definition = this; definition != nullptr && steps > 0; definition = definition->parent, --steps)
        definition->allInstances.Remove(instance);
}

void CObjectDef::ClearInstanceLists()
{
    ++ObjectInstanceListsVersion;
    instances.Clear();
    allInstances.Clear();
}

void CObjectDef::RemoveInheritedEvents()
{
    ++ObjectEventsVersion;
    // Keys are gathered first because removing an entry can move others under the walk.
    std::vector<uint64_t> inherited;
    events.ForEachLive([&](EventMap::Entry& entry) {
        if (entry.value->owner != index) inherited.push_back(entry.key);
    });
    for (uint64_t key : inherited) events.Remove(key);
}

void CObjectDef::RemoveDerivedEvents()
{
    ++ObjectEventsVersion;
    std::vector<uint64_t> derived;
    events.ForEachLive([&](EventMap::Entry& entry) {
        // The key test catches the object's own widened entries: an event defined for target 5 but
        // stored under 7 goes, though its owner matches.
        if (entry.value->owner != index || entry.value->key != entry.key) derived.push_back(entry.key);
    });
    for (uint64_t key : derived) events.Remove(key);
    flags &= ~ObjectFlag_CollisionsWidened;
}

void CObjectDef::InheritEventsFrom(CObjectDef& ancestor)
{
    ++ObjectEventsVersion;
    ancestor.events.ForEachLive([this](EventMap::Entry& entry) {
        if (events.Find(entry.key) == nullptr) events.Insert(entry.key, entry.value);
    });
}

// The ancestors are widened first, from the top down, so that each inherits its parent's widened
// collision events; a loop rather than recursion, because a chain may be thousands deep.
void CObjectDef::BuildCollisionEvents()
{
    ++ObjectEventsVersion;
    std::vector<CObjectDef*> chain;
    int32_t steps = WalkLimit();
    // Stopping at a widened ancestor is enough, since those above it were widened before it.
    for (CObjectDef* definition = this;
         definition != nullptr && !(definition->flags & ObjectFlag_CollisionsWidened) && steps > 0;
         definition = definition->parent, --steps)
        chain.push_back(definition);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        CObjectDef& definition = **it;
        std::vector<std::pair<CEvent*, CObjectDef*>> widened;
        definition.events.ForEachLive([&](EventMap::Entry& entry) {
            CObjectDef* target = IsCollision(entry.key) ? CollisionTarget(entry.key) : nullptr;
            if (target != nullptr && target->children.count > 0) widened.emplace_back(entry.value, target);
        });
        // This comes before the parent's entries are copied, so the object's own event wins. If
        // both handle 5, whose child is 7, the object's event takes 7 and the parent's entry for 7
        // is then skipped.
        for (auto [event, target] : widened) definition.AddChildCollisionEvents(event, target);
        if (definition.parent != nullptr) {
            definition.parent->events.ForEachLive([&](EventMap::Entry& entry) {
                if (IsCollision(entry.key) && CollisionTarget(entry.key) != nullptr &&
                    definition.events.Find(entry.key) == nullptr)
                    definition.events.Insert(entry.key, entry.value);
            });
        }
        definition.flags |= ObjectFlag_CollisionsWidened;
    }
}

// Depth first through the target's descendants, each level in children-map slot order; a child
// that already has an entry is skipped with its subtree.
void CObjectDef::AddChildCollisionEvents(CEvent* event, CObjectDef* target)
{
    struct Frame {
        CObjectDef* definition;
        int32_t slot;
    };
    std::vector<Frame> stack{{target, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const IntHashMap<CObjectDef*>& children = frame.definition->children;
        while (frame.slot < children.capacity && !IntHashMap<CObjectDef*>::IsLive(children.entries[frame.slot]))
            ++frame.slot;
        if (frame.slot >= children.capacity || int32_t(stack.size()) > WalkLimit()) {
            stack.pop_back();
            continue;
        }
        // The slot advances before the push below, which may reallocate the stack and leave frame
        // dangling.
        CObjectDef* child = children.entries[frame.slot++].value;
        const uint64_t key = EventKey(uint32_t(EventType_Collision), uint32_t(child->index));
        // An event for 7 beats one for its ancestor 5 throughout 7's subtree, so the walk does not
        // go below 7.
        if (events.Find(key) != nullptr) continue;
        events.Insert(key, event);
        stack.push_back({child, 0});
    }
}

void CObjectDef::MarkCollisionTarget()
{
    std::vector<CObjectDef*> pending{this};
    for (int32_t steps = WalkLimit(); !pending.empty() && steps > 0; --steps) {
        CObjectDef* definition = pending.back();
        pending.pop_back();
        // A definition with either mark is passed over together with its descendants.
        if (definition->flags & (ObjectFlag_CollisionTarget | ObjectFlag_InCollisionEvents)) continue;
        definition->flags |= ObjectFlag_CollisionTarget;
        definition->children.ForEachLive(
            [&](IntHashMap<CObjectDef*>::Entry& entry) { pending.push_back(entry.value); });
    }
}
