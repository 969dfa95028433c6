// Native property accessors: objects of kind 4 that make an engine object's member a computed
// one. Slot 0 holds the bound self (null: whichever object is accessed), slot 1 the getter and
// slot 2 the setter, each a pointer value. The array element routines call them when a value or
// element holds one. Main thread only.
#pragma once

#include "core/methods/compiled_function.h"
#include "core/objects/kw_object_base.h"
#include "core/values/value.h"

#include <cstdint>

KWObjectBase* CreatePropertyAccessor(KWObjectBase* boundSelf, CompiledFn getter, CompiledFn setter);

// True for an object value (whole kind word 6) holding an accessor. Inline: every element and
// member write asks it, and for any value but an object it is one comparison.
inline bool IsPropertyAccessor(const RValue* value)
{
    return value->kind == ValueKind_Object && value->object && value->object->objectKind == ObjectKind_Accessor;
}

// Calls the getter with the bound self, else `self`, and the index as an int64 argument.
void PropertyAccessor_Get(RValue* result, KWObjectBase* accessor, KWObjectBase* self, int32_t index);

// Calls the setter likewise with the new value followed by the index.
void PropertyAccessor_Set(KWObjectBase* accessor, KWObjectBase* self, const RValue* value, int32_t index);
