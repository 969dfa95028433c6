// The one road from a script value to a texture: texture ids and texture-page entries handed to
// scripts as pointers. No number is ever taken as an address: a pointer names an entry only when
// it is one of the game data's TPAG entries. Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

struct D3DTexture;

// What a texture argument names: a texture id (-1 for none) and, when it came as a
// texture-page entry, that entry.
struct TextureReference {
    int32_t textureId;
    const uint8_t* pageEntry;
};

// -1 names nothing; a number is a texture id when the table holds it; a pointer is the entry it
// points to when that is a live texture-page entry; anything else names nothing.
TextureReference TextureReference_FromArgument(const RValue* args, int32_t index);
// The native texture to draw with, or null (drawn with the white stage texture) when the
// reference names nothing or its texture cannot be drawn now.
D3DTexture* TextureReference_Native(const TextureReference& reference);
// Whether a pointer is the start of one of the game data's TPAG entries.
bool TexturePageEntry_IsLive(const uint8_t* entry);
// What a builtin hands a script for a texture: the texture-page entry as a pointer when this
// resolver takes it back, else the texture id as a number (-1 for none).
RValue TextureReference_ToValue(const TextureReference& reference);
