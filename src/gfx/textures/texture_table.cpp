// The texture table's slots, creators, residency check and release. Taking a slot, freeing one
// and growing the table cost the same however many textures live: the free slots wait in order
// of id, and a freed native is looked for among the pages alone, since only a page waits for its
// image and borrows one meanwhile.
#include "gfx/textures/texture_table.h"

#include "core/collections/little_endian.h"
#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "gfx/textures/bitmap32.h"
#include "gfx/textures/embedded_images.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_groups.h"
#include "gfx/textures/texture_load_manager.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <vector>

TextureEntry** GR_Textures = nullptr;
int32_t GR_TextureCount = 0;
bool GR_SurfaceDepthEnabled = true;

namespace {

constexpr uint32_t kTexturePageEntryTextureOffset = 20;

// Slots of the pointer array, of which GR_TextureCount hold entries.
int32_t SlotCapacity = 0;
// Ids whose slots were let go of, lowest first; an id taken again since stays until it comes up.
std::priority_queue<int32_t, std::vector<int32_t>, std::greater<>> FreeIds;
// The ids of the data file's pages, the only entries that ever borrow.
std::vector<int32_t> PageIds;

void ClearEntry(TextureEntry* entry)
{
    *entry = TextureEntry{};
    entry->group = -1;
    entry->pageIndex = -1;
}

bool IsValid(int32_t id)
{
    return id >= 0 && id < GR_TextureCount && GR_Textures[id] != nullptr && GR_Textures[id]->inUse;
}

bool IsResident(const TextureEntry* entry) { return entry->native != nullptr && !entry->borrowed; }

void FillSizes(TextureEntry* entry, int32_t width, int32_t height, int32_t textureWidth, int32_t textureHeight)
{
    entry->width = int16_t(width);
    entry->height = int16_t(height);
    entry->textureWidth = int16_t(textureWidth);
    entry->textureHeight = int16_t(textureHeight);
    entry->texelWidth = textureWidth > 0 ? 1.0f / float(textureWidth) : 1.0f;
    entry->texelHeight = textureHeight > 0 ? 1.0f / float(textureHeight) : 1.0f;
}

// Takes a slot for `native` (which may be null only for a page without data); -1 for a failed creation.
int32_t Adopt(D3DTexture* native, int32_t width, int32_t height)
{
    int32_t id = GR_Texture_AllocSlot();
    TextureEntry* entry = GR_Textures[id];
    entry->native = native;
    entry->inUse = true;
    entry->borrowed = false;
    if (native != nullptr) {
        native->textureId = id;
        FillSizes(entry, width, height, int32_t(native->width), int32_t(native->height));
    } else {
        FillSizes(entry, 1, 1, 1, 1);
    }
    return id;
}

// A lender's native is about to go: the entries that borrowed it forget it.
void ForgetBorrowers(const D3DTexture* native)
{
    for (int32_t id : PageIds) {
        TextureEntry* entry = GR_Textures[id];
        if (entry->borrowed && entry->native == native) {
            entry->native = nullptr;
            entry->borrowed = false;
        }
    }
}

// False when the native texture is still a target of the render-target stack: its free is
// refused there and the slot keeps it whole, since a slot taken again would drop it unowned.
bool ReleaseSlot(int32_t id)
{
    TextureEntry* entry = GR_Textures[id];
    if (entry->native != nullptr && !entry->borrowed) {
        if (D3DTexture_IsStackTarget(entry->native)) {
            D3DTexture_Free(entry->native);  // reports the refusal and keeps the record
            return false;
        }
        ForgetBorrowers(entry->native);
        D3DTexture_Free(entry->native);
    }
    if (entry->group >= 0 && size_t(entry->group) < TextureGroups.size()) TextureGroups[size_t(entry->group)].loaded = false;
    if (entry->pageIndex == -1 && entry->inUse) {
        entry->inUse = false;
        FreeIds.push(id);
    }
    return true;
}

// Lends `lender`'s native to `entry` when the lender can be drawn now.
bool Borrow(TextureEntry* entry, int32_t lender)
{
    if (lender < 0 || !GR_Texture_EnsureLoaded(lender, false, true, false, false)) return false;
    const TextureEntry* source = GR_Textures[lender];
    if (!IsResident(source)) return false;
    entry->native = source->native;
    entry->borrowed = true;
    return true;
}

// A request of the residency check: queued when asynchronous, run at once and deleted otherwise.
void RequestGroup(int32_t group, bool asynchronous)
{
    auto* request = new TextureGroupRequest{};
    request->id = TextureLoadManager::NewGroupRequestId();
    request->group = group;
    request->fetch = true;
    TextureLoadManager::ProcessGroupRequest(request, asynchronous);
    if (!asynchronous) delete request;
}

void RequestTexture(int32_t id, bool asynchronous)
{
    auto* request = new TextureRequest{};
    request->id = TextureLoadManager::NewTextureRequestId();
    request->textureId = id;
    request->fetch = true;
    TextureLoadManager::ProcessTextureRequest(request, asynchronous);
    if (!asynchronous) delete request;
}

}  // namespace

int32_t GR_Texture_AllocSlot()
{
    while (!FreeIds.empty()) {
        const int32_t id = FreeIds.top();
        FreeIds.pop();
        if (id < GR_TextureCount && !GR_Textures[id]->inUse) {
            ClearEntry(GR_Textures[id]);
            return id;
        }
    }
    if (GR_TextureCount == SlotCapacity) {
        SlotCapacity = std::max(2 * SlotCapacity, 16);
        MemoryManager_ReallocPtr(GR_Textures, sizeof(TextureEntry*) * uint64_t(SlotCapacity), __FILE__, __LINE__);
    }
    GR_Textures[GR_TextureCount] = new TextureEntry{};
    ClearEntry(GR_Textures[GR_TextureCount]);
    return GR_TextureCount++;
}

int32_t GR_Texture_CreateFromPage(const uint8_t* data, uint32_t size, bool scalable)
{
    D3DTextureInfo info{};
    D3DTexture* native = data == nullptr ? nullptr : D3DTexture_CreateFromImage(data, size, &info, scalable, false);
    if (data != nullptr && native == nullptr) return -1;
    const int32_t id = native == nullptr ? Adopt(nullptr, 1, 1) : Adopt(native, int32_t(info.width), int32_t(info.height));
    // A page keeps its slot when freed, so an id comes twice only when a slot left without its
    // page index is reused, and twice is harmless.
    PageIds.push_back(id);
    return id;
}

int32_t GR_Texture_CreateFromData(int32_t width, int32_t height, const uint8_t* data, uint32_t size)
{
    if (width <= 0 || height <= 0 || data == nullptr) return -1;
    D3DTexture* native = nullptr;
    if (uint64_t(size) == uint64_t(width) * uint64_t(height) * 4) {
        std::vector<uint32_t> pixels(size_t(width) * size_t(height));
        std::memcpy(pixels.data(), data, size);
        native = D3DTexture_CreateFromPixels(pixels.data(), uint32_t(width), uint32_t(height));
    } else {
        D3DTextureInfo info{};
        native = D3DTexture_CreateFromImage(data, size, &info, false, false);
    }
    if (native == nullptr) return -1;
    return Adopt(native, width, height);
}

int32_t GR_Texture_CreateFromBitmap32(const CBitmap32* bitmap)
{
    if (bitmap == nullptr || !bitmap->IsValid()) return -1;
    int32_t byteSize = 0;
    const uint32_t* pixels = bitmap->GetPixelData(&byteSize);
    return GR_Texture_CreateFromData(bitmap->GetWidth(), bitmap->GetHeight(), reinterpret_cast<const uint8_t*>(pixels),
        uint32_t(byteSize));
}

int32_t GR_Texture_CreateFromImage(const uint8_t* image, uint32_t size)
{
    D3DTextureInfo info{};
    D3DTexture* native = D3DTexture_CreateFromImage(image, size, &info, false, false);
    if (native == nullptr) return -1;
    return Adopt(native, int32_t(info.width), int32_t(info.height));
}

int32_t GR_Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* alpha)
{
    if (width <= 0 || height <= 0 || alpha == nullptr) return -1;
    D3DTexture* native = D3DTexture_Create(uint32_t(width), uint32_t(height), 0, 0, D3DTextureFormat_RGBA8);
    int32_t id = Adopt(native, width, height);
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFFFFFFu | uint32_t(alpha[i]) << 24;
    TextureEntry* entry = GR_Texture_Get(id, false, true, true, true);
    if (entry != nullptr && !entry->borrowed
        && D3DTexture_SetPixels(entry->native, uint32_t(width), uint32_t(height), pixels.data())) {
        return id;
    }
    GR_Texture_Free(id);
    return -1;
}

int32_t GR_Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget, uint8_t extraFlags, int32_t type)
{
    uint32_t flags = 0;
    if (renderTarget) {
        // A target's pixels live only on the device, so a texture flush must not drop them.
        flags = (uint32_t(extraFlags) * 8 + D3DTextureCreate_RenderTarget) | D3DTextureCreate_KeepOnFlush;
        if (GR_SurfaceDepthEnabled) flags |= D3DTextureCreate_Depth;
    }
    uint32_t format = type == 1 ? 12u : type == 2 ? 13u : uint32_t(D3DTextureFormat_RGBA8);
    D3DTexture* native = D3DTexture_Create(uint32_t(width > 0 ? width : 0), uint32_t(height > 0 ? height : 0), 0,
        flags, format);
    return Adopt(native, width, height);
}

int32_t GR_Texture_CreateFromNative(D3DTexture* native, int32_t width, int32_t height)
{
    if (native == nullptr) return -1;
    int32_t id = Adopt(native, width, height);
    FillSizes(GR_Textures[id], width, height, width, height);
    return id;
}

namespace {

// The residency check of a valid slot: a page outside the default group loads only when forced or
// while implicit loading is on; a page of a dynamic group asks for its whole group, any other page
// for itself, on the load manager's workers unless asked synchronously. The answer is whether the
// page is resident now, or true when a missing page is acceptable.
[[gnu::always_inline]] inline bool EnsureLoaded(int32_t id, const TextureEntry* entry, bool acceptMissing, bool force,
    bool synchronous, bool byGroup)
{
    const auto answer = [&] { return acceptMissing || IsResident(entry); };
    if (!force && !entry->inDefaultGroup && !TextureLoadManager::implicitLoading) return answer();
    const bool asynchronous = !synchronous && TextureLoadManager::asynchronous;
    const bool dynamicGroup = entry->group >= 0 && size_t(entry->group) < TextureGroups.size() &&
                              TextureGroups[size_t(entry->group)].loadType == 1;
    if (byGroup && dynamicGroup) {
        if (TextureGroups[size_t(entry->group)].loaded) return true;
        if (TextureLoadManager::FindGroupRequest(entry->group, true) < 0) RequestGroup(entry->group, asynchronous);
        return answer();
    }
    if (IsResident(entry)) return true;
    if (!TextureLoadManager::HasFetchingTextureRequest(id)) RequestTexture(id, asynchronous);
    return answer();
}

}  // namespace

bool GR_Texture_EnsureLoaded(int32_t id, bool acceptMissing, bool force, bool synchronous, bool byGroup)
{
    return IsValid(id) && EnsureLoaded(id, GR_Textures[id], acceptMissing, force, synchronous, byGroup);
}

TextureEntry* GR_Texture_GetOrLoad(int32_t id, bool acceptMissing, bool force, bool synchronous, bool byGroup)
{
    if (!IsValid(id)) return nullptr;
    TextureEntry* entry = GR_Textures[id];
    if (EnsureLoaded(id, entry, acceptMissing, force, synchronous, byGroup)) return entry;
    if (IsResident(entry)) {
        ErrorConsolePrintf("State error for texture %d\n", id);
        return entry;
    }
    const int32_t lender = Sprite_FirstFrameTextureId(TextureLoadManager::defaultSprite);
    if (lender >= 0 && Borrow(entry, lender)) return entry;
    const EmbeddedImage* fallback = EmbeddedImage_Fallback();
    if (fallback != nullptr && Borrow(entry, TexturePageEntry_TextureId(fallback->pageEntry))) return entry;
    return nullptr;
}

TextureEntry* GR_Texture_GetEntry(int32_t id) { return IsValid(id) ? GR_Textures[id] : nullptr; }

D3DTexture* GR_Texture_GetNative(int32_t id)
{
    TextureEntry* entry = GR_Texture_Get(id, false, false, false, true);
    return entry != nullptr && !entry->borrowed ? entry->native : nullptr;
}

float GR_Texture_GetUVWidth(int32_t id)
{
    TextureEntry* entry = GR_Texture_Get(id, false, false, false, true);
    return entry != nullptr ? float(entry->width) * entry->texelWidth : 1.0f;
}

float GR_Texture_GetUVHeight(int32_t id)
{
    TextureEntry* entry = GR_Texture_Get(id, false, false, false, true);
    return entry != nullptr ? float(entry->height) * entry->texelHeight : 1.0f;
}

// The native texture's preload and priority hooks do nothing on this platform.
void GR_Texture_Preload(int32_t id)
{
    if (GR_Texture_EnsureLoaded(id, false, false, false, true)) GR_Texture_Get(id, false, true, false, true);
}

void GR_Texture_Touch(int32_t id, int32_t) { GR_Texture_Get(id, false, false, false, true); }

bool GR_Texture_Free(int32_t id)
{
    return id < 0 || id >= GR_TextureCount || ReleaseSlot(id);
}

void GR_Texture_UpdateGroupStatus(int32_t id)
{
    if (IsValid(id)) TextureGroup_UpdateStatus(GR_Textures[id]->group);
}

// The surfaces first: each leaves the target stacks before its texture goes.
void GR_Texture_FreeAll()
{
    GR_Surface_FreeAll();
    for (int32_t id = 0; id < GR_TextureCount; ++id) ReleaseSlot(id);
    GR_Texture_ClearTable();
}

void GR_Texture_ClearTable()
{
    for (int32_t id = 0; id < GR_TextureCount; ++id) delete GR_Textures[id];
    MemoryManager_Free(GR_Textures);
    GR_Textures = nullptr;
    GR_TextureCount = 0;
    SlotCapacity = 0;
    FreeIds = {};
    PageIds.clear();
}

int32_t TexturePageEntry_TextureId(const uint8_t* entry)
{
    if (entry == nullptr) return -1;
    return LittleEndian_Read<int16_t>(entry + kTexturePageEntryTextureOffset);
}
