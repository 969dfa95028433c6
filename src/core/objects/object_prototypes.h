// The shared prototypes of plain structs ("[[Object]]"), method values ("[[Method]]") and
// instances ("[[Instance]]"), each built on first use and kept alive as a root, and the text of
// a struct that their "toString" members render. Main thread only.
#pragma once

#include "core/text/text_buffer.h"
#include "core/values/value.h"

#include <cstdint>

class KWObjectBase;

// Makes a new struct a plain object: extensible, class "Object", the default property hooks and
// the "[[Object]]" prototype.
void AttachObjectPrototype(KWObjectBase* object);

KWObjectBase* Method_GetPrototype();
KWObjectBase* Instance_GetPrototype();

// The "toString" builtin of plain structs: the text of its self.
void StructToText(RValue& result, KWObjectBase* self, KWObjectBase* other, int32_t argc, RValue* args);

// "{ name : value, ... }" over the struct and then each prototype, members of the map only.
void Struct_ToText(TextBuffer* output, KWObjectBase* object);
