// The object table: every CObjectDef keyed by its object index (a CHash of 512 buckets), the
// object count (also the next free index; deleting never lowers it), the internal object and the
// CEvent records of every definition. Filled by the OBJT reader, grown by Object_Add, freed by
// Object_FreeAll at shutdown. Main thread only.
// Invariant: object indices stay below 100000, where instance ids begin.
#pragma once

#include "core/collections/chained_hash_map.h"
#include "script/instances/object_definition.h"

#include <cstdint>

constexpr int32_t ObjectIndexLimit = 100000;

using ObjectHash = CHash<CObjectDef, true>;

extern ObjectHash* ObjectTable;  // null before ObjectTable_Init and after Object_FreeAll
extern int32_t ObjectCount;
extern int32_t Run_PlaceholderObjectIndex;
extern bool AnyObjectManaged;
extern uint32_t ObjectSpriteFlags;  // bit 31 of every sprite field that carried it (read by the overlay)
// Moves on whenever a definition, its parent or its event map may have changed: an event found
// under one value is the one a lookup would find while the value stays (event dispatch keeps the
// last one it found).
extern uint64_t ObjectEventsVersion;

void ObjectTable_Init();

// The table's definitions by object index, null where it has none: dispatch, with-statements and
// reads through an object index look up an object on every use, and this takes one load where the
// table walks a bucket.
extern CObjectDef* const* ObjectsByIndex;
extern int32_t ObjectsByIndexCount;

// Moves on whenever an object's list of its own and descendants' instances, or the definition at
// an index, may have changed: the first instance listed under an object stays the one found while
// the value stays.
extern uint64_t ObjectInstanceListsVersion;

inline CObjectDef* ObjectHash_Find(int32_t index)
{
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(ObjectsByIndexCount) ? ObjectsByIndex[index] : nullptr;
}
bool Object_IndexValid(int32_t index);
const char* Object_GetName(int32_t index);  // "<undefined>" when absent
int32_t Object_FindByName(const char* text);

// A new event record defined under `key`, owned by the table until Object_FreeAll.
CEvent* Object_NewEvent(int32_t codeIndex, int32_t owner, uint64_t key);

// Inserts a definition made by the loader under its own index.
void Object_Insert(CObjectDef* definition);
// Inserts a new definition at `index` named "__KWInternalObject__<index>".
void Object_InsertNamed(int32_t index);

// Links parents and children (cutting any cycle of parents with a report), then completes every
// event map: inherited events, then widened collision events. When the maps could hold more than
// `eventLimit` entries in all, they stay as they are and the answer is false.
bool Object_LinkHierarchy(uint64_t eventLimit = UINT64_MAX);

bool Object_Prepare();

// Moves the definition under the parent `parentIndex` (none when negative): the children maps,
// the instance lists of the old and the new ancestors, every event map's inherited and widened
// events and the inherited collision targets follow. The caller refuses a cycle first.
void Object_SetParent(CObjectDef* definition, int32_t parentIndex);

// A new definition at index ObjectCount named "__KWInternalObject__<index>"; -1, with a script
// error, once the indices are used up.
int32_t Object_Add();
// Frees the definition; its children lose their parent and its instances their definition. False,
// with nothing freed, for the placeholder object, which the runner's own instances stand on.
bool Object_Delete(int32_t index);

void Object_ClearAllInstanceLists();
// An object whose own flags carry neither collision marker becomes a collision target when an
// ancestor carries either, so instances entering a room are found by collision events of parents.
void Object_InheritCollisionTarget(CObjectDef* definition);
void Object_FreeAll();

// Visits every definition in table order.
template <typename Visit>
void ObjectTable_ForEach(Visit visit)
{
    if (ObjectTable == nullptr) return;
    for (int32_t b = 0; b <= ObjectTable->mask; ++b) {
        for (ObjectHash::Node* node = ObjectTable->buckets[b].first; node != nullptr; node = node->next)
            visit(node->value);
    }
}
