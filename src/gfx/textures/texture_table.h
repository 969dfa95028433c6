// The texture table: every texture the runner draws with is named by an id, an index into this
// table of TextureEntry records pointing at D3DTexture records. Creators for data-file pages,
// pixels, images, alpha maps, empty targets and existing records; the residency check every
// draw makes, with a texture lent while the real one is missing; release. Main thread only.
// Invariant: an entry whose native is borrowed never frees it, and when a lender's native is
// freed every entry borrowing it forgets it.
#pragma once

#include "gfx/textures/d3d_texture.h"

#include <cstdint>

struct TextureEntry {
    D3DTexture* native;  // owned unless borrowed; null for a page not loaded yet
    int16_t width, height;  // the part of the native texture in use
    float texelWidth, texelHeight;  // 1 / the native texture's size
    int16_t textureWidth, textureHeight;
    int32_t mipCount;
    int32_t pageIndex;  // -1 for a texture made at run time
    int32_t groupPage;
    int32_t group;  // -1 for none
    int32_t loadError;
    bool inUse;
    bool borrowed;
    bool inDefaultGroup;
};

extern TextureEntry** GR_Textures;
extern int32_t GR_TextureCount;

// The surface depth-buffer switch (surface_depth_disable), on at start.
extern bool GR_SurfaceDepthEnabled;

int32_t GR_Texture_AllocSlot();
int32_t GR_Texture_CreateFromPage(const uint8_t* data, uint32_t size, bool scalable);
int32_t GR_Texture_CreateFromData(int32_t width, int32_t height, const uint8_t* data, uint32_t size);
class CBitmap32;
// -1 for a null or invalid bitmap.
int32_t GR_Texture_CreateFromBitmap32(const CBitmap32* bitmap);
int32_t GR_Texture_CreateFromImage(const uint8_t* image, uint32_t size);
int32_t GR_Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* alpha);
int32_t GR_Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget, uint8_t extraFlags, int32_t type);
int32_t GR_Texture_CreateFromNative(D3DTexture* native, int32_t width, int32_t height);

bool GR_Texture_EnsureLoaded(int32_t id, bool acceptMissing, bool force, bool synchronous, bool byGroup);
// GR_Texture_Get's work for a texture that is not ready: its load asked for, a texture lent while
// it is missing.
TextureEntry* GR_Texture_GetOrLoad(int32_t id, bool acceptMissing, bool force, bool synchronous, bool byGroup);
// The texture in slot `id` when it is in use, resident, not borrowed and in no group; else null.
inline TextureEntry* GR_Texture_GetReady(int32_t id)
{
    TextureEntry* entry = id >= 0 && id < GR_TextureCount ? GR_Textures[id] : nullptr;
    const bool ready =
        entry != nullptr && entry->inUse && entry->native != nullptr && !entry->borrowed && entry->group < 0;
    return ready ? entry : nullptr;
}

// The texture in slot `id` for drawing, loaded or lent as the flags ask; null when there is none.
// A texture in use, resident and in no group asks nothing of the loader whatever the flags say:
// that common answer is inline, as every sprite drawn asks for its texture and the call cost more
// than the test.
inline TextureEntry* GR_Texture_Get(int32_t id, bool acceptMissing, bool force, bool synchronous, bool byGroup)
{
    TextureEntry* entry = GR_Texture_GetReady(id);
    return entry != nullptr ? entry : GR_Texture_GetOrLoad(id, acceptMissing, force, synchronous, byGroup);
}
TextureEntry* GR_Texture_GetEntry(int32_t id);
D3DTexture* GR_Texture_GetNative(int32_t id);
float GR_Texture_GetUVWidth(int32_t id);
float GR_Texture_GetUVHeight(int32_t id);
void GR_Texture_Preload(int32_t id);
void GR_Texture_Touch(int32_t id, int32_t priority);
// False when the texture is still a target of the render-target stack: refused with a script
// error, the slot and its texture kept.
bool GR_Texture_Free(int32_t id);
// Recomputes the status of the texture's group, when the slot is in use (its native texture
// gained or lost its GPU resources).
void GR_Texture_UpdateGroupStatus(int32_t id);
void GR_Texture_FreeAll();
// Frees the entries and the table, not their native textures (graphics start-up).
void GR_Texture_ClearTable();

// The texture id of a TPAG entry (the 16-bit field at +20, rewritten by the TXTR reader); -1 for none.
int32_t TexturePageEntry_TextureId(const uint8_t* entry);
