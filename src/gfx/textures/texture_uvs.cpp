/*
 * Turns texture positions into the eight-number arrays that scripts read, one for a page entry and
 * one for a whole texture. Both look the texture up in the texture table, scale pixel positions by
 * the texel size of its record and pass the eight values to one helper that fills the result.
 */
#include "gfx/textures/texture_uvs.h"

#include "gfx/state/builtin_values.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"

namespace {

void Result(RValue& result, const double (&values)[8]) { BuiltinResult_RealArray(result, values, 8); }

// A frame of no size has no fraction to give.
double Fraction(int16_t part, int16_t whole) { return whole != 0 ? double(part) / whole : 1.0; }

}  // namespace

void TextureUVs_Result(RValue& result, const TexturePageEntry* entry)
{
    const TextureEntry* texture = entry != nullptr ? GR_Texture_GetEntry(entry->textureId) : nullptr;
    if (texture == nullptr) return Result(result, {0, 0, 1, 1, 0, 0, 1, 1});
    const float left = float(entry->sourceX) * texture->texelWidth;
    const float top = float(entry->sourceY) * texture->texelHeight;
    const float right = float(entry->sourceX + entry->targetWidth) * texture->texelWidth;
    const float bottom = float(entry->sourceY + entry->targetHeight) * texture->texelHeight;
    Result(result, {left, top, right, bottom, double(entry->targetX), double(entry->targetY),
                       Fraction(entry->sourceWidth, entry->boundingWidth), Fraction(entry->sourceHeight, entry->boundingHeight)});
}

void TextureUVs_WholeTexture(RValue& result, int32_t textureId)
{
    const TextureEntry* texture = GR_Texture_GetEntry(textureId);
    if (texture == nullptr) return Result(result, {0, 0, 1, 1, 0, 0, 1, 1});
    // The used part can be smaller than the native texture: 100 used pixels of a 128-pixel width
    // end at 100 / 128 = 0.78125.
    Result(result, {0, 0, float(texture->width) * texture->texelWidth, float(texture->height) * texture->texelHeight, 0, 0,
                       1, 1});
}
