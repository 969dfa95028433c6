// Texture groups: the table read from the TGIN chunk. Each group lists its texture pages, which
// become texture ids once the TXTR chunk has made the page textures; whichever of the two chunks
// comes second ties them, so either order works. A group of load type 0 keeps its pages in the
// data file and is loaded from the start; the others are dynamic. Groups whose name begins with
// "__KW__" form the default group. Main thread only.
#pragma once

#include "core/data_image/data_image_reader.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TextureGroup {
    std::string name;
    std::string directory;  // empty: none
    std::string extension;  // appended to the group's page file names, dot included
    int32_t loadType;
    bool loaded, fetched, error;
    // Texture ids once tied (page numbers before); -1 for a page the TXTR chunk does not hold.
    std::vector<int32_t> textures;
    std::vector<int32_t> sprites, fonts, tilesets;
};

extern std::vector<TextureGroup> TextureGroups;

// Reads TGIN into the table; a version above 1 leaves it empty. A record, text or list outside
// the chunk fails the load with the reader's message.
void TextureGroup_LoadChunk(DataImageReader& reader);
// The TXTR reader's page-to-texture map: the groups' page numbers become texture ids and each
// texture learns its group.
void TextureGroup_MapPagesToTextures(std::span<const int32_t> pageIds);
// Ties every listed texture to its group, in table order (a texture of two groups ends with the
// later one), marking the default group's.
void TextureGroup_AssignTextures();
// The group of exactly that name, with its index when `index` is given; null when none.
TextureGroup* TextureGroup_Find(const char* name, int32_t* index);
// The first group listing the texture, or null.
TextureGroup* TextureGroup_FindByTexture(int32_t id);
// Loaded and fetched from the group's textures, error from their load errors.
void TextureGroup_UpdateStatus(int32_t index);
// texturegroup_get_status: 0 unloaded, 1 loading (a request queued), 2 loaded, 3 fetched; -1 for
// an index outside the table or before the load manager exists.
int32_t TextureGroup_GetStatus(int32_t index);
// texture_debug_messages: 0 prints nothing, 1 the lines of grouped textures, 2 and above all.
extern int32_t TextureDebugLevel;
struct D3DTexture;
// The console lines of a texture that gained or lost its GPU resources.
void TextureDebug_Unpacked(const D3DTexture* record);
void TextureDebug_Flushed(const D3DTexture* record);
// Before a game's chunks are read: no groups and no pages.
void TextureGroup_Clear();
