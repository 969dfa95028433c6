// Where a texture-page entry's image lies on its texture, as the UV array scripts read: left,
// top, right and bottom in texture coordinates (single precision), the trim offsets, and the
// fractions of the full frame that the source covers. Main thread only.
#pragma once

#include "core/values/value.h"

struct TexturePageEntry;

// result := the UV array of the entry; [0, 0, 1, 1, 0, 0, 1, 1] for no entry or no texture.
void TextureUVs_Result(RValue& result, const TexturePageEntry* entry);
// result := the UV array of a whole texture made at run time: its used part, no trim.
void TextureUVs_WholeTexture(RValue& result, int32_t textureId);
