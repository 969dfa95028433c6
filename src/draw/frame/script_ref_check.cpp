/*
 * Accepts a script reference by the kind of its value alone, so a number passes without a look at
 * whether such a script exists; the rest goes to ScriptError.
 */
#include "draw/frame/script_ref_check.h"

#include "core/errors/script_error.h"
#include "core/objects/kw_object_base.h"

bool ValidateScriptRef(const RValue* value, const char* name)
{
    switch (RValueKind(value)) {
    case ValueKind_Number:
    case ValueKind_Int32:
    case ValueKind_Int64:
    case ValueKind_Bool: return true;
    case ValueKind_Object:
        if (value->object != nullptr && value->object->IsMethod()) return true;
        break;
    default: break;
    }
    ScriptError("%s :: invalid script reference", name);
    return false;
}
