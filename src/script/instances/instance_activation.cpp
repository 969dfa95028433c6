// Activating and deactivating an instance: the flag changes at once, the room's lists only when
// the pass's pending changes are applied. Every change of the flag tells the list snapshots.
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"

namespace {

void AddActivationChange(CInstance* instance) { PendingList_Add(Run_ActivationChangeList, instance); }

void NoteListsChanged(uint32_t before, uint32_t after)
{
    if ((before ^ after) & InstanceFlag_Deactivated) ActiveInstancesChanged = DeactivatedInstancesChanged = true;
}

}  // namespace

void CInstance::Activate()
{
    const uint32_t before = flags;
    if (flags & InstanceFlag_InInactiveList) AddActivationChange(this);
    if (flags & InstanceFlag_Deactivated) CollisionTree_QueueInstance(this);
    flags &= ~InstanceFlag_Deactivated;
    NoteListsChanged(before, flags);
}

void CInstance::Deactivate()
{
    const uint32_t before = flags;
    if (!(flags & InstanceFlag_InInactiveList)) AddActivationChange(this);
    flags |= InstanceFlag_Deactivated;
    NoteListsChanged(before, flags);
}
