/*
 * Destroys nested containers with a work stack. Collect turns a marked value into a table lookup,
 * a stamp check and a queued entry; Finish pops entries and hands this pass to each container's
 * release, so what is found there lands on the same stack. Queued containers have already left
 * their table, so a pass has to end in Finish or they stay allocated.
 */
#include "stdlib/containers/ds_nested_destroy.h"

#include "core/text/number_truncation.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"

namespace {

// Passes are numbered from 1, so a new container's stamp 0 is in none. Taken under "DsMutex".
uint32_t DestroyCounter = 0;

// The handle a marked value holds; marks are set on numbers, anything else names no container.
int32_t MarkedHandle(const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Bool: return TruncateToInt32(value->real);
    case ValueKind_Int32:
    case ValueKind_Ref: return value->i32;
    case ValueKind_Int64: return static_cast<int32_t>(value->i64);
    default: return -1;
    }
}

uint32_t* StampOf(int32_t kind, void* container)
{
    return kind == DsKind_Map ? &static_cast<CDS_Map*>(container)->stamp : &static_cast<CDS_List*>(container)->stamp;
}

}  // namespace

// The counter wraps from 4294967295 to 0, the stamp of a fresh container, so a second increment
// makes that pass 1.
DsNestedDestroy::DsNestedDestroy() : pass_(++DestroyCounter == 0 ? ++DestroyCounter : DestroyCounter) {}

void DsNestedDestroy::Collect(const RValue* value)
{
    if ((value->kind & (DsMark_Map | DsMark_List)) == 0) return;
    const int32_t kind = (value->kind & DsMark_Map) != 0 ? DsKind_Map : DsKind_List;
    const int32_t handle = MarkedHandle(value);
    void* container = DsTable_Find(kind, handle);
    if (container == nullptr) return;
    uint32_t* stamp = StampOf(kind, container);
    if (*stamp == pass_) return;
    *stamp = pass_;
    DsTable_Take(kind, handle);
    work_.push_back({kind, container});
}

void DsNestedDestroy::Finish()
{
    while (!work_.empty()) {
        // Copied and popped first, because the release below may push onto work_ and move its
        // storage.
        const Work work = work_.back();
        work_.pop_back();
        if (work.kind == DsKind_Map) {
            auto* map = static_cast<CDS_Map*>(work.container);
            map->ReleaseEntries(this);
            delete map;
        } else {
            auto* list = static_cast<CDS_List*>(work.container);
            list->ReleaseElements(this);
            delete list;
        }
    }
}
