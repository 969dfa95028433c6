// A struct's own members as text (the "toString" of error structs). Unlike the prototype-walking
// text of plain structs (object_prototypes.h), this reads the struct's own member map only.
// Nesting is bounded: a struct met again inside itself or nested past the value text's limit
// renders as the recursion warning. Main thread only.
#pragma once

#include "core/text/text_buffer.h"
#include "core/values/value.h"

#include <cstdint>

class KWObjectBase;

// "{ name : value, ... }" over the struct's own members that are not unset.
void StructToOwnText(RValue* out, KWObjectBase* object);

// The builtin form of StructToOwnText: the text of self.
void F_StructOwnText(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args);

// "name : text" of one member, read as scripts read it (an accessor shows its getter's value).
void StructText_AppendMember(TextBuffer* output, KWObjectBase* object, int32_t id, RValue* cell);

// Error objects and native functions keep a link in the member with key 0, which is no variable
// of theirs: renderers and enumerations skip it.
bool IsHiddenMemberKey(const KWObjectBase* object, int32_t key);
