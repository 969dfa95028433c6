// What the buffer builtins ask of surfaces and vertex buffers. The graphics, which lie above the
// buffers, define these: gfx/textures/buffer_surfaces.cpp and gfx/state/vertex_buffers.cpp.
// Main thread only.
#pragma once

#include "core/streams/buffer.h"

#include <cstdint>

// Surface pixels are 4 bytes each (0xAABBGGRR), rows top first. Both answer false, touching
// nothing, when no surface has the id.
// Seeks the buffer to `offset` and appends the whole surface, row by row; rows that do not fit
// are dropped.
bool Buffer_GetSurface(IBuffer* buffer, int32_t surface, int32_t offset);
// The surface's pixels from the offset; nothing when the buffer is too short.
bool Buffer_SetSurface(const IBuffer* buffer, int32_t surface, int32_t offset);

// A vertex buffer's vertices as stored; a frozen buffer holds no bytes.
struct VertexBufferView {
    const uint8_t* data;
    int32_t vertexCount;
    int32_t stride;  // bytes per vertex; 0 when the format cannot be found
    bool frozen;
};

// False when the index names no vertex buffer.
bool VertexBuffer_Get(int32_t index, VertexBufferView* out);
