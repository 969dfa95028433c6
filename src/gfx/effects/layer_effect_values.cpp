/*
 * Checks the value's kind, then the pointer, then the object's kind, so a null object is never
 * read.
 */
#include "gfx/effects/layer_effect_values.h"

#include "core/objects/kw_object_base.h"

bool FX_GetEffectInstance(const RValue* value)
{
    return RValueKind(value) == ValueKind_Object && value->object != nullptr &&
           value->object->objectKind == ObjectKind_EffectInstance;
}
