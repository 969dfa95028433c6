// The builtins of sprite elements: a sprite shown on a layer without an instance. Ids that name
// no sprite element are ignored silently; no value is validated. Main thread only.
#include "core/errors/script_error.h"
#include "rooms/layer_builtins/layer_arguments.h"
#include "rooms/layer_builtins/layer_builtins.h"
#include "sequences/playback/sequence_value.h"

namespace {

// Turns argument 0 into a sprite element of the room that LayerGetTargetRoom returns. It reads the
// argument without testing the count, so callers run ArgCountIs first and then test the pointer
// for null.
LayerSpriteElement* SpriteFromArg(const RValue* args)
{
    return ElementFromArg<LayerSpriteElement>(LayerGetTargetRoom(), args, 0, LayerElement_Sprite);
}

// One body serves each plain setter. The member is a template argument, so each registration gets
// its own function, and T has to match the member's declared type exactly because it is part of
// the pointer-to-member type. T also selects the ArgAs conversion. The result stays -1 even when
// the write succeeds.
template <typename T, T LayerSpriteElement::*Field>
void F_SetSpriteField(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    if (LayerSpriteElement* element = SpriteFromArg(args)) element->*Field = ArgAs<T>(args, 1);
}

// The reading twin of F_SetSpriteField. The default of -1 is replaced only when the element is
// found, so a script cannot tell a missing element from a field that really holds -1, such as x =
// -1.
template <typename T, T LayerSpriteElement::*Field>
void F_GetSpriteField(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    if (const LayerSpriteElement* element = SpriteFromArg(args)) BuiltinResult_Field(result, element->*Field);
}

void F_LayerSpriteDestroy(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    // Nothing after this call writes the result, so scripts get -1 whether or not an element was
    // removed.
    LayerElementRemove(LayerGetTargetRoom(), ArgInt32(args, 0), true, false);
}

// Looks an element up by name on one layer rather than by id in the room. The kind is tested after
// the name search, so a name that resolves to an element of another kind leaves -1.
void F_LayerSpriteGetId(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    const RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0);
    if (layer == nullptr) return;
    const LayerElement* element = LayerListFindNamed(layer, ArgString(args, 1));
    if (element != nullptr && element->kind == LayerElement_Sprite) BuiltinResult_Real(result, element->id);
}

void F_LayerSpriteExists(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // The answer is 0 or 1, so the default here is 0 instead of the usual -1. A wrong argument
    // count also leaves 0.
    BuiltinResult_Real(result, 0);
    if (!ArgCountIs(argc, 2)) return;
    if (LayerHoldsElementOfKind(args, LayerElement_Sprite)) BuiltinResult_Real(result, 1);
}

// Stands apart from F_SetSpriteField because setting the index has to update the sequence head
// position together with imageIndex. The result is 0 on success and on failure alike.
void F_LayerSpriteIndex(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, 0);
    if (!ArgCountIs(argc, 2)) return;
    LayerSpriteElement* element = SpriteFromArg(args);
    if (element == nullptr) return;
    float index = ArgFloat(args, 1);
    // The index is placed against the sprite the element holds at this moment. layer_sprite_change
    // writes the sprite field alone and does not repeat this step. The store below comes after the
    // call and uses the same local variable.
    Sprite_PlaceOnFramesTrack(element->sprite, index, element->sequenceHeadPosition);
    element->imageIndex = index;
}

// Takes layer, x, y and sprite, in that order. Fields not set here, such as the scales and alpha,
// keep what the pool element arrived with.
void F_LayerSpriteCreate(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 4)) return;
    // The same room pointer serves the layer lookup and the final add, so the element joins the
    // room its layer was found in.
    CRoom* room = LayerGetTargetRoom();
    RoomLayer* layer = LayerFromArg(room, args, 0);
    if (layer == nullptr) {
        ScriptError("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    // Every argument is read before the element is taken: a read's script error leaves no element
    // out of its pool.
    const float x = ArgFloat(args, 1), y = ArgFloat(args, 2);
    const int32_t sprite = ArgInt32(args, 3);
    // The cast relies on the kind passed to the pool matching the type named here, so change both
    // together. There is no early return between this line and the add, which is what keeps the
    // element from being dropped.
    auto* element = static_cast<LayerSpriteElement*>(LayerPool_TakeElement(LayerElement_Sprite));
    element->x = x;
    element->y = y;
    element->sprite = sprite;
    BuiltinResult_Real(result, LayerAddScriptElement(room, layer, element));
}

}  // namespace

// The handlers sit in an anonymous namespace, so scripts reach them through these registrations.
// The number at the end of each line equals the count its handler checks, and the two must be
// changed together.
void SpriteElementBuiltins_Register()
{
    using S = LayerSpriteElement;
    Builtin_Register("layer_sprite_destroy", F_LayerSpriteDestroy, 1);
    // Reads the same field that layer_sprite_change writes, although the script names differ.
    Builtin_Register("layer_sprite_get_sprite", F_GetSpriteField<int32_t, &S::sprite>, 1);
    Builtin_Register("layer_sprite_get_index", F_GetSpriteField<float, &S::imageIndex>, 1);
    Builtin_Register("layer_sprite_get_speed", F_GetSpriteField<float, &S::imageSpeed>, 1);
    Builtin_Register("layer_sprite_get_xscale", F_GetSpriteField<float, &S::xscale>, 1);
    Builtin_Register("layer_sprite_get_yscale", F_GetSpriteField<float, &S::yscale>, 1);
    Builtin_Register("layer_sprite_get_angle", F_GetSpriteField<float, &S::angle>, 1);
    Builtin_Register("layer_sprite_get_blend", F_GetSpriteField<uint32_t, &S::blend>, 1);
    Builtin_Register("layer_sprite_get_alpha", F_GetSpriteField<float, &S::alpha>, 1);
    Builtin_Register("layer_sprite_get_x", F_GetSpriteField<float, &S::x>, 1);
    Builtin_Register("layer_sprite_get_y", F_GetSpriteField<float, &S::y>, 1);
    Builtin_Register("layer_sprite_get_id", F_LayerSpriteGetId, 2);
    Builtin_Register("layer_sprite_exists", F_LayerSpriteExists, 2);
    Builtin_Register("layer_sprite_change", F_SetSpriteField<int32_t, &S::sprite>, 2);
    // Uses its own handler rather than the field template because the sequence head position has
    // to follow the index.
    Builtin_Register("layer_sprite_index", F_LayerSpriteIndex, 2);
    Builtin_Register("layer_sprite_speed", F_SetSpriteField<float, &S::imageSpeed>, 2);
    Builtin_Register("layer_sprite_xscale", F_SetSpriteField<float, &S::xscale>, 2);
    Builtin_Register("layer_sprite_yscale", F_SetSpriteField<float, &S::yscale>, 2);
    Builtin_Register("layer_sprite_angle", F_SetSpriteField<float, &S::angle>, 2);
    Builtin_Register("layer_sprite_blend", F_SetSpriteField<uint32_t, &S::blend>, 2);
    Builtin_Register("layer_sprite_alpha", F_SetSpriteField<float, &S::alpha>, 2);
    Builtin_Register("layer_sprite_x", F_SetSpriteField<float, &S::x>, 2);
    Builtin_Register("layer_sprite_y", F_SetSpriteField<float, &S::y>, 2);
    Builtin_Register("layer_sprite_create", F_LayerSpriteCreate, 4);
}
