// The pixels between buffers and surfaces, which the buffer builtins reach through their header.
#include "core/memory/memory_manager.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"
#include "io/buffers/buffer_graphics.h"

#include <cstring>
#include <vector>

// False means that the surface does not exist. A surface without area or a failed read still
// returns true with nothing written, though the buffer's position has already moved to the offset.
bool Buffer_GetSurface(IBuffer* buffer, int32_t surface, int32_t offset)
{
    if (!GR_Surface_Exists(surface)) return false;
    buffer->Seek(0, offset);
    const int32_t width = GR_Surface_GetWidth(surface);
    const int32_t height = GR_Surface_GetHeight(surface);
    const int64_t rowBytes = int64_t{width} * 4;
    if (width <= 0 || height <= 0 || rowBytes > kBufferMaxSize) return true;
    uint32_t* pixels = GR_Texture_ReadPixels(GR_Texture_GetNative(GR_Surface_GetTexture(surface)), 0, 0, width, height);
    if (pixels == nullptr) return true;
    for (int32_t row = 0; row < height; ++row)
        buffer->WriteElements(BufferType_U8, pixels + int64_t{row} * width, static_cast<int32_t>(rowBytes));
    // The pixels read back belong to this function, so they are freed once written.
    MemoryManager_Free(pixels);
    return true;
}

// Copies the whole surface or nothing, and reports true in both cases.
bool Buffer_SetSurface(const IBuffer* buffer, int32_t surface, int32_t offset)
{
    if (!GR_Surface_Exists(surface)) return false;
    const int32_t width = GR_Surface_GetWidth(surface);
    const int32_t height = GR_Surface_GetHeight(surface);
    const int64_t bytes = int64_t{width} * height * 4;
    // The sum is in 64 bits and cannot wrap. A 64 x 64 surface needs 16384 bytes, so at offset 100
    // the buffer must hold at least 16484.
    if (width <= 0 || height <= 0 || offset < 0 || offset + bytes > buffer->size) return true;
    // The offset may fall on a byte that is not aligned for 32-bit values, hence the copy.
    std::vector<uint32_t> pixels(static_cast<size_t>(bytes / 4));
    std::memcpy(pixels.data(), buffer->data + offset, static_cast<size_t>(bytes));
    GR_Texture_WritePixels(pixels.data(), GR_Texture_GetNative(GR_Surface_GetTexture(surface)), 0, 0, width, height);
    return true;
}
