// Vertex buffers that live on the device: a frozen script vertex buffer keeps its vertices in one
// of these records and is drawn from it without passing through the batch. Main thread only.
// Invariant: a record with a buffer holds exactly size = vertex count x stride bytes of it.
#pragma once

#include "platform/gpu/gpu_device.h"

#include <cstdint>

// Flag bit 2: a CPU-writable dynamic buffer; otherwise default usage, filled by an upload.
constexpr uint32_t kVertexGpuBufferDynamic = 0x4;

struct VertexGpuBuffer {
    int32_t format;
    uint32_t stride;
    uint32_t flags;
    uint32_t size;
    GpuBuffer* buffer;
};

// Sets the record's format, stride, flags and size and makes its device buffer; false, with no
// buffer, when there is no device, the format has no stride or the size is 0 or does not fit.
bool VertexBuffer_CreateGPUBuffer(VertexGpuBuffer* record, int32_t format, int32_t count, uint32_t flags);
// Writes min(length, size) bytes into the record's buffer; nothing without a buffer.
void VertexBuffer_UploadGPUBuffer(VertexGpuBuffer* record, const void* data, uint32_t length);
void VertexBuffer_ReleaseGPUBuffer(VertexGpuBuffer* record);
