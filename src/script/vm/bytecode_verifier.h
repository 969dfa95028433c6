// The type check of bytecode, which comes from outside (the data file, the debugger's fragments).
// Every instruction reads its items by the types its word names; the check follows the kinds of
// the items on a call level's stack along every path from an entry, so that no instruction takes
// an int32 or a double as a value, a string record or a with-block record, and two paths meeting
// at an instruction bring the same kinds. Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct DispatchTable;

// Checks the code reachable from the instruction at `start` and records the shapes it found in the
// table; empty when the code may run, else why not (the table is then left as it was).
std::string BytecodeVerifier_Check(DispatchTable& table, const uint8_t* bytes, int32_t start);

// Whether a catch at `target` may take a value laid `depth` bytes above its level's base (the
// value included) while the level was running instruction number `at`: the catch's verified stack
// is the value on top of items the instruction left untouched.
bool BytecodeVerifier_CatchFits(const DispatchTable& table, int32_t at, int32_t target, uint64_t depth);

// The item a typed operator leaves (no value operands, no rule mode), from its opcode and its
// operands' types; 0 when it fails whatever the operands hold.
uint8_t BytecodeVerifier_TypedResult(uint32_t opcode, uint32_t leftType, uint32_t rightType);
