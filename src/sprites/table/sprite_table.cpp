/*
 * Keeps the global array of sprites and the parallel array of their names, and answers lookups by
 * index and by name. A sprite enters a slot through Sprite_SetSlot, which empties the slot, copies
 * the name and registers it in the map; FreeSlot undoes this. Lookups by index go through
 * Sprite_GetByIndex, so a null result covers both a bad index and an empty slot. Sprite_Resize
 * must have made a slot before it can be filled.
 */
#include "sprites/table/sprite_table.h"

#include "core/memory/memory_manager.h"
#include "gfx/textures/texture_load_manager.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/skeletons/skeleton_sprite.h"

#include <cstdio>
#include <cstring>

SpriteTable Sprites;

namespace {

// Kept outside SpriteTable because FreeTable resets that whole struct, and this count has to
// survive it.
uint32_t tableGeneration = 0;

}  // namespace

namespace {

constexpr char Undefined[] = "<undefined>";

// A name stored for an earlier slot keeps mapping there.
void RememberName(int32_t index)
{
    const char* name = Sprites.names[index];
    if (name != nullptr && Sprites.nameMap.Find(name) == nullptr) Sprites.nameMap.Insert(name, index);
}

// With slots 2 and 5 both named "a", the map holds 2: freeing slot 5 leaves the entry alone,
// freeing slot 2 removes it.
void ForgetName(int32_t index)
{
    const char* name = Sprites.names[index];
    if (name == nullptr) return;
    const auto* entry = Sprites.nameMap.Find(name);
    if (entry != nullptr && entry->value == index) Sprites.nameMap.Remove(name);
}

void FreeSlot(int32_t index)
{
    // The map is looked up by the name's text, so this comes before the name block is freed.
    ForgetName(index);
    delete Sprites.sprites[index];
    Sprites.sprites[index] = nullptr;
    MemoryManager_Free(Sprites.names[index]);
    Sprites.names[index] = nullptr;
}

void FreeTable()
{
    for (int32_t i = 0; i < Sprites.count; ++i) FreeSlot(i);
    MemoryManager_Free(Sprites.sprites);
    MemoryManager_Free(Sprites.names);
    Sprites.nameMap.Free();
    Sprites = SpriteTable{};
    ++tableGeneration;
}

}  // namespace

CSprite* Sprite_GetByIndex(int32_t index)
{
    return index < 0 || index >= Sprites.count ? nullptr : Sprites.sprites[index];
}

bool Sprite_IndexValid(int32_t index) { return Sprite_GetByIndex(index) != nullptr; }

int32_t Sprite_FirstFrameTextureId(int32_t sprite)
{
    const CSprite* found = Sprite_GetByIndex(sprite);
    if (found == nullptr) return -1;
    const SpriteFrameTexture texture = found->GetFrameTexture(0);
    return texture.entry != nullptr ? texture.entry->textureId : texture.textureId;
}

int32_t Sprite_Find(const char* name)
{
    if (name == nullptr) return -1;
    const auto* entry = Sprites.nameMap.Find(name);
    return entry == nullptr ? -1 : entry->value;
}

const char* Sprite_GetName(int32_t index)
{
    if (Sprite_GetByIndex(index) == nullptr || Sprites.names[index] == nullptr) return Undefined;
    return Sprites.names[index];
}

int32_t Sprite_Count()
{
    int32_t held = 0;
    for (int32_t i = 0; i < Sprites.count; ++i) held += Sprites.sprites[i] != nullptr ? 1 : 0;
    return held;
}

int32_t Sprite_GetFrameCount(int32_t index)
{
    const CSprite* sprite = Sprite_GetByIndex(index);
    if (sprite == nullptr) return 0;
    if (sprite->kind != SpriteKind_Skeletal) return sprite->frameCount;
    return sprite->skeleton != nullptr ? sprite->skeleton->FirstAnimationFrameCount(sprite) : 1;
}

void Sprite_InitTextures()
{
    for (int32_t i = 0; i < Sprites.count; ++i) {
        CSprite* sprite = Sprites.sprites[i];
        if (sprite == nullptr) continue;
        sprite->CreateTextures();
        sprite->CreateTexturePageEntries();
    }
}

void Sprite_FreeAll()
{
    for (int32_t i = 0; i < Sprites.count; ++i) {
        if (Sprites.sprites[i] != nullptr) Sprites.sprites[i]->FreeTextures();
    }
    FreeTable();
}

uint32_t Sprite_TableGeneration() { return tableGeneration; }

void Sprite_Resize(int32_t count)
{
    if (count <= Sprites.count) return;
    const auto bytes = [count](size_t each) { return uint64_t(count) * each; };
    // Either array may move here, so a pointer into them does not last across a call.
    Sprites.sprites = static_cast<CSprite**>(MM_Realloc(Sprites.sprites, bytes(sizeof(CSprite*))));
    Sprites.names = static_cast<char**>(MM_Realloc(Sprites.names, bytes(sizeof(char*))));
    // Empty slots are recognised by null, and FreeSlot reads both pointers, so new slots are
    // cleared before the count takes them in.
    for (int32_t i = Sprites.count; i < count; ++i) {
        Sprites.sprites[i] = nullptr;
        Sprites.names[i] = nullptr;
    }
    Sprites.count = Sprites.capacity = count;
}

void Sprite_SetSlot(int32_t index, CSprite* sprite, const char* name)
{
    // Runs first, so `name` must not be the slot's own block, nor `sprite` the one already there.
    FreeSlot(index);
    Sprites.names[index] = MemoryManager_StrDup(name);
    Sprites.sprites[index] = sprite;
    sprite->index = index;
    sprite->name = Sprites.names[index];
    RememberName(index);
}

int32_t Sprite_CreateEmpty()
{
    const int32_t index = Sprites.count;
    Sprite_Resize(index + 1);
    char name[256];
    // The old count is the new slot's index: with 7 slots, 0 to 6, the sprite is "__newsprite7".
    std::snprintf(name, sizeof name, "__newsprite%d", index);
    Sprite_SetSlot(index, new CSprite(), name);
    return index;
}

bool Sprite_Delete(int32_t index)
{
    if (Sprite_GetByIndex(index) == nullptr) return false;
    FreeSlot(index);
    return true;
}
