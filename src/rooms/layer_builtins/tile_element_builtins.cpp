// The builtins of tile elements: one region of a background image shown on a layer. Ids that
// name no tile element are ignored silently; no value is validated. Main thread only.
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "rooms/layer_builtins/layer_arguments.h"
#include "rooms/layer_builtins/layer_builtins.h"

namespace {

// Most tile builtins put their name between double quotes in the count report.
bool QuotedCountIs(int argc, int expected)
{
    // Callers return at once on false, which leaves the -1 they stored beforehand as the result.
    if (argc == expected) return true;
    // The name is fetched when the error occurs, so the shared field templates can report the
    // builtin that was called without knowing it themselves.
    ScriptError("\"%s\"() - wrong number of arguments", BuiltinName());
    return false;
}

// Resolves argument 0 to a tile element of the target room. The count must have been checked
// before this reads args, and callers treat null as nothing to do.
LayerTileElement* TileFromArg(const RValue* args)
{
    return ElementFromArg<LayerTileElement>(LayerGetTargetRoom(), args, 0, LayerElement_Tile);
}

// Shared by the setters that need nothing beyond a conversion and a store. T must be the exact
// type of the member, and it picks the ArgAs conversion as well. Success and an unknown id both
// leave -1, so the result says nothing about whether the write happened.
template <typename T, T LayerTileElement::*Field>
void F_SetTileField(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!QuotedCountIs(argc, 2)) return;
    if (LayerTileElement* element = TileFromArg(args)) element->*Field = ArgAs<T>(args, 1);
}

// Reads one member chosen at compile time. BuiltinResult_Field receives the member in its own
// type, which lets the same body serve the integer, float and bool fields registered below.
template <typename T, T LayerTileElement::*Field>
void F_GetTileField(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!QuotedCountIs(argc, 1)) return;
    if (const LayerTileElement* element = TileFromArg(args)) BuiltinResult_Field(result, element->*Field);
}

void F_LayerTileDestroy(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    LayerElementRemove(LayerGetTargetRoom(), ArgInt32(args, 0), true, false);
}

// Returns source x, source y, width and height as a four-entry array, the same order in which
// F_LayerTileRegion takes them as arguments 1 to 4. A region set as 32, 0, 16, 16 therefore reads
// back as [32, 0, 16, 16]. Without an element the result is the plain number -1, not an array.
void F_LayerTileGetRegion(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    const LayerTileElement* element = TileFromArg(args);
    if (element == nullptr) return;
    const double region[] = {double(element->sourceX), double(element->sourceY), double(element->width),
                             double(element->height)};
    BuiltinResult_RealArray(result, region, 4);
}

// The argument count selects the question: one argument looks an id up across the target room,
// while two go through the kind check that layer_sprite_exists also uses. The count is tested by
// hand because the shared count helpers accept a single value.
void F_LayerTileExists(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, 0);
    if (argc == 1) {
        if (LayerElementFindById(LayerGetTargetRoom(), ArgInt32(args, 0), nullptr) != nullptr) BuiltinResult_Real(result, 1);
    } else if (argc == 2) {
        if (LayerHoldsElementOfKind(args, LayerElement_Tile)) BuiltinResult_Real(result, 1);
    } else {
        // Zero arguments and three or more end up here, with the result still 0.
        ScriptError("layer_tile_exists() - takes one or two parameters");
    }
}

// Not an F_SetTileField because the value is compared with zero as a float. An argument of 0.5 or
// -1 therefore shows the tile, where truncating 0.5 to an integer first would hide it.
void F_LayerTileVisible(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!QuotedCountIs(argc, 2)) return;
    if (LayerTileElement* element = TileFromArg(args)) element->visible = ArgFloat(args, 1) != 0.0f;
}

// Replaces all four region fields in one call. The background and the position on the layer are
// left as they were.
void F_LayerTileRegion(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 5)) return;
    LayerTileElement* element = TileFromArg(args);
    if (element == nullptr) return;
    element->sourceX = ArgInt32(args, 1);
    element->sourceY = ArgInt32(args, 2);
    element->width = ArgInt32(args, 3);
    element->height = ArgInt32(args, 4);
}

// Takes layer, x, y, background, source x, source y, width and height. Scale, blend and alpha have
// no argument and keep what the pool element arrived with, so scripts set them afterwards through
// the setters.
void F_LayerTileCreate(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 8)) return;
    CRoom* room = LayerGetTargetRoom();
    RoomLayer* layer = LayerFromArg(room, args, 0);
    if (layer == nullptr) {
        // A missing layer is a debug console message here, while layer_sprite_create raises a
        // script error for the same case.
        DebugConsolePrintf("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    // Every argument is read before the element is taken: a read's script error leaves no element
    // out of its pool.
    const float x = ArgFloat(args, 1), y = ArgFloat(args, 2);
    const int32_t background = ArgInt32(args, 3);
    const int32_t sourceX = ArgInt32(args, 4), sourceY = ArgInt32(args, 5);
    const int32_t width = ArgInt32(args, 6), height = ArgInt32(args, 7);
    // The kind given to the pool has to agree with the cast type. The lines from here to the add
    // contain no argument read and no return.
    auto* element = static_cast<LayerTileElement*>(LayerPool_TakeElement(LayerElement_Tile));
    element->x = x;
    element->y = y;
    element->background = background;
    element->sourceX = sourceX;
    element->sourceY = sourceY;
    element->width = width;
    element->height = height;
    // The builtin has no visibility argument, so the flag is set explicitly and a new tile starts
    // out shown until layer_tile_visible changes it.
    element->visible = true;
    BuiltinResult_Real(result, LayerAddScriptElement(room, layer, element));
}

}  // namespace

// Connects script names to the handlers above, which have no linkage outside this file. A new
// plain field needs just a getter and a setter line here, with the member's exact type as the
// first template argument.
void TileElementBuiltins_Register()
{
    using T = LayerTileElement;
    Builtin_Register("layer_tile_destroy", F_LayerTileDestroy, 1);
    // The script name says sprite but the value is the background index, the same field that
    // layer_tile_change writes.
    Builtin_Register("layer_tile_get_sprite", F_GetTileField<int32_t, &T::background>, 1);
    Builtin_Register("layer_tile_get_xscale", F_GetTileField<float, &T::xscale>, 1);
    Builtin_Register("layer_tile_get_yscale", F_GetTileField<float, &T::yscale>, 1);
    Builtin_Register("layer_tile_get_blend", F_GetTileField<uint32_t, &T::blend>, 1);
    Builtin_Register("layer_tile_get_alpha", F_GetTileField<float, &T::alpha>, 1);
    Builtin_Register("layer_tile_get_x", F_GetTileField<float, &T::x>, 1);
    Builtin_Register("layer_tile_get_y", F_GetTileField<float, &T::y>, 1);
    Builtin_Register("layer_tile_get_region", F_LayerTileGetRegion, 1);
    Builtin_Register("layer_tile_get_visible", F_GetTileField<bool, &T::visible>, 1);
    // The handler accepts one argument as well as the two given here.
    Builtin_Register("layer_tile_exists", F_LayerTileExists, 2);
    Builtin_Register("layer_tile_change", F_SetTileField<int32_t, &T::background>, 2);
    Builtin_Register("layer_tile_xscale", F_SetTileField<float, &T::xscale>, 2);
    Builtin_Register("layer_tile_yscale", F_SetTileField<float, &T::yscale>, 2);
    Builtin_Register("layer_tile_blend", F_SetTileField<uint32_t, &T::blend>, 2);
    Builtin_Register("layer_tile_alpha", F_SetTileField<float, &T::alpha>, 2);
    Builtin_Register("layer_tile_x", F_SetTileField<float, &T::x>, 2);
    Builtin_Register("layer_tile_y", F_SetTileField<float, &T::y>, 2);
    // Reading visibility goes through the field template, but writing needs the float test in
    // F_LayerTileVisible.
    Builtin_Register("layer_tile_visible", F_LayerTileVisible, 2);
    Builtin_Register("layer_tile_region", F_LayerTileRegion, 5);
    Builtin_Register("layer_tile_create", F_LayerTileCreate, 8);
}
