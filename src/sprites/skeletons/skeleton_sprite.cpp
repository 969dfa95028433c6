// Building skeleton records from the game data and from files, and the atlas page hooks. The
// page table is filled by each build and read by the page hook the atlas reader calls; data
// records never read page files, whatever their page count.
#include "sprites/skeletons/skeleton_sprite.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "gfx/textures/image_decode.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "io/sandbox/sandbox_files.h"
#include "sprites/skeletons/skeleton_scramble.h"
#include "sprites/table/sprite.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Turns a JSON text and an atlas text into a record that owns the atlas, the reader and the
// skeleton data. A build resets the record, fills the shared page table, then reads the atlas and
// after it the JSON, whose reader is created from the atlas. While the atlas is read, the page
// hook gives each page its texture, from the table or from an image file. The table and the
// release flag are plain globals, so builds must not overlap. A record still held when disposed of
// is deleted by its last Release. Skeleton_MeasureSize poses a temporary skeleton to size the
// data.
enum class PageSource { Files, Data };

// Filled by one build and read by the page hook while the atlas is read.
struct PageTable {
    PageSource source = PageSource::Files;
    std::vector<SkeletonPageRecord> records;
    // Index of the record the next page takes.
    size_t cursor = 0;
};
PageTable SkeletonPageTable;
// True only while a record's atlas is being created or disposed; at other times
// Skeleton_DisposePageTexture leaves pages alone.
bool SkeletonAtlasRelease = false;

const skel::AtlasHooks RecordHooks{Skeleton_CreatePageTexture, Skeleton_DisposePageTexture};

// A file of the game's folder, else of the save area; null when neither has it.
uint8_t* ReadGameFile(const std::string& name, uint64_t* size)
{
    // The game's folder wins when both places have the file. The caller owns the returned bytes,
    // which FileBytes frees.
    if (File_ExistsInBundle(name.c_str())) return File_ReadBundleFile(name.c_str(), size);
    if (File_ExistsInSaveArea(name.c_str())) return File_ReadSaveFile(name.c_str(), size);
    return nullptr;
}

struct FileBytes {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    ~FileBytes() { MemoryManager_Free(bytes); }
};

std::string Unscrambled(const uint8_t* bytes, size_t length)
{
    // Works on a copy, so the game data stays scrambled and can be read again for another build.
    std::string copy(reinterpret_cast<const char*>(bytes), length);
    Skeleton_ScrambleText(reinterpret_cast<uint8_t*>(copy.data()), copy.size());
    return copy;
}

// A create that fails on a later line disposes the pages it has read already, whose textures and
// renderer objects this record made: they go as at the record's own disposal.
skel::Atlas* CreateRecordAtlas(const char* text, size_t length, const std::string& directory, std::string* error)
{
    SkeletonAtlasRelease = true;
    skel::Atlas* atlas = skel::Atlas_Create(text, length, directory, &RecordHooks, error);
    SkeletonAtlasRelease = false;
    return atlas;
}

}  // namespace

int32_t SkeletonPage_TextureId(const skel::AtlasPage* page)
{
    if (page == nullptr || page->rendererObject == nullptr) return -1;
    const auto* texture = static_cast<const SkeletonPageTexture*>(page->rendererObject);
    // The entry's texture id is read at each call, so a change to the entry is followed. The
    // stored id serves pages without an entry.
    return texture->entry != nullptr ? texture->entry->textureId : texture->texture;
}

void Skeleton_CreatePageTexture(skel::AtlasPage& page, const std::string& path)
{
    PageTable& table = SkeletonPageTable;
    if (table.source == PageSource::Data) {
        // Extra pages share the last record; a record-less data build gives its pages no texture.
        if (table.records.empty()) return;
        const SkeletonPageRecord& record = table.records[table.cursor];
        // The id of -1 says the page owns no texture: it draws from the game's texture page, which
        // disposal must not free.
        page.rendererObject = new SkeletonPageTexture{record.entry, -1, false};
        page.width = record.width;
        page.height = record.height;
        // The cursor stops at the last record: with two records, three pages take records 0, 1 and
        // 1.
        if (table.cursor + 1 < table.records.size()) ++table.cursor;
        return;
    }
    FileBytes file;
    file.bytes = ReadGameFile(path, &file.size);
    // The decoder takes a 32-bit size, so a larger file is refused rather than cut short. A page
    // that fails here or below keeps no renderer object, and SkeletonPage_TextureId answers -1 for
    // it.
    if (file.bytes == nullptr || file.size > UINT32_MAX) return;
    int32_t width = 0, height = 0;
    const uint8_t* pixels = GR_Image_DecodeToRGBA(file.bytes, uint32_t(file.size), &width, &height, false);
    if (pixels == nullptr) return;
    // The texture takes the decoded image's size: the atlas's declared size could ask for more
    // pixels than the image has.
    const int32_t texture = GR_Texture_CreateFromData(width, height, pixels, uint32_t(width) * uint32_t(height) * 4);
    // The pixels come from the image reader, so it is freed only once the texture has been made
    // from them.
    GR_Image_FreeReader();
    page.rendererObject = new SkeletonPageTexture{nullptr, texture, false};
    page.width = width;
    page.height = height;
}

void Skeleton_DisposePageTexture(skel::AtlasPage& page)
{
    if (page.rendererObject == nullptr || !SkeletonAtlasRelease) return;
    auto* texture = static_cast<SkeletonPageTexture*>(page.rendererObject);
    // Only a texture made from a page file is freed; data pages hold -1 and borrowed ones belong
    // to someone else. The small renderer object goes in every case.
    if (texture->texture != -1 && !texture->borrowed) GR_Texture_Free(texture->texture);
    delete texture;
    page.rendererObject = nullptr;
}

namespace {

// Starts at 1 because skin objects use 0 for no record. Serials are not reused, so a new record at
// an old address can still be told apart.
uint64_t NextRecordSerial = 1;

}  // namespace

CSkeletonSprite::CSkeletonSprite() : serial(NextRecordSerial++) {}

CSkeletonSprite::~CSkeletonSprite() { Reset(); }

void CSkeletonSprite::Release(CSkeletonSprite* record)
{
    // The last hold deletes the record only if SkeletonSprite_Dispose was called meanwhile;
    // otherwise its owner still has it.
    if (--record->holds == 0 && record->orphaned) delete record;
}

// Deletes the record at once when nothing holds it. Otherwise it is only marked, and the last
// Release deletes it; the caller must treat it as gone either way.
void SkeletonSprite_Dispose(CSkeletonSprite* record)
{
    if (record == nullptr) return;
    if (record->holds > 0) {
        record->orphaned = true;
        return;
    }
    delete record;
}

// Returns the record to its empty state, ready for another build. The data goes before the atlas
// because its attachments point into the atlas's regions. Holds and serial are left as they are.
void CSkeletonSprite::Reset()
{
    skel::SkeletonData_Dispose(data);
    skel::SkeletonJson_Dispose(reader);
    delete clipper;
    SkeletonAtlasRelease = true;
    skel::Atlas_Dispose(atlas);
    SkeletonAtlasRelease = false;
    data = nullptr;
    reader = nullptr;
    clipper = nullptr;
    atlas = nullptr;
    premultiplied = false;
    error.clear();
}

void CSkeletonSprite::Build(const char* jsonText, size_t jsonLength, const char* atlasText, size_t atlasLength, const std::string& directory)
{
    atlas = CreateRecordAtlas(atlasText, atlasLength, directory, &error);
    if (atlas == nullptr) return;
    // The first page's flag stands for the whole atlas.
    premultiplied = !atlas->pages.empty() && atlas->pages[0]->pma;
    reader = skel::SkeletonJson_Create(atlas);
    data = skel::SkeletonJson_ReadSkeletonData(reader, jsonText, jsonLength);
    // The message is copied into the record, since the reader is disposed at the next Reset. With
    // data still null the record counts as failed.
    if (data == nullptr) error = reader->error;
}

bool CSkeletonSprite::InitFromData(const uint8_t* texts, uint32_t jsonLength, uint32_t atlasLength, int32_t spare, int32_t pageWidth,
    int32_t pageHeight, const CSprite* sprite)
{
    Reset();
    // Only the sprite's first texture entry is used. Without a sprite or entries it is null, and
    // the page then has no texture id.
    const TexturePageEntry* entry = sprite != nullptr && sprite->entryCount > 0 ? sprite->entries[0] : nullptr;
    return InitFromDataPages(texts, jsonLength, atlasLength, {SkeletonPageRecord{pageWidth, pageHeight, spare, entry}});
}

bool CSkeletonSprite::InitFromDataPages(const uint8_t* texts, uint32_t jsonLength, uint32_t atlasLength,
    const std::vector<SkeletonPageRecord>& pages)
{
    Reset();
    SkeletonPageTable.source = PageSource::Data;
    SkeletonPageTable.records = pages;
    SkeletonPageTable.cursor = 0;
    const std::string json = Unscrambled(texts, jsonLength);
    // The two texts lie back to back: with a jsonLength of 100 the atlas text starts at byte 100.
    // They are unscrambled separately because each begins the keystream anew.
    const std::string atlasText = Unscrambled(texts + jsonLength, atlasLength);
    Build(json.data(), json.size(), atlasText.data(), atlasText.size(), "");
    return IsValid();
}

// Loads base.atlas and base.json from the path's directory, whatever extension the path itself
// has. Both files must be found before either is parsed.
bool CSkeletonSprite::InitFromFile(const char* path)
{
    Reset();
    const std::string full = path == nullptr ? "" : path;
    const size_t separator = full.find_last_of("/\\");
    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const size_t dot = full.rfind('.');
    const std::string directory = full.substr(0, nameStart);
    // A dot counts only after the last separator. In "anim.v2/hero.json" the name starts at 8 and
    // the dot is at 12, giving "hero"; in "anim.v2/hero" the last dot is at 4, so the whole name
    // is kept.
    const std::string base = full.substr(nameStart, dot == std::string::npos || dot < nameStart ? std::string::npos : dot - nameStart);
    SkeletonPageTable.source = PageSource::Files;
    SkeletonPageTable.records.clear();
    SkeletonPageTable.cursor = 0;
    FileBytes atlasFile, jsonFile;
    atlasFile.bytes = ReadGameFile(directory + base + ".atlas", &atlasFile.size);
    jsonFile.bytes = ReadGameFile(directory + base + ".json", &jsonFile.size);
    if (atlasFile.bytes == nullptr || jsonFile.bytes == nullptr) return false;
    atlas = CreateRecordAtlas(reinterpret_cast<const char*>(atlasFile.bytes), size_t(atlasFile.size), directory, &error);
    if (atlas == nullptr) {
        DebugConsolePrintf("Error: %s\n", error.c_str());
        return false;
    }
    premultiplied = !atlas->pages.empty() && atlas->pages[0]->pma;
    if (!atlas->regions.empty()) {
        const skel::AtlasRegion& region = *atlas->regions[0];
        DebugConsolePrintf("First region name: %s, x: %d, y: %d\n", region.name.c_str(), region.x, region.y);
    }
    if (!atlas->pages.empty()) {
        const skel::AtlasPage& page = *atlas->pages[0];
        DebugConsolePrintf("First page name: %s, size: %d, %d\n", page.name.c_str(), page.width, page.height);
    }
    reader = skel::SkeletonJson_Create(atlas);
    data = skel::SkeletonJson_ReadSkeletonData(reader, reinterpret_cast<const char*>(jsonFile.bytes), size_t(jsonFile.size));
    if (data != nullptr) {
        DebugConsolePrintf("Default skin name: %s\n", data->defaultSkin != nullptr ? data->defaultSkin->name.c_str() : "");
    } else {
        error = reader->error;
        DebugConsolePrintf("Error: %s\n", error.c_str());
    }
    return IsValid();
}

int32_t CSkeletonSprite::GetPageCount() const { return atlas == nullptr ? 0 : int32_t(atlas->pages.size()); }

int32_t CSkeletonSprite::GetPageTexture(int32_t n) const
{
    if (atlas == nullptr || atlas->pages.empty()) return -1;
    // An index outside the atlas falls back to page 0: with 3 pages, both -1 and 5 give the first
    // page's texture.
    const size_t page = n < 1 || size_t(n) >= atlas->pages.size() ? 0 : size_t(n);
    return SkeletonPage_TextureId(atlas->pages[page].get());
}

namespace {

// Each extreme is truncated toward zero as it is stored, so the measured size is whole pixels.
bool Skeleton_AttachmentBounds(const skel::Skeleton& skeleton, float box[4])
{
    // The box starts inside out, so the first point replaces both its low and high sides.
    box[0] = box[1] = 2147483648.0f;
    box[2] = box[3] = -2147483648.0f;
    bool found = false;
    std::vector<float> points;
    for (const skel::Slot& slot : skeleton.slots) {
        const skel::Attachment* attachment = slot.attachment;
        if (attachment == nullptr) continue;
        if (attachment->type == skel::AttachmentType::Region) {
            // Four corners of two floats each.
            points.resize(8);
            skel::RegionAttachment_ComputeWorldVertices(*static_cast<const skel::RegionAttachment*>(attachment), *slot.bone, points.data(), 0, 2);
        } else if (attachment->type == skel::AttachmentType::Mesh || attachment->type == skel::AttachmentType::BoundingBox) {
            const auto& vertices = *static_cast<const skel::VertexAttachment*>(attachment);
            // The length counts floats, not points, so a mesh of 10 vertices needs 20.
            points.resize(size_t(vertices.worldVerticesLength));
            skel::VertexAttachment_ComputeWorldVertices(vertices, slot, 0, vertices.worldVerticesLength, points.data(), 0, 2);
        } else {
            continue;
        }
        found = true;
        for (size_t i = 0; i + 1 < points.size(); i += 2) {
            // fmin and fmax return the other operand when one is NaN, so a NaN coordinate does not
            // spoil the box.
            box[0] = std::trunc(std::fmin(box[0], points[i]));
            box[1] = std::trunc(std::fmin(box[1], points[i + 1]));
            box[2] = std::trunc(std::fmax(box[2], points[i]));
            box[3] = std::trunc(std::fmax(box[3], points[i + 1]));
        }
    }
    return found;
}

int32_t Side(float low, float high)
{
    // Doubles keep the difference of two large floats from losing range, and the half rounds it to
    // the nearest whole: -10 to 20 gives 30.5, stored as 30. The limits on the next line are
    // tested before the cast, which is undefined outside int32.
    const double side = double(high) - double(low) + 0.5;
    return side >= 2147483647.0 ? INT32_MAX : side <= 0 ? 0 : int32_t(side);
}

}  // namespace

// Tries poses until one has a region, mesh or bounding box to measure, and takes its size. If none
// has, it returns false and leaves width and height unwritten.
bool Skeleton_MeasureSize(const skel::SkeletonData& data, int32_t* width, int32_t* height)
{
    skel::Skeleton skeleton(&data);
    skeleton.SetSkin(data.defaultSkin);
    skeleton.SetSlotsToSetupPose();
    // The leading null stands for the default skin already set above; the data's own skins follow
    // in order.
    std::vector<const skel::Skin*> skins{nullptr};
    for (const std::unique_ptr<skel::Skin>& skin : data.skins) skins.push_back(skin.get());
    for (const skel::Skin* skin : skins) {
        if (skin != nullptr) skeleton.SetSkin(skin);
        // The bounds are read from the bones' world transforms, so these must be updated before
        // each measurement.
        skeleton.UpdateWorldTransform();
        float box[4];
        if (!Skeleton_AttachmentBounds(skeleton, box)) continue;
        *width = Side(box[0], box[2]);
        *height = Side(box[1], box[3]);
        return true;
    }
    return false;
}
