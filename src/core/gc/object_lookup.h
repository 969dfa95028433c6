// The collector's answer to an address an outsider hands in (the debugger sends back addresses it
// was given): the live object that starts exactly there, found in the object table without
// reading anything at the address. Main thread, or a thread serving while the main thread waits.
#pragma once

#include <cstdint>

class KWObjectBase;

// Null when no live object of the table starts at `address`.
KWObjectBase* GcFindObject(uint64_t address);
