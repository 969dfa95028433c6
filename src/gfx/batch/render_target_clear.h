// The clear of the bound render targets (GR_Clear): a device clear when the viewport covers the
// whole target, else a quad drawn over the viewport. Called by graphics start-up, display changes
// and the draw_clear builtins. Main thread only.
#pragma once

#include <cstdint>

enum ClearFlag : uint32_t {
    ClearFlag_Colour = 0x1,
    ClearFlag_DepthStencil = 0x2,
};

// colour 0xAABBGGRR. The whole-target clear writes depth and stencil; the viewport quad writes
// the depth as its z and leaves the stencil untouched.
void GR_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
