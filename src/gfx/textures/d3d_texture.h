// D3DTexture: the object behind every texture id, surface and device target. It keeps what
// rebuilds its GPU texture (an encoded source image, a CPU copy of the pixels, or nothing for a
// render target) and, while fetched, the GPU texture with its views; GPU resources are made
// lazily (binding, prefetch, upload, target use) and may be released at any time. Also the
// device's own textures and the binding of records to the eight pixel-shader stages. Main
// thread only. Invariant: flag 0x80 (fetched) is set exactly while SetupD3DTexture's resources
// exist; a freed record is first taken off the batch, the render-target stack and the stages;
// every live record is in the list once, and a freed one in none.
#pragma once

#include "gfx/state/render_state_manager.h"
#include "platform/gpu/gpu_device.h"

#include <cstdint>

enum D3DTextureFormat : uint32_t {
    D3DTextureFormat_RGBA8 = 6,
    D3DTextureFormat_R16F = 9,
    D3DTextureFormat_R32F = 10,
    D3DTextureFormat_B5G6R5 = 11,
};

enum D3DTextureFlag : uint32_t {
    D3DTextureFlag_NotScalable = 0x2,
    D3DTextureFlag_MarkedForMips = 0x10,
    D3DTextureFlag_Fetched = 0x80,
    D3DTextureFlag_KeepOnFlush = 0x100,
    D3DTextureFlag_DepthBuffer = 0x200,
};

enum D3DTextureCreateFlag : uint32_t {
    D3DTextureCreate_RenderTarget = 0x2,
    D3DTextureCreate_Depth = 0x4,
    D3DTextureCreate_MarkForMips = 0x20,
    D3DTextureCreate_KeepOnFlush = 0x40,
};

// Flags of the GPU resources.
enum D3DTextureGpuFlag : uint32_t {
    D3DTextureGpu_Unresolved = 0x1,
    D3DTextureGpu_Multisampled = 0x2,
    D3DTextureGpu_MipsAllowed = 0x4,
    D3DTextureGpu_MipsGenerated = 0x8,
};

struct D3DTexture {
    uint32_t format;
    uint32_t width, height;
    uint32_t mipCount;  // levels below the full image asked for; 0 = no limit
    int32_t textureId;  // the owning texture-table entry, -1 when none
    uint32_t flags;
    // GPU resources: all null while not fetched.
    GpuTexture2D* texture;
    GpuShaderResourceView* shaderView;
    GpuTexture2D* multisampledTexture;
    GpuRenderTargetView* targetView;  // render targets only
    GpuTexture2D* depthTexture;
    GpuDepthStencilView* depthView;
    uint32_t gpuFlags;
    uint32_t* pixels;  // CPU copy (width x height, 16 bytes spare), owned; null for images and targets
    const uint8_t* source;  // encoded image: "RAW ", PNG, "fioq", "2zoq"
    uint32_t sourceSize;
    bool ownsSource;  // false when the image lies in the game data or belongs to another owner
    bool sizeReported;  // too large for the device, already told
    // The list of every record, newest first, linked both ways so that a record leaves it in
    // constant time however many live.
    D3DTexture* next;
    D3DTexture* previous;
};

// What D3DTexture_CreateFromImage learnt of an image.
struct D3DTextureInfo {
    uint32_t width, height, bitsPerPixel, format;
};

// Mip settings (sampler state 9): none, for every texture, only for marked ones; -1 ignores mips.
constexpr int32_t kMipSettingIgnore = -1;

void D3DTexture_Init(D3DTexture* record, uint32_t width, uint32_t height, uint32_t mipCount);
D3DTexture* D3DTexture_Create(uint32_t width, uint32_t height, uint32_t mipCount, uint32_t createFlags,
    uint32_t format);
D3DTexture* D3DTexture_CreateFromPixels(const uint32_t* pixels, uint32_t width, uint32_t height);
// Keeps the image (not copied; owned when ownsSource) as the source; null for an unknown tag.
D3DTexture* D3DTexture_CreateFromImage(const uint8_t* image, uint32_t size, D3DTextureInfo* info, bool scalable,
    bool ownsSource);
bool D3DTexture_SetPixels(D3DTexture* record, uint32_t width, uint32_t height, const uint32_t* pixels);
bool D3DTexture_UpdateRegion(D3DTexture* record, int32_t x, int32_t y, int32_t width, int32_t height);

void SetupD3DTexture(D3DTexture* record, int32_t mipSetting, const uint32_t* pixels, uint32_t width, uint32_t height);
void D3DTexture_EnsureGPU(D3DTexture* record, bool resolve, int32_t mipSetting, const uint32_t* pixels = nullptr,
    uint32_t width = 0, uint32_t height = 0);
void D3DTexture_Prefetch(D3DTexture* record);
void D3DTexture_UploadPixels(D3DTexture* record, const uint32_t* pixels, uint32_t width, uint32_t height);
void D3DTexture_ReleaseGPU(D3DTexture* record);
void D3DTexture_Flush(D3DTexture* record);
// Destroys the record and nulls the pointer; a null record is ignored. A colour target of the
// render-target stack (but the device render target) is refused with a script error and kept.
void D3DTexture_Free(D3DTexture*& record);
// What D3DTexture_Free refuses: a colour target of a level of the render-target stack, but the
// device render target.
bool D3DTexture_IsStackTarget(const D3DTexture* record);
// The records alive, the device's own among them.
int32_t D3DTexture_Count();
void GR_Texture_FlushAll(bool all);

// Device textures made at once (GPU resources included): a render target with depth, kept on
// flush; a filled texture. Null without a device.
D3DTexture* D3DTexture_CreateRenderTarget(uint32_t width, uint32_t height);
D3DTexture* D3DTexture_CreateFilled(uint32_t width, uint32_t height, uint32_t colour);

// The largest texture side of the device, from its feature level.
extern uint32_t GR_D3D_MaxTextureSize;
void GR_D3D_SetMaxTextureSize(GpuFeatureLevel level);

// The 16x16 white texture shown on every stage that nothing is bound to, and the texture every
// frame is drawn into (render-target size, each side at least 1).
extern D3DTexture* GR_D3D_WhiteStageTexture;
extern D3DTexture* GR_D3D_DeviceRenderTarget;
void GR_D3D_RecreateDeviceTextures();
void GR_D3D_RecreateDeviceRenderTarget();
void GR_D3D_FreeDeviceTextures();

// Binds a record to a stage (0 to 7, others ignored), making its GPU resources for the stage's
// mip setting; null binds the white stage texture. Nothing without a device, and, unless
// forced, nothing when the stage already holds the record or (above level 0) when the record is
// a target of the current render-target level. A record without GPU resources leaves the stage
// holding nothing, with the white stage texture bound.
void GR_D3D_SetTextureEx(int stage, D3DTexture* record, bool force);
void GR_D3D_SetTexture(int stage, D3DTexture* record);
// Every stage holds nothing and shows the white stage texture.
void GR_D3D_BindWhiteToAllStages();
// The record a stage holds; null when it holds nothing or for a stage outside 0 to 7.
D3DTexture* GR_D3D_StageTexture(int stage);
// Takes a record off every stage that holds or shows it (a target must not be sampled).
void GR_D3D_UnbindFromStages(const D3DTexture* record);
// Stage bindings made so far (statistics).
extern uint64_t GR_D3D_TextureBindCount;
