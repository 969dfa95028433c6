// The state block: a device-shaped copy of the render and sampler states, turned into the
// device's blend, depth-stencil, rasterizer and sampler objects and into the constant buffers of
// the built-in shaders. The render-state manager writes it at each flush; the batcher's draw
// applies it just before the device draws; the clear writes it directly between a save and a
// restore; device set-up marks it all dirty and device release drops its objects. Main thread
// only. Invariant: an object or constant buffer is rebuilt exactly when its dirty bit is set, and
// only the current object of each kind is kept.
#pragma once

#include "gfx/state/render_state_manager.h"

#include <cstdint>

enum D3DDirtyBit : uint32_t {
    D3DDirty_TransformConstants = 0x1,
    D3DDirty_Blend = 0x2,
    D3DDirty_DepthStencil = 0x4,
    D3DDirty_Rasterizer = 0x8,
    D3DDirty_Samplers = 0xFF0,  // stage s: 0x10 << s
    D3DDirty_PixelConstants = 0x1000,
    D3DDirty_FogConstants = 0x2000,
    D3DDirty_LightConstants = 0x4000,
    D3DDirty_StateObjects = 0x3FFE,    // what a reset or a restore rebuilds
    D3DDirty_UserShaderDraw = 0x7001,  // the built-in constants a user shader's draw leaves stale
    D3DDirty_All = 0x7FFF,
};

inline uint32_t D3DDirty_Sampler(int stage) { return 0x10u << stage; }

// Values use the numbering of the render-state manager (blend factors, comparisons, stencil
// operations), not the device's.
struct D3DStateBlock {
    int32_t srcBlend, destBlend, srcBlendAlpha, destBlendAlpha;
    int32_t colourWriteMask;  // low 4 bits used
    bool blendEnable, depthEnable;
    int32_t depthFunc;
    bool depthWrite, lightingEnable;
    int32_t cullMode;  // 0 none, 1 front, 2 back
    int32_t fillMode;  // 1 or 2 wireframe
    int32_t magFilter[kTextureStages], minFilter[kTextureStages], mipFilter[kTextureStages];
    int32_t addressU[kTextureStages], addressV[kTextureStages];
    float minLod[kTextureStages], maxLod[kTextureStages], mipBias[kTextureStages];
    int32_t maxAnisotropy[kTextureStages];
    bool alphaTestEnable;
    int32_t alphaRef;  // 0 to 255
    bool fogEnable;
    uint32_t fogColour;  // 0x00BBGGRR
    float fogStart, fogEnd;
    bool stencilEnable;
    int32_t stencilRef, stencilReadMask, stencilWriteMask, stencilFunc;
    int32_t stencilFail, stencilDepthFail, stencilPass;
};

// Written directly only between D3DState_Save and D3DState_Restore, with D3DState_MarkDirty
// for the objects each write affects.
extern D3DStateBlock StateBlock;

// Writes the field a render state drives and marks what depends on it; states without a field do
// nothing.
void D3DState_SetRenderState(int index, int32_t value);
// Sampler states 0 to 8 of stages 0 to 7; the stage's sampler is rebuilt only once a texture is
// bound there.
void D3DState_SetSamplerState(int stage, int state, int32_t value);
void D3DState_Reset();
void D3DState_Save();
void D3DState_Restore();
void D3DState_MarkDirty(uint32_t bits);
uint32_t D3DState_DirtyWord();
// Rebuilds and binds what is dirty; constant buffers only when withConstants is set (a user
// shader's draw brings its own and leaves the built-in ones dirty).
void D3DState_Apply(bool withConstants);
// Releases every object and constant buffer and marks everything dirty for the next device.
void D3DState_Release();
