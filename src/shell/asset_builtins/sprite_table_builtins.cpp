// The sprite builtins that add sprites from image files, downloads and surfaces, replace, delete,
// duplicate, assign and save them. Image files are read through the file sandbox (the game's
// folder, then the save area, which keeps shipped art from being replaced from the save area; a
// ".kws" file is a vector sprite) and saved into the save area; vector and skeletal sprites are
// refused where their frames cannot be copied.
#include "core/builtins/builtin_arguments.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "gfx/textures/bitmap.h"
#include "gfx/textures/bitmap32.h"
#include "gfx/textures/image_decode.h"
#include "gfx/textures/image_write.h"
#include "gfx/textures/surfaces.h"
#include "io/sandbox/sandbox_files.h"
#include "shell/asset_builtins/resource_builtins.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_downloads.h"
#include "sprites/table/sprite_table.h"

#include <algorithm>
#include <cstring>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

struct BlockFree {
    void operator()(uint8_t* block) const { MemoryManager_Free(block); }
};
using ImageBytes = std::unique_ptr<uint8_t, BlockFree>;

// The whole file, or null when the sandbox finds it in neither folder.
ImageBytes ReadImageFile(const char* name, uint64_t* size)
{
    uint8_t* bytes = File_ReadBundleFile(name, size);
    if (bytes == nullptr) bytes = File_ReadSaveFile(name, size);
    return ImageBytes(bytes);
}

bool HasExtension(const char* name, const char* extension)
{
    const size_t length = std::strlen(name), size = std::strlen(extension);
    if (length < size) return false;
    std::string tail(name + length - size);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == extension;
}

// A ".kws" name, in any case, is a vector sprite file; it is read from the same folders.
bool IsVectorFile(const char* name) { return HasExtension(name, ".kws"); }

// A ".json" name is a skeleton: its atlas and pages lie beside it, so the kit reads the files
// itself; a skeleton that cannot be completed falls back to reading the file as an image.
bool IsSkeletonFile(const char* name) { return HasExtension(name, ".json"); }

void F_SpriteAdd(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* name = ArgString(args, 0);
    const int32_t frames = ArgInt32(args, 1);
    const bool removeBackground = ArgReal(args, 2) > 0;
    const bool smooth = ArgReal(args, 3) > 0;
    const int32_t originX = ArgInt32(args, 4);
    const int32_t originY = ArgInt32(args, 5);
    if (Sprite_IsUrl(name)) {
        result = RValue_Real(Sprite_Add(name, frames, false, removeBackground, smooth, originX, originY));
        return;
    }
    if (IsSkeletonFile(name)) {
        const int32_t index = Sprite_AddSkeletonFile(name);
        if (index >= 0) {
            result = RValue_Real(index);
            return;
        }
    }
    uint64_t size = 0;
    const ImageBytes bytes = ReadImageFile(name, &size);
    if (bytes == nullptr) {
        result = RValue_Real(-1);
    } else if (IsVectorFile(name)) {
        result = RValue_Real(Sprite_AddVectorFile(bytes.get(), size, originX, originY));
    } else {
        result = RValue_Real(Sprite_AddImage(bytes.get(), size, frames, false, removeBackground, smooth, originX, originY));
    }
}

// The surface's rectangle as one frame, or nothing when it cannot be read.
bool LoadFromSurface(CSprite& sprite, const RValue* args)
{
    const int32_t surface = ArgInt32(args, 0);
    const int32_t x = ArgInt32(args, 1);
    const int32_t y = ArgInt32(args, 2);
    const int32_t width = ArgInt32(args, 3);
    const int32_t height = ArgInt32(args, 4);
    const bool removeBackground = ArgReal(args, 5) > 0;
    const bool smooth = ArgReal(args, 6) > 0;
    const int32_t originX = ArgInt32(args, 7);
    const int32_t originY = ArgInt32(args, 8);
    const std::unique_ptr<TBitmap> bitmap(GR_Surface_ReadToBitmap(surface, x, y, width, height));
    uint8_t* rows = nullptr;
    int32_t stride = 0;
    if (bitmap == nullptr || bitmap->Lock(0, &rows, &stride) == nullptr) return false;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(&pixels[size_t(row) * size_t(width)], rows + int64_t(row) * stride, size_t(width) * 4);
    bitmap->Unlock(rows);
    return sprite.LoadFromPixels(pixels.data(), width, height, 1, true, removeBackground, smooth, originX, originY,
        !removeBackground);
}

// The new index stands even when the surface could not be read: the sprite then stays empty.
void F_SpriteCreateFromSurface(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t index = Sprite_CreateEmpty();
    LoadFromSurface(*Sprite_GetByIndex(index), args);
    result = RValue_Real(index);
}

void F_SpriteReplace(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t index = ArgInt32(args, 0);
    const char* name = ArgString(args, 1);
    const int32_t frames = ArgInt32(args, 2);
    const bool removeBackground = ArgReal(args, 3) > 0;
    const bool smooth = ArgReal(args, 4) > 0;
    const int32_t originX = ArgInt32(args, 5);
    const int32_t originY = ArgInt32(args, 6);
    result = RValue_Real(-1);
    if (Sprite_GetByIndex(index) == nullptr) return;
    if (Sprite_IsUrl(name)) {
        result = RValue_Real(Sprite_Replace(index, name, frames, true, removeBackground, smooth, originX, originY) ? 1 : 0);
        return;
    }
    if (IsSkeletonFile(name) && Sprite_ReplaceSkeletonFile(index, name)) {
        result = RValue_Real(1);
        return;
    }
    uint64_t size = 0;
    const ImageBytes bytes = ReadImageFile(name, &size);
    const bool replaced = bytes != nullptr && Sprite_ReplaceImage(index, bytes.get(), size, frames, true,
                                                  removeBackground, smooth, originX, originY);
    result = RValue_Real(replaced ? 1 : 0);
}

void F_SpriteDelete(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(Sprite_Delete(ArgInt32(args, 0)) ? 1 : -1);
}

void F_SpriteDuplicate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t index = ArgInt32(args, 0);
    const CSprite* sprite = Sprite_GetByIndex(index);
    result = RValue_Real(-1);
    if (sprite == nullptr) return;
    if (sprite->kind == SpriteKind_Vector) return ScriptError("sprite_duplicate: not supported for vector sprites");
    if (sprite->kind == SpriteKind_Skeletal) return ScriptError("sprite_duplicate: not supported for skeleton based sprites");
    // The copy's frames get bitmaps of their own, which a sprite of the data file does not have:
    // its frames are counted there, four bytes each.
    if (!Sprite_FramesFit(sprite->frameCount, sprite->width, sprite->height))
        return Sprite_RefuseFrames("sprite_duplicate", sprite->frameCount, sprite->width, sprite->height);
    result = RValue_Real(Sprite_Duplicate(index));
}

// Why a copy between two sprites of these kinds is refused, or null when the kinds allow it.
const char* KindRefusal(const CSprite& destination, const CSprite& source)
{
    if (destination.kind == SpriteKind_Vector)
        return "not supported for vector sprites - destination sprite is a vector sprite";
    if (source.kind == SpriteKind_Vector) return "not supported for vector sprites - source sprite is a vector sprite";
    if (destination.kind == SpriteKind_Skeletal)
        return "not supported for skeleton based sprites - destination sprite is a skeleton sprite";
    if (source.kind == SpriteKind_Skeletal)
        return "not supported for skeleton based sprites - source sprite is a skeleton sprite";
    return nullptr;
}

void F_SpriteAssign(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t destination = ArgInt32(args, 0);
    const int32_t source = ArgInt32(args, 1);
    const CSprite* to = Sprite_GetByIndex(destination);
    const CSprite* from = Sprite_GetByIndex(source);
    if (to == nullptr || from == nullptr) return ScriptError("Cannot assign to or from non-existing sprite");
    if (const char* refusal = KindRefusal(*to, *from)) return ScriptError("sprite_assign: %s", refusal);
    if (!Sprite_Assign(destination, source)) ScriptError("Error assigning a sprite.");
}

void F_SpriteMerge(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CSprite* to = Sprite_GetByIndex(ArgInt32(args, 0));
    const CSprite* from = Sprite_GetByIndex(ArgInt32(args, 1));
    if (to == nullptr || from == nullptr) return ScriptError("Cannot merge to or from non-existing sprite");
    if (const char* refusal = KindRefusal(*to, *from)) return ScriptError("sprite_merge: %s", refusal);
    to->Merge(*from);
}

void F_SpriteSetAlphaFromSprite(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CSprite* sprite = Sprite_GetByIndex(ArgInt32(args, 0));
    const CSprite* source = Sprite_GetByIndex(ArgInt32(args, 1));
    if (sprite == nullptr || source == nullptr) return;
    if (sprite->kind != SpriteKind_Bitmap) {
        return ScriptError(
            "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    }
    if (source->kind != SpriteKind_Bitmap) {
        return ScriptError("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                           "transparency from is a vector sprite");
    }
    sprite->SetAlphaFromSprite(*source);
}

void F_SpriteAddFromSurface(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CSprite* sprite = Sprite_GetByIndex(ArgInt32(args, 0));
    if (sprite == nullptr) return;
    if (sprite->kind != SpriteKind_Bitmap) return ScriptError("sprite_add_from_surface: not supported with vector sprites");
    if (sprite->bitmapCount == 0) {
        return ScriptError("sprite_add_from_surface() requires the destination sprite to have been duplicated");
    }
    const bool removeBackground = ArgReal(args, 6) > 0;
    const std::unique_ptr<TBitmap> bitmap(
        GR_Surface_ReadToBitmap(ArgInt32(args, 1), ArgInt32(args, 2), ArgInt32(args, 3), ArgInt32(args, 4), ArgInt32(args, 5)));
    if (bitmap != nullptr) sprite->AddFrameFromBitmap(bitmap.get(), removeBackground, ArgReal(args, 7) > 0, !removeBackground);
}

// A frame is saved at its bitmap's own size: a duplicate of a reduced page holds bitmaps smaller
// than the sprite.
void F_SpriteSave(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CSprite* sprite = Sprite_GetByIndex(ArgInt32(args, 0));
    if (sprite == nullptr) return;
    if (sprite->kind != SpriteKind_Bitmap) return ScriptError("sprite_save: not supported for vector sprites");
    const std::unique_ptr<TBitmap> bitmap(sprite->GetFrameBitmap(ArgInt32(args, 1)));
    uint8_t* pixels = bitmap == nullptr ? nullptr : bitmap->Lock(0, nullptr, nullptr);
    if (pixels == nullptr) {
        DebugConsolePrintf("sprite_save() failed - no bitmap data available\n");
        return;
    }
    write_png_file(ArgString(args, 2), pixels, bitmap->GetWidth(), bitmap->GetHeight());
    bitmap->Unlock(pixels);
}

// Every frame's bitmap, or false when one is missing.
bool HasEveryFrameBitmap(const CSprite& sprite)
{
    if (sprite.bitmapCount < sprite.frameCount) return false;
    return std::all_of(sprite.bitmaps, sprite.bitmaps + sprite.frameCount,
        [](const CBitmap32* bitmap) { return bitmap != nullptr && bitmap->IsValid(); });
}

// Each frame fills its cell of sprite size from the top left; what a smaller bitmap leaves of the
// cell stays opaque black.
void CopyFrameIntoStrip(const CBitmap32& frame, uint32_t* strip, int64_t stripWidth, const CSprite& sprite, int32_t cell)
{
    int32_t byteSize = 0;
    const uint32_t* source = frame.GetPixelData(&byteSize);
    const int32_t columns = std::min(frame.GetWidth(), sprite.width);
    const int32_t rows = std::min(frame.GetHeight(), sprite.height);
    for (int32_t row = 0; row < rows; ++row) {
        std::memcpy(strip + row * stripWidth + int64_t(cell) * sprite.width, source + int64_t(row) * frame.GetWidth(),
            size_t(columns) * 4);
    }
}

void F_SpriteSaveStrip(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CSprite* sprite = Sprite_GetByIndex(ArgInt32(args, 0));
    const char* name = ArgString(args, 1);
    if (sprite == nullptr || name == nullptr || *name == 0) return;
    if (sprite->kind != SpriteKind_Bitmap) return ScriptError("sprite_save_strip: not supported for vector sprites");
    if (sprite->frameCount < 1) return;
    if (!HasEveryFrameBitmap(*sprite)) {
        DebugConsolePrintf("sprite_save_strip() failed - Missing bitmap data\n");
        return;
    }
    const int64_t stripWidth = int64_t(sprite->width) * sprite->frameCount;
    if (stripWidth > kImageMaxSide || sprite->height > kImageMaxSide) return;
    CBitmap32 strip;
    strip.InitFilled(int32_t(stripWidth), sprite->height, 0);
    int32_t byteSize = 0;
    uint32_t* pixels = strip.GetPixelData(&byteSize);
    if (pixels == nullptr) return;
    for (int32_t cell = 0; cell < sprite->frameCount; ++cell) {
        CopyFrameIntoStrip(*sprite->bitmaps[cell], pixels, stripWidth, *sprite, cell);
    }
    write_png_file(name, reinterpret_cast<const uint8_t*>(pixels), strip.GetWidth(), strip.GetHeight());
}

constexpr ResourceBuiltin SpriteTableRows[] = {
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2, false},
    {"sprite_add", F_SpriteAdd, 6, false},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9, false},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8, false},
    {"sprite_replace", F_SpriteReplace, 7, false},
    {"sprite_save_strip", F_SpriteSaveStrip, 2, false},
    {"sprite_delete", F_SpriteDelete, 1, false},
    {"sprite_duplicate", F_SpriteDuplicate, 1, false},
    {"sprite_assign", F_SpriteAssign, 2, false},
    {"sprite_merge", F_SpriteMerge, 2, false},
    {"sprite_save", F_SpriteSave, 3, false},
};

}  // namespace

const ResourceRows SpriteTableBuiltins = SpriteTableRows;
