// The vertex batch, the 2D view and the clear, as the device and the frame use them. Nothing is
// batched yet: draws go straight to the device, so a flush and the end of the batch's frame have
// nothing to do, and the 2D view has no matrices to set. Main thread only.
#pragma once

#include <cstdint>

void VertexBuilder_Flush();
void VertexBuilder_EndFrame();

// Targets of a clear.
constexpr uint32_t GR_ClearColour = 0x1;
constexpr uint32_t GR_ClearDepth = 0x2;
constexpr uint32_t GR_ClearStencil = 0x4;

// Clears the bound targets whole (colour 0xAABBGGRR), whatever the masks and the scissor say.
void GR_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t targets);

// Aims the 2D view at a rectangle of the room.
void GR_SetView2D(float x, float y, float width, float height, float angle);
