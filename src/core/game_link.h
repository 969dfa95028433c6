// The descriptor through which the natively compiled game hands the runner its tables at load
// time. Until the compiled-code interface is built it carries only the two counts the data-file
// loader uses; the program (or a test) points CurrentGameLink at its descriptor before loading.
#pragma once

#include <cstdint>

struct GameLink {
    int32_t ownVariableCount;   // the game's own (global) variable names; used when at least 1
    int32_t instanceSlotCount;  // slots of new instances and structs; used when at least 1
};

// Null when the program has no compiled game.
extern GameLink* CurrentGameLink;
