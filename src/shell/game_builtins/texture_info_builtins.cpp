// A texture reference reaches scripts as a pointer: a texture-page entry, or a texture id as the
// payload when a frame has no entry; gfx/textures/texture_reference.h takes both back.
#include "shell/game_builtins/texture_info_builtins.h"

#include "core/arrays/array_results.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/objects/struct_value.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "gfx/state/builtin_values.h"
#include "gfx/textures/image_decode.h"
#include "gfx/textures/texture_reference.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/texture_uvs.h"
#include "gfx/textures/textured_quads.h"
#include "shell/game_builtins/game_builtin_support.h"
#include "sprites/skeletons/skeleton_sprite.h"
#include "sprites/table/nine_slice.h"
#include "sprites/table/sprite_table.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using TextureArgs = RValue*;

// A negative sub-image is the caller's image_index rounded down; 0 when no instance calls.
int32_t Frame(KWObjectBase* self, TextureArgs args)
{
    // Every negative counts, not just -1: with image_index 2.7, both -1 and -5 give frame 2.
    const int32_t subimage = ArgInt32(args, 1);
    if (subimage >= 0) return subimage;
    CInstance* instance = AsInstance(self);
    return instance != nullptr ? int32_t(std::floor(instance->GetImageIndex())) : 0;
}

// The sprite the first argument names, or null with the report made.
const CSprite* ExistingSprite(TextureArgs args)
{
    // Callers return at once on null, before they touch their result, so the result stays as it
    // was passed in.
    const CSprite* sprite = Sprite_GetByIndex(ArgInt32(args, 0));
    if (sprite == nullptr) ScriptError("Trying to get texture from non-existing sprite.");
    return sprite;
}

void PointerResult(RValue& result, void* pointer)
{
    // This call writes the whole result and so has to come first; the pointer and the kind then
    // replace what it wrote.
    BuiltinResult_Real(result, 0);
    result.ptr = pointer;
    result.kind = ValueKind_Ptr;
}

// A sprite without frames has no frame texture.
void F_SpriteGetTexture(RValue& result, KWObjectBase* self, KWObjectBase*, int, TextureArgs args)
{
    const CSprite* sprite = ExistingSprite(args);
    if (sprite == nullptr) return;
    // The answer for every way out below that finds no texture: a refused kind, a sprite without
    // frames, or a frame with neither an entry nor a texture id. Only PointerResult replaces it.
    BuiltinResult_Real(result, -1);
    if (sprite->kind == SpriteKind_Vector) return ScriptError("sprite_get_texture: not supported for vector sprites");
    if (sprite->kind == SpriteKind_Skeletal) {
        return ScriptError("sprite_get_texture: not supported for skeleton based sprites");
    }
    if (sprite->frameCount <= 0) return;
    const SpriteFrameTexture texture = sprite->GetFrameTexture(Frame(self, args));
    if (texture.entry != nullptr) return PointerResult(result, texture.entry);
    // An id of 0 is valid, so the test is against negative values, not zero.
    if (texture.textureId >= 0) {
        PointerResult(result, nullptr);
        // The id shares its storage with the pointer, so PointerResult has to run first or it
        // would wipe the id. Texture id 5 thus gives a value of pointer kind whose payload is 5.
        result.i64 = texture.textureId;
    }
}

void F_SpriteGetUvs(RValue& result, KWObjectBase* self, KWObjectBase*, int, TextureArgs args)
{
    const CSprite* sprite = ExistingSprite(args);
    if (sprite == nullptr) return;
    if (sprite->kind != SpriteKind_Bitmap) return ScriptError("sprite_get_uvs: not supported for vector sprites");
    // A sprite without frames passes null in place of an entry, so GetFrameTexture is not asked
    // for a frame that does not exist.
    if (sprite->frameCount <= 0) return TextureUVs_Result(result, nullptr);
    const SpriteFrameTexture texture = sprite->GetFrameTexture(Frame(self, args));
    // An entry covers just its part of the page. A frame without one is described through its
    // texture id as a whole texture.
    if (texture.entry != nullptr) return TextureUVs_Result(result, texture.entry);
    TextureUVs_WholeTexture(result, texture.textureId);
}

void F_TextureGetUvs(RValue& result, KWObjectBase*, KWObjectBase*, int, TextureArgs args)
{
    const TextureReference reference = TextureReference_FromArgument(args, 0);
    // The reference keeps the entry in an untyped form, so it is cast back to the type that
    // sprite_get_texture handed out.
    TextureUVs_Result(result, reinterpret_cast<const TexturePageEntry*>(reference.pageEntry));
}

// The fraction of the texture its image uses; 1 for a value that names no texture.
void F_TextureGetWidth(RValue& result, KWObjectBase*, KWObjectBase*, int, TextureArgs args)
{
    const TextureReference reference = TextureReference_FromArgument(args, 0);
    // The id is tested before the lookup, so a negative one never reaches the texture table.
    BuiltinResult_Real(result, reference.textureId >= 0 ? GR_Texture_GetUVWidth(reference.textureId) : 1.0);
}

void F_TextureGetHeight(RValue& result, KWObjectBase*, KWObjectBase*, int, TextureArgs args)
{
    const TextureReference reference = TextureReference_FromArgument(args, 0);
    // Same rule as the width, including the answer of 1 when the id is negative.
    BuiltinResult_Real(result, reference.textureId >= 0 ? GR_Texture_GetUVHeight(reference.textureId) : 1.0);
}

void F_TexturePreload(RValue&, KWObjectBase*, KWObjectBase*, int, TextureArgs args)
{
    const TextureReference reference = TextureReference_FromArgument(args, 0);
    // A value that names no texture is ignored without a report.
    if (reference.textureId >= 0) GR_Texture_Preload(reference.textureId);
}

// Residency only: the priority itself is not kept.
void F_TextureSetPriority(RValue&, KWObjectBase*, KWObjectBase*, int, TextureArgs args)
{
    const TextureReference reference = TextureReference_FromArgument(args, 0);
    // The second argument is read only once the reference has proved to name a texture.
    if (reference.textureId >= 0) GR_Texture_Touch(reference.textureId, ArgInt32(args, 1));
}

// True for 1, 2, 4 and so on up to 1 << 30, the largest power of two an int32_t can hold.
bool IsPowerOfTwo(double scale)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // range test also keeps the cast below from overflowing, and the floor test refuses fractions
    // such as 2.5.
    if (!(scale >= 1 && scale <= 1 << 30) || scale != std::floor(scale)) return false;
    const auto whole = int32_t(scale);
    // A power of two has a single bit set, which subtracting 1 clears: 8 & 7 is 0, while 6 & 5 is
    // 4.
    return (whole & (whole - 1)) == 0;
}

void F_TextureGlobalScale(RValue&, KWObjectBase*, KWObjectBase*, int, TextureArgs args)
{
    const double scale = ArgReal(args, 0);
    // A refused scale leaves the earlier one in force.
    if (!IsPowerOfTwo(scale)) {
        return ScriptError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    }
    // The store is atomic but relaxed: a thread that reads the new scale may not conclude that it
    // also sees other data written before it.
    GR_Image_TextureScale.store(int32_t(scale), std::memory_order_relaxed);
}

// The member takes its own reference; the caller's goes.
void AddOwned(RValue* object, const char* name, RValue& value)
{
    // The order matters: the struct has to hold the value before the local reference is released.
    Struct_AddValue(object, name, &value);
    RValueFree(&value);
}

// The fields of a frame's texture-page entry, in the entry's order.
RValue FrameInfo(const TexturePageEntry& e)
{
    // The returned struct carries a reference that the caller has to release, as FramesInfo does
    // after its push.
    RValue frame{};
    Struct_Create(&frame);
    // The source rectangle becomes x, y, w and h, the target rectangle the offset and crop
    // members, and the bounding size the original size. The list order is the order in which
    // members are added.
    const std::pair<const char*, int32_t> fields[] = {{"x", e.sourceX}, {"y", e.sourceY}, {"w", e.sourceWidth},
        {"h", e.sourceHeight}, {"x_offset", e.targetX}, {"y_offset", e.targetY}, {"crop_width", e.targetWidth},
        {"crop_height", e.targetHeight}, {"original_width", e.boundingWidth}, {"original_height", e.boundingHeight},
        {"texture", e.textureId}};
    for (const auto& [name, value] : fields) Struct_AddInt32(&frame, name, value);
    return frame;
}

// The caller owns the returned array; F_SpriteGetInfo passes it to AddOwned.
RValue FramesInfo(const CSprite& sprite)
{
    RValue frames{};
    CreateArray(&frames, 0);
    for (int32_t i = 0; i < sprite.entryCount; ++i) {
        // Empty entries are skipped, not filled in, so positions can shift: with entries A, null,
        // C the array holds A and C, and C sits at index 1.
        if (sprite.entries[i] == nullptr) continue;
        RValue frame = FrameInfo(*sprite.entries[i]);
        Array_PushValue(frames.array, &frame);
        // The array keeps the frame after the push, so the local reference goes here; without this
        // each frame would leak.
        RValueFree(&frame);
    }
    return frames;
}

// What every sprite has, in the struct's member order.
void AddCommonInfo(RValue* info, const CSprite& sprite)
{
    Struct_AddInt32(info, "width", sprite.width);
    Struct_AddInt32(info, "height", sprite.height);
    Struct_AddInt32(info, "xoffset", sprite.originX);
    Struct_AddInt32(info, "yoffset", sprite.originY);
    Struct_AddBool(info, "transparent", sprite.transparent);
    Struct_AddBool(info, "smooth", sprite.smooth);
    Struct_AddBool(info, "preload", sprite.preload);
    // The kind goes out as its plain number.
    Struct_AddInt32(info, "type", sprite.kind);
    Struct_AddReal(info, "bbox_left", sprite.bbox.left);
    Struct_AddReal(info, "bbox_top", sprite.bbox.top);
    Struct_AddReal(info, "bbox_right", sprite.bbox.right);
    Struct_AddReal(info, "bbox_bottom", sprite.bbox.bottom);
    // The name may be null, and scripts then get an empty text.
    Struct_AddText(info, "name", sprite.name != nullptr ? sprite.name : "");
    Struct_AddInt32(info, "num_subimages", sprite.frameCount);
    // Speed and speed type have a meaning only with a sequence; without one both members are still
    // present and hold -1.
    Struct_AddReal(info, "frame_speed", sprite.sequence != nullptr ? sprite.playbackSpeed : -1.0);
    Struct_AddInt32(info, "frame_type", sprite.sequence != nullptr ? sprite.playbackSpeedType : -1);
    Struct_AddBool(info, "use_mask", sprite.precise);
    Struct_AddInt32(info, "num_masks", sprite.maskCount);
}

// Builds a script array of texts in the order of the vector. The caller owns the result, and an
// empty vector gives an empty array.
RValue TextArray(const std::vector<std::string>& texts)
{
    RValue array{};
    CreateArray(&array, 0);
    for (const std::string& text : texts) {
        RValue item{};
        RValueSetString(&item, text.c_str());
        Array_PushValue(array.array, &item);
        // Each text is released once the array holds it.
        RValueFree(&item);
    }
    return array;
}

// Describes one bone as a struct that the caller owns. The skeleton data is needed just to turn
// the parent's index into a name.
RValue BoneInfo(const skel::SkeletonData& data, const skel::BoneData& bone)
{
    RValue info{};
    Struct_Create(&info);
    // Stays undefined for a bone without a parent, which is marked by a negative index, so the
    // member exists for every bone.
    RValue parent{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    if (bone.parent >= 0) RValueSetString(&parent, data.bones[size_t(bone.parent)].name.c_str());
    // The value may hold a text made above, so it goes through AddOwned, which releases it after
    // adding.
    AddOwned(&info, "parent", parent);
    Struct_AddText(&info, "name", bone.name.c_str());
    Struct_AddInt32(&info, "index", bone.index);
    const std::pair<const char*, float> fields[] = {{"length", bone.length}, {"x", bone.x}, {"y", bone.y}, {"rotation", bone.rotation},
        {"scale_x", bone.scaleX}, {"scale_y", bone.scaleY}, {"shear_x", bone.shearX}, {"shear_y", bone.shearY}};
    for (const auto& [name, value] : fields) Struct_AddReal(&info, name, value);
    Struct_AddInt32(&info, "transform_mode", int32_t(bone.transformMode));
    return info;
}

// Like BoneInfo, gives the caller a struct to release, with the bone's index replaced by its name.
RValue SlotInfo(const skel::SkeletonData& data, const skel::SlotData& slot)
{
    RValue info{};
    Struct_Create(&info);
    Struct_AddText(&info, "name", slot.name.c_str());
    Struct_AddInt32(&info, "index", slot.index);
    // A negative bone index is caught before it can be used as a subscript, and yields a fixed
    // text.
    Struct_AddText(&info, "bone", slot.bone >= 0 ? data.bones[size_t(slot.bone)].name.c_str() : "(none)");
    Struct_AddText(&info, "attachment", slot.attachmentName.c_str());
    const std::pair<const char*, float> colour[] = {{"red", slot.color.r}, {"green", slot.color.g}, {"blue", slot.color.b}, {"alpha", slot.color.a}};
    for (const auto& [name, value] : colour) Struct_AddReal(&info, name, value);
    Struct_AddInt32(&info, "blend_mode", slot.blendMode);
    // A slot without a dark colour gets no dark members at all, so a script has to test for them
    // before reading.
    if (slot.hasDarkColor) {
        const std::pair<const char*, float> dark[] = {{"dark_red", slot.darkColor.r}, {"dark_green", slot.darkColor.g},
            {"dark_blue", slot.darkColor.b}, {"dark_alpha", slot.darkColor.a}};
        for (const auto& [name, value] : dark) Struct_AddReal(&info, name, value);
    }
    return info;
}

// The members of a skeletal sprite whose skeleton data was read.
void AddSkeletonInfo(RValue* info, const CSkeletonSprite& skeleton)
{
    // Needs skeleton data that is not null; F_SpriteGetInfo tests for it before calling.
    const skel::SkeletonData& data = *skeleton.data;
    Struct_AddInt32(info, "num_atlas", skeleton.GetPageCount());
    RValue textures{};
    CreateArray(&textures, 0);
    for (int32_t page = 0; page < skeleton.GetPageCount(); ++page) {
        // The texture is a plain real, which holds no reference, so nothing is released after the
        // push, unlike the bone and slot items below.
        RValue texture = RValue_Real(skeleton.GetPageTexture(page));
        Array_PushValue(textures.array, &texture);
    }
    AddOwned(info, "atlas_textures", textures);
    Struct_AddBool(info, "premultiplied", skeleton.IsPremultiplied());
    // The names are collected into plain string lists first, so TextArray can serve both.
    std::vector<std::string> animations, skins;
    for (const skel::Animation& animation : data.animations) animations.push_back(animation.name);
    for (const std::unique_ptr<skel::Skin>& skin : data.skins) skins.push_back(skin->name);
    RValue animationNames = TextArray(animations), skinNames = TextArray(skins);
    AddOwned(info, "animation_names", animationNames);
    AddOwned(info, "skin_names", skinNames);
    // Both values start zeroed, and each gets its array just before its loop fills it.
    RValue bones{}, slots{};
    CreateArray(&bones, 0);
    for (const skel::BoneData& bone : data.bones) {
        RValue item = BoneInfo(data, bone);
        Array_PushValue(bones.array, &item);
        RValueFree(&item);
    }
    // The struct now holds the array, and the local reference is gone, so the array must not be
    // used after this line.
    AddOwned(info, "bones", bones);
    CreateArray(&slots, 0);
    for (const skel::SlotData& slot : data.slots) {
        RValue item = SlotInfo(data, slot);
        Array_PushValue(slots.array, &item);
        RValueFree(&item);
    }
    AddOwned(info, "slots", slots);
}

// Undefined for a missing sprite.
void F_SpriteGetInfo(RValue& result, KWObjectBase*, KWObjectBase*, int, TextureArgs args)
{
    const CSprite* sprite = Sprite_GetByIndex(ArgInt32(args, 0));
    if (sprite == nullptr) return;
    // Releases what the result held before Struct_Create overwrites it; doing it the other way
    // round would free the new struct.
    RValueRelease(&result);
    Struct_Create(&result);
    AddCommonInfo(&result, *sprite);
    // Only bitmap sprites get a "frames" member.
    if (sprite->kind == SpriteKind_Bitmap) {
        RValue frames = FramesInfo(*sprite);
        AddOwned(&result, "frames", frames);
    }
    // A skeletal sprite whose data was not read still gets the common members and "nineslice",
    // just not the skeleton ones. The order of the tests keeps null pointers from being followed.
    if (sprite->kind == SpriteKind_Skeletal && sprite->skeleton != nullptr && sprite->skeleton->data != nullptr) {
        AddSkeletonInfo(&result, *sprite->skeleton);
    }
    RValue nineSlice{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    // The sprite keeps its nine-slice object and this value merely borrows it. That is why
    // Struct_AddValue is called directly: AddOwned would release a reference this function never
    // took.
    if (sprite->nineSlice != nullptr) nineSlice = RValue{.object = sprite->nineSlice, .flags = 0, .kind = ValueKind_Object};
    Struct_AddValue(&result, "nineslice", &nineSlice);
}

// One row of the registration table: the script name, its function and the number of arguments.
struct TextureInfoEntry {
    const char* name;
    BuiltinFn function;
    int32_t arguments;
};

// Each count has to cover the highest argument index its function reads: the functions that call
// Frame read args[1] and so need 2.
constexpr TextureInfoEntry TextureInfoEntries[] = {
    {"sprite_get_texture", F_SpriteGetTexture, 2},
    {"sprite_get_uvs", F_SpriteGetUvs, 2},
    {"sprite_get_info", F_SpriteGetInfo, 1},
    {"texture_get_uvs", F_TextureGetUvs, 1},
    {"texture_get_width", F_TextureGetWidth, 1},
    {"texture_get_height", F_TextureGetHeight, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
    {"texture_global_scale", F_TextureGlobalScale, 1},
};

}  // namespace

// Registers in table order, so a new builtin needs just a row above.
void TextureInfoBuiltins_Register()
{
    for (const TextureInfoEntry& entry : TextureInfoEntries) Builtin_Register(entry.name, entry.function, entry.arguments);
}
