// The pending render and sampler states, as far as the device uses them: defaults, the alpha
// blending switch, the filter of every stage, and their application. Only the stages' filter is
// kept yet; no state objects are built from the states, so setting the others and applying them
// leave the device as it is. Main thread only.
#pragma once

#include <cstdint>

constexpr int kRenderState_AlphaBlend = 12;

struct RenderStateManager {
    static void SetDefaults();
    static void SetRenderState(int state, uint32_t value);
    // Linear (true) or point filtering on every stage.
    static void SetAllStagesFilter(bool linear);
    static bool Stage0MagnificationLinear();
    static void ApplyAll();
};

// The device's state objects: all built again on next use, or all released.
void D3DState_MarkAllForRebuild();
void D3DState_ReleaseAll();
