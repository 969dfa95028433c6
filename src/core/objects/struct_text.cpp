#include "core/objects/struct_text.h"

#include "core/arrays/array_value.h"
#include "core/methods/property_model.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/text/shared_text.h"
#include "core/text/text_buffer.h"
#include "core/values/value_copy.h"
#include "core/values/value_text.h"

#include <json-c/json.h>

#include <cstring>

namespace {

int32_t jsonDepth;

class JsonDepth {
public:
    JsonDepth() { ++jsonDepth; }
    ~JsonDepth() { --jsonDepth; }
    JsonDepth(const JsonDepth&) = delete;
    JsonDepth& operator=(const JsonDepth&) = delete;

    bool TooDeep() const { return jsonDepth > StructJsonDepthLimit; }
};

bool IsClass(const KWObjectBase* object, const char* name)
{
    return object->className && std::strcmp(object->className, name) == 0;
}

json_object* ArrayToJson(const RValue* value)
{
    json_object* array = json_object_new_array();
    RValue held = *value;
    for (int32_t i = 0; const RValue* element = Array_ElementAddress(&held, i); ++i) {
        json_object* item = ValueToJson(element);
        if (!item && RValueKind(element) == ValueKind_Object && element->object) {
            json_object_put(array);
            return nullptr;
        }
        json_object_array_add(array, item);
    }
    return array;
}

bool AddMembers(json_object* json, KWObjectBase* link)
{
    bool complete = true;
    link->ForEachOwnMember([&](int32_t id, const RValue* cell) {
        if (!complete || RValueKind(cell) == ValueKind_Unset || IsHiddenMemberKey(link, id)) return;
        if (RValueKind(cell) == ValueKind_Object && cell->object && cell->object->IsMethod()) return;
        const char* name = VarName_GetName(id);
        if (json_object_object_get_ex(json, name, nullptr)) return;
        json_object* item = ValueToJson(cell);
        if (!item && RValueKind(cell) == ValueKind_Object && cell->object) complete = false;
        else json_object_object_add(json, name, item);
    });
    return complete;
}

}  // namespace

void StructText_AppendMember(TextBuffer* output, KWObjectBase* object, int32_t id, RValue* cell)
{
    TextBuffer_Append(output, VarName_GetName(id));
    TextBuffer_Append(output, " : ");
    if (RValueKind(cell) == ValueKind_Undefined) return TextBuffer_Append(output, "undefined");
    RValue value;
    RValueSetUnset(&value);
    Array_GetValue(&value, cell, object, ArrayIndex_None, false, false);
    RValueToText(output, &value);
    RValueFree(&value);
}

bool IsHiddenMemberKey(const KWObjectBase* object, int32_t key)
{
    return key == 0 && (IsClass(object, "Error") || IsClass(object, "Function"));
}

void StructToOwnText(RValue* out, KWObjectBase* object)
{
    ScopedTextBuffer text;
    TextBuffer* output = &text.buffer;
    ValueTextContainer scope(object);
    if (!scope.Entered()) {
        TextBuffer_Append(output, "\"Warning: recursive struct found\"");
    } else {
        TextBuffer_Append(output, "{ ");
        bool first = true;
        object->ForEachOwnMember([&](int32_t id, RValue* cell) {
            if (RValueKind(cell) == ValueKind_Unset || IsHiddenMemberKey(object, id)) return;
            if (!first) TextBuffer_Append(output, ", ");
            first = false;
            StructText_AppendMember(output, object, id, cell);
        });
        TextBuffer_Append(output, " }");
    }
    RValueSetString(out, text.buffer.data ? text.buffer.data : "");
}

void StructOwnTextBuiltin(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue*)
{
    if (self) StructToOwnText(&result, self);
}

json_object* StructToJson(KWObjectBase* object)
{
    JsonDepth depth;
    if (depth.TooDeep()) return nullptr;
    json_object* json = json_object_new_object();
    int32_t links = 0;
    for (KWObjectBase* link = object; link && links < PrototypeWalkLimit; link = link->prototype, ++links) {
        if (!AddMembers(json, link)) {
            json_object_put(json);
            return nullptr;
        }
    }
    return json;
}

json_object* ValueToJson(const RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_Number: return json_object_new_double(value->real);
    case ValueKind_Bool: return json_object_new_boolean(value->real != 0);
    case ValueKind_Int32: return json_object_new_int(value->i32);
    case ValueKind_Int64: return json_object_new_int64(value->i64);
    case ValueKind_String: return json_object_new_string(RValueStringText(value) ? RValueStringText(value) : "");
    case ValueKind_Array: {
        JsonDepth depth;
        return depth.TooDeep() || !value->array ? nullptr : ArrayToJson(value);
    }
    case ValueKind_Object: return value->object ? StructToJson(value->object) : nullptr;
    default: return nullptr;
    }
}
