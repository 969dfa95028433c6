/*
 * Tests the value's kind, a null object and the object's kind, in that order, before casting to
 * EffectInstance.
 */
#include "draw/effects/layer_effect_values.h"

#include "draw/effects/effect_instances.h"

EffectInstance* FX_GetEffectInstance(const RValue* value)
{
    const bool found = RValueKind(value) == ValueKind_Object && value->object != nullptr &&
                       value->object->objectKind == ObjectKind_EffectInstance;
    return found ? static_cast<EffectInstance*>(value->object) : nullptr;
}
