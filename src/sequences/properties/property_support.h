// What the property accessors of the sequence objects share: reading the index an accessor was
// called with, answering numbers, texts, objects and arrays of objects, and taking a script
// array's elements apart.
#pragma once

#include "core/objects/kw_object_base.h"
#include "core/values/value.h"

#include <cstdint>
#include <string>

class RefDynamicArrayOfRValue;

// The index argument; ArrayIndex_None for a plain property access.
inline int32_t PropertyIndex(const RValue* argument) { return int32_t(argument->i64); }

// Reports "trying to index a property which is not an array" and answers true when an index
// came with the access.
bool Property_RefuseIndex(const RValue* indexArgument);

RValue* Property_AnswerReal(RValue* result, double number);
// A new string holding a copy of the text; an empty string for none.
RValue* Property_AnswerText(RValue* result, const char* text);
RValue* Property_AnswerObject(RValue* result, KWObjectBase* object);
// A new array of `count` objects, element i being at(i).
template <typename At>
RValue* Property_AnswerObjects(RValue* result, int32_t count, At at);

// Conversions of written values: NaN and values past the range saturate.
float Property_Float(const RValue* value);
int32_t Property_Int32(const RValue* value);
std::string Property_Text(const RValue* value);

// The elements of the array a written value holds (count 0 and not null for an empty one); null
// when it holds no array.
// `storageMissing` is set for an array that reports elements but has no storage.
const RValue* Property_Elements(const RValue* value, int32_t& count, bool& storageMissing);
// The object an element holds when it is of that object kind; null otherwise.
KWObjectBase* Property_ObjectOfKind(const RValue* element, int32_t objectKind);

void Property_NewArray(RValue* result);
void Property_PushObject(RValue* array, KWObjectBase* object);

template <typename At>
RValue* Property_AnswerObjects(RValue* result, int32_t count, At at)
{
    Property_NewArray(result);
    for (int32_t i = 0; i < count; ++i) Property_PushObject(result, at(i));
    return result;
}
