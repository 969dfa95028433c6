// Running a script of the script table by id: its bytecode on the VM, or the compiled function of
// a compiled game; a script with neither has nothing to run.
#pragma once

#include <cstdint>

class KWObjectBase;
struct RValue;

// 0 when the id names no script, 1 when the run succeeded or there was nothing to run, 2 when an
// error ended a bytecode run (the pending error text then says "In script <name>:" first). Ids
// below 100000 are taken as indices. The argument values 0 .. argc-1 are left undefined afterwards.
uint8_t Script_Run(int32_t id, KWObjectBase* self, KWObjectBase* other, int32_t argc, RValue* result, RValue* args);
