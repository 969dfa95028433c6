// The runner's drawing state as numbered values: 36 render states and, for each of 8 texture
// stages, 10 sampler states, each pending (what drawing code asked for) and applied (what the
// state block has). Drawing code and the gpu_* builtins set pending values; every flush of the
// vertex batch hands the changed ones to the state block. Also the stack of saved states. Main
// thread only. Invariant: a dirty bit is set exactly when its pending value differs from the
// applied one, or everything was marked dirty since the last apply; the any-dirty summary is
// non-zero whenever a bit is set.
#pragma once

#include <cstdint>

constexpr int kRenderStateCount = 36;
constexpr int kTextureStages = 8;
constexpr int kSamplerStateCount = 10;
constexpr int kSamplerValueCount = kTextureStages * kSamplerStateCount;
constexpr int kStateStackEntries = 32;

// Render states with a meaning (the others are kept and stored only).
enum RenderStateIndex {
    RenderState_DepthTest = 1,
    RenderState_FillMode = 2,
    RenderState_DepthWrite = 4,
    RenderState_AlphaTest = 5,
    RenderState_SrcBlend = 6,
    RenderState_DestBlend = 7,
    RenderState_CullMode = 8,
    RenderState_DepthFunc = 9,
    RenderState_AlphaRef = 10,
    RenderState_AlphaFunc = 11,
    RenderState_BlendEnable = 12,
    RenderState_FogEnable = 13,
    RenderState_FogColour = 15,
    RenderState_FogStart = 17,  // float bits
    RenderState_FogEnd = 18,    // float bits
    RenderState_Lighting = 21,
    RenderState_ColourWriteMask = 24,
    RenderState_StencilEnable = 25,
    RenderState_StencilFail = 26,
    RenderState_StencilDepthFail = 27,
    RenderState_StencilPass = 28,
    RenderState_StencilFunc = 29,
    RenderState_StencilRef = 30,
    RenderState_StencilReadMask = 31,
    RenderState_StencilWriteMask = 32,
    RenderState_SeparateAlphaBlend = 33,
    RenderState_SrcBlendAlpha = 34,
    RenderState_DestBlendAlpha = 35,
};

enum SamplerStateIndex {
    SamplerState_MagFilter = 0,
    SamplerState_MinFilter = 1,
    SamplerState_AddressU = 2,
    SamplerState_AddressV = 3,
    SamplerState_MipFilter = 4,
    SamplerState_MinMip = 5,   // float bits
    SamplerState_MaxMip = 6,   // float bits
    SamplerState_MipBias = 7,  // float bits
    SamplerState_MaxAnisotropy = 8,
    SamplerState_MipUse = 9,
};

// One saved entry of the stack: the pending render states, then the pending sampler states.
struct RenderStateStackEntry {
    int32_t render[kRenderStateCount];
    int32_t sampler[kSamplerValueCount];
};

class RenderStateManager {
public:
    RenderStateManager() { SetDefaults(); }
    // Everything to the defaults and dirty; the stack is left alone.
    void SetDefaults();
    // Indices outside their ranges (negative included) are ignored by the setters and read as 0.
    void SetRenderState(int index, int32_t value);
    void SetSamplerState(int stage, int state, int32_t value);
    int32_t GetRenderState(int index) const;
    int32_t GetSamplerState(int stage, int state) const;
    int32_t GetAppliedSamplerState(int stage, int state) const;
    // Hands every dirty value, in ascending order, to the state block and makes it clean.
    void ApplyDirty();
    void ApplyAll();
    void PushState();
    void PopState();
    // A render state as the most recently pushed entry holds it; 0 on an empty stack.
    int32_t PeekPrevState(int index) const;
    void SetAllStagesFilter(bool linear);

    uint64_t AnyDirty() const { return anyDirty_; }
    uint64_t RenderDirtyMask() const { return renderDirty_; }
    uint64_t SamplerDirtyMask(int half) const { return samplerDirty_[half & 1]; }
    int StackDepth() const { return depth_; }

private:
    void MarkAllDirty();
    void UpdateSummary();

    uint64_t renderDirty_ = 0;
    uint64_t samplerDirty_[2] = {};  // bit k (stage * 10 + state) of the 80, low half first
    int32_t appliedRender_[kRenderStateCount] = {};
    int32_t appliedSampler_[kSamplerValueCount] = {};
    int32_t pendingRender_[kRenderStateCount] = {};
    int32_t pendingSampler_[kSamplerValueCount] = {};
    uint64_t anyDirty_ = 0;
    RenderStateStackEntry stack_[kStateStackEntries] = {};
    int depth_ = 0;
};

extern RenderStateManager RenderStates;

// Render states 6, 7, 34 and 35 for a blend mode: 1 additive, 2 max, 3 subtract, else normal.
void GR_SetBlendMode(int mode);
void GR_SetLightingEnable(int on);

// The bits of a float state as stored, and back.
int32_t RenderState_FromFloat(float value);
float RenderState_ToFloat(int32_t bits);
