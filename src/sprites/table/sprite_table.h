// The sprite table: every CSprite of the game, by index, with a name per slot and a map from name
// to index. Slots are appended and never compacted or reused, except the slot of a failed add.
// The data file's sprites fill it from SPRT (sprite_chunks.h); the builtins add to it at run time.
// Main thread only.
// Invariant: a sprite's `name` is its slot's name block; the name map holds a name only while the
// slot whose index it maps to holds that block, and a name stored for two slots maps to the first.
#pragma once

#include "core/collections/robin_hood_map.h"
#include "sprites/table/sprite.h"

#include <cstdint>

struct SpriteTable {
    int32_t count = 0;
    int32_t capacity = 0;
    CSprite** sprites = nullptr;  // a slot may be null
    char** names = nullptr;       // owned blocks; a slot may be null
    StrHashMap<int32_t> nameMap{};
};

extern SpriteTable Sprites;

CSprite* Sprite_GetByIndex(int32_t index);
bool Sprite_IndexValid(int32_t index);
// The index stored under the name, or -1.
int32_t Sprite_Find(const char* name);
// "<undefined>" for an index outside the table or an empty slot.
const char* Sprite_GetName(int32_t index);
// The number of slots that hold a sprite.
int32_t Sprite_Count();
// 0 when there is no sprite; for a skeleton sprite the whole frames of its first animation (1
// without a skeleton record), the count image_index wraps by.
int32_t Sprite_GetFrameCount(int32_t index);

// Runs once the device exists and SPRT is read: the runtime frames' textures and entries.
void Sprite_InitTextures();
// At shutdown: every name, texture and sprite, and the name map.
void Sprite_FreeAll();
// Changes each time the table is emptied, so work started for one game's table can tell it is gone.
uint32_t Sprite_TableGeneration();

// Appends an empty sprite named "__newsprite<index>" and returns its index.
int32_t Sprite_CreateEmpty();
// Frees the sprite and its name, forgets the name and empties the slot; the count stays. False
// when the index names no sprite.
bool Sprite_Delete(int32_t index);

// Appends a sprite loaded from the image file `source` (a name beside the program) cut into
// `frames` frames; its index, or -1 when nothing loaded, and then the slot is given back. A URL
// source gets its slot at once and its image later (sprite_downloads.h).
int32_t Sprite_Add(const char* source, int32_t frames, bool precise, bool removeBackground, bool smooth, int32_t originX,
    int32_t originY);
// Loads the image file into slot `index` (an empty slot gets a sprite); false when nothing loaded,
// and for a URL source, whose image arrives later.
bool Sprite_Replace(int32_t index, const char* source, int32_t frames, bool precise, bool removeBackground, bool smooth,
    int32_t originX, int32_t originY);
// As Sprite_Add and Sprite_Replace, from an image file's bytes the caller has read.
int32_t Sprite_AddImage(const uint8_t* bytes, uint64_t size, int32_t frames, bool precise, bool removeBackground,
    bool smooth, int32_t originX, int32_t originY);
// A ".kws" vector sprite file's bytes as a new sprite; its index, or -1 (no slot kept) when the
// payload is refused.
// A ".json" skeleton file (script name) with its ".atlas" and page images beside it.
int32_t Sprite_AddSkeletonFile(const char* name);
bool Sprite_ReplaceSkeletonFile(int32_t index, const char* name);
int32_t Sprite_AddVectorFile(const uint8_t* bytes, uint64_t size, int32_t originX, int32_t originY);
bool Sprite_ReplaceImage(int32_t index, const uint8_t* bytes, uint64_t size, int32_t frames, bool precise,
    bool removeBackground, bool smooth, int32_t originX, int32_t originY);
// Appends a copy of a bitmap sprite with frames of its own where they can be read back; its
// index, or -1 when the index names no sprite.
int32_t Sprite_Duplicate(int32_t index);
// Copies the source sprite into the destination slot; false when either index is out of range
// or the source slot is empty.
bool Sprite_Assign(int32_t destination, int32_t source);

// Puts `sprite` and a copy of `name` into slot `index` (inside the table), freeing what was there.
void Sprite_SetSlot(int32_t index, CSprite* sprite, const char* name);
// Grows the table to `count` empty slots (never shrinks).
void Sprite_Resize(int32_t count);
