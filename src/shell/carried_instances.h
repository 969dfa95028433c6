// The persistent instances that room end carries to the next room, each with the name of the
// layer it stood on (null for a dynamic layer). Room end fills the list; the room being left takes
// them out of its lists, and room start skips the room records with their ids and places them.
// Main thread only.
#pragma once

#include <vector>

class CInstance;

struct CarriedInstance {
    CInstance* instance = nullptr;
    const char* layerName = nullptr;
};

extern std::vector<CarriedInstance> CarriedInstances;
