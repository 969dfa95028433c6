/*
 * Empties the handle tables kind by kind. Maps and lists go through their own destroy functions by
 * handle, while the other kinds share a template that takes each pointer out of its table and
 * deletes it.
 */
#include "stdlib/containers/ds_teardown.h"

#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_priority.h"
#include "stdlib/containers/ds_queue.h"
#include "stdlib/containers/ds_stack.h"

namespace {

// Container must be the class stored under kind, because the cast is unchecked.
template <typename Container>
void DestroyEvery(int32_t kind)
{
    for (int32_t handle = 0; handle < DsTable_Of(kind).used; ++handle)
        delete static_cast<Container*>(DsTable_Take(kind, handle));
}

}  // namespace

void Ds_DestroyAll()
{
    DsMutexLock lock;
    for (int32_t handle = 0; handle < DsTable_Of(DsKind_Map).used; ++handle) DsMap_Destroy(handle);
    for (int32_t handle = 0; handle < DsTable_Of(DsKind_List).used; ++handle) DsList_Destroy(handle);
    DestroyEvery<CDS_Stack>(DsKind_Stack);
    DestroyEvery<CDS_Queue>(DsKind_Queue);
    DestroyEvery<CDS_Grid>(DsKind_Grid);
    DestroyEvery<CDS_Priority>(DsKind_Priority);
}
