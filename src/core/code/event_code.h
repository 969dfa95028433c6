// Runs the code of an object's event by its code index. A compiled game reaches its native
// functions through EventCodes, a table the program (or a test) fills; a game of bytecode runs the
// CODE entry of that index on the VM, through a code object made on first use and kept until the
// data image goes. An index with neither runs nothing. Called by CEvent::Execute, main thread only.
#pragma once

#include <cstdint>

class CInstance;

using EventCodeFunction = void (*)(CInstance* self, CInstance* other);

struct EventCodeTable {
    const EventCodeFunction* functions = nullptr;
    int32_t count = 0;
};

extern EventCodeTable EventCodes;

void EventCode_Execute(CInstance* self, CInstance* other, int32_t codeIndex);

// Frees the bytecode events' code objects, which read the data image.
void EventCode_FreeCodeObjects();
