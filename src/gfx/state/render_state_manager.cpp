/*
 * Collects changes to the drawing state and passes on only the values that need it. Setters write
 * pending values and compare them with the applied ones to keep one dirty bit per value;
 * ApplyDirty walks those bits, hands the values to the D3D state functions and records them as
 * applied. Saved states hold pending values, and restoring them goes through the same setters, so
 * a restore takes effect at the next apply.
 */
#include "gfx/state/render_state_manager.h"

#include "core/consoles/console.h"
#include "gfx/state/d3d_state.h"

#include <bit>
#include <cstring>

// The constructor fills in the defaults; their tables are constexpr, so they are ready whenever
// this object is constructed.
RenderStateManager RenderStates;

namespace {

constexpr uint64_t kRenderBits = (uint64_t{1} << kRenderStateCount) - 1;
// The 80 sampler values need two 64-bit words, and the second uses only its low 16 bits.
constexpr uint64_t kSamplerHighBits = (uint64_t{1} << (kSamplerValueCount - 64)) - 1;

// Render state 0 has no default: it keeps whatever it holds.
constexpr int32_t kRenderDefaults[kRenderStateCount] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4,                          // 0-9
    0, 5, 1, 0, 0, 0, 1, 0, 0x3F800000, 0,                 // 10-19 (18: 1.0f)
    0, 0, 0, 3, 15, 0, 1, 1, 1, 8,                         // 20-29
    0, int32_t(0xFFFFFFFF), int32_t(0xFFFFFFFF), 0, 5, 6,  // 30-35
};

constexpr int32_t kSamplerDefaults[kSamplerStateCount] = {1, 1, 1, 1, 1, 0, 0x41800000, 0, 16, 2};  // 6: 16.0f

bool IsRenderIndex(int index) { return index >= 0 && index < kRenderStateCount; }

bool IsSamplerIndex(int stage, int state)
{
    return stage >= 0 && stage < kTextureStages && state >= 0 && state < kSamplerStateCount;
}

void SetBit(uint64_t* mask, int bit, bool on)
{
    uint64_t b = uint64_t{1} << bit;
    *mask = on ? (*mask | b) : (*mask & ~b);
}

}  // namespace

// Float states travel as raw bits: 1.0f is stored as 0x3F800000. The setters therefore compare bit
// patterns, and 0.0f and -0.0f count as different values.
int32_t RenderState_FromFloat(float value) { return std::bit_cast<int32_t>(value); }

float RenderState_ToFloat(int32_t bits) { return std::bit_cast<float>(bits); }

// Marks values dirty even where pending equals applied, so the next ApplyDirty hands over
// everything.
void RenderStateManager::MarkAllDirty()
{
    renderDirty_ = kRenderBits;
    samplerDirty_[0] = ~uint64_t{0};
    samplerDirty_[1] = kSamplerHighBits;
    UpdateSummary();
}

void RenderStateManager::UpdateSummary()
{
    // Bit 0 can come from render state 0 or from any sampler bit, so the summary is only good for
    // a test against zero.
    anyDirty_ = renderDirty_ | ((samplerDirty_[0] | samplerDirty_[1]) != 0 ? 1 : 0);
}

void RenderStateManager::SetDefaults()
{
    for (int i = 1; i < kRenderStateCount; ++i) appliedRender_[i] = pendingRender_[i] = kRenderDefaults[i];
    // Index 0 is skipped by the loop above; dropping its pending change leaves both copies equal.
    pendingRender_[0] = appliedRender_[0];
    for (int k = 0; k < kSamplerValueCount; ++k)
        appliedSampler_[k] = pendingSampler_[k] = kSamplerDefaults[k % kSamplerStateCount];
    MarkAllDirty();
}

void RenderStateManager::SetRenderState(int index, int32_t value)
{
    if (!IsRenderIndex(index) || pendingRender_[index] == value) return;
    // Going back to the applied value clears the bit. With 5 applied, setting 2 marks the state
    // dirty and setting 5 again before an apply makes it clean, so nothing is sent.
    SetBit(&renderDirty_, index, value != appliedRender_[index]);
    pendingRender_[index] = value;
    UpdateSummary();
}

void RenderStateManager::SetSamplerState(int stage, int state, int32_t value)
{
    if (!IsSamplerIndex(stage, state)) return;
    // Stage 6, state 4 gives k = 64, which is bit 0 of the second mask word.
    int k = stage * kSamplerStateCount + state;
    if (pendingSampler_[k] == value) return;
    SetBit(&samplerDirty_[k / 64], k % 64, value != appliedSampler_[k]);
    pendingSampler_[k] = value;
    UpdateSummary();
}

int32_t RenderStateManager::GetRenderState(int index) const { return IsRenderIndex(index) ? pendingRender_[index] : 0; }

int32_t RenderStateManager::GetSamplerState(int stage, int state) const
{
    return IsSamplerIndex(stage, state) ? pendingSampler_[stage * kSamplerStateCount + state] : 0;
}

int32_t RenderStateManager::GetAppliedSamplerState(int stage, int state) const
{
    return IsSamplerIndex(stage, state) ? appliedSampler_[stage * kSamplerStateCount + state] : 0;
}

void RenderStateManager::ApplyDirty()
{
    // bits & (bits - 1) drops the lowest set bit, so the loop runs once per dirty state: 0b1010
    // visits state 1, then state 3.
    for (uint64_t bits = renderDirty_; bits != 0; bits &= bits - 1) {
        int i = std::countr_zero(bits);
        D3DState_SetRenderState(i, pendingRender_[i]);
        appliedRender_[i] = pendingRender_[i];
    }
    renderDirty_ = 0;
    for (int half = 0; half < 2; ++half) {
        for (uint64_t bits = samplerDirty_[half]; bits != 0; bits &= bits - 1) {
            // Undoes the setter's numbering: bit 0 of the second half is k = 64, which splits into
            // stage 6 and state 4.
            int k = half * 64 + std::countr_zero(bits);
            D3DState_SetSamplerState(k / kSamplerStateCount, k % kSamplerStateCount, pendingSampler_[k]);
            appliedSampler_[k] = pendingSampler_[k];
        }
        samplerDirty_[half] = 0;
    }
    anyDirty_ = 0;
}

void RenderStateManager::ApplyAll()
{
    MarkAllDirty();
    ApplyDirty();
}

void RenderStateManager::PushState()
{
    RenderStateStackEntry& entry = stack_[depth_];
    // Pending values are saved, so changes not yet applied are part of the saved state.
    std::memcpy(entry.render, pendingRender_, sizeof entry.render);
    std::memcpy(entry.sampler, pendingSampler_, sizeof entry.sampler);
    if (depth_ < kStateStackEntries - 1) {
        ++depth_;
    } else {
        DebugConsolePrintf("GPU state stack has run out of space\n");
    }
}

void RenderStateManager::PopState()
{
    if (depth_ >= 1) {
        --depth_;
    } else {
        DebugConsolePrintf("Attempting to drop below bottom of GPU state stack\n");
    }
    const RenderStateStackEntry& entry = stack_[depth_];
    // Going through the setters marks only the values that differ from what is applied.
    for (int i = 0; i < kRenderStateCount; ++i) SetRenderState(i, entry.render[i]);
    for (int k = 0; k < kSamplerValueCount; ++k)
        SetSamplerState(k / kSamplerStateCount, k % kSamplerStateCount, entry.sampler[k]);
}

int32_t RenderStateManager::PeekPrevState(int index) const
{
    if (depth_ == 0) {
        DebugConsolePrintf("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
        return 0;
    }
    // depth_ is the next free entry, so the latest saved one is just below it.
    return IsRenderIndex(index) ? stack_[depth_ - 1].render[index] : 0;
}

void RenderStateManager::SetAllStagesFilter(bool linear)
{
    for (int stage = 0; stage < kTextureStages; ++stage) {
        SetSamplerState(stage, SamplerState_MagFilter, linear ? 1 : 0);
        SetSamplerState(stage, SamplerState_MinFilter, linear ? 1 : 0);
    }
}

void GR_SetBlendMode(int mode)
{
    // These starting factors serve any mode other than 1 to 3, and they match the defaults of the
    // four blend states.
    int32_t source = 5, destination = 6;
    switch (mode) {
    case 1: destination = 2; break;
    case 2: destination = 4; break;
    case 3: source = 1, destination = 4; break;
    default: break;
    }
    RenderStates.SetRenderState(RenderState_SrcBlend, source);
    RenderStates.SetRenderState(RenderState_DestBlend, destination);
    // The alpha factors follow the colour factors, so a blend mode gives both the same pair.
    RenderStates.SetRenderState(RenderState_SrcBlendAlpha, source);
    RenderStates.SetRenderState(RenderState_DestBlendAlpha, destination);
}

void GR_SetLightingEnable(int on) { RenderStates.SetRenderState(RenderState_Lighting, on); }
