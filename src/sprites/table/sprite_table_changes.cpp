// The sprite table's changes at run time: sprites added or replaced from image files and
// downloads, duplicated and assigned.
#include "core/memory/memory_manager.h"
#include "gfx/textures/textured_quads.h"
#include "platform/system/process.h"
#include "sprites/table/sprite_downloads.h"
#include "sprites/table/sprite_instances.h"
#include "sprites/table/sprite_table.h"

#include <string>
#include <vector>

namespace {

// A name resolved beside the program; an absolute path stands as it is.
std::string BesideProgram(const char* name)
{
    if (name[0] == '/') return name;
    // With the program at "/opt/game/runner", "a.png" becomes "/opt/game/a.png". A program path
    // without a slash makes find_last_of return npos, npos + 1 wraps to 0, and the name stays as
    // it is.
    const std::string program = ExecutablePath();
    return program.substr(0, program.find_last_of('/') + 1) + name;
}

bool LoadImageFile(CSprite& sprite, const char* source, int32_t frames, bool precise, bool removeBackground, bool smooth,
    int32_t originX, int32_t originY)
{
    return sprite.LoadFromFile(BesideProgram(source).c_str(), frames, precise, removeBackground, smooth, originX, originY,
        !removeBackground);
}

// Packs the three switches into one word for a download, which is completed after the caller's
// arguments are gone.
uint32_t LoadFlags(bool precise, bool removeBackground, bool smooth)
{
    return (precise ? SpriteLoadFlag_Precise : 0u) | (removeBackground ? SpriteLoadFlag_RemoveBackground : 0u) |
           (smooth ? SpriteLoadFlag_Smooth : 0u);
}

// The last slot, just appended, goes: its sprite and name are freed, the count drops by one.
void GiveBackLastSlot()
{
    // The caller takes the name out of the map first, since the block is freed here. The arrays
    // keep their allocation, and the next append gets the same index again.
    const int32_t last = Sprites.count - 1;
    delete Sprites.sprites[last];
    MemoryManager_Free(Sprites.names[last]);
    Sprites.sprites[last] = nullptr;
    Sprites.names[last] = nullptr;
    Sprites.count = Sprites.capacity = last;
}

// The entries a duplicate read back from a reduced page keep the page's display size.
void RescaleEntries(CSprite& copy, const std::vector<TexturePageEntry>& kept)
{
    for (size_t i = 0; i < kept.size() && i < size_t(copy.ownedEntryCount); ++i) {
        if (kept[i].sourceWidth <= 0) continue;
        // Whole-number ratio of display width to page width, never below 1: 128 shown from 64
        // gives 2, 100 from 64 gives 1. The height uses the same ratio.
        const auto r = int16_t(std::max(int32_t(float(kept[i].targetWidth) / float(kept[i].sourceWidth)), 1));
        TexturePageEntry& entry = *copy.entries[i];
        entry.targetWidth = int16_t(entry.targetWidth * r);
        entry.targetHeight = int16_t(entry.targetHeight * r);
        entry.boundingWidth = entry.targetWidth;
        entry.boundingHeight = entry.targetHeight;
    }
}

// Appends a sprite that `load` fills; the slot is given back when nothing loaded.
template <typename Load>
int32_t AddLoaded(Load load)
{
    // `load` must not append sprites: giving back works on the last slot, which has to be this
    // one.
    const int32_t index = Sprite_CreateEmpty();
    CSprite* sprite = Sprites.sprites[index];
    if (!load(*sprite)) {
        Sprites.nameMap.Remove(Sprites.names[index]);
        GiveBackLastSlot();
        return -1;
    }
    // Set again after the load, so that they match the slot whatever the load did to them.
    sprite->index = index;
    sprite->name = Sprites.names[index];
    return index;
}

// Lets `load` fill slot `index` (an empty slot gets a sprite); false when nothing loaded. The
// instances showing the slot take the new image's box either way.
template <typename Load>
bool ReplaceLoaded(int32_t index, Load load)
{
    if (index < 0 || index >= Sprites.count) return false;
    // A deleted slot has lost its name too, so its new sprite may end up with a null name; the map
    // is then left alone.
    if (Sprites.sprites[index] == nullptr) Sprites.sprites[index] = new CSprite();
    CSprite* sprite = Sprites.sprites[index];
    const bool loaded = load(*sprite);
    sprite->index = index;
    sprite->name = Sprites.names[index];
    if (Sprites.names[index] != nullptr && Sprites.nameMap.Find(Sprites.names[index]) == nullptr) {
        Sprites.nameMap.Insert(Sprites.names[index], index);
    }
    Sprite_RefreshInstances(index);
    return loaded;
}

}  // namespace

int32_t Sprite_Add(const char* source, int32_t frames, bool precise, bool removeBackground, bool smooth, int32_t originX,
    int32_t originY)
{
    if (source == nullptr) return -1;
    if (Sprite_IsUrl(source)) {
        int32_t index = -1;
        // The inner call makes the slot and writes its index before the download starts, so the
        // index can be returned while the image is still to come.
        Sprite_StartDownload(source,
            Sprite_CreateForAsyncLoad(&index, originX, originY, frames, LoadFlags(precise, removeBackground, smooth)));
        return index;
    }
    // The lambda holds references to the arguments; AddLoaded runs it before returning, so they
    // are still alive.
    return AddLoaded([&](CSprite& sprite) {
        return LoadImageFile(sprite, source, frames, precise, removeBackground, smooth, originX, originY);
    });
}

int32_t Sprite_AddImage(const uint8_t* bytes, uint64_t size, int32_t frames, bool precise, bool removeBackground,
    bool smooth, int32_t originX, int32_t originY)
{
    return AddLoaded([&](CSprite& sprite) {
        return sprite.LoadFromImageData(bytes, size, frames, precise, removeBackground, smooth, originX, originY,
            !removeBackground);
    });
}

int32_t Sprite_AddVectorFile(const uint8_t* bytes, uint64_t size, int32_t originX, int32_t originY)
{
    return AddLoaded([&](CSprite& sprite) { return sprite.LoadVectorFile(bytes, size, originX, originY); });
}

int32_t Sprite_AddSkeletonFile(const char* name)
{
    return AddLoaded([&](CSprite& sprite) { return sprite.LoadSkeletonFile(name); });
}

bool Sprite_ReplaceSkeletonFile(int32_t index, const char* name)
{
    return ReplaceLoaded(index, [&](CSprite& sprite) { return sprite.LoadSkeletonFile(name); });
}

bool Sprite_Replace(int32_t index, const char* source, int32_t frames, bool precise, bool removeBackground, bool smooth,
    int32_t originX, int32_t originY)
{
    if (source == nullptr) return false;
    if (Sprite_IsUrl(source)) {
        if (index < 0 || index >= Sprites.count) return false;
        if (Sprites.sprites[index] == nullptr) Sprites.sprites[index] = new CSprite();
        const uint32_t flags = LoadFlags(precise, removeBackground, smooth);
        // The table generation is recorded with the request, so an image that arrives after the
        // table was emptied can be told from one for the current table.
        Sprite_StartDownload(source, new SpriteAsyncLoad{index, frames, originX, originY, flags, Sprite_TableGeneration()});
        return false;
    }
    return ReplaceLoaded(index, [&](CSprite& sprite) {
        return LoadImageFile(sprite, source, frames, precise, removeBackground, smooth, originX, originY);
    });
}

bool Sprite_ReplaceImage(int32_t index, const uint8_t* bytes, uint64_t size, int32_t frames, bool precise,
    bool removeBackground, bool smooth, int32_t originX, int32_t originY)
{
    return ReplaceLoaded(index, [&](CSprite& sprite) {
        return sprite.LoadFromImageData(bytes, size, frames, precise, removeBackground, smooth, originX, originY,
            !removeBackground);
    });
}

int32_t Sprite_Duplicate(int32_t index)
{
    const CSprite* source = Sprite_GetByIndex(index);
    if (source == nullptr) return -1;
    // The append may move the table's pointer array but not the sprites themselves, so `source`
    // stays valid.
    const int32_t copyIndex = Sprite_CreateEmpty();
    CSprite& copy = *Sprites.sprites[copyIndex];
    copy.CopyFrom(*source);
    // Only a copy without bitmaps whose pages can be read back gets new textures and entries; for
    // others this step is skipped.
    if (copy.bitmapCount == 0 && copy.BitmapsFromTexturePages()) {
        std::vector<TexturePageEntry> kept;
        // Saved by value before the entries are rebuilt, for RescaleEntries to compare. A null
        // entry adds a blank one, so position i still means frame i.
        for (int32_t i = 0; i < copy.entryCount; ++i) kept.push_back(copy.entries[i] != nullptr ? *copy.entries[i] : TexturePageEntry{});
        if (!copy.ownsEntries) copy.FreeEntries();
        copy.CreateTextures();
        copy.CreateTexturePageEntries();
        RescaleEntries(copy, kept);
    }
    copy.index = copyIndex;
    copy.name = Sprites.names[copyIndex];
    return copyIndex;
}

bool Sprite_Assign(int32_t destination, int32_t source)
{
    const CSprite* from = Sprite_GetByIndex(source);
    if (from == nullptr || destination < 0 || destination >= Sprites.count) return false;
    // Comes after the checks, so assigning a slot to itself succeeds only when it holds a sprite.
    if (destination == source) return true;
    if (Sprites.sprites[destination] == nullptr) Sprites.sprites[destination] = new CSprite();
    CSprite& to = *Sprites.sprites[destination];
    to.CopyFrom(*from);
    // The copy belongs to its own slot, so the index and name are the destination's, not the
    // source's.
    to.index = destination;
    to.name = Sprites.names[destination];
    return true;
}
