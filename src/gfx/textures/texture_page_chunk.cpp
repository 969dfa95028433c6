// The TPAG chunk reader, which lists the texture-page entries, and the TXTR chunk reader: one
// texture per page, in page order, then the TPAG entries' page numbers rewritten to the texture
// ids the pages got.
#include "gfx/textures/texture_page_chunk.h"

#include "core/collections/little_endian.h"
#include "core/consoles/console.h"
#include "core/data_image/game_data.h"
#include "gfx/textures/texture_groups.h"
#include "gfx/textures/texture_table.h"

#include <vector>

namespace {

constexpr uint32_t kPageRecordSize = 28;
constexpr uint32_t kEntryRecordSize = 22;
constexpr uint32_t kEntryPageOffset = 20;

struct PageRecord {
    uint32_t flags, mipCount, dataSize, width, height, groupPage, dataOffset;
};

PageRecord ReadPage(DataImageReader& reader, uint32_t at)
{
    PageRecord page = {reader.U32(at, "flags"), reader.U32(at + 4, "mip count"), reader.U32(at + 8, "data size"),
        reader.U32(at + 12, "width"), reader.U32(at + 16, "height"), reader.U32(at + 20, "group page"),
        reader.U32(at + 24, "data offset")};
    if (page.dataOffset != 0) reader.Need(page.dataOffset, page.dataSize, "image data");
    return page;
}

int32_t CreatePageTexture(DataImageReader& reader, const PageRecord& page, uint32_t index)
{
    bool hasData = page.dataOffset != 0 && page.dataSize != 0;
    const uint8_t* data = hasData ? reader.Image() + page.dataOffset : nullptr;
    int32_t id = GR_Texture_CreateFromPage(data, page.dataSize, (page.flags & 1) != 0);
    if (id < 0) return id;
    TextureEntry* entry = GR_Textures[id];
    entry->pageIndex = int32_t(index);
    entry->groupPage = int32_t(page.groupPage);
    entry->mipCount = int32_t(page.mipCount);
    if (!hasData) {
        entry->width = entry->textureWidth = int16_t(page.width);
        entry->height = entry->textureHeight = int16_t(page.height);
        entry->texelWidth = page.width != 0 ? 1.0f / float(int16_t(page.width)) : 1.0f;
        entry->texelHeight = page.height != 0 ? 1.0f / float(int16_t(page.height)) : 1.0f;
    } else if (page.mipCount != 0 && entry->native != nullptr) {
        entry->native->mipCount = page.mipCount;
        entry->native->flags |= D3DTextureFlag_MarkedForMips;
    }
    return id;
}

void RewriteEntryPages(DataImageReader& reader, const std::vector<int32_t>& pageIds)
{
    for (uint32_t entry : GameData.texturePageEntries) {
        uint8_t* field = reader.Image() + entry + kEntryPageOffset;
        uint16_t page = LittleEndian_Read<uint16_t>(field);
        if (page >= pageIds.size()) {
            ErrorConsolePrintf("what!!!!\n");
            continue;
        }
        LittleEndian_Write<uint16_t>(field, uint16_t(pageIds[page]));
    }
}

}  // namespace

// The entries lie in the chunk itself, since the TXTR reader rewrites them in place.
void TexturePageEntry_LoadChunk(DataImageReader& reader)
{
    const uint32_t data = reader.Chunk().data;
    const uint32_t count = reader.Count(data, 4, "count");
    GameData.texturePageEntries.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        reader.SetRecord("entry", i);
        GameData.texturePageEntries[i] = reader.RecordRef(data + 4 + 4 * i, kEntryRecordSize, "offset");
    }
}

// A page whose image cannot become a texture (a tag nothing reads) gets no id: its entries
// keep -1, which draws nothing.
void TexturePage_LoadChunk(DataImageReader& reader)
{
    const uint32_t data = reader.Chunk().data;
    const uint32_t count = reader.Count(data, 4, "count");
    std::vector<int32_t> pageIds(count, -1);
    for (uint32_t i = 0; i < count; ++i) {
        reader.SetRecord("page", i);
        PageRecord page = ReadPage(reader, reader.RecordRef(data + 4 + 4 * i, kPageRecordSize, "offset"));
        pageIds[i] = CreatePageTexture(reader, page, i);
    }
    reader.SetRecord(nullptr, 0);
    RewriteEntryPages(reader, pageIds);
    TextureGroup_MapPagesToTextures(pageIds);
}
