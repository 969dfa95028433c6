/*
 * Defines the one CarriedInstances vector, which starts out empty.
 */
#include "shell/objects/carried_instances.h"

std::vector<CarriedInstance> CarriedInstances;
