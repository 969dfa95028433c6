// Activating and deactivating every instance of a layer. Both walks rely on the element order:
// active instances first, deactivated ones at the tail, so each stops at the first instance that
// is already in the state it sets. The room's activation pass then moves the instances between
// its lists. Main thread only.
#include "rooms/layer_builtins/layer_arguments.h"
#include "rooms/layer_builtins/layer_builtins.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"

namespace {

CInstance* InstanceOf(const LayerElement* element)
{
    return element->kind == LayerElement_Instance ? static_cast<const LayerInstanceElement*>(element)->instance : nullptr;
}

bool IsDeactivated(const CInstance* instance) { return (instance->flags & InstanceFlag_Deactivated) != 0; }

void F_InstanceActivateLayer(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, 0);
    if (!ArgCountIs(argc, 1, "instance_activate_layer() - wrong number of arguments")) return;
    const RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0);
    if (layer == nullptr) return;
    for (const LayerElement* element = layer->elements.last; element != nullptr; element = element->previous) {
        CInstance* instance = InstanceOf(element);
        if (instance == nullptr) continue;
        if (!IsDeactivated(instance)) return;
        instance->Activate();
    }
}

void F_InstanceDeactivateLayer(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, 0);
    if (!ArgCountIs(argc, 1, "instance_deactivate_layer() - wrong number of arguments")) return;
    const RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0);
    if (layer == nullptr) return;
    for (const LayerElement* element = layer->elements.first; element != nullptr; element = element->next) {
        CInstance* instance = InstanceOf(element);
        if (instance == nullptr) continue;
        if (IsDeactivated(instance)) return;
        instance->Deactivate();
    }
}

}  // namespace

void LayerActivationBuiltins_Register()
{
    Builtin_Register("instance_activate_layer", F_InstanceActivateLayer, 1);
    Builtin_Register("instance_deactivate_layer", F_InstanceDeactivateLayer, 1);
}
