// What the buffers ask of a vertex buffer: its vertices as stored (gfx/state/vertex_buffers.h holds
// the table); a frozen buffer holds no bytes. Main thread only.
#pragma once

#include <cstdint>

struct VertexBufferView {
    const uint8_t* data;
    int32_t vertexCount;
    int32_t stride;  // bytes per vertex; 0 when the format cannot be found
    bool frozen;
};

// False when the index names no vertex buffer.
bool VertexBuffer_Get(int32_t index, VertexBufferView* out);
