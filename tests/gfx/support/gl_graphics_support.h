// A headless OpenGL graphics device for tests that draw for real and read the pixels back: an
// offscreen SDL window, the device made current the way start-up leaves it, a 2D view of the
// whole target, and the target's pixels.
#pragma once

#include "gfx/support/graphics_test_support.h"
#include "platform/window/sdl_gl_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// `Size` is the side of the window and its target; with `WhiteStage` the device also has the white
// stage texture that start-up makes, for tests that draw textures.
template <uint32_t Size, bool WhiteStage>
class GlGraphicsTest : public ::testing::Test {
protected:
    static constexpr uint32_t kSize = Size;

    void SetUp() override
    {
        window_ = SdlGlWindow_Create("graphics test", kSize, kSize, {});
        ASSERT_NE(window_, nullptr);
        GpuDevice* device = nullptr;
        GpuContext* context = nullptr;
        GpuFeatureLevel level = GpuFeatureLevel_11_0;
        GpuResult result = GpuCreateDevice_OpenGL(window_, GpuDriverType_Hardware, &device, &context, &level);
        if (!GpuSucceeded(result))
            result = GpuCreateDevice_OpenGL(window_, GpuDriverType_Warp, &device, &context, &level);
        ASSERT_EQ(result, GpuResult_Ok);
        graphics_.Start(device, context, level, kSize, kSize);
        if (WhiteStage) GR_D3D_WhiteStageTexture = D3DTexture_CreateFilled(16, 16, 0xFFFFFFFF);
        GR_SetView2D(0, 0, kSize, kSize, 0);
    }

    void TearDown() override
    {
        RenderStates.SetDefaults();
        graphics_.Stop();
        if (WhiteStage) D3DTexture_Free(GR_D3D_WhiteStageTexture);
        SdlGlWindow_Destroy(window_);
    }

    // The pixels (0xAABBGGRR) of the window-sized target, rows top first.
    std::vector<uint32_t> Pixels()
    {
        VertexBuilder_Flush();
        GpuTexture2DDesc desc = {kSize, kSize, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Staging, 0};
        GpuPtr<GpuTexture2D> staging;
        EXPECT_EQ(GR_D3D_Device->CreateTexture2D(desc, staging.Out()), GpuResult_Ok);
        EXPECT_EQ(GR_D3D_Context->CopySubresourceRegion(staging, 0, 0, graphics_.target, nullptr), GpuResult_Ok);
        GpuMapped mapped;
        EXPECT_EQ(GR_D3D_Context->Map(staging, GpuMap_Read, &mapped), GpuResult_Ok);
        std::vector<uint32_t> pixels(kSize * kSize);
        for (uint32_t row = 0; row < kSize; ++row)
            std::memcpy(&pixels[row * kSize], static_cast<uint8_t*>(mapped.data) + row * mapped.rowPitch, kSize * 4);
        GR_D3D_Context->Unmap(staging);
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) { return pixels[y * kSize + x]; }

    SdlGlWindow* window_ = nullptr;
    GraphicsDevice graphics_;
};

using GlGraphics = GlGraphicsTest<32, true>;
