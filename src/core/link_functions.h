// The compiled function table that the game link hands over: code objects and scripts of a
// compiled game find their native functions here by code index. Filled when the runner starts
// loading the game, read on the main thread. A game without one runs the bytecode of its data file.
#pragma once

#include "core/script.h"

#include <cstdint>

struct LinkFunctionTable {
    LinkFunctionEntry* entries = nullptr;
    int32_t count = 0;
};

extern LinkFunctionTable LinkFunctions;

// Code objects take the compiled form while the link carries a function table.
inline bool Code_NativeMode() { return LinkFunctions.entries != nullptr; }

// The entry of a code index, or null when the index lies outside the table.
inline LinkFunctionEntry* LinkFunction_Get(int32_t index)
{
    return index >= 0 && index < LinkFunctions.count ? &LinkFunctions.entries[index] : nullptr;
}
