/*
 * Turns script arguments into layers and elements for the layer builtins and checks argument
 * counts. Element searches walk a layer's list from its first element, so the first match wins. A
 * search without a match gives null, false or -1 and leaves any message to the caller.
 */
#include "rooms/layer_builtins/layer_arguments.h"

#include "core/errors/script_error.h"

RoomLayer* LayerFromArg(CRoom* room, const RValue* args, int32_t i)
{
    // The value's type decides, not its content: the text "3" is looked up as a name, the number 3
    // as an id.
    if (RValueKind(&args[i]) == ValueKind_String) return LayerFindByName(room, ArgString(args, i));
    return LayerFindById(room, ArgInt32(args, i));
}

LayerElement* LayerListFind(const RoomLayer* layer, int32_t id)
{
    for (LayerElement* element = layer->elements.first; element != nullptr; element = element->next)
        if (element->id == id) return element;
    return nullptr;
}

LayerElement* LayerListFindNamed(const RoomLayer* layer, const char* name)
{
    for (LayerElement* element = layer->elements.first; element != nullptr; element = element->next)
        if (element->name != nullptr && LayerNamesEqual(element->name, name)) return element;
    return nullptr;
}

bool LayerHoldsElementOfKind(const RValue* args, int32_t kind)
{
    const RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0);
    if (layer == nullptr) return false;
    const LayerElement* element = LayerListFind(layer, ArgInt32(args, 1));
    return element != nullptr && element->kind == kind;
}

int32_t LayerOwnElementId(const RoomLayer* layer, int32_t kind)
{
    if (layer->name == nullptr) return -1;
    const LayerElement* element = LayerListFindNamed(layer, layer->name);
    // Only the first namesake is tested; one of another kind hides a later match.
    return element != nullptr && element->kind == kind ? element->id : -1;
}

int32_t LayerAddScriptElement(CRoom* room, RoomLayer* layer, LayerElement* element)
{
    // The element is started at once only in the current room.
    return LayerAddElement(room, layer, element, room == CurrentRoom);
}

bool ArgCountIs(int argc, int expected)
{
    if (argc == expected) return true;
    ScriptError("%s() - wrong number of arguments", BuiltinName());
    return false;
}

bool ArgCountIs(int argc, int expected, const char* message)
{
    if (argc == expected) return true;
    // Passed as an argument, so a percent sign in the message is printed as it stands.
    ScriptError("%s", message);
    return false;
}
