/*
 * Makes, fills and releases device vertex buffers, with the caller's record carrying format, size
 * and buffer from one call to the next. Creation comes first: it settles the byte size that
 * uploads are cut to, and it leaves the buffer null on failure, which the other two functions test
 * before they touch anything.
 */
#include "gfx/batch/vertex_gpu_buffer.h"

#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"

bool VertexBuffer_CreateGPUBuffer(VertexGpuBuffer* record, int32_t format, int32_t count, uint32_t flags)
{
    record->format = format;
    record->stride = VertexBuilder_FormatStride(format);
    record->flags = flags;
    // Multiplied in 64 bits so the product cannot wrap: 200,000,000 vertices of 24 bytes give
    // 4,800,000,000, over UINT32_MAX, and so end as size 0.
    const uint64_t size = count > 0 ? uint64_t(count) * record->stride : 0;
    record->size = size <= UINT32_MAX ? uint32_t(size) : 0;
    record->buffer = nullptr;
    // The device layer refuses a buffer of no bytes; an empty record is simply not made.
    if (!GR_D3D_Device || record->size == 0) return false;
    const bool dynamic = (flags & kVertexGpuBufferDynamic) != 0;
    const GpuBufferDesc desc = {record->size, dynamic ? GpuUsage_Dynamic : GpuUsage_Default, GpuBind_VertexBuffer};
    GR_D3D_CheckHR(GR_D3D_Device->CreateBuffer(desc, &record->buffer), "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
    return record->buffer != nullptr;
}

void VertexBuffer_UploadGPUBuffer(VertexGpuBuffer* record, const void* data, uint32_t length)
{
    if (!record->buffer || !GR_D3D_Context) return;
    const uint32_t bytes = length < record->size ? length : record->size;
    if (bytes == 0) return;
    const GpuBox box = {0, 0, bytes, 1};
    GR_D3D_CheckHR(GR_D3D_Context->UpdateSubresource(record->buffer, 0, &box, data, bytes),
                   "GR_D3D_Context->UpdateSubresource", __FILE__, __LINE__);
}

void VertexBuffer_ReleaseGPUBuffer(VertexGpuBuffer* record)
{
    if (record->buffer) GpuReleaseAndNull(record->buffer);
}
