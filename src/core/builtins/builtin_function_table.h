// The table of every builtin function scripts can call, filled by the modules' registration at
// start-up and read by index when compiled code or the VM calls a builtin. A builtin's index is
// its function id; scripts (100000 + n) and extension functions (500000 + n) share that id space
// (script/code/function_lookup.h). Invariant: entries[0..count) are set, each name is its own
// allocation that never moves (callers keep pointers to it), and nothing changes the table while
// games run.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class KWObjectBase;

// Self and other are instances, or structs when a builtin runs as a method. Builtins may throw
// script errors, so they are never noexcept.
using BuiltinFn = void (*)(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);

struct BuiltinFunctionEntry {
    char* name;
    BuiltinFn function;
    int32_t argumentCount;  // -1: any number
};

struct BuiltinFunctionTable {
    BuiltinFunctionEntry* entries;
    int32_t count;
    int32_t capacity;
    uint32_t generation;  // counts the times the table was freed, so a registration can tell it is still in place
    uint32_t layout;      // counts the times the entries moved (freed or grown), so a bound entry can tell it is still valid;
                          // from 1, so that 0 is never a layout and marks a record never bound
};

extern BuiltinFunctionTable BuiltinFunctions;

constexpr int32_t FunctionId_ScriptBase = 100000;
constexpr int32_t FunctionId_ExtensionBase = 500000;

// Appends without looking for an entry of the same name (one module registers a name twice, and
// ids follow every entry); the table grows by 500 entries.
void Builtin_Register(const char* name, BuiltinFn function, int32_t argumentCount);

// Runs a builtin with argc arguments at args. A builtin of a fixed count reads that many without
// looking at argc, so a call with fewer gets the missing ones as undefined values in a padded copy
// (the first argc go back to args afterwards); its argument getters then report them. Every
// caller of a builtin by its table entry goes through here.
void Builtin_CallPadded(const BuiltinFunctionEntry& entry, RValue& result, KWObjectBase* self, KWObjectBase* other,
                        int32_t argc, RValue* args);
inline void Builtin_Call(const BuiltinFunctionEntry& entry, RValue& result, KWObjectBase* self, KWObjectBase* other,
                         int32_t argc, RValue* args)
{
    if (argc >= entry.argumentCount) return entry.function(result, self, other, argc, args);
    Builtin_CallPadded(entry, result, self, other, argc, args);
}

// The first builtin of that name, or -1.
int32_t Builtin_FindIndex(const char* name);

// Fills the outputs for 0 <= index < count; any other index writes nothing.
void Function_GetEntry(int32_t index, const char** name, BuiltinFn* function, int32_t* argumentCount);

// Swaps the function of the first entry of that name; nothing happens when there is none.
void Function_Replace(const char* name, BuiltinFn function);

// Frees every entry and moves the table to its next generation.
void Function_FreeTable();

inline int32_t Function_Count() { return BuiltinFunctions.count; }
