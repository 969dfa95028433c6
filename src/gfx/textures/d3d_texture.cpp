// D3DTexture records: creation from sizes, pixels and images, CPU pixel copies, flushing and
// freeing, and the list of every record.
#include "gfx/textures/d3d_texture.h"

#include "core/collections/little_endian.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/textures/image_decode.h"
#include "gfx/textures/render_target_stack.h"

#include <algorithm>
#include <cstring>

namespace {

D3DTexture* firstRecord = nullptr;

constexpr uint8_t kPngSignature[4] = {0x89, 'P', 'N', 'G'};
constexpr uint32_t kRawHeaderSize = 16;

// Compares exactly four bytes, so the tag needs no terminator; a null or shorter image matches
// nothing.
bool HasTag(const uint8_t* image, uint32_t size, const void* tag)
{
    return image != nullptr && size >= 4 && std::memcmp(image, tag, 4) == 0;
}

uint32_t* AllocPixels(uint32_t width, uint32_t height)
{
    return static_cast<uint32_t*>(MM_Alloc(uint64_t{width} * height * 4 + 16, true));
}

// A record without a predecessor is the head, so the list's start moves on instead of a
// neighbour's link.
void Unlink(D3DTexture* record)
{
    (record->previous != nullptr ? record->previous->next : firstRecord) = record->next;
    if (record->next != nullptr) record->next->previous = record->previous;
    record->next = record->previous = nullptr;
}

// A record of the image's own size: "RAW " images carry it at offsets 4 and 8.
D3DTexture* CreateFromRaw(const uint8_t* image, uint32_t size, D3DTextureInfo* info)
{
    // The tag test vouches for 4 bytes only, and the fields read below reach to byte 16.
    if (size < kRawHeaderSize) {
        return nullptr;
    }
    uint32_t width = LittleEndian_Read<uint32_t>(image + 4), height = LittleEndian_Read<uint32_t>(image + 8);
    bool sixteenBit = LittleEndian_Read<uint32_t>(image + 12) == 1;
    // A 64 x 64 image needs 16400 bytes at 32 bits a pixel and 8208 at 16 bits. Extra bytes at the
    // end are accepted.
    uint64_t needed = kRawHeaderSize + uint64_t{width} * height * (sixteenBit ? 2 : 4);
    if (width > uint32_t(kImageMaxSide) || height > uint32_t(kImageMaxSide) || needed > size) {
        ErrorConsolePrintf("RAW image of %u x %u does not fit its %u bytes\n", width, height, size);
        return nullptr;
    }
    auto* record = new D3DTexture{};
    D3DTexture_Init(record, width, height, 0);
    record->format = sixteenBit ? D3DTextureFormat_B5G6R5 : D3DTextureFormat_RGBA8;
    info->bitsPerPixel = sixteenBit ? 16 : 32;
    return record;
}

}  // namespace

// Wipes the record and puts it at the head of the list. Call it once for each record: a second
// call on a linked one would lose its links and break the list.
void D3DTexture_Init(D3DTexture* record, uint32_t width, uint32_t height, uint32_t mipCount)
{
    *record = D3DTexture{};
    record->textureId = -1;
    record->width = width;
    record->height = height;
    record->mipCount = mipCount;
    record->next = firstRecord;
    if (firstRecord != nullptr) firstRecord->previous = record;
    firstRecord = record;
}

D3DTexture* D3DTexture_Create(uint32_t width, uint32_t height, uint32_t mipCount, uint32_t createFlags,
    uint32_t format)
{
    auto* record = new D3DTexture{};
    // An empty size still gives a listed record, but without pixels and with the create flags
    // ignored.
    if (width == 0 || height == 0) {
        D3DTexture_Init(record, 0, 0, mipCount);
        record->format = format;
        return record;
    }
    bool target = (createFlags & D3DTextureCreate_RenderTarget) != 0;
    // Targets keep the size asked for and get no CPU copy; other textures are cut to the device's
    // largest side and get one. The depth flag counts only for a target.
    if (target) {
        mipCount = 0;
    } else {
        width = std::min(width, GR_D3D_MaxTextureSize);
        height = std::min(height, GR_D3D_MaxTextureSize);
    }
    D3DTexture_Init(record, width, height, mipCount);
    record->format = format;
    if (!target) {
        record->pixels = AllocPixels(width, height);
    } else if ((createFlags & D3DTextureCreate_Depth) != 0) {
        record->flags |= D3DTextureFlag_DepthBuffer;
    }
    if ((createFlags & D3DTextureCreate_MarkForMips) != 0) record->flags |= D3DTextureFlag_MarkedForMips;
    if ((createFlags & D3DTextureCreate_KeepOnFlush) != 0) record->flags |= D3DTextureFlag_KeepOnFlush;
    return record;
}

// A source wider than the device allows is cropped, not scaled: with a limit of 4096, a 5000-pixel
// row keeps its first 4096 pixels.
D3DTexture* D3DTexture_CreateFromPixels(const uint32_t* pixels, uint32_t width, uint32_t height)
{
    D3DTexture* record = D3DTexture_Create(width, height, 0, 0, D3DTextureFormat_RGBA8);
    D3DTexture_SetPixels(record, width, height, pixels);
    return record;
}

// Reads just the size and format here; the pixels stay encoded in the source. On null the image
// has not been taken over, even with ownsSource set, so the caller still has to release it.
D3DTexture* D3DTexture_CreateFromImage(const uint8_t* image, uint32_t size, D3DTextureInfo* info, bool scalable,
    bool ownsSource)
{
    D3DTextureInfo learnt{};
    D3DTexture* record = nullptr;
    if (HasTag(image, size, "RAW ")) {
        record = CreateFromRaw(image, size, &learnt);
    } else {
        bool png = HasTag(image, size, kPngSignature);
        if (!png && !HasTag(image, size, "fioq") && !HasTag(image, size, "2zoq")) {
            return nullptr;
        }
        record = new D3DTexture{};
        // Starts at 1 x 1, which is what remains when the image's size cannot be read; the record
        // is returned all the same.
        D3DTexture_Init(record, 1, 1, 0);
        record->format = D3DTextureFormat_RGBA8;
        if (png && !scalable) record->flags |= D3DTextureFlag_NotScalable;
        int32_t width = 0, height = 0;
        bool known = png ? GR_Image_PNGGetSize(image, size, &width, &height)
                         : GR_Image_FioqGetSize(image, size, &width, &height);
        if (known && width > 0 && height > 0) {
            record->width = uint32_t(width);
            record->height = uint32_t(height);
        } else {
            ErrorConsolePrintf("an error occured");
        }
        learnt.bitsPerPixel = 32;
    }
    if (record == nullptr) {
        return nullptr;
    }
    record->source = image;
    record->sourceSize = size;
    record->ownsSource = ownsSource;
    if (info != nullptr) {
        *info = {record->width, record->height, learnt.bitsPerPixel, record->format};
    }
    return record;
}

// A smaller source repeats its last column and row once, so filtering at its edge does not
// pick up the zeros around it.
bool D3DTexture_SetPixels(D3DTexture* record, uint32_t width, uint32_t height, const uint32_t* pixels)
{
    // Having nothing to copy counts as success, so render targets and image-backed records pass
    // through here unchanged.
    if (record == nullptr || record->pixels == nullptr || pixels == nullptr || width == 0 || height == 0) {
        return true;
    }
    if (record->format != D3DTextureFormat_B5G6R5) {
        uint32_t rows = std::min(height, record->height), columns = std::min(width, record->width);
        for (uint32_t y = 0; y < rows; ++y) {
            // Source and record rows have different lengths, so each side steps by its own width.
            uint32_t* out = record->pixels + size_t(y) * record->width;
            const uint32_t* in = pixels + size_t(y) * width;
            std::memcpy(out, in, size_t(columns) * 4);
            if (width < record->width) out[width] = in[width - 1];
        }
        // With a 3 x 3 source in an 8 x 8 record, column 3 repeats column 2, row 3 repeats row 2,
        // and the corner at 3, 3 takes the source's last pixel.
        if (height < record->height) {
            uint32_t* out = record->pixels + size_t(height) * record->width;
            std::memcpy(out, record->pixels + size_t(height - 1) * record->width, size_t(columns) * 4);
            if (width < record->width) out[width] = pixels[size_t(height) * width - 1];
        }
    }
    // Without a GPU texture the CPU copy is all there is to change. With one, the whole copy is
    // sent again, whatever the size of the source.
    if (record->texture != nullptr) {
        GpuResult result = GR_D3D_Context->UpdateSubresource(record->texture, 0, nullptr, record->pixels,
            record->width * 4);
        GR_D3D_CheckHR(result, "GR_D3D_Context->UpdateSubresource", __FILE__, __LINE__);
    }
    return true;
}

// Sends part of the CPU copy to the GPU, so the caller must have changed the record's pixels
// first. False means that there is no CPU copy; an area wholly outside the texture is a success.
bool D3DTexture_UpdateRegion(D3DTexture* record, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (record == nullptr || record->pixels == nullptr) return false;
    if (record->texture == nullptr) return true;
    // Clips in 64 bits so that x + width cannot overflow: x -5 with width 10 leaves columns 0 to
    // 4.
    int64_t left = std::max(x, 0), top = std::max(y, 0);
    int64_t right = std::min<int64_t>(int64_t{x} + width, record->width);
    int64_t bottom = std::min<int64_t>(int64_t{y} + height, record->height);
    if (right <= left || bottom <= top) return true;
    uint32_t regionWidth = uint32_t(right - left), regionHeight = uint32_t(bottom - top);
    auto* region = static_cast<uint32_t*>(MM_Alloc(uint64_t{regionWidth} * regionHeight * 4, false));
    for (uint32_t row = 0; row < regionHeight; ++row) {
        std::memcpy(region + size_t(row) * regionWidth, record->pixels + size_t(top + row) * record->width + left,
            size_t(regionWidth) * 4);
    }
    // Right and bottom are exclusive. The region was packed above, so its row pitch is regionWidth
    // x 4 and not the record's.
    GpuBox box = {uint32_t(left), uint32_t(top), uint32_t(right), uint32_t(bottom)};
    GpuResult result = GR_D3D_Context->UpdateSubresource(record->texture, 0, &box, region, regionWidth * 4);
    GR_D3D_CheckHR(result, "GR_D3D_Context->UpdateSubresource", __FILE__, __LINE__);
    MemoryManager_Free(region);
    return true;
}

// The batch and the target stack let go of the record before its GPU resources disappear. The
// record, its pixels and its source stay, so the resources can be made again.
void D3DTexture_Flush(D3DTexture* record)
{
    if (record == nullptr) return;
    VertexBuilder_ForgetTexture(record);
    RenderTargetStack_Forget(record);
    D3DTexture_ReleaseGPU(record);
}

bool D3DTexture_IsStackTarget(const D3DTexture* record)
{
    if (record == nullptr || record == GR_D3D_DeviceRenderTarget) return false;
    // The current level is itself in use, hence the inclusive bound.
    for (int level = 0; level <= RenderTargetStack_Level(); ++level) {
        for (int slot = 0; slot < kRenderTargetSlots; ++slot) {
            if (RenderTargetStack_Target(level, slot) == record) return true;
        }
    }
    return false;
}

int32_t D3DTexture_Count()
{
    int32_t count = 0;
    for (const D3DTexture* record = firstRecord; record != nullptr; record = record->next) ++count;
    return count;
}

// A refusal leaves the caller's pointer as it was, so a pointer that is still set afterwards tells
// that the record lives on.
void D3DTexture_Free(D3DTexture*& record)
{
    if (record == nullptr) return;
    // Runs before the refusal below, so even a record that is kept has left the batch.
    VertexBuilder_ForgetTexture(record);
    if (D3DTexture_IsStackTarget(record)) {
        ScriptError("Cannot free this surface - call surface_reset_target before calling surface_free\n");
        return;
    }
    RenderTargetStack_Forget(record);
    GR_D3D_UnbindFromStages(record);
    D3DTexture_ReleaseGPU(record);
    if (record->ownsSource) MemoryManager_Free(const_cast<uint8_t*>(record->source));
    MemoryManager_Free(record->pixels);
    // Unlinking reads the record's own links, so it has to come before the delete.
    Unlink(record);
    delete record;
    record = nullptr;
}

// Unless all is set, records flagged to be kept hold on to their GPU resources. The walk can read
// next after a flush because flushing does not delete the record.
void GR_Texture_FlushAll(bool all)
{
    for (D3DTexture* record = firstRecord; record != nullptr; record = record->next) {
        if (all || (record->flags & D3DTextureFlag_KeepOnFlush) == 0) D3DTexture_Flush(record);
    }
}
