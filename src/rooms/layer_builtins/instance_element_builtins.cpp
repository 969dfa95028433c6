// The builtin that reads which instance an instance element carries. Main thread only.
#include "rooms/layer_builtins/layer_arguments.h"
#include "rooms/layer_builtins/layer_builtins.h"

namespace {

constexpr double NoInstance = -4;

void F_LayerInstanceGetInstance(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, NoInstance);
    if (!ArgCountIs(argc, 1)) return;
    const auto* element =
        ElementFromArg<LayerInstanceElement>(LayerGetTargetRoom(), args, 0, LayerElement_Instance);
    if (element != nullptr) result = RValue_InstanceRef(element->instanceId);
}

}  // namespace

void InstanceElementBuiltins_Register()
{
    Builtin_Register("layer_instance_get_instance", F_LayerInstanceGetInstance, 1);
}
