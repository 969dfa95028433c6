// Running a script of the script table by id. Until the VM runs bytecode scripts, only the
// compiled function of a compiled game runs; a script without one has nothing to run.
#pragma once

#include <cstdint>

class KWObjectBase;
struct RValue;

// 0 when the id names no script, 1 when the run succeeded or there was nothing to run. Ids below
// 100000 are taken as indices. The argument values 0 .. argc-1 are left undefined afterwards.
uint8_t Script_Run(int32_t id, KWObjectBase* self, KWObjectBase* other, int32_t argc, RValue* result, RValue* args);
