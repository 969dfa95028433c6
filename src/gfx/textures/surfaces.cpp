/*
 * Maps surface ids to records that each name a texture in the texture table, and creates, resizes,
 * frees, reads and draws surfaces through that texture. Freeing and resizing share
 * GR_Surface_ReleaseTexture, which refuses a surface saved on the surface stack and unbinds one
 * that is merely bound. Freeing one surface, resizing and reading flush the batch first, because
 * queued quads may still use or draw into the texture. The application surface is an ordinary
 * record whose size is also mirrored in globals, and a new size for it waits as a request until it
 * is taken.
 */
#include "gfx/textures/surfaces.h"

#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/matrix.h"
#include "gfx/textures/bitmap.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"

#include <algorithm>
#include <cstring>

CHash<SurfaceRecord, true> SurfaceTable(128);
int32_t ApplicationSurfaceId = kNoApplicationSurface;
int32_t ApplicationSurfaceWidth = -1, ApplicationSurfaceHeight = -1;
bool ApplicationSurfaceEnabled = true;
bool ApplicationSurfaceDrawEnabled = true;
int32_t ApplicationSurfaceRememberedWidth = -1, ApplicationSurfaceRememberedHeight = -1;

namespace {

bool ApplicationResizePending = false;
int32_t ApplicationRequestedWidth = -1, ApplicationRequestedHeight = -1;

// Counted in 64 bits so that the last id is refused instead of wrapping to a negative one.
int64_t nextSurfaceId = 0;

// Limits the memory of one read: at 16384 on both sides, four bytes a pixel make 1 GiB.
constexpr int32_t kMaxReadSide = 16384;

// The size queries answer from these globals for the application surface, so they must follow its
// record; other ids are ignored.
void StoreApplicationSize(int32_t id, int32_t width, int32_t height)
{
    if (id != ApplicationSurfaceId) return;
    ApplicationSurfaceWidth = width;
    ApplicationSurfaceHeight = height;
}

SurfaceRecord* NewRecord()
{
    // Starts after the last id handed out, so a freed id is not soon given to another surface. Ids
    // still in the table are skipped.
    int64_t id = nextSurfaceId;
    while (id <= INT32_MAX && SurfaceTable.Find(int32_t(id))) ++id;
    if (id > INT32_MAX) {
        ScriptError("No surface id left.");
        return nullptr;
    }
    nextSurfaceId = id + 1;
    // Only a placeholder: GR_Surface_Create either fills it in or takes it out of the table again.
    auto* record = new SurfaceRecord{int32_t(id), 0, 0, 0};
    SurfaceTable.Add(record->id, record);
    return record;
}

// The pixels of the rectangle, zero outside the texture; rows of `width` pixels.
uint32_t* ReadClipped(D3DTexture* native, int32_t textureWidth, int32_t textureHeight, int32_t x, int32_t y,
    int32_t width, int32_t height)
{
    // Returned as it is when the rectangle misses the texture or the read fails, so the caller
    // gets blank pixels; null means that this allocation failed.
    auto* pixels = static_cast<uint32_t*>(MM_Alloc(uint64_t(width) * uint64_t(height) * 4, true));
    if (!pixels) return nullptr;
    // On a texture 100 wide, x = 90 with width 30 keeps 100 - 90 = 10 columns, x = -10 with width
    // 30 keeps 30 - 10 = 20, and x = 120 gives -20, caught as nothing to copy.
    int64_t copyWidth = int64_t(textureWidth) < int64_t(x) + width ? textureWidth - std::max(x, 0) : width + std::min(x, 0);
    int64_t copyHeight =
        int64_t(textureHeight) < int64_t(y) + height ? textureHeight - std::max(y, 0) : height + std::min(y, 0);
    if (copyWidth <= 0 || copyHeight <= 0) return pixels;
    uint32_t* part = GR_Texture_ReadPixels(native, std::max(x, 0), std::max(y, 0), int32_t(copyWidth), int32_t(copyHeight));
    if (!part) return pixels;
    // The part is packed at copyWidth, the result at `width`. With x = -4, y = -2 and width 16,
    // the first row lands at 2 * 16 + 4 = 36.
    for (int64_t row = 0; row < copyHeight; ++row)
        std::memcpy(pixels + (row - std::min(y, 0)) * width - std::min(x, 0), part + row * copyWidth, size_t(copyWidth) * 4);
    MemoryManager_Free(part);
    return pixels;
}

}  // namespace

void ApplicationSurface_RequestResize(int32_t width, int32_t height)
{
    // A second request before the first is taken replaces it.
    ApplicationResizePending = true;
    ApplicationRequestedWidth = width;
    ApplicationRequestedHeight = height;
}

bool ApplicationSurface_TakeResize(int32_t* width, int32_t* height)
{
    // Each request is taken once; without one the two outputs are left unwritten.
    if (!ApplicationResizePending) return false;
    ApplicationResizePending = false;
    *width = ApplicationRequestedWidth;
    *height = ApplicationRequestedHeight;
    return true;
}

int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t reuseId)
{
    // A negative reuseId asks for a new id. Otherwise the record must still be in the table, which
    // is how GR_Surface_Resize keeps the id.
    SurfaceRecord* record = reuseId < 0 ? NewRecord() : SurfaceTable.Find(reuseId);
    if (!record) return -1;
    int32_t textureId = GR_Texture_CreateEmpty(width, height, true, 0, 0);
    if (textureId >= 0 && GR_Texture_GetNative(textureId)) {
        *record = {record->id, textureId, width, height};
        StoreApplicationSize(record->id, width, height);
        return record->id;
    }
    // A texture id may exist without a native texture behind it; it is given back so that the
    // failed create leaves none over.
    if (textureId >= 0) GR_Texture_Free(textureId);
    StoreApplicationSize(record->id, 1, 1);
    // A reused record goes too, so a resize whose new texture fails ends with the surface gone.
    SurfaceTable.Remove(record->id);
    return -1;
}

// On success the record stays in the table but names a freed texture, so the caller must remove or
// overwrite it at once. Null means that the id is unknown, the stack still saves the surface or
// the texture was not freed.
SurfaceRecord* GR_Surface_ReleaseTexture(int32_t id)
{
    SurfaceRecord* record = SurfaceTable.Find(id);
    if (!record) return nullptr;
    // A level below would bind the target again when popped: refused before anything changes, so
    // the surface keeps its record and its texture and can be freed once the stack lets go of it.
    if (Surface_IsSaved(id)) {
        ScriptError("Cannot free this surface - call surface_reset_target before calling surface_free\n");
        return nullptr;
    }
    // Comes before the free, so that the device's stack is not left holding the texture.
    Surface_LeaveTarget(id);
    return GR_Texture_Free(record->textureId) ? record : nullptr;
}

void GR_Surface_Free(int32_t id, bool force)
{
    // The application surface goes only when forced.
    if (id == ApplicationSurfaceId && !force) return;
    VertexBuilder_Flush();
    // After a refusal the record stays, and a later call can try again.
    if (GR_Surface_ReleaseTexture(id)) SurfaceTable.Remove(id);
}

void GR_Surface_FreeAll()
{
    // A surface still a target could not be freed; with every surface going, none stays one.
    Surface_UnwindStack();
    // Two passes: the first walks the chains and only frees textures, since removing a node would
    // break the walk. The second takes the head of each bucket until none is left. The bound is
    // inclusive because mask is the last bucket's index.
    for (int32_t bucket = 0; bucket <= SurfaceTable.mask; ++bucket)
        for (auto* node = SurfaceTable.buckets[bucket].first; node; node = node->next)
            GR_Surface_ReleaseTexture(node->key);
    for (int32_t bucket = 0; bucket <= SurfaceTable.mask; ++bucket)
        while (SurfaceTable.buckets[bucket].first) SurfaceTable.Remove(SurfaceTable.buckets[bucket].first->key);
    ApplicationSurfaceId = kNoApplicationSurface;
}

void GR_Surface_EndGame()
{
    GR_Surface_FreeAll();
    // Ids start again from 0 only here; GR_Surface_FreeAll alone lets the count run on.
    nextSurfaceId = 0;
}

int32_t GR_Surface_Count() { return SurfaceTable.count; }

bool GR_Surface_Exists(int32_t id) { return SurfaceTable.Find(id) != nullptr; }

SurfaceRecord* GR_Surface_Get(int32_t id) { return SurfaceTable.Find(id); }

int32_t GR_Surface_GetWidth(int32_t id)
{
    // Answered from the global, without looking for a record.
    if (id == ApplicationSurfaceId) return ApplicationSurfaceWidth;
    SurfaceRecord* record = SurfaceTable.Find(id);
    return record ? record->width : -1;
}

int32_t GR_Surface_GetHeight(int32_t id)
{
    if (id == ApplicationSurfaceId) return ApplicationSurfaceHeight;
    SurfaceRecord* record = SurfaceTable.Find(id);
    return record ? record->height : -1;
}

// Gives -1 for an unknown id, which the simple, extended, general and tiled draws pass straight on
// to the texture code.
int32_t GR_Surface_GetTexture(int32_t id)
{
    SurfaceRecord* record = SurfaceTable.Find(id);
    return record ? record->textureId : -1;
}

bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height)
{
    // Stricter than freeing: a surface that is only bound is refused here too, where
    // GR_Surface_ReleaseTexture would unbind it.
    if (Surface_IsOnStack(id)) {
        ScriptError(
            "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface stack.");
        return false;
    }
    VertexBuilder_Flush();
    SurfaceRecord* record = GR_Surface_ReleaseTexture(id);
    if (!record) return false;
    *record = {id, -1, 0, 0};
    // The application surface counts as 1 x 1 until GR_Surface_Create stores the new size.
    StoreApplicationSize(id, 1, 1);
    return GR_Surface_Create(width, height, id) >= 0;
}

TBitmap* GR_Surface_ReadToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!GR_D3D_Device) return nullptr;
    if (width < 1 || height < 1 || width > kMaxReadSide || height > kMaxReadSide) return nullptr;
    VertexBuilder_Flush();
    SurfaceRecord* record = SurfaceTable.Find(id);
    D3DTexture* native = record ? GR_Texture_GetNative(record->textureId) : nullptr;
    if (!native) return nullptr;
    int32_t textureWidth = int32_t(native->width), textureHeight = int32_t(native->height);
    // The sums are in 64 bits, so a large x or y cannot wrap and pass for inside.
    bool inside = x >= 0 && y >= 0 && int64_t(x) + width <= textureWidth && int64_t(y) + height <= textureHeight;
    if (!inside)
        DebugConsolePrintf(
            "Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y, width, height);
    // A read wholly inside yields null on failure and so no bitmap; the clipped one falls back to
    // blank pixels.
    uint32_t* pixels = inside ? GR_Texture_ReadPixels(native, x, y, width, height)
                              : ReadClipped(native, textureWidth, textureHeight, x, y, width, height);
    if (!pixels) return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    bitmap->SetFormat(7);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    uint8_t* rows = nullptr;
    int32_t stride = 0;
    // The bitmap dictates its own stride while the pixels are packed at `width`, hence the copy
    // row by row.
    if (bitmap->Lock(0, &rows, &stride)) {
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(rows + int64_t(row) * stride, pixels + int64_t(row) * width, size_t(width) * 4);
        bitmap->Unlock(rows);
    }
    MemoryManager_Free(pixels);
    return bitmap;
}

void GR_Surface_DrawSimple(int32_t id, float x, float y)
{
    GR_Texture_DrawSimple(GR_Surface_GetTexture(id), x, y);
}

void GR_Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
    float alpha)
{
    // Angles come in as degrees and go on as radians: 90 becomes about 1.571.
    GR_Texture_Draw(GR_Surface_GetTexture(id), 0, 0, x, y, xScale, yScale, angle * kDegreesToRadians, colour, alpha);
}

void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
    float xScale, float yScale, float angle, const uint32_t colours[4], float alpha)
{
    GR_Texture_DrawGeneral(GR_Surface_GetTexture(id), left, top, width, height, x, y, xScale, yScale,
        angle * kDegreesToRadians, colours, alpha);
}

bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
    float xScale, float yScale, uint32_t colour, float alpha)
{
    // Checked here so that a missing surface raises a script error and the caller learns of it
    // from the false answer.
    if (!GR_Surface_Exists(id)) {
        ScriptError("Trying to use non-existing surface.");
        return false;
    }
    GR_Texture_DrawPart(GR_Surface_GetTexture(id), left, top, width, height, x, y, xScale, yScale, 0, colour, alpha);
    return true;
}

void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    SurfaceRecord* record = SurfaceTable.Find(id);
    // Written as !(width > 0) so that a NaN is refused along with zero and negatives. The record's
    // sizes must be at least 1, as they divide below.
    if (!record || !(width > 0) || !(height > 0) || record->width < 1 || record->height < 1) return;
    // The wanted size becomes a scale: 200 across on a surface 50 wide draws at 4.
    GR_Texture_Draw(record->textureId, 0, 0, x, y, width / float(record->width), height / float(record->height), 0,
        colour, alpha);
}

void GR_Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileX, bool tileY,
    float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha)
{
    GR_Texture_DrawTiled(GR_Surface_GetTexture(id), 0, 0, x, y, xScale, yScale, tileX, tileY, areaLeft, areaTop,
        areaWidth, areaHeight, colour, alpha);
}
