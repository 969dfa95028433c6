// What every layer builtin shares: the target room, the layer and element an argument names, the
// argument-count report and the results they write. Main thread only.
#pragma once

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "gfx/state/builtin_values.h"
#include "rooms/layers/layer.h"

#include <type_traits>

// A string names a layer by name (letter case ignored), any other value by id.
RoomLayer* LayerFromArg(CRoom* room, const RValue* args, int32_t i);

// The element the id argument names in `room` when it is of `kind`; null otherwise.
template <typename Element>
Element* ElementFromArg(CRoom* room, const RValue* args, int32_t i, int32_t kind)
{
    if (room == nullptr) return nullptr;
    LayerElement* element = LayerElementFindById(room, ArgInt32(args, i), nullptr);
    return element != nullptr && element->kind == kind ? static_cast<Element*>(element) : nullptr;
}

// The first element of the layer's list with the id, or null.
LayerElement* LayerListFind(const RoomLayer* layer, int32_t id);
// The first element of the layer's list named `name` (letter case ignored), or null.
LayerElement* LayerListFindNamed(const RoomLayer* layer, const char* name);
// Whether the first element with the id of argument 1, in the list of the layer of argument 0,
// is of `kind`.
bool LayerHoldsElementOfKind(const RValue* args, int32_t kind);
// The id of the element of `kind` named as the layer itself, -1 when that first match is of
// another kind or the layer has no name.
int32_t LayerOwnElementId(const RoomLayer* layer, int32_t kind);

// Links a new element into the layer and starts it when the room is running; its new id.
int32_t LayerAddScriptElement(CRoom* room, RoomLayer* layer, LayerElement* element);

// Draw depths, forced or not, stay within the limit of every drawing coordinate.
constexpr float DrawDepthLimit = 16000.0f;

// The name of the builtin being run, "" outside a builtin call.
inline const char* BuiltinName() { return CurrentBuiltinName != nullptr ? CurrentBuiltinName : ""; }

// Reports "<builtin>() - wrong number of arguments" unless `argc` is `expected`.
bool ArgCountIs(int argc, int expected);
// Reports the builtin's own `message` unless `argc` is `expected`.
bool ArgCountIs(int argc, int expected, const char* message);

inline void BuiltinResult_Bool(RValue& result, bool truth)
{
    RValueRelease(&result);
    result = RValue{.real = truth ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool};
}

// A field's argument as its type reads it: flags by ArgBool, floats by ArgFloat, colours and
// masks as the 32 bits of ArgInt32, other integers by ArgInt32.
template <typename T>
T ArgAs(const RValue* args, int32_t i)
{
    if constexpr (std::is_same_v<T, bool>) return ArgBool(args, i);
    else if constexpr (std::is_same_v<T, float>) return ArgFloat(args, i);
    else if constexpr (std::is_same_v<T, uint32_t>) return uint32_t(ArgInt32(args, i));
    else return ArgInt32(args, i);
}

// A field as a real result: flags as 1 or 0, colours and masks unsigned.
template <typename T>
void BuiltinResult_Field(RValue& result, T value)
{
    if constexpr (std::is_same_v<T, bool>) BuiltinResult_Real(result, value ? 1 : 0);
    else BuiltinResult_Real(result, double(value));
}
