/*
 * Defines the single list, empty at first, of instances carried between rooms.
 */
#include "rooms/rooms/carried_instances.h"

std::vector<CarriedInstance> CarriedInstances;
