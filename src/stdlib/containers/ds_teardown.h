// Game-end teardown of the ds_* containers.
#pragma once

// Destroys every container of every kind under "DsMutex": maps and lists first, with the
// nested-destroy rule, then stacks, queues, grids and priority queues. The used counts stay.
void Ds_DestroyAll();
