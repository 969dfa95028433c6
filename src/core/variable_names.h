// Variable names and ids: every struct member, instance variable and global variable that is not
// a builtin is addressed by an id from 100000; this table gives a name its id and back. Main
// thread only. Names are copied, and ids are never reused while the game runs.
#pragma once

#include <cstdint>

constexpr int32_t VariableIdBase = 100000;

// The id of a name met at run time, added when new.
int32_t VarName_FindOrAdd(const char* name);

// The id of a known name, or -1.
int32_t VarName_Find(const char* name);

// The name of an id; "<unknown variable>" for an id no name has.
const char* VarName_GetName(int32_t id);
