// The 2D primitives drawn in the draw state's colour and alpha: so far the clear of the bound
// targets the room draw uses for its display and view backgrounds. Main thread only.
#pragma once

#include <cstdint>

// The colour 0xBBGGRR with an alpha byte on top.
constexpr uint32_t ColourWithAlpha(uint32_t colour, uint32_t alphaByte)
{
    return alphaByte << 24 | (colour & 0xFFFFFFu);
}

// Draws what is batched, then clears colour (0xAABBGGRR), depth to 1 and stencil to 0.
void GR_Draw_Clear(uint32_t colour);
