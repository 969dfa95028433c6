// The device's own textures (the white stage texture, the device render target, the white
// texture) and the binding of textures to the pixel-shader stages, with the record each stage
// holds. A record keeps a layer texture with the views it is used through; records are freed
// only here, and a freed record is first taken off the batch, the render-target stack and the
// stages. Main thread only. Invariant: a stage that goes from nothing to a record gets its
// sampler rebuilt before the next draw.
#pragma once

#include "gfx/render_state_manager.h"
#include "platform/gpu_device.h"

#include <cstdint>

struct D3DTexture {
    uint32_t width, height;
    GpuTexture2D* texture;
    GpuShaderResourceView* shaderView;
    GpuRenderTargetView* targetView;  // render targets only
};

// Null (after the failed call was reported) when the device cannot make it.
D3DTexture* D3DTexture_CreateRenderTarget(uint32_t width, uint32_t height);
D3DTexture* D3DTexture_CreateFilled(uint32_t width, uint32_t height, uint32_t colour);
// Releases what the record holds and nulls the pointer; a null record is ignored.
void D3DTexture_Free(D3DTexture*& record);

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

// Binds a record to a stage (0 to 7, others ignored); null binds the white stage texture. Nothing
// without a device, and, unless forced, nothing when the stage already holds the record. A record
// without a shader view leaves the stage holding nothing, with the white stage texture bound.
void GR_D3D_SetTextureEx(int stage, D3DTexture* record, bool force);
void GR_D3D_SetTexture(int stage, D3DTexture* record);
// Every stage holds nothing and shows the white stage texture.
void GR_D3D_BindWhiteToAllStages();
// The record a stage holds; null when it holds nothing or for a stage outside 0 to 7.
D3DTexture* GR_D3D_StageTexture(int stage);
// Takes a record off every stage that holds or shows it (a target must not be sampled).
void GR_D3D_UnbindFromStages(const D3DTexture* record);
