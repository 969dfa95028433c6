/*
 * Keeps a table of named images read from a chunk of the data file and looks them up by exact or
 * partial name. Loading empties the table first, then checks each entry before storing pointers
 * into the data image. The fallback is searched once after loading and then kept.
 */
#include "gfx/textures/embedded_images.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kTexturePageEntrySize = 22;

std::vector<EmbeddedImage> images;
// Points into `images`, so adding to or clearing the vector would leave it dangling;
// EmbeddedImage_Clear resets both.
const EmbeddedImage* fallback = nullptr;

}  // namespace

void EmbeddedImage_LoadChunk(DataImageReader& reader)
{
    EmbeddedImage_Clear();
    const uint32_t data = reader.Chunk().data;
    if (reader.U32(data, "version") != 1) return;
    const uint32_t count = reader.Count(data + 4, 8, "count");
    for (uint32_t i = 0; i < count; ++i) {
        reader.SetRecord("image", i);
        const uint32_t record = data + 8 + 8 * i;
        const char* name = reader.Text(record, "name");
        const uint32_t entry = reader.U32(record + 4, "texture page entry");
        // An offset of 0 means no entry and is stored as null.
        if (entry != 0) reader.Need(entry, kTexturePageEntrySize, "texture page entry");
        images.push_back({name, entry != 0 ? reader.Image() + entry : nullptr});
    }
}

const EmbeddedImage* EmbeddedImage_Find(const char* name, bool contains)
{
    if (name == nullptr) return nullptr;
    for (const EmbeddedImage& image : images) {
        if (contains ? std::strstr(image.name, name) != nullptr : std::strcmp(image.name, name) == 0) return &image;
    }
    return nullptr;
}

void EmbeddedImage_FindFallback() { fallback = EmbeddedImage_Find("fallbacktexture", true); }

const EmbeddedImage* EmbeddedImage_Fallback() { return fallback != nullptr && fallback->pageEntry != nullptr ? fallback : nullptr; }

void EmbeddedImage_Clear()
{
    images.clear();
    fallback = nullptr;
}
