// The global variables: members of the global object keyed by variable id, their reads and
// writes for compiled code and the VM, the per-id global flags, and their block of the game save.
// Invariant: the flags cover exactly flagCount ids from 100000; the array owner is the same after
// a global read as before it. Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class IBuffer;

// False when no global variables exist (no global object, or one without member capacity). An
// unset variable named like a builtin function reads as a method value calling that builtin.
bool Variable_GlobalRead(int32_t id, int32_t arrayIndex, RValue* out, bool byReference, bool forWrite);

// A variable written for the first time gets the member flags 7; others keep theirs.
void Variable_GlobalWrite(int32_t id, int32_t arrayIndex, const RValue* value);

bool Variable_IsGlobalFlagged(int32_t id);

// 10,000 flags, all clear.
void Variable_Global_Init();
void Variable_Global_Free();

void Variable_SaveGlobals(IBuffer* buffer);

// Refuses ("Save game format has changed") a save of another global-variable count, or whose flag
// count exceeds 10,000 or the bytes left.
bool Variable_LoadGlobals(IBuffer* buffer);
