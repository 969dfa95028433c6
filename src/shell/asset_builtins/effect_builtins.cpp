// The effect builtins: scripts create effects, read and set their parameters, and put them on the
// layers of the layer builtins' target room (or the current room), enable and clear them. A layer
// that is not found and an effect name that no description has are silent.
#include "core/arrays/array_results.h"
#include "core/builtins/builtin_arguments.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "draw/effects/effect_descriptions.h"
#include "draw/effects/effect_instances.h"
#include "draw/effects/layer_effect_values.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/room.h"
#include "shell/asset_builtins/builtin_checks.h"
#include "shell/asset_builtins/resource_builtins.h"

#include <vector>

namespace {

// Shared by the getter and the setter so that both address the same member.
constexpr char SingleLayerMember[] = "vlAffectsSingleLayerOnly";

// The effect the argument holds; null, after the message, when it holds none.
EffectInstance* ArgEffect(const RValue* args, int32_t i, const char* message)
{
    // Callers have already set their default result, so on null they can simply return. The
    // message goes through "%s", which keeps a percent sign in it from being read as a format.
    EffectInstance* instance = FX_GetEffectInstance(&args[i]);
    if (instance == nullptr) ScriptError("%s", message);
    return instance;
}

// A layer of the target room by name, or by id for any other value.
RoomLayer* ArgLayer(const RValue* args, int32_t i)
{
    // No target room means no layer. A caller that holds a layer therefore knows a target room was
    // there, and layer_set_fx and layer_clear_fx rely on this when they use the room again without
    // a test.
    CRoom* room = LayerGetTargetRoom();
    if (room == nullptr) return nullptr;
    // The kind of the value decides, not its content: the string "12" is looked up as a name, the
    // number 12 as an id.
    if (RValueKind(&args[i]) == ValueKind_String) return LayerFindByName(room, RValueStringText(&args[i]));
    return LayerFindById(room, ArgInt32(args, i));
}

void F_FxCreate(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Set first so that the early returns below, for a wrong count or an effect that could not be
    // created, all answer -1.
    result = RValue_Real(-1);
    if (!CountIs(argc, 1, "fx_create")) return;
    if (EffectInstance* instance = FX_CreateEffectInstance(ArgString(args, 0))) result = ObjectValue(instance);
}

void F_FxGetName(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 1, "fx_get_name")) return;
    const EffectInstance* instance = ArgEffect(args, 0, "fx_get_name() - parameter should be an FX object");
    // An effect without a description keeps the preset -1 and reports nothing, because the
    // argument itself was valid.
    if (instance != nullptr && instance->description != nullptr) RValueSetString(&result, instance->description->name.c_str());
}

void F_FxGetParameterNames(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 1, "fx_get_parameter_names")) return;
    EffectInstance* instance = ArgEffect(args, 0, "fx_get_parameter_names() - parameter should be an FX object");
    if (instance != nullptr) FX_GetParameterNames(instance, &result);
}

void F_FxGetParameter(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 2, "fx_get_parameter")) return;
    EffectInstance* instance = ArgEffect(args, 0, "fx_get_parameter() - first parameter should be an FX object");
    if (instance == nullptr) return;
    // An unknown parameter name leaves -1 in place, so a script cannot tell it from a parameter
    // whose value is -1.
    if (const RValue* value = FX_GetParameterValue(instance, ArgString(args, 1))) RValueSet(&result, value);
}

void F_FxGetParameters(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 1, "fx_get_parameters")) return;
    EffectInstance* instance = ArgEffect(args, 0, "fx_get_parameters() - parameter should be an FX object");
    if (instance == nullptr) return;
    if (KWObjectBase* parameters = FX_GetParameters(instance)) result = ObjectValue(parameters);
}

void F_FxGetSingleLayer(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // The default is 0 and not the -1 of the other getters, so the answer is 0 or 1 on each path,
    // errors included.
    result = RValue_Real(0);
    if (!CountIs(argc, 1, "fx_get_single_layer")) return;
    EffectInstance* instance = ArgEffect(args, 0, "fx_get_single_layer() - parameter should be an FX object");
    if (instance == nullptr) return;
    const RValue* member = FX_GetHostMember(instance, SingleLayerMember);
    // ArgBool expects an argument list, so the member is passed as a list of one and read at
    // position 0. A missing member counts as false.
    result = RValue_Real(member != nullptr && ArgBool(member, 0) ? 1 : 0);
}

// Three arguments set the value itself; more set an array of the values from the third on.
void F_FxSetParameter(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    // The effect, the name and at least one value are needed. The upper end is open, which is why
    // CountIs is not used here.
    if (argc < 3) return ScriptError("fx_set_parameter() - wrong number of arguments");
    EffectInstance* instance = ArgEffect(args, 0, "fx_set_parameter() - first parameter should be an FX object");
    if (instance == nullptr) return;
    const char* name = ArgString(args, 1);
    // With exactly one value it is passed on unchanged, so an array given by the script arrives as
    // that array and is not wrapped in another.
    if (argc == 3) {
        FX_SetParameter(instance, name, &args[2]);
        return;
    }
    RValue values{};
    CreateArray(&values, 0);
    // Starts at 2 to skip the effect and the name. A call with the effect, a name, 0.5 and 1 has
    // argc 4 and builds the array [0.5, 1].
    for (int32_t i = 2; i < argc; ++i) ArrayAppend(&values, &args[i]);
    FX_SetParameter(instance, name, &values);
    // Gives up this function's hold on the temporary array; without it each call with several
    // values would leave one behind.
    RValueFree(&values);
}

void F_FxSetParameters(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 2, "fx_set_parameters")) return;
    EffectInstance* instance = ArgEffect(args, 0, "fx_set_parameters() - first parameter should be an FX object");
    if (instance == nullptr) return;
    // The kind is tested before the pointer, since the object member only has meaning for a value
    // of kind object.
    if (RValueKind(&args[1]) != ValueKind_Object || args[1].object == nullptr)
        return ScriptError("fx_set_parameters() - second parameter should be a parameter struct");
    FX_SetParameters(instance, args[1].object);
}

void F_FxSetSingleLayer(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 2, "fx_set_single_layer")) return;
    EffectInstance* instance = ArgEffect(args, 0, "fx_set_single_layer() - first parameter should be an FX object");
    if (instance == nullptr) return;
    // The data setter takes an address, so the flag needs a variable of its own. It is narrowed to
    // one byte holding 0 or 1 to go with the boolean type and the count of 1.
    const uint8_t single = ArgBool(args, 1) ? 1 : 0;
    FX_SetParameterFromData(instance, SingleLayerMember, EffectParameter_Bool, 1, &single);
}

void F_LayerSetFx(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 2, "layer_set_fx")) return;
    // The effect is checked before the layer is looked up, so a bad second argument is reported
    // even when the layer does not exist. The instance itself is not needed, because the layer is
    // given the script value.
    if (ArgEffect(args, 1, "layer_set_fx() - second parameter should be an FX object") == nullptr) return;
    RoomLayer* layer = ArgLayer(args, 0);
    if (layer == nullptr) return;
    LayerSetEffect(layer, &args[1]);
    // The room keeps its own record of which layers carry effects, so it must be told along with
    // the layer. layer_clear_fx is the counterpart that takes the id out again.
    LayerGetTargetRoom()->AddEffectLayerId(layer->id);
}

void F_LayerGetFx(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 1, "layer_get_fx")) return;
    const RoomLayer* layer = ArgLayer(args, 0);
    // The stored value is tested for a usable effect before it is copied out; a layer without one
    // answers -1, the same as a missing layer.
    if (layer != nullptr && FX_GetEffectInstance(&layer->effect) != nullptr) RValueSet(&result, &layer->effect);
}

// A layer that never had an effect has no collector proxy and nothing to release.
void F_LayerClearFx(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 1, "layer_clear_fx")) return;
    RoomLayer* layer = ArgLayer(args, 0);
    if (layer == nullptr) return;
    if (layer->proxy != nullptr && RValueKind(&layer->effect) != ValueKind_Undefined) {
        // Must be in place before the release below, which runs under the layer's proxy as owner.
        // The block ends the scope before the room is updated.
        GcOwnerScope owner(layer->proxy);
        RValueFree(&layer->effect);
        // The released value is overwritten so that the layer no longer refers to it, and a second
        // clear finds it undefined and skips this block.
        layer->effect = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    }
    // Outside the block on purpose: the id is removed whether or not the layer held a value to
    // release.
    LayerGetTargetRoom()->RemoveEffectLayerId(layer->id);
}

// The requested flag: the effects step copies it into the applied one, and a script reads back in
// the same frame what it set.
void F_LayerEnableFx(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    result = RValue_Real(-1);
    if (!CountIs(argc, 2, "layer_enable_fx")) return;
    RoomLayer* layer = ArgLayer(args, 0);
    const bool enabled = ArgBool(args, 1);
    // Only the flag changes. The effect value and the room's list of effect layers stay as they
    // are, so enabling again needs no new layer_set_fx.
    if (layer != nullptr) layer->effectRequested = enabled;
}

void F_LayerFxIsEnabled(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // A wrong count or a missing layer answers 1, so 1 does not prove that the layer exists.
    result = RValue_Real(1);
    if (!CountIs(argc, 1, "layer_fx_is_enabled")) return;
    if (const RoomLayer* layer = ArgLayer(args, 0)) result = RValue_Real(layer->effectRequested ? 1 : 0);
}

// The number is the argument count, and -1 marks fx_set_parameter, which accepts any count from
// three up and checks it itself. The other handlers repeat their number in CountIs, so change both
// together.
constexpr ResourceBuiltin EffectRows[] = {
    {"fx_create", F_FxCreate, 1, true},
    {"fx_get_name", F_FxGetName, 1, true},
    {"fx_get_parameter_names", F_FxGetParameterNames, 1, true},
    {"fx_get_parameter", F_FxGetParameter, 2, true},
    {"fx_get_parameters", F_FxGetParameters, 1, true},
    {"fx_get_single_layer", F_FxGetSingleLayer, 1, true},
    {"fx_set_parameter", F_FxSetParameter, -1, true},
    {"fx_set_parameters", F_FxSetParameters, 2, true},
    {"fx_set_single_layer", F_FxSetSingleLayer, 2, true},
    {"layer_set_fx", F_LayerSetFx, 2, true},
    {"layer_get_fx", F_LayerGetFx, 1, true},
    {"layer_clear_fx", F_LayerClearFx, 1, true},
    {"layer_enable_fx", F_LayerEnableFx, 2, true},
    {"layer_fx_is_enabled", F_LayerFxIsEnabled, 1, true},
};

}  // namespace

const ResourceRows EffectBuiltins = EffectRows;
