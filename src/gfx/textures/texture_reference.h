// The one road from a script value to a texture: texture ids and texture-page entries handed to
// scripts as pointers. No number is ever taken as an address: a pointer names an entry only when
// it is one of the game data's TPAG entries or an entry made at run time while it lives. Main
// thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

struct D3DTexture;
struct TexturePageEntry;

// What a texture argument names: a texture id (-1 for none) and, when it came as a
// texture-page entry, that entry.
struct TextureReference {
    int32_t textureId;
    const uint8_t* pageEntry;
};

// -1 names nothing; a number is a texture id when the table holds it; a pointer is the entry it
// points to when that is a live texture-page entry, else the texture id its payload is when the
// table holds it; anything else names nothing.
TextureReference TextureReference_FromArgument(const RValue* args, int32_t index);
// The native texture to draw with, or null (drawn with the white stage texture) when the
// reference names nothing or its texture cannot be drawn now.
D3DTexture* TextureReference_Native(const TextureReference& reference);
// Whether a pointer is the start of one of the game data's TPAG entries or of a registered entry.
bool TexturePageEntry_IsLive(const uint8_t* entry);
// An entry made at run time (a sprite's frames) names its texture from when it is made until it
// is freed; registering twice or forgetting an unknown entry changes nothing.
void TexturePageEntry_Register(const TexturePageEntry* entry);
void TexturePageEntry_Forget(const TexturePageEntry* entry);
// What a builtin hands a script for a texture: the texture-page entry as a pointer when this
// resolver takes it back, else the texture id as a number (-1 for none).
RValue TextureReference_ToValue(const TextureReference& reference);
