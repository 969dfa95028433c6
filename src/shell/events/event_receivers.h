// The receivers of an event pass: every instance of every object listed for the event, in list
// order, that the pass reaches. Shared by the event pass files; main thread only.
#pragma once

#include "core/collections/linked_list.h"
#include "script/instances/instance.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "shell/frame/tick.h"
#include "shell/objects/object_lists.h"

// The next node is read before the visit runs: instances leave object lists only between passes.
// A visit that deletes the object (object_delete) frees its list, so its walk ends there.
template <typename Visit>
void ForEachReceiver(int32_t type, int32_t subtype, int64_t serial, Visit visit)
{
    for (int32_t objectIndex : ObjectLists_Get(type, subtype)) {
        CObjectDef* definition = ObjectHash_Find(objectIndex);
        if (definition == nullptr) continue;
        for (SLinkedListNode<CInstance>* node = definition->instances.head; node != nullptr;) {
            SLinkedListNode<CInstance>* next = node->next;
            if (EventPass_Reaches(node->payload, serial)) visit(node->payload);
            if (ObjectHash_Find(objectIndex) != definition) break;
            node = next;
        }
    }
}
