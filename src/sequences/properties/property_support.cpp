/*
 * Moves values between script RValues and native types for the property accessors. Getters refuse
 * an index or read it, then fill the result slot through the Answer functions; setters convert the
 * written value or split an array with Property_Elements and check objects with
 * Property_ObjectOfKind. Nothing is kept between calls except a constant placeholder for empty
 * arrays.
 */
#include "sequences/properties/property_support.h"

#include "core/arrays/array_results.h"
#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "core/text/text_buffer.h"
#include "core/values/value_conversion.h"
#include "core/values/value_text.h"
#include "sequences/model/sequence_object.h"

bool Property_RefuseIndex(const RValue* indexArgument)
{
    if (PropertyIndex(indexArgument) == ArrayIndex_None) return false;
    ScriptError("trying to index a property which is not an array");
    return true;
}

RValue* Property_AnswerReal(RValue* result, double number)
{
    *result = RValue_Real(number);
    return result;
}

RValue* Property_AnswerText(RValue* result, const char* text)
{
    RValueSetString(result, text != nullptr ? text : "");
    return result;
}

RValue* Property_AnswerObject(RValue* result, KWObjectBase* object)
{
    *result = RValue{.object = object, .flags = 0, .kind = ValueKind_Object};
    return result;
}

float Property_Float(const RValue* value) { return float(RValueToReal(value)); }

int32_t Property_Int32(const RValue* value) { return SequenceFloat_ToInt32(RValueToReal(value)); }

std::string Property_Text(const RValue* value)
{
    // The buffer lives only for this call, so the text is copied out by its length before
    // returning.
    ScopedTextBuffer text;
    RValueToText(&text.buffer, value);
    return text.buffer.data != nullptr ? std::string(text.buffer.data, size_t(text.buffer.length)) : std::string();
}

const RValue* Property_Elements(const RValue* value, int32_t& count, bool& storageMissing)
{
    count = 0;
    storageMissing = false;
    if (RValueKind(value) != ValueKind_Array || value->array == nullptr) return nullptr;
    const RefDynamicArrayOfRValue* array = value->array;
    if (array->elements == nullptr) {
        // An empty array needs no storage, and empties what it is written to.
        static const RValue noElements = RValue_Real(0);
        // Length 0 gives the placeholder with count 0, which must not be read; length 3 without
        // storage gives null and sets storageMissing.
        storageMissing = array->length > 0;
        return storageMissing ? nullptr : &noElements;
    }
    count = array->length;
    return array->elements;
}

KWObjectBase* Property_ObjectOfKind(const RValue* element, int32_t objectKind)
{
    if (RValueKind(element) != ValueKind_Object || element->object == nullptr) return nullptr;
    // Callers downcast on the strength of this exact match, so they must pass the kind belonging
    // to their type.
    return element->object->objectKind == objectKind ? element->object : nullptr;
}

void Property_NewArray(RValue* result)
{
    *result = RValue_Real(0);
    CreateArray(result, 0);
}

void Property_PushObject(RValue* array, KWObjectBase* object)
{
    RValue element;
    Property_AnswerObject(&element, object);
    Array_PushValue(array->array, &element);
}
