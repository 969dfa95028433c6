/*
 * Defines the shared list itself, which starts out empty.
 */
#include "shell/carried_instances.h"

std::vector<CarriedInstance> CarriedInstances;
