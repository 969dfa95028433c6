// Pixels between a surface and a buffer on OpenGL, headless: a cleared surface copied into a
// buffer reads back as its colour in rows top first, and a buffer written into another surface
// draws that surface with the buffer's pixels.
#include "core/streams/buffer_table.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/support/gl_graphics_support.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"
#include "io/buffers/buffer_graphics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Surfaces come from Filled and buffers from Fixed; tests need not free either, since TearDown
// clears the surface table and frees the buffers listed in buffers_.
class BufferSurfaces : public GlGraphicsTest<8, true> {
protected:
    void TearDown() override
    {
        // Surfaces, target stacks and textures go first because the base TearDown releases the
        // device and destroys the window, so it has to run last.
        for (int32_t index : buffers_) Buffer_Free(index);
        GR_Surface_FreeAll();
        Surface_ResetStack();
        RenderTargetStack_Reset();
        GR_Texture_FreeAll();
        GlGraphicsTest::TearDown();
    }

    static int32_t Filled(int32_t width, int32_t height, uint32_t colour)
    {
        const int32_t id = GR_Surface_Create(width, height, -1);
        // The clear acts on the current target, so the surface is pushed before it and popped
        // after it, leaving the earlier target current for what follows.
        EXPECT_TRUE(Surface_PushTarget(0, id));
        GR_Clear(colour, 1.0f, 0, ClearFlag_Colour);
        EXPECT_TRUE(Surface_PopTarget());
        return id;
    }

    // The buffer stays in the buffer table; only its index is kept here, for TearDown to free.
    IBuffer* Fixed(int32_t size)
    {
        buffers_.push_back(Buffer_Create(size, BufferKind_Fixed, 1));
        return Buffer_Get(buffers_.back());
    }

    // The count is in pixels of 4 bytes, and the buffer must hold at least that many, as nothing
    // here checks it.
    static std::vector<uint32_t> PixelsOf(const IBuffer* buffer, int32_t count)
    {
        std::vector<uint32_t> pixels(static_cast<size_t>(count));
        std::memcpy(pixels.data(), buffer->data, static_cast<size_t>(count) * 4);
        return pixels;
    }

    std::vector<int32_t> buffers_;
};

TEST_F(BufferSurfaces, ASurfaceGoesIntoABufferAndBackIntoAnotherSurface)
{
    const uint32_t red = Rgba(255, 0, 0, 255);
    const int32_t source = Filled(4, 2, red);
    IBuffer* buffer = Fixed(4 * 2 * 4);
    Buffer_GetSurface(buffer, source, 0);
    EXPECT_EQ(PixelsOf(buffer, 8), std::vector<uint32_t>(8, red));

    // The target starts blue, so red read back from it can only have come through the buffer.
    const int32_t target = Filled(4, 2, Rgba(0, 0, 255, 255));
    Buffer_SetSurface(buffer, target, 0);
    IBuffer* copy = Fixed(4 * 2 * 4);
    Buffer_GetSurface(copy, target, 0);
    EXPECT_EQ(PixelsOf(copy, 8), std::vector<uint32_t>(8, red));
}

TEST_F(BufferSurfaces, ABufferTooShortOrAMissingSurfaceChangesNothing)
{
    const uint32_t blue = Rgba(0, 0, 255, 255);
    const int32_t target = Filled(4, 2, blue);
    // A 4 by 2 surface needs 32 bytes and this buffer has 31, so a single missing byte must be
    // enough to stop the write; the blue read back below proves no part of it was made.
    IBuffer* shortBuffer = Fixed(4 * 2 * 4 - 1);
    Buffer_SetSurface(shortBuffer, target, 0);
    EXPECT_FALSE(Buffer_SetSurface(shortBuffer, target + 1000, 0));
    IBuffer* copy = Fixed(4 * 2 * 4);
    Buffer_GetSurface(copy, target, 0);
    EXPECT_EQ(PixelsOf(copy, 8), std::vector<uint32_t>(8, blue));
}

}  // namespace
