// Plain structs made and filled from native code: the runner interface's struct entries and the
// extension options struct. Each takes the struct as a script value; a value that holds no object
// is left alone. Main thread only.
#pragma once

#include <cstdint>

struct RValue;

// out := a new empty plain struct (extensible, class "Object", the shared object prototype).
void Struct_Create(RValue* out);
void Struct_AddBool(RValue* object, const char* name, bool value);
void Struct_AddReal(RValue* object, const char* name, double value);
// Stored as a real.
void Struct_AddInt32(RValue* object, const char* name, int32_t value);
void Struct_AddInt64(RValue* object, const char* name, int64_t value);
void Struct_AddValue(RValue* object, const char* name, const RValue* value);
void Struct_AddText(RValue* object, const char* name, const char* text);
// The member's value, or null.
RValue* Struct_FindMember(RValue* object, const char* name);
// Up to *count names of the struct's own members in member-map order, the number written back
// through `count`; answers how many members the struct has.
int32_t Struct_GetMemberNames(RValue* object, const char** names, int32_t* count);
