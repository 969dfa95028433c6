#include "script/instances/object_table.h"

#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "platform/system/clock.h"
#include "script/instances/instance.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

ObjectHash* ObjectTable = nullptr;
int32_t ObjectCount = 0;
int32_t Run_PlaceholderObjectIndex = 0;
bool AnyObjectManaged = false;
uint32_t ObjectSpriteFlags = 0;
uint64_t ObjectEventsVersion = 1;
CObjectDef* const* ObjectsByIndex = nullptr;
int32_t ObjectsByIndexCount = 0;
uint64_t ObjectInstanceListsVersion = 1;

namespace {

constexpr const char* kInternalObjectName = "__KWInternalObject__";

// The runner's own objects, the placeholder and those object_add made, carry its name.
bool IsInternalObject(const CObjectDef* definition)
{
    return definition->name != nullptr && std::strncmp(definition->name, kInternalObjectName, std::strlen(kInternalObjectName)) == 0;
}

constexpr int32_t ObjectBuckets = 512;

std::vector<std::unique_ptr<CEvent>> Events;
std::vector<CObjectDef*> Definitions;  // behind ObjectsByIndex

void SetByIndex(int32_t index, CObjectDef* definition)
{
    if (index < 0 || index >= ObjectIndexLimit) return;
    if (size_t(index) >= Definitions.size()) Definitions.resize(size_t(index) + 1, nullptr);
    Definitions[size_t(index)] = definition;
    ++ObjectInstanceListsVersion;
    ObjectsByIndex = Definitions.data();
    ObjectsByIndexCount = int32_t(Definitions.size());
}

CObjectDef* LinkedParent(const CObjectDef* definition)
{
    return uint32_t(definition->parentIndex) < uint32_t(ObjectIndexLimit) ? ObjectHash_Find(definition->parentIndex)
                                                                          : nullptr;
}

// Follows the parent links from each definition; a link back into the walk closes a cycle, which
// would make every walk up the hierarchy endless, so that link is cut.
void CutParentCycles()
{
    enum : uint8_t { Unseen, OnWalk, Done };
    std::unordered_map<const CObjectDef*, uint8_t> state;
    ObjectTable_ForEach([&](CObjectDef* start) {
        std::vector<CObjectDef*> walk;
        for (CObjectDef* at = start; at != nullptr && state[at] != Done; at = LinkedParent(at)) {
            if (state[at] == OnWalk) {
                CObjectDef* closing = walk.back();
                ErrorConsolePrintf("Object %s: its parent %s closes a cycle of parents; the link is cut\n",
                                   closing->name, at->name);
                closing->parentIndex = -1;
                closing->parent = nullptr;
                break;
            }
            state[at] = OnWalk;
            walk.push_back(at);
        }
        for (CObjectDef* definition : walk) state[definition] = Done;
    });
}

// Each definition inherits from its parent's finished table, parents first: one pass per object
// instead of a walk over every ancestor's table, which costs the square of a long chain's depth
// times its events. A chain longer than the object count can only be a loop, and is not followed.
void InheritEventsParentsFirst()
{
    std::unordered_set<const CObjectDef*> done;
    std::vector<CObjectDef*> chain;
    ObjectTable_ForEach([&](CObjectDef* definition) {
        chain.clear();
        int32_t steps = ObjectCount + 1;
        for (CObjectDef* at = definition; at != nullptr && !done.contains(at) && steps > 0; at = at->parent, --steps)
            chain.push_back(at);
        if (steps == 0) {
            ErrorConsolePrintf("Object %s: its parents do not end; its events are not inherited\n", definition->name);
            for (CObjectDef* member : chain) done.insert(member);
            return;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if ((*it)->parent != nullptr) (*it)->InheritEventsFrom(*(*it)->parent);
            done.insert(*it);
        }
    });
}

// Each definition's depth below its root; the parents form no cycle.
std::unordered_map<const CObjectDef*, uint32_t> Depths()
{
    std::unordered_map<const CObjectDef*, uint32_t> depths;
    std::vector<const CObjectDef*> walk;
    ObjectTable_ForEach([&](CObjectDef* start) {
        walk.clear();
        const CObjectDef* at = start;
        for (; at != nullptr && !depths.contains(at); at = at->parent) walk.push_back(at);
        uint32_t depth = at != nullptr ? depths[at] + 1 : 0;
        for (auto it = walk.rbegin(); it != walk.rend(); ++it) depths[*it] = depth++;
    });
    return depths;
}

// An upper bound of the entries every event map holds once derived, from the own events alone: a
// map holds its own events and its ancestors', and for each collision event among them one entry
// for each descendant of the target, but never more collision entries than there are objects.
// Parents first, so each definition adds its own to its parent's sum: no map is filled to find it.
uint64_t DerivedEventBound()
{
    const std::unordered_map<const CObjectDef*, uint32_t> depths = Depths();
    std::vector<CObjectDef*> order;
    ObjectTable_ForEach([&](CObjectDef* definition) { order.push_back(definition); });
    std::stable_sort(order.begin(), order.end(),
                     [&](const CObjectDef* a, const CObjectDef* b) { return depths.at(a) < depths.at(b); });
    std::unordered_map<const CObjectDef*, uint64_t> descendants;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->parent != nullptr) descendants[(*it)->parent] += 1 + descendants[*it];
    struct Sums {
        uint64_t other = 0;
        uint64_t collision = 0;
    };
    std::unordered_map<const CObjectDef*, Sums> sums;
    uint64_t bound = 0;
    for (CObjectDef* definition : order) {
        Sums own = definition->parent != nullptr ? sums[definition->parent] : Sums{};
        definition->events.ForEachLive([&](EventMap::Entry& entry) {
            if (EventKeyType(entry.key) != uint32_t(EventType_Collision)) {
                ++own.other;
                return;
            }
            const CObjectDef* target = ObjectHash_Find(int32_t(EventKeySubtype(entry.key)));
            const auto found = target != nullptr ? descendants.find(target) : descendants.end();
            own.collision += 1 + (found != descendants.end() ? found->second : 0);
        });
        sums[definition] = own;
        bound += own.other + std::min<uint64_t>(own.collision, uint64_t(ObjectCount) + 1);
    }
    return bound;
}

// Every event map back to its own events, then inherited and widened again over the hierarchy
// as it stands now.
void DeriveEvents()
{
    ObjectTable_ForEach([](CObjectDef* definition) { definition->RemoveDerivedEvents(); });
    InheritEventsParentsFirst();
    ObjectTable_ForEach([](CObjectDef* definition) { definition->BuildCollisionEvents(); });
}

// The definition and its descendants, each once, bounded by the object count.
std::vector<CObjectDef*> Subtree(CObjectDef* root)
{
    std::vector<CObjectDef*> subtree{root};
    for (size_t at = 0; at < subtree.size() && int32_t(subtree.size()) <= ObjectCount + 1; ++at) {
        subtree[at]->children.ForEachLive(
            [&](IntHashMap<CObjectDef*>::Entry& entry) { subtree.push_back(entry.value); });
    }
    return subtree;
}

// Adds or removes the subtree's instances in the allInstances lists of the root's ancestors.
void ForAncestorLists(CObjectDef* root, const std::vector<CObjectDef*>& subtree, bool add)
{
    ++ObjectInstanceListsVersion;
    int32_t steps = ObjectCount + 1;
    for (CObjectDef* ancestor = root->parent; ancestor != nullptr && steps > 0; ancestor = ancestor->parent, --steps) {
        for (CObjectDef* definition : subtree) {
            for (auto* node = definition->instances.head; node != nullptr; node = node->next) {
                if (add) ancestor->allInstances.Append(node->payload);
                else ancestor->allInstances.Remove(node->payload);
            }
        }
    }
}

}  // namespace

void ObjectTable_Init()
{
    Object_FreeAll();
    ObjectTable = new ObjectHash(ObjectBuckets);
}

bool Object_IndexValid(int32_t index) { return ObjectHash_Find(index) != nullptr; }

const char* Object_GetName(int32_t index)
{
    const CObjectDef* definition = ObjectHash_Find(index);
    return definition != nullptr && definition->name != nullptr ? definition->name : "<undefined>";
}

int32_t Object_FindByName(const char* text)
{
    int32_t found = -1;
    ObjectTable_ForEach([&](CObjectDef* definition) {
        if (found < 0 && definition->name != nullptr && std::strcmp(definition->name, text) == 0)
            found = definition->index;
    });
    return found;
}

CEvent* Object_NewEvent(int32_t codeIndex, int32_t owner, uint64_t key)
{
    ++ObjectEventsVersion;  // its caller inserts it into an event map next
    Events.push_back(std::make_unique<CEvent>(CEvent{codeIndex, owner, key}));
    return Events.back().get();
}

void Object_Insert(CObjectDef* definition)
{
    ++ObjectEventsVersion;
    ObjectTable->Add(definition->index, definition);
    SetByIndex(definition->index, ObjectTable->Find(definition->index));
}

void Object_InsertNamed(int32_t index)
{
    auto* definition = new CObjectDef(index);
    char name[48];
    std::snprintf(name, sizeof name, "%s%d", kInternalObjectName, index);
    definition->SetName(name);
    Object_Insert(definition);
}

bool Object_LinkHierarchy(uint64_t eventLimit)
{
    CutParentCycles();
    ObjectTable_ForEach([](CObjectDef* definition) {
        definition->parent = LinkedParent(definition);
        if (definition->parent != nullptr) definition->parent->children.Insert(definition->index, definition);
    });
    if (eventLimit != UINT64_MAX && DerivedEventBound() > eventLimit) return false;
    const int64_t start = MicrosecondClock();
    DeriveEvents();
    ErrorConsolePrintf("Collision Event time(microsecs)=%ld\n", long(MicrosecondClock() - start));
    return true;
}

bool Object_Prepare()
{
    DebugConsolePrintf("Preparing %d objects:\n", ObjectCount);
    return true;
}

void Object_SetParent(CObjectDef* definition, int32_t parentIndex)
{
    const std::vector<CObjectDef*> subtree = Subtree(definition);
    ForAncestorLists(definition, subtree, false);
    if (definition->parent != nullptr) definition->parent->children.Remove(definition->index);
    definition->parentIndex = parentIndex < 0 ? -1 : parentIndex;
    definition->parent = LinkedParent(definition);
    if (definition->parent != nullptr) definition->parent->children.Insert(definition->index, definition);
    ForAncestorLists(definition, subtree, true);
    DeriveEvents();
    ObjectTable_ForEach(Object_InheritCollisionTarget);
}

int32_t Object_Add()
{
    if (ObjectTable == nullptr) ObjectTable_Init();
    if (ObjectCount >= ObjectIndexLimit) {
        ScriptError("Too many objects: object indices end at %d", ObjectIndexLimit - 1);
        return -1;
    }
    Object_InsertNamed(ObjectCount);
    return ObjectCount++;
}

// The definition's children, its parent's children map and its instances (those changing away
// from it included) would otherwise keep pointers to the freed definition. The placeholder object
// stays: the runner's own instances (camera and layer scripts, the debugger's) stand on it without
// being listed under it.
bool Object_Delete(int32_t index)
{
    CObjectDef* definition = ObjectHash_Find(index);
    if (definition == nullptr) return true;
    if (index == Run_PlaceholderObjectIndex && IsInternalObject(definition)) return false;
    definition->children.ForEachLive([](IntHashMap<CObjectDef*>::Entry& entry) {
        entry.value->parent = nullptr;
        entry.value->parentIndex = -1;
    });
    if (definition->parent != nullptr) definition->parent->children.Remove(index);
    while (definition->instances.head != nullptr) {
        CInstance* instance = definition->instances.head->payload;
        definition->RemoveInstance(instance);
        if (instance->objectDefinition == definition) instance->objectDefinition = nullptr;
        if (instance->previousObjectDefinition == definition) instance->previousObjectDefinition = nullptr;
    }
    ObjectTable->Remove(index);
    SetByIndex(index, ObjectTable->Find(index));
    return true;
}

void Object_InheritCollisionTarget(CObjectDef* definition)
{
    constexpr uint32_t markers = ObjectFlag_InCollisionEvents | ObjectFlag_CollisionTarget;
    if (definition == nullptr || (definition->flags & markers) != 0) return;
    int32_t steps = ObjectCount + 1;
    for (const CObjectDef* ancestor = definition->parent; ancestor != nullptr && steps > 0;
         ancestor = ancestor->parent, --steps) {
        if (ancestor->flags & markers) {
            definition->flags |= ObjectFlag_CollisionTarget;
            return;
        }
    }
}

void Object_ClearAllInstanceLists()
{
    ObjectTable_ForEach([](CObjectDef* definition) { definition->ClearInstanceLists(); });
}

void Object_FreeAll()
{
    // An instance no room held goes only when the collector runs, which may be after this: it
    // must not reach back into its object's freed lists then.
    ObjectTable_ForEach([](CObjectDef* definition) {
        for (auto* node = definition->instances.head; node != nullptr; node = node->next) node->payload->objectDefinition = nullptr;
    });
    ++ObjectEventsVersion;
    ++ObjectInstanceListsVersion;
    Definitions.clear();
    ObjectsByIndex = nullptr;
    ObjectsByIndexCount = 0;
    delete ObjectTable;
    ObjectTable = nullptr;
    ObjectCount = 0;
    Run_PlaceholderObjectIndex = 0;
    AnyObjectManaged = false;
    ObjectSpriteFlags = 0;
    Events.clear();
}
