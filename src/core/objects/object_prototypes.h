// The shared prototypes of plain structs ("[[Object]]"), method values and native function objects
// (two distinct "[[Method]]" objects) and instances ("[[Instance]]"), each built on first use and kept alive as a root, and the text of
// a struct that their "toString" members render. Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"
#include "core/text/text_buffer.h"
#include "core/values/value.h"

#include <cstdint>

class KWObjectBase;

// A shared prototype: a root struct without prototype, kept in *holder, whose "toString" (when
// given) is a native function.
KWObjectBase* Prototype_BuildShared(KWObjectBase** holder, const char* name, BuiltinFn toString);

// Makes a new struct a plain object: extensible, class "Object", the default property hooks and
// the "[[Object]]" prototype.
void AttachObjectPrototype(KWObjectBase* object);

KWObjectBase* Method_GetPrototype();
// The prototype of native function objects, apart from that of method values.
KWObjectBase* NativeFunction_GetPrototype();
KWObjectBase* Instance_GetPrototype();

// The "toString" builtin of plain structs: the text of its self.
void F_StructToText(RValue& result, KWObjectBase* self, KWObjectBase* other, int32_t argc, RValue* args);

// "{ name : value, ... }" over the struct and then each prototype, members of the map only.
void Struct_ToText(TextBuffer* output, KWObjectBase* object);
