// The instance-code table: the creation and pre-create code objects of the instances that room
// records place, in slots the ROOM reader registers. Rooms fill it while the ROOM chunk is read;
// room start reads it by slot. Main thread only.
// Invariant: a slot's code object lives until the table is freed; a slot may hold none.
#pragma once

#include <cstdint>

class CCode;

// Appends a slot holding a code object for the code index (none for -1) and answers the slot.
int32_t Code_RegisterInstanceCode(int32_t codeIndex, int32_t kind);
// The code object of a slot; null out of range or for an empty slot.
CCode* Code_GetByIndex(int32_t slot);
void Code_FreeInstanceCodes();
