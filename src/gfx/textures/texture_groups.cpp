/*
 * Parses the texture group chunk into TextureGroups, swaps the page numbers it lists for texture
 * ids, and keeps flags that tell how far a group has been loaded. The swap needs both the groups
 * and the page map, so pagesRead lets whichever arrives second start it; it then stamps the
 * group's index on the texture entries. TextureGroup_UpdateStatus works the flags out from those
 * entries when the load manager asks, and TextureGroup_GetStatus reads them beside the request
 * queue. TextureGroup_Clear must come before another game's chunks.
 */
#include "gfx/textures/texture_groups.h"

#include "core/consoles/console.h"
#include "gfx/textures/texture_load_manager.h"
#include "gfx/textures/texture_table.h"

#include <algorithm>

std::vector<TextureGroup> TextureGroups;
int32_t TextureDebugLevel = 0;

namespace {

constexpr int32_t kLastVersion = 1;
constexpr uint32_t kRecordSize = 32;
constexpr char kDefaultGroupPrefix[] = "__KW__";

// The page ids of the TXTR chunk read so far; empty until it is read.
std::vector<int32_t> pageTextures;
// Kept apart from pageTextures being empty, since a chunk without pages also gives an empty map
// and the groups must still be tied.
bool pagesRead = false;

std::vector<int32_t> ReadList(DataImageReader& reader, uint32_t at, const char* field)
{
    const uint32_t list = reader.U32(at, field);
    const uint32_t count = reader.Count(list, 4, field);
    // The count sits in the first four bytes of the list and the values follow: for a list at 100
    // with a count of 3 they are read at 104, 108 and 112.
    std::vector<int32_t> values(count);
    for (uint32_t i = 0; i < count; ++i) values[i] = reader.I32(list + 4 + 4 * i, field);
    return values;
}

std::string OptionalText(DataImageReader& reader, uint32_t at, const char* field)
{
    const char* text = reader.OptionalText(at, field);
    return text != nullptr ? text : "";
}

TextureGroup ReadGroup(DataImageReader& reader, uint32_t record)
{
    TextureGroup group{};
    group.name = OptionalText(reader, record, "name");
    group.directory = OptionalText(reader, record + 4, "directory");
    group.extension = OptionalText(reader, record + 8, "extension");
    group.loadType = reader.I32(record + 12, "load type");
    group.loaded = group.loadType == 0;
    group.textures = ReadList(reader, record + 16, "texture list");
    group.sprites = ReadList(reader, record + 20, "sprite list");
    group.fonts = ReadList(reader, record + 24, "font list");
    group.tilesets = ReadList(reader, record + 28, "tileset list");
    return group;
}

// Page numbers outside the TXTR chunk name no texture: they become -1 rather than whatever
// texture happens to have that id.
void TiePagesToTextures()
{
    // Rewrites the lists in place, so it may run once per table: a second pass would take texture
    // ids for page numbers. With pages mapped to {5, 9}, page 1 becomes 9 and page 2 becomes -1.
    for (TextureGroup& group : TextureGroups) {
        for (int32_t& value : group.textures) {
            value = value >= 0 && size_t(value) < pageTextures.size() ? pageTextures[size_t(value)] : -1;
        }
    }
    TextureGroup_AssignTextures();
}

TextureEntry* EntryInUse(int32_t id)
{
    TextureEntry* entry = GR_Texture_GetEntry(id);
    return entry != nullptr && entry->inUse ? entry : nullptr;
}

}  // namespace

void TextureGroup_LoadChunk(DataImageReader& reader)
{
    TextureGroups.clear();
    const uint32_t data = reader.Chunk().data;
    if (reader.I32(data, "version") > kLastVersion) return;
    const uint32_t count = reader.Count(data + 4, 4, "group count");
    // Filled apart and moved in whole, so a load that stops at a bad record leaves the table
    // empty, not half filled.
    std::vector<TextureGroup> groups;
    groups.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        reader.SetRecord("texture group", i);
        groups.push_back(ReadGroup(reader, reader.RecordRef(data + 8 + 4 * i, kRecordSize, "group offset")));
    }
    reader.SetRecord(nullptr, 0);
    TextureGroups = std::move(groups);
    if (pagesRead) TiePagesToTextures();
}

void TextureGroup_MapPagesToTextures(std::span<const int32_t> pageIds)
{
    pageTextures.assign(pageIds.begin(), pageIds.end());
    pagesRead = true;
    TiePagesToTextures();
}

void TextureGroup_AssignTextures()
{
    for (size_t index = 0; index < TextureGroups.size(); ++index) {
        const TextureGroup& group = TextureGroups[index];
        const bool inDefault = group.name.starts_with(kDefaultGroupPrefix);
        for (int32_t id : group.textures) {
            TextureEntry* entry = EntryInUse(id);
            if (entry == nullptr) continue;
            entry->group = int32_t(index);
            entry->inDefaultGroup = inDefault;
        }
    }
}

TextureGroup* TextureGroup_Find(const char* name, int32_t* index)
{
    if (name == nullptr) return nullptr;
    const auto found = std::find_if(TextureGroups.begin(), TextureGroups.end(),
        [name](const TextureGroup& group) { return group.name == name; });
    if (found == TextureGroups.end()) return nullptr;
    if (index != nullptr) *index = int32_t(found - TextureGroups.begin());
    return &*found;
}

TextureGroup* TextureGroup_FindByTexture(int32_t id)
{
    const auto found = std::find_if(TextureGroups.begin(), TextureGroups.end(), [id](const TextureGroup& group) {
        return std::find(group.textures.begin(), group.textures.end(), id) != group.textures.end();
    });
    return found == TextureGroups.end() ? nullptr : &*found;
}

void TextureGroup_UpdateStatus(int32_t index)
{
    if (index < 0 || size_t(index) >= TextureGroups.size()) return;
    TextureGroup& group = TextureGroups[size_t(index)];
    // Starts from the best case and is lowered page by page, so a group without textures ends
    // loaded and fetched.
    group.loaded = group.fetched = true;
    group.error = false;
    for (int32_t id : group.textures) {
        const TextureEntry* entry = EntryInUse(id);
        if (entry == nullptr) {
            group.loaded = group.fetched = false;
            return;
        }
        // Looked at before the native texture, since a failed page has none and the return below
        // would hide its error.
        if (entry->loadError != 0) group.error = true;
        if (entry->native == nullptr || entry->borrowed) {
            group.loaded = group.fetched = false;
            return;
        }
        if ((entry->native->flags & D3DTextureFlag_Fetched) == 0) group.fetched = false;
    }
}

int32_t TextureGroup_GetStatus(int32_t index)
{
    if (index < 0 || size_t(index) >= TextureGroups.size()) return -1;
    const TextureGroup& group = TextureGroups[size_t(index)];
    if (group.fetched) return 3;
    if (!TextureLoadManager::Initialised()) return -1;
    // A queued request matters just for an unloaded group, 1 instead of 0; a loaded one answers 2
    // either way, for instance while it waits to be fetched.
    if (TextureLoadManager::FindGroupRequest(index, false) >= 0) return group.loaded ? 2 : 1;
    return group.loaded ? 2 : 0;
}

namespace {

void PrintTextureDebug(const D3DTexture* record, const char* event)
{
    // An id of -1 must stop here: group lists hold -1 for missing pages, so the search would match
    // it.
    if (record == nullptr || record->textureId == -1) return;
    const TextureGroup* group = TextureGroup_FindByTexture(record->textureId);
    if (group != nullptr) {
        ErrorConsolePrintf("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", event, group->name.c_str(),
            record->textureId, int32_t(record->width), int32_t(record->height));
    } else if (TextureDebugLevel > 1) {
        ErrorConsolePrintf("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", event, record->textureId,
            int32_t(record->width), int32_t(record->height));
    }
}

}  // namespace

void TextureDebug_Unpacked(const D3DTexture* record) { PrintTextureDebug(record, "unpacked"); }

void TextureDebug_Flushed(const D3DTexture* record) { PrintTextureDebug(record, "flushed"); }

void TextureGroup_Clear()
{
    TextureGroups.clear();
    pageTextures.clear();
    // Must fall with the map: otherwise the next TextureGroup_LoadChunk would tie its groups to an
    // empty map and turn their page numbers into -1.
    pagesRead = false;
}
