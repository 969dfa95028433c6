// Runs the code of an object's event by its code index. A compiled game calls the entry of that
// index in its game link; a game of bytecode runs the CODE entry of that index on the VM, through
// a code object made on first use and kept until the data image goes. An index with neither runs
// nothing. Called by CEvent::Execute, main thread only.
#pragma once

#include <cstdint>

class CCode;
class CInstance;

void EventCode_Execute(CInstance* self, CInstance* other, int32_t codeIndex);

// The code object the bytecode of that index runs through, made on first use; null for a compiled
// game or an index without a CODE entry.
CCode* EventCode_Object(int32_t codeIndex);

// Frees the bytecode events' code objects, which read the data image.
void EventCode_FreeCodeObjects();
