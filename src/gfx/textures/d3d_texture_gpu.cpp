// The GPU side of D3DTexture records: creation with the mip chain made on the CPU, checks that
// the resources suit a mip setting, resolving multisampled targets, and release.
#include "gfx/textures/d3d_texture.h"

#include "core/errors/message_box.h"
#include "core/memory/memory_manager.h"
#include "gfx/device/graphics_device.h"
#include "gfx/textures/image_decode.h"
#include "gfx/textures/texture_groups.h"
#include "gfx/textures/texture_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Bytes skipped at the front of a "RAW " source to reach its pixels. The width and height come
// from the record, not from this header.
constexpr uint32_t kGpuRawHeaderSize = 16;
// Inclusive limit: a side of 16384 passes TooLarge, 16385 does not.
constexpr uint32_t kMaxCreateSide = 16384;
// A band of rows that stays in the cache while it is decoded and uploaded.
constexpr uint32_t kBandBytes = 64 << 10;

// Mips_Marked leaves the choice to the record's D3DTextureFlag_MarkedForMips. A value outside
// these three asks for no chain in MipsWanted and never forces a rebuild in SuitsMipSetting.
enum MipSetting { Mips_None = 0, Mips_All = 1, Mips_Marked = 2 };

GpuFormat DeviceFormat(uint32_t format)
{
    switch (format) {
    case D3DTextureFormat_RGBA8: return GpuFormat_R8G8B8A8_UNorm;
    case D3DTextureFormat_R16F: return GpuFormat_R16_Float;
    case D3DTextureFormat_R32F: return GpuFormat_R32_Float;
    case D3DTextureFormat_B5G6R5: return GpuFormat_B5G6R5_UNorm;
    default: return GpuFormat_Unknown;
    }
}

// The location handed on is that of this helper, so `call` is what tells one failing call from
// another.
void CheckGpu(GpuResult result, const char* call) { GR_D3D_CheckHR(result, call, __FILE__, __LINE__); }

// The pixels SetupD3DTexture uploads; `decoded` is set when they must be given back afterwards.
// A "fioq" image that needs no mip chain comes as `rows` instead, decoded in bands at the upload:
// a buffer of the whole image would be fresh pages written once, which cost more than decoding.
struct UploadSource {
    // Borrowed from the caller, the record or its source while `decoded` is None. Otherwise the
    // pixels come from a decoder and stay valid until GiveBack.
    const void* pixels = nullptr;
    uint32_t width = 0, height = 0;
    enum { None, Png, Fioq } decoded = None;
    FioqRows* rows = nullptr;

    bool HasData() const { return pixels != nullptr || rows != nullptr; }
};

bool MipsWanted(const D3DTexture* record, int32_t mipSetting)
{
    return mipSetting == Mips_All || (mipSetting == Mips_Marked && (record->flags & D3DTextureFlag_MarkedForMips) != 0);
}

// Picks the pixels in order of preference: the caller's, if the record has a source they can stand
// in for, then the record's own, then the decoded source. An unknown tag or a failed decode leaves
// no data but keeps the record's size, so a texture can still be made.
UploadSource PixelsFor(const D3DTexture* record, int32_t mipSetting, const uint32_t* pixels, uint32_t width,
    uint32_t height)
{
    UploadSource out{nullptr, record->width, record->height};
    const uint8_t* source = record->source;
    if (source != nullptr && pixels != nullptr) return {pixels, width, height};
    if (source == nullptr) {
        out.pixels = record->pixels;
        return out;
    }
    int32_t w = 0, h = 0;
    if (std::memcmp(source, "RAW ", 4) == 0) {
        out.pixels = source + kGpuRawHeaderSize;
    } else if (source[0] == 0x89 && std::memcmp(source + 1, "PNG", 3) == 0) {
        // Halving may make the decoded image smaller than the record, which is why the upload
        // takes its size from the decoder.
        bool halving = (record->flags & D3DTextureFlag_NotScalable) == 0;
        out.pixels = GR_Image_DecodeToRGBA(source, record->sourceSize, &w, &h, halving);
        out.decoded = UploadSource::Png;
    } else if (std::memcmp(source, "fioq", 4) == 0 || std::memcmp(source, "2zoq", 4) == 0) {
        // HalveLevel reads the whole of level 0, so an image that wants mips is decoded in one
        // piece. Rows are opened only when MipsWanted is false, and MipLevels then answers 1 for
        // the same setting, so a banded upload never needs a chain.
        if (MipsWanted(record, mipSetting)) {
            out.pixels = GR_Image_DecodeFioq(source, record->sourceSize, &w, &h);
            out.decoded = UploadSource::Fioq;
        } else {
            out.rows = GR_Image_FioqOpen(source, record->sourceSize, &w, &h);
        }
    }
    // A failed decode must not reach this: the PNG decoder stores -1, -1, which would turn into
    // huge unsigned sides.
    if ((out.pixels != nullptr && out.decoded != UploadSource::None) || out.rows != nullptr) {
        out.width = uint32_t(w);
        out.height = uint32_t(h);
    }
    return out;
}

void GiveBack(UploadSource& upload)
{
    if (upload.decoded == UploadSource::Png) GR_Image_FreeReader();
    if (upload.decoded == UploadSource::Fioq) MemoryManager_Free(const_cast<void*>(upload.pixels));
    if (upload.rows != nullptr) GR_Image_FioqClose(upload.rows);
    // Resetting the source makes a second GiveBack harmless, which SetupD3DTexture relies on after
    // a stream that ended early.
    upload = {};
}

// Reads D3DTextureGpu_MipsAllowed, so the caller must have set gpuFlags for the new texture first.
uint32_t MipLevels(const D3DTexture* record, int32_t mipSetting, uint32_t width, uint32_t height)
{
    if ((record->gpuFlags & D3DTextureGpu_MipsAllowed) == 0 || !MipsWanted(record, mipSetting)) return 1;
    uint32_t levels = 1;
    // Counts the base level plus one per halving of the longer side: 256 x 64 takes 8 halvings and
    // gives 9 levels. The record's mipCount counts levels below the base, so a mipCount of 3 cuts
    // those 9 down to 4, and 0 sets no limit.
    for (uint32_t side = std::max(width, height); side > 1; side /= 2) ++levels;
    if (record->mipCount > 0 && levels >= record->mipCount + 1) levels = record->mipCount + 1;
    return levels;
}

// One mip level from the one above: 2 x 2 box averages; where a side is 1 the taps repeat, which
// averages the two neighbours along the other side.
void HalveLevel(const uint8_t* src, uint32_t sw, uint32_t sh, uint8_t* dst, uint32_t dw, uint32_t dh)
{
    for (uint32_t y = 0; y < dh; ++y) {
        // The taps stay inside the source because each target side is half the source side,
        // rounded down. With an odd side the last row or column is left out: 5 columns become 2,
        // made from columns 0 to 3.
        uint32_t y0 = sh == 1 ? 0 : 2 * y, y1 = sh == 1 ? 0 : 2 * y + 1;
        for (uint32_t x = 0; x < dw; ++x) {
            uint32_t x0 = sw == 1 ? 0 : 2 * x, x1 = sw == 1 ? 0 : 2 * x + 1;
            const uint8_t* a = src + (size_t(y0) * sw + x0) * 4;
            const uint8_t* b = src + (size_t(y0) * sw + x1) * 4;
            const uint8_t* c = src + (size_t(y1) * sw + x0) * 4;
            const uint8_t* d = src + (size_t(y1) * sw + x1) * 4;
            uint8_t* out = dst + (size_t(y) * dw + x) * 4;
            // The sum is formed as int, so four bytes cannot overflow, and the division rounds
            // down: 255, 255, 255 and 254 give 254.
            for (int ch = 0; ch < 4; ++ch) out[ch] = uint8_t((a[ch] + b[ch] + c[ch] + d[ch]) / 4);
        }
    }
}

// Fills levels 1 and up, each made from the one before. Level 0 must already be uploaded by the
// caller, and its pixels must still be valid, as they are the source of level 1.
void UploadMipChain(GpuTexture2D* texture, const UploadSource& upload, uint32_t levels)
{
    uint32_t width = std::max(upload.width / 2, 1u), height = std::max(upload.height / 2, 1u);
    size_t scratchSize = size_t(width) * height * 4;
    // Two halves, each the size of level 1, are enough because a level needs only its predecessor.
    // For 8 x 4 pixels level 1 is 4 x 2, or 32 bytes, so 64 are taken. Level 1 goes to the second
    // half, level 2 to the first, and level 3 overwrites level 1.
    auto* scratch = static_cast<uint8_t*>(MM_Alloc(scratchSize * 2, false));
    const uint8_t* previous = static_cast<const uint8_t*>(upload.pixels);
    uint32_t pw = upload.width, ph = upload.height;
    for (uint32_t level = 1; level < levels && (pw > 1 || ph > 1); ++level) {
        uint32_t w = std::max(pw / 2, 1u), h = std::max(ph / 2, 1u);
        uint8_t* next = scratch + (level % 2) * scratchSize;
        HalveLevel(previous, pw, ph, next, w, h);
        CheckGpu(GR_D3D_Context->UpdateSubresource(texture, level, nullptr, next, w * 4),
            "GR_D3D_Context->UpdateSubresource");
        previous = next;
        pw = w;
        ph = h;
    }
    MemoryManager_Free(scratch);
}

// False when the stream ends before the last row.
bool UploadInBands(GpuTexture2D* texture, const UploadSource& upload)
{
    const uint32_t pitch = upload.width * 4;
    // A width of 1000 gives a pitch of 4000 bytes and bands of 16 rows; at 16384 the pitch fills
    // the band and one row is left. The width must not be 0 here, which MakeGpuSide checks before
    // the upload.
    const uint32_t bandRows = std::max(kBandBytes / pitch, 1u);
    auto* band = static_cast<uint8_t*>(MM_Alloc(uint64_t(pitch) * bandRows, false));
    bool complete = band != nullptr;
    for (uint32_t top = 0; complete && top < upload.height; top += bandRows) {
        // The last band may be shorter: asking the stream for more rows than are left would fail
        // and refuse a good image.
        const uint32_t rows = std::min(bandRows, upload.height - top);
        complete = GR_Image_FioqReadRows(upload.rows, rows, band);
        if (complete) {
            // The bottom edge is exclusive, so the next band starts exactly at top + rows.
            const GpuBox box = {0, top, upload.width, top + rows};
            CheckGpu(GR_D3D_Context->UpdateSubresource(texture, 0, &box, band, pitch), "GR_D3D_Context->UpdateSubresource");
        }
    }
    MemoryManager_Free(band);
    return complete;
}

// A sample count the device gives at least one quality level for, or 1.
uint32_t SampleCountFor(GpuFormat format)
{
    uint32_t samples = GR_Display.antiAliasingLevel;
    if (samples == 0 || GR_D3D_Device->CheckMultisampleQualityLevels(format, samples) == 0) return 1;
    return samples;
}

void CreateTargetViews(D3DTexture* record, const GpuTexture2DDesc& desc, uint32_t samples)
{
    // Drawing goes to the multisampled texture when there is one; record->texture then only
    // receives the resolved result.
    GpuTexture2D* colour = samples > 1 ? record->multisampledTexture : record->texture;
    if (colour != nullptr) {
        CheckGpu(GR_D3D_Device->CreateRenderTargetView(colour, &record->targetView),
            "GR_D3D_Device->CreateRenderTargetView");
    }
    if ((record->flags & D3DTextureFlag_DepthBuffer) == 0) return;
    // A single-sampled colour target gets a single-sampled depth buffer, as the two are bound
    // together and their sample counts have to agree.
    uint32_t depthSamples = samples > 1 ? SampleCountFor(GpuFormat_D24_UNorm_S8_UInt) : 1;
    GpuTexture2DDesc depthDesc = {desc.width, desc.height, 1, GpuFormat_D24_UNorm_S8_UInt, depthSamples,
        GpuUsage_Default, GpuBind_DepthStencil};
    CheckGpu(GR_D3D_Device->CreateTexture2D(depthDesc, &record->depthTexture), "GR_D3D_Device->CreateTexture2D");
    if (record->depthTexture != nullptr) {
        CheckGpu(GR_D3D_Device->CreateDepthStencilView(record->depthTexture, &record->depthView),
            "GR_D3D_Device->CreateDepthStencilView");
    }
}

// Reported once per record: the message box would otherwise come back at every use.
bool TooLarge(D3DTexture* record, const UploadSource& upload)
{
    if (upload.width <= kMaxCreateSide && upload.height <= kMaxCreateSide) return false;
    if (!record->sizeReported) {
        char text[256];
        std::snprintf(text, sizeof text,
            "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the maximum "
            "allowable dimension (%d)\n",
            int(record->width), int(record->height), int(kMaxCreateSide));
        ShowMessageUTF8(text);
        record->sizeReported = true;
    }
    return true;
}

}  // namespace

namespace {

// The GPU side of `record` for `upload`: false when the rows of a "fioq" stream ended early.
bool MakeGpuSide(D3DTexture* record, int32_t mipSetting, const UploadSource& upload)
{
    bool hasData = upload.HasData();
    // Only a record with neither pixels nor a source is a render target. An image that failed to
    // decode still has its source, so it becomes a plain texture without contents.
    bool target = !hasData && record->pixels == nullptr && record->source == nullptr;
    // Refusing a size also answers true: false is kept for a broken stream, the one case that a
    // second attempt without pixels can help.
    if (TooLarge(record, upload) || upload.width == 0 || upload.height == 0) return true;
    GpuFormat format = DeviceFormat(record->format);
    GpuTexture2DDesc desc = {upload.width, upload.height, 1, format, 1, GpuUsage_Default, GpuBind_ShaderResource};
    // HalveLevel averages single bytes, which suits four 8-bit channels but would garble a float,
    // so R32F is left out although it has four bytes too. This assignment also clears the flags of
    // an earlier attempt and must come before MipLevels.
    record->gpuFlags = hasData && GpuFormat_BytesPerElement(format) == 4 && format != GpuFormat_R32_Float
        ? uint32_t(D3DTextureGpu_MipsAllowed)
        : 0u;
    desc.mipLevels = MipLevels(record, mipSetting, upload.width, upload.height);
    uint32_t samples = target ? SampleCountFor(format) : 1;
    // With multisampling two textures are made: this one is drawn into, and the single-sampled one
    // below is sampled by shaders. Without it one texture has both bind flags.
    if (target && samples > 1) {
        GpuTexture2DDesc msDesc = {desc.width, desc.height, 1, format, samples, GpuUsage_Default, GpuBind_RenderTarget};
        CheckGpu(GR_D3D_Device->CreateTexture2D(msDesc, &record->multisampledTexture), "GR_D3D_Device->CreateTexture2D");
        record->gpuFlags |= D3DTextureGpu_Multisampled;
    } else if (target) {
        desc.bindFlags |= GpuBind_RenderTarget;
    }
    CheckGpu(GR_D3D_Device->CreateTexture2D(desc, &record->texture), "GR_D3D_Device->CreateTexture2D");
    if (record->texture != nullptr && upload.rows != nullptr && !UploadInBands(record->texture, upload)) return false;
    if (record->texture != nullptr && upload.pixels != nullptr) {
        uint32_t pitch = upload.width * GpuFormat_BytesPerElement(format);
        CheckGpu(GR_D3D_Context->UpdateSubresource(record->texture, 0, nullptr, upload.pixels, pitch),
            "GR_D3D_Context->UpdateSubresource");
        if (desc.mipLevels > 1) {
            UploadMipChain(record->texture, upload, desc.mipLevels);
            record->gpuFlags |= D3DTextureGpu_MipsGenerated;
        }
    }
    if (record->texture != nullptr) {
        CheckGpu(GR_D3D_Device->CreateShaderResourceView(record->texture, &record->shaderView),
            "GR_D3D_Device->CreateShaderResourceView");
    }
    if (target) CreateTargetViews(record, desc, samples);
    return true;
}

}  // namespace

// Gathers the pixels, builds the GPU objects and gives the pixels back. It does not release
// objects the record already holds, so callers come here only with record->texture null, as
// D3DTexture_EnsureGPU does. Without a device nothing happens.
void SetupD3DTexture(D3DTexture* record, int32_t mipSetting, const uint32_t* pixels, uint32_t width, uint32_t height)
{
    if (record == nullptr || GR_D3D_Device == nullptr) return;
    UploadSource upload = PixelsFor(record, mipSetting, pixels, width, height);
    if (!MakeGpuSide(record, mipSetting, upload)) {
        // Made again as for an image refused whole: the record's size, without pixels.
        GpuReleaseAndNull(record->texture);
        GiveBack(upload);
        upload = {nullptr, record->width, record->height};
        // The result needs no check: the new source has no rows, and only rows can make
        // MakeGpuSide answer false. The record's source is still set, so the empty texture is not
        // taken for a render target.
        MakeGpuSide(record, mipSetting, upload);
    }
    GiveBack(upload);
    // Set only when a texture was really made, and before the group status is updated.
    // D3DTexture_ReleaseGPU undoes it in the same order.
    if (record->texture != nullptr && (record->flags & D3DTextureFlag_Fetched) == 0) {
        record->flags |= D3DTextureFlag_Fetched;
        GR_Texture_UpdateGroupStatus(record->textureId);
        if (TextureDebugLevel != 0) TextureDebug_Unpacked(record);
    }
}

namespace {

bool SuitsMipSetting(const D3DTexture* record, int32_t mipSetting)
{
    bool generated = (record->gpuFlags & D3DTextureGpu_MipsGenerated) != 0;
    switch (mipSetting) {
    case Mips_None: return !generated;
    // A texture whose format allows no mips also suits this setting; otherwise it would be
    // released and rebuilt at every use without gaining a level.
    case Mips_All: return generated || (record->gpuFlags & D3DTextureGpu_MipsAllowed) == 0;
    case Mips_Marked: return generated == ((record->flags & D3DTextureFlag_MarkedForMips) != 0);
    default: return true;
    }
}

}  // namespace

// Brings a record into a state fit for sampling: drops a texture whose mips do not match the
// setting, creates a missing one, then resolves if asked. The release has to come first because it
// nulls record->texture, which is what triggers the new setup.
void D3DTexture_EnsureGPU(D3DTexture* record, bool resolve, int32_t mipSetting, const uint32_t* pixels,
    uint32_t width, uint32_t height)
{
    if (record == nullptr) return;
    if (record->texture != nullptr && !SuitsMipSetting(record, mipSetting)) D3DTexture_ReleaseGPU(record);
    if (record->texture == nullptr) SetupD3DTexture(record, mipSetting, pixels, width, height);
    uint32_t unresolved = D3DTextureGpu_Unresolved | D3DTextureGpu_Multisampled;
    // Both flags are needed: the target is multisampled and has been marked as unresolved.
    // Clearing the mark afterwards keeps further uses from repeating the resolve.
    if (resolve && (record->gpuFlags & unresolved) == unresolved && record->texture != nullptr
        && record->multisampledTexture != nullptr) {
        CheckGpu(GR_D3D_Context->ResolveSubresource(record->texture, record->multisampledTexture),
            "GR_D3D_Context->ResolveSubresource");
        record->gpuFlags &= ~uint32_t(D3DTextureGpu_Unresolved);
    }
}

void D3DTexture_Prefetch(D3DTexture* record)
{
    D3DTexture_EnsureGPU(record, true, RenderStates.GetSamplerState(0, SamplerState_MipUse));
}

void D3DTexture_UploadPixels(D3DTexture* record, const uint32_t* pixels, uint32_t width, uint32_t height)
{
    if (record == nullptr || pixels == nullptr) return;
    D3DTexture_EnsureGPU(record, true, RenderStates.GetSamplerState(0, SamplerState_MipUse), pixels, width, height);
}

// Newest object first, the reverse of creation.
void D3DTexture_ReleaseGPU(D3DTexture* record)
{
    if (record == nullptr) return;
    if ((record->flags & D3DTextureFlag_Fetched) != 0) {
        record->flags &= ~uint32_t(D3DTextureFlag_Fetched);
        GR_Texture_UpdateGroupStatus(record->textureId);
        if (TextureDebugLevel != 0) TextureDebug_Flushed(record);
    }
    GpuReleaseAndNull(record->depthView);
    GpuReleaseAndNull(record->depthTexture);
    GpuReleaseAndNull(record->targetView);
    GpuReleaseAndNull(record->shaderView);
    GpuReleaseAndNull(record->texture);
    GpuReleaseAndNull(record->multisampledTexture);
    // Clears the mip and multisample flags too, since they describe the objects just released.
    record->gpuFlags = 0;
}
