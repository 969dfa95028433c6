// The persistent instances that room end carries to the next room, each with a copy of the name
// of the layer it stood on (none for a dynamic layer): the room it came from may be deleted before
// the next one starts. Room end fills the list and takes the instances out of the room being left;
// room start skips the room records with their ids and places them. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

class CInstance;

struct CarriedInstance {
    CInstance* instance = nullptr;
    std::optional<std::string> layerName;
};

extern std::vector<CarriedInstance> CarriedInstances;
