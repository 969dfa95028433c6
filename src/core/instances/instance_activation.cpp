// Activating an instance: the flag changes at once, the room's lists only when the pass's
// pending changes are applied.
#include "core/instances/instance.h"

#include "core/instances/instance_table.h"

#include <algorithm>

void CInstance::Activate()
{
    if ((flags & InstanceFlag_InInactiveList) &&
        std::find(ActivationChangedInstances.begin(), ActivationChangedInstances.end(), this) ==
            ActivationChangedInstances.end())
        ActivationChangedInstances.push_back(this);
    flags &= ~InstanceFlag_Deactivated;
}
