// The vertex buffers scripts build: a table of records by id, each the CPU bytes of whole
// vertices in one vertex format, or, once frozen, a device vertex buffer drawn directly. The
// vertex_* builtins fill and draw them (vertex_buffer_builtins.cpp); the buffer builtins read them
// through io/buffers/buffer_graphics.h. Main thread only. Invariants: bytes used <= capacity
// while data is held; a frozen record holds no data and keeps the uploaded bytes in `uploaded`
// for a device that is made again.
#pragma once

#include "gfx/batch/vertex_gpu_buffer.h"

#include <cstdint>

struct VertexFormat;

struct VertexBuffer {
    uint8_t* data;
    uint32_t capacity;
    uint32_t bytesUsed;
    int32_t elementCounter;     // elements of the current vertex written by the fast writers
    int32_t elementsPerVertex;
    uint32_t writtenElements;   // element bits of the current vertex written by the guarded writers
    int32_t vertexCount;
    bool frozen;
    int32_t openFormatId;       // -1 while closed
    int32_t formatId;           // the format of the contents; -1 until the first vertex_end
    VertexFormat* openFormat;
    int32_t openStride;         // the open format's stride, which the fast writers grow by
    VertexGpuBuffer* gpu;
    uint8_t* uploaded;          // the frozen bytes, for a device made again
};

// A closed, empty buffer of `size` zeroed bytes in the first empty slot; its index.
int32_t VertexBuffer_Create(uint32_t size);
// The buffer of an index, or null for an index outside the table or an empty slot.
VertexBuffer* VertexBuffer_FromIndex(int32_t index);
// Frees the buffer and empties its slot; false when there is none.
bool VertexBuffer_Delete(int32_t index);
// Moves the bytes into a device buffer; 0, or -1 with the buffer left as it was.
int32_t VertexBuffer_Freeze(VertexBuffer* buffer);
// Grows the bytes to hold `needed` bytes, by half the capacity plus `stride` at a time; false,
// with the buffer as it was, when the bytes cannot grow. A buffer whose bytes could not be made
// has capacity 0.
bool VertexBuffer_Grow(VertexBuffer* buffer, uint64_t needed, uint32_t stride);
// Before the device is released: frees the device copy of every vertex buffer; frozen buffers keep
// their bytes.
void VertexBuffer_ReleaseAllGPU();
// After the device was made again: uploads every frozen buffer's bytes to the new device.
void VertexBuffer_RecreateAllGPU();
