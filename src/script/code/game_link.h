// The descriptor through which the natively compiled game hands the runner its tables at load
// time: its variable, builtin and function records, whose ids the loader writes, and the head of
// its trace frames. The program (or a test) registers the game's fill function before start-up;
// the loader's first pass fills the runner's own descriptor from it when the data file carries no
// bytecode, and leaves CurrentGameLink null for a file that runs its own code.
// Invariant: CurrentGameLink is null or the filled descriptor, never half filled.
#pragma once

#include "core/errors/stack_trace.h"
#include "script/code/script.h"

#include <cstdint>

struct GameLink {
    const uint8_t* builtInData;  // a data image built into the executable; null: read from disk
    uint32_t builtInDataSize;
    int32_t ownVariableCount;   // the game's own (global) variable names; used when at least 1
    int32_t instanceSlotCount;  // slots of new instances and structs; used when at least 1
    int32_t functionCount;      // entries of functionTable
    LinkRecord** variableRecords;  // null-terminated: the own variable names first, then the others used
    LinkRecord** builtinRecords;   // null-terminated: the builtins the game calls
    LinkFunctionEntry* functionTable;
    StackTraceFrame** stackTraceHead;
};

// The game's fill function fills every field and returns false.
using GameLinkFillFn = bool (*)(GameLink* link);

// Null when the program has no compiled game.
extern GameLink* CurrentGameLink;

// Set before start-up by the program that carries the compiled game; null forgets it.
void GameLink_SetFill(GameLinkFillFn fill);

// Fills the runner's descriptor from the registered fill function and makes it current; leaves
// CurrentGameLink null when none is registered.
void GameLink_Load();

// The slot count of new structs and methods: the link's, when it has at least one.
uint32_t GameLink_InstanceSlotCount();

// Code objects and scripts take the compiled form while the current link carries a function
// table; a game without one runs the bytecode of its data file.
inline bool Code_NativeMode() { return CurrentGameLink != nullptr && CurrentGameLink->functionTable != nullptr; }

// The entry of a code index in the current link's function table, or null when the index lies
// outside the table. Inline, because every event of a compiled game runs through it.
inline LinkFunctionEntry* LinkFunction_Get(int32_t index)
{
    if (!Code_NativeMode() || index < 0 || index >= CurrentGameLink->functionCount) return nullptr;
    return &CurrentGameLink->functionTable[index];
}
