// The table of builtin functions: one entry per builtin, in registration order, whose index is
// the builtin's function id. Registration runs at start-up on the main thread; the table is
// read-only while the game runs.
#pragma once

#include <cstdint>

class KWObjectBase;
struct RValue;

using BuiltinFn = void (*)(RValue* result, KWObjectBase* self, KWObjectBase* other, int32_t argc, RValue* args);

struct BuiltinFunctionEntry {
    char name[64];
    BuiltinFn function;
    int32_t argumentCount;  // -1 for any number
};

void Builtin_Register(const char* name, BuiltinFn function, int32_t argumentCount);

// Fills the outputs for 0 <= index < count; leaves them untouched for any other index.
void Function_GetEntry(int32_t index, const char** name, BuiltinFn* function, int32_t* argumentCount);

int32_t Function_Count();
void Function_FreeTable();
