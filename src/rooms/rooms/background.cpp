/*
 * Keeps the backgrounds in a table by index, with their names beside them, and draws them. The
 * table owns its backgrounds, and each background owns its bitmap, its texture and any page entry
 * built for that bitmap. Background_InitTextures creates the textures first and the entries after,
 * since an entry stores the texture id. Drawing goes through the entry when there is one, else
 * straight to the texture.
 */
#include "rooms/rooms/background.h"

#include "core/memory/memory_manager.h"
#include "gfx/textures/bitmap32.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"

#include <cstring>
#include <vector>

namespace {

constexpr float DegreesToRadians = 3.1415927f / 180.0f;

// Both vectors have the same length, and one index names the same background in each.
struct BackgroundTable {
    std::vector<CBackground*> backgrounds;
    std::vector<char*> names;
};

// Made on first use and never freed, so that no static destructor runs after the memory manager.
BackgroundTable& Table()
{
    static BackgroundTable* table = new BackgroundTable();
    return *table;
}

}  // namespace

void Background_SetSlot(int32_t index, CBackground* background, const char* name)
{
    BackgroundTable& table = Table();
    // The index must not be negative, as the cast would turn it into a huge size. Slots skipped by
    // the growth are null.
    if (size_t(index) >= table.backgrounds.size()) {
        table.backgrounds.resize(size_t(index) + 1, nullptr);
        table.names.resize(size_t(index) + 1, nullptr);
    }
    // Setting the pointer a slot already holds changes only its name; a different one, null
    // included, deletes the old background.
    if (table.backgrounds[size_t(index)] != background) delete table.backgrounds[size_t(index)];
    table.backgrounds[size_t(index)] = background;
    MemoryManager_Free(table.names[size_t(index)]);
    table.names[size_t(index)] = name != nullptr ? MemoryManager_StrDup(name) : nullptr;
}

CBackground::~CBackground() { Free(); }

void CBackground::CreateTexture()
{
    // The old texture is released before its id is overwritten, since nothing else here remembers
    // it.
    FreeTexture();
    textureId = bitmap != nullptr ? GR_Texture_CreateFromBitmap32(bitmap) : -1;
    if (preload && textureId >= 0) GR_Texture_Preload(textureId);
}

// An entry from the game data is kept; one built earlier for the bitmap is rebuilt.
void CBackground::BuildTextureEntry()
{
    if (entry != nullptr && !ownsEntry) return;
    delete entry;
    entry = nullptr;
    ownsEntry = false;
    if (bitmap == nullptr) return;
    const auto w = int16_t(bitmap->GetWidth());
    const auto h = int16_t(bitmap->GetHeight());
    // The entry covers the whole bitmap: 64 x 48 gives offsets of 0 and 64, 48 for each size pair.
    // It copies the texture id, so a texture made anew needs the entry rebuilt.
    entry = new TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(textureId)};
    ownsEntry = true;
}

void CBackground::Free()
{
    delete bitmap;
    bitmap = nullptr;
    width = height = 0;
    transparent = smooth = preload = false;
    // An entry that is not owned came from the game data, so it is only forgotten here.
    if (ownsEntry) delete entry;
    entry = nullptr;
    ownsEntry = false;
    FreeTexture();
    tileWidth = tileHeight = horizontalSeparator = verticalSeparator = tileColumns = 0;
}

void CBackground::FreeTexture()
{
    // Id 0 is a real texture; -1 marks none, and setting it makes a second call harmless.
    if (textureId >= 0) GR_Texture_Free(textureId);
    textureId = -1;
}

bool CBackground::DrawGeneral(float left, float top, float partWidth, float partHeight, float x, float y, float xscale,
                              float yscale, float angle, const uint32_t colours[4], float alpha) const
{
    // The angle arrives in degrees, while both draw calls are given radians: 90 becomes about
    // 1.5708.
    const float radians = angle * DegreesToRadians;
    if (entry != nullptr)
        return GR_TPE_DrawGeneral(entry, left, top, partWidth, partHeight, x, y, xscale, yscale, radians, colours, alpha);
    return GR_Texture_DrawGeneral(textureId, left, top, partWidth, partHeight, x, y, xscale, yscale, radians, colours,
                                  alpha);
}

bool CBackground::DrawPart(float left, float top, float partWidth, float partHeight, float x, float y, float xscale,
                           float yscale, uint32_t colour, float alpha) const
{
    if (entry != nullptr)
        return GR_TPE_DrawPart(entry, left, top, partWidth, partHeight, x, y, xscale, yscale, 0, colour, alpha);
    return GR_Texture_DrawPart(textureId, left, top, partWidth, partHeight, x, y, xscale, yscale, 0, colour, alpha);
}

bool CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool tileX, bool tileY, float areaLeft,
                            float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) const
{
    // Only the texture route is given the area to fill.
    if (entry != nullptr) return GR_TPE_DrawTiled(entry, 0, 0, x, y, xscale, yscale, tileX, tileY, colour, alpha);
    return GR_Texture_DrawTiled(textureId, 0, 0, x, y, xscale, yscale, tileX, tileY, areaLeft, areaTop, areaWidth,
                                areaHeight, colour, alpha);
}

void Background_FreeAll()
{
    BackgroundTable& table = Table();
    for (CBackground* background : table.backgrounds) delete background;
    for (char* name : table.names) MemoryManager_Free(name);
    table.backgrounds.clear();
    table.names.clear();
}

void Background_InitTextures()
{
    for (CBackground* background : Table().backgrounds) {
        if (background == nullptr) continue;
        background->CreateTexture();
        background->BuildTextureEntry();
    }
}

void Background_Shutdown()
{
    // Freeing a texture sets its id to -1, so the destructors run by Background_FreeAll do not
    // free it twice.
    for (CBackground* background : Table().backgrounds) {
        if (background != nullptr) background->FreeTexture();
    }
    Background_FreeAll();
}

CBackground* Background_GetByIndex(int32_t index)
{
    const BackgroundTable& table = Table();
    // The sign is tested first, because a negative index cast to size_t would compare as a huge
    // one.
    return index >= 0 && size_t(index) < table.backgrounds.size() ? table.backgrounds[size_t(index)] : nullptr;
}

bool Background_IndexValid(int32_t index) { return Background_GetByIndex(index) != nullptr; }

const char* Background_GetName(int32_t index)
{
    // A background found at the index also proves the index valid for `names`, which has the same
    // length.
    if (Background_GetByIndex(index) == nullptr || Table().names[size_t(index)] == nullptr) return "<undefined>";
    return Table().names[size_t(index)];
}

int32_t Background_Find(const char* name)
{
    const BackgroundTable& table = Table();
    for (size_t i = 0; i < table.backgrounds.size(); ++i) {
        // Empty slots and unnamed backgrounds are passed over before strcmp, which needs a real
        // string. Case matters, and the lowest index wins among equal names.
        if (table.backgrounds[i] != nullptr && table.names[i] != nullptr && std::strcmp(table.names[i], name) == 0)
            return int32_t(i);
    }
    return -1;
}
