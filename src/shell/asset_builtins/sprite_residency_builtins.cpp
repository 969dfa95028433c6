// The sprite builtins that make a sprite's frame textures resident before they are drawn, and
// flush them again. They only print for sprites they cannot handle: vector sprites have no frame
// textures, and a skeletal sprite's atlas pages are handled but answered as refused. A texture that borrows
// another's is never touched.
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_arguments.h"
#include "core/consoles/console.h"
#include "core/values/value_conversion.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/textures/d3d_texture.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "shell/asset_builtins/resource_builtins.h"
#include "sprites/skeletons/skeleton_sprite.h"
#include "sprites/table/sprite_table.h"

namespace {

constexpr double Handled = 0;
constexpr double Refused = -1;

// What happened to one sprite: whether a loop over many goes on.
enum class Outcome { Missing, Handled, Stop };

using TextureStep = void (*)(int32_t textureId);

int32_t FrameTextureId(const CSprite& sprite, int32_t frame)
{
    const SpriteFrameTexture texture = sprite.GetFrameTexture(frame);
    return texture.entry != nullptr ? texture.entry->textureId : texture.textureId;
}

void PrefetchTexture(int32_t textureId)
{
    TextureEntry* entry = GR_Texture_Get(textureId, true, true, false, false);
    if (entry != nullptr && entry->native != nullptr && !entry->borrowed) D3DTexture_Prefetch(entry->native);
}

void FlushTexture(int32_t textureId)
{
    TextureEntry* entry = GR_Texture_GetEntry(textureId);
    if (entry != nullptr && entry->native != nullptr && !entry->borrowed) D3DTexture_Flush(entry->native);
}

// The step for every frame texture of a bitmap sprite; the refusal lines, prefixed with the
// builtin's name, for the others.
Outcome ForSprite(int32_t index, const char* builtin, TextureStep step)
{
    const CSprite* sprite = Sprite_GetByIndex(index);
    if (sprite == nullptr) {
        DebugConsolePrintf("%s: Sprite id %d not found\n", builtin, index);
        return Outcome::Missing;
    }
    if (sprite->kind == SpriteKind_Vector) {
        DebugConsolePrintf("%s: not supported for vector sprites (sprite id %d)\n", builtin, index);
        return Outcome::Stop;
    }
    if (sprite->kind == SpriteKind_Skeletal) {
        // The atlas pages are handled, and the builtin answers -1 all the same.
        if (sprite->skeleton == nullptr) {
            DebugConsolePrintf("%s: spine sprite does not have skeleton (sprite id %d)\n", builtin, index);
            return Outcome::Stop;
        }
        for (int32_t page = 0; page < sprite->skeleton->GetPageCount(); ++page) {
            const int32_t texture = sprite->skeleton->GetPageTexture(page);
            if (texture == -1) DebugConsolePrintf("%s: spine sprite atlas texture not valid (sprite id %d)\n", builtin, index);
            else step(texture);
        }
        return Outcome::Stop;
    }
    for (int32_t frame = 0; frame < sprite->frameCount; ++frame) step(FrameTextureId(*sprite, frame));
    return Outcome::Handled;
}

double SingleResult(Outcome outcome) { return outcome == Outcome::Stop ? Refused : Handled; }

// Every element in turn; a missing sprite only prints, any sprite that is not a bitmap ends it.
double ForEachSprite(const RValue* argument, const char* builtin, TextureStep step)
{
    if (RValueKind(argument) != ValueKind_Array) {
        DebugConsolePrintf("%s: parameter should be array of sprite indices\n", builtin);
        return Refused;
    }
    const RefDynamicArrayOfRValue* array = argument->array;
    if (array == nullptr || (array->elements == nullptr && array->length > 0)) {
        DebugConsolePrintf("%s: array parameter invalid\n", builtin);
        return Refused;
    }
    for (int32_t i = 0; i < array->length; ++i) {
        if (ForSprite(RValueToInt32(&array->elements[i]), builtin, step) == Outcome::Stop) return Refused;
    }
    return Handled;
}

void F_SpritePrefetch(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(SingleResult(ForSprite(ArgInt32(args, 0), "sprite_prefetch", PrefetchTexture)));
}

void F_SpritePrefetchMulti(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(ForEachSprite(&args[0], "sprite_prefetch_multi", PrefetchTexture));
}

// The batch may still draw from a texture about to be flushed.
void F_SpriteFlush(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t index = ArgInt32(args, 0);
    if (Sprite_GetByIndex(index) != nullptr) VertexBuilder_Flush();
    result = RValue_Real(SingleResult(ForSprite(index, "sprite_flush", FlushTexture)));
}

void F_SpriteFlushMulti(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    VertexBuilder_Flush();
    result = RValue_Real(ForEachSprite(&args[0], "sprite_flush_multi", FlushTexture));
}

constexpr ResourceBuiltin ResidencyRows[] = {
    {"sprite_prefetch", F_SpritePrefetch, 1, false},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1, false},
    {"sprite_flush", F_SpriteFlush, 1, false},
    {"sprite_flush_multi", F_SpriteFlushMulti, 1, false},
};

}  // namespace

const ResourceRows SpriteResidencyBuiltins = ResidencyRows;
