/*
 * Builds the readable text of a struct from its own member map. StructToOwnText opens a nesting
 * scope, then walks the members and hands each one it keeps to StructText_AppendMember, which
 * writes into the same buffer; F_StructOwnText only forwards self. The finished buffer becomes the
 * result string.
 */
#include "core/objects/struct_text.h"

#include "core/arrays/array_value.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/text/shared_text.h"
#include "core/text/text_buffer.h"
#include "core/values/value_copy.h"
#include "core/values/value_text.h"

#include <cstring>

namespace {

bool IsClass(const KWObjectBase* object, const char* name)
{
    return object->className && std::strcmp(object->className, name) == 0;
}

}  // namespace

void StructText_AppendMember(TextBuffer* output, KWObjectBase* object, int32_t id, RValue* cell)
{
    TextBuffer_Append(output, VarName_GetName(id));
    TextBuffer_Append(output, " : ");
    if (RValueKind(cell) == ValueKind_Undefined) return TextBuffer_Append(output, "undefined");
    RValue value;
    // A getter may free what its result held before writing to it, as CWeakRef::GetRef does, so
    // the local must start out unset.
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
            // Tested after the skip, so a skipped member leaves no stray comma: a, a hidden one
            // and b give two entries and one separator.
            if (!first) TextBuffer_Append(output, ", ");
            first = false;
            StructText_AppendMember(output, object, id, cell);
        });
        TextBuffer_Append(output, " }");
    }
    RValueSetString(out, text.buffer.data ? text.buffer.data : "");
}

void F_StructOwnText(RValue& result, KWObjectBase* self, KWObjectBase*, int, RValue*)
{
    if (self) StructToOwnText(&result, self);
}
