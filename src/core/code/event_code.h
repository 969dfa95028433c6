// Runs the code of an object's event by its code index. Until code objects are built, the code
// indices reach native functions through EventCodes, a table the program (or a test) fills; an
// index without a function runs nothing. Called by CEvent::Execute, main thread only.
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
