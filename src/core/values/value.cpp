/*
 * Keeps the current array writer, names a value's kind for error texts, and answers a script's
 * truth test through the tolerant comparison.
 */
#include "core/values/value.h"

#include "core/objects/kw_object_base.h"
#include "core/values/value_compare.h"

KWObjectBase* CurrentArrayOwner = nullptr;

namespace {

// Indexed by kind number, so the order must follow ValueKind; slot 6 stays null because objects
// are named before the lookup.
constexpr const char* kKindNames[] = {
    "number", "string", "array", "ptr", "vec3", "undefined", nullptr, "int32",
    "vec4", "vec44", "int64", "accessor", "null", "bool", "iterator", "ref",
};

}  // namespace

const char* RValueKindName(const RValue* value)
{
    uint32_t kind = RValueKind(value);
    if (kind == ValueKind_Object) return value->object && value->object->IsMethod() ? "method" : "struct";
    if (kind == ValueKind_Unset) return "unset";
    if (kind >= sizeof kKindNames / sizeof kKindNames[0]) return "unknown";
    return kKindNames[kind];
}

bool RValueGreaterThanHalf(const RValue* value)
{
    const RValue half = RValue_Real(0.5);
    return RValue_Compare(value, &half, MathEpsilon, true) > 0;
}
