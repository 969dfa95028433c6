// The builtins of background elements: one sprite shown tiled, stretched or scaled across a layer,
// through the element's background record. Setters and getters act only on a background element
// that has its record, silently otherwise. Main thread only.
#include "core/errors/script_error.h"
#include "rooms/layer_builtins/layer_arguments.h"
#include "rooms/layer_builtins/layer_builtins.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

namespace {

// A background record blends with every bit set, alpha included, when a script makes it.
constexpr uint32_t CreatedBlend = 0xFFFFFFFF;

// Null covers both a failed element lookup and an element without its record, so callers need one
// test only.
LayerBackground* BackgroundFromArg(const RValue* args)
{
    auto* element = ElementFromArg<LayerBackgroundElement>(LayerGetTargetRoom(), args, 0, LayerElement_Background);
    return element != nullptr ? element->background : nullptr;
}

// The field is a template argument, so each instantiation is a plain function that
// Builtin_Register can take. The result is -1 even when the field was written. The value is read
// only once the background is found, so with no such element the second argument is never
// converted.
template <typename T, T LayerBackground::*Field>
void F_SetBackgroundField(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    if (LayerBackground* background = BackgroundFromArg(args)) background->*Field = ArgAs<T>(args, 1);
}

// Two different answers stand for failure: -1 for a wrong argument count, Default when there is no
// background to read. Default is not the record's own initial value: layer_background_get_alpha
// gives 0 for a missing element, though a new record's alpha is 1. Being an int, it cannot hold a
// fraction.
template <typename T, T LayerBackground::*Field, int Default>
void F_GetBackgroundField(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    BuiltinResult_Real(result, Default);
    if (const LayerBackground* background = BackgroundFromArg(args)) BuiltinResult_Field(result, background->*Field);
}

// Finds the background through the layer's own name: the first element bearing that name must be a
// background. One with another name, or behind a namesake of a different kind, is not reported and
// the result stays -1.
void F_LayerBackgroundGetId(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    if (const RoomLayer* layer = LayerFromArg(LayerGetTargetRoom(), args, 0))
        BuiltinResult_Real(result, LayerOwnElementId(layer, LayerElement_Background));
}

void F_LayerBackgroundDestroy(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 1)) return;
    // The true also drops a dynamic layer that this leaves empty; the false is destroyInstance,
    // which has no bearing on a background. The script gets -1 whatever came of the removal.
    LayerElementRemove(LayerGetTargetRoom(), ArgInt32(args, 0), true, false);
}

// Failure is 0 here rather than -1, so a script can use the result as a condition. The first
// argument is the layer, by id or name, and the second the element's id.
void F_LayerBackgroundExists(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, 0);
    if (!ArgCountIs(argc, 2)) return;
    if (LayerHoldsElementOfKind(args, LayerElement_Background)) BuiltinResult_Real(result, 1);
}

// Returns the new element's id, or -1 when nothing was created. The layer is resolved first, so an
// unknown one ends the call before anything is allocated.
void F_LayerBackgroundCreate(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    CRoom* room = LayerGetTargetRoom();
    RoomLayer* layer = LayerFromArg(room, args, 0);
    if (layer == nullptr) {
        ScriptError("layer_background_create() - could not find specified layer in current room");
        return;
    }
    // The argument is read before the element is taken: a read's script error leaves no element out
    // of its pool.
    const int32_t sprite = ArgInt32(args, 1);
    // The cast holds because the pool is asked for the same kind.
    auto* element = static_cast<LayerBackgroundElement*>(LayerPool_TakeElement(LayerElement_Background));
    // This record comes from new, not from the element pool, so it has to be released with delete.
    element->background = new LayerBackground;
    element->background->sprite = sprite;
    element->background->blend = CreatedBlend;
    BuiltinResult_Real(result, LayerAddScriptElement(room, layer, element));
}

// Needs its own setter because the index is wrapped into the sprite's frame count: with 4 frames,
// 5.5 is stored as 1.5 and -1 as 3. The count is that of the sprite held at this moment; the
// sprite setter writes its field alone and does not wrap the index again. To change both, set the
// sprite first.
void F_LayerBackgroundIndex(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    BuiltinResult_Real(result, -1);
    if (!ArgCountIs(argc, 2)) return;
    if (LayerBackground* background = BackgroundFromArg(args))
        background->imageIndex = FmodPositive(ArgFloat(args, 1), float(Sprite_GetFrameCount(background->sprite)));
}

}  // namespace

// The last argument of each registration equals the count the function itself checks with
// ArgCountIs, so the two have to change together. In the getters, the last template argument is
// what a script reads when the background is missing.
void BackgroundElementBuiltins_Register()
{
    using B = LayerBackground;
    Builtin_Register("layer_background_get_id", F_LayerBackgroundGetId, 1);
    Builtin_Register("layer_background_destroy", F_LayerBackgroundDestroy, 1);
    // A missing background reads as visible, while the tiling and stretch getters answer 0.
    Builtin_Register("layer_background_get_visible", F_GetBackgroundField<bool, &B::visible, 1>, 1);
    Builtin_Register("layer_background_get_sprite", F_GetBackgroundField<int32_t, &B::sprite, -1>, 1);
    Builtin_Register("layer_background_get_htiled", F_GetBackgroundField<bool, &B::tileHorizontally, 0>, 1);
    Builtin_Register("layer_background_get_vtiled", F_GetBackgroundField<bool, &B::tileVertically, 0>, 1);
    Builtin_Register("layer_background_get_xscale", F_GetBackgroundField<float, &B::xscale, 1>, 1);
    Builtin_Register("layer_background_get_yscale", F_GetBackgroundField<float, &B::yscale, 1>, 1);
    Builtin_Register("layer_background_get_stretch", F_GetBackgroundField<bool, &B::stretch, 0>, 1);
    Builtin_Register("layer_background_get_blend", F_GetBackgroundField<uint32_t, &B::blend, 0>, 1);
    Builtin_Register("layer_background_get_alpha", F_GetBackgroundField<float, &B::alpha, 0>, 1);
    Builtin_Register("layer_background_get_index", F_GetBackgroundField<float, &B::imageIndex, -1>, 1);
    Builtin_Register("layer_background_get_speed", F_GetBackgroundField<float, &B::imageSpeed, 0>, 1);
    Builtin_Register("layer_background_exists", F_LayerBackgroundExists, 2);
    Builtin_Register("layer_background_create", F_LayerBackgroundCreate, 2);
    Builtin_Register("layer_background_visible", F_SetBackgroundField<bool, &B::visible>, 2);
    Builtin_Register("layer_background_htiled", F_SetBackgroundField<bool, &B::tileHorizontally>, 2);
    Builtin_Register("layer_background_vtiled", F_SetBackgroundField<bool, &B::tileVertically>, 2);
    Builtin_Register("layer_background_xscale", F_SetBackgroundField<float, &B::xscale>, 2);
    Builtin_Register("layer_background_yscale", F_SetBackgroundField<float, &B::yscale>, 2);
    Builtin_Register("layer_background_stretch", F_SetBackgroundField<bool, &B::stretch>, 2);
    Builtin_Register("layer_background_blend", F_SetBackgroundField<uint32_t, &B::blend>, 2);
    Builtin_Register("layer_background_alpha", F_SetBackgroundField<float, &B::alpha>, 2);
    Builtin_Register("layer_background_index", F_LayerBackgroundIndex, 2);
    Builtin_Register("layer_background_speed", F_SetBackgroundField<float, &B::imageSpeed>, 2);
    Builtin_Register("layer_background_sprite", F_SetBackgroundField<int32_t, &B::sprite>, 2);
    // Same instantiation as layer_background_sprite, so the two builtins behave alike.
    Builtin_Register("layer_background_change", F_SetBackgroundField<int32_t, &B::sprite>, 2);
}
