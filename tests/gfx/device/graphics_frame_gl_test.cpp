// Whole frames on the OpenGL device, headless: drawn into the device render target, copied to the
// window's back buffer and presented. The pattern is asymmetric, so a flip or a transposition on
// the way shows in either target.
#include "gfx/support/gpu_test_support.h"
#include "gfx/support/graphics_test_support.h"

#include "core/memory/memory_manager.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/textures/d3d_texture.h"
#include "gfx/textures/render_target_stack.h"
#include "platform/system/c_heap.h"
#include "platform/window/sdl_gl_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include <unistd.h>

namespace {

constexpr uint32_t kBlue = 0xFFFF0000;
constexpr uint32_t kFrameGreen = 0xFF00FF00;
constexpr uint32_t kFrameRed = 0xFF0000FF;

// The process's resident size, from the kernel's page counts.
uint64_t ResidentBytes()
{
    uint64_t pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

class GlFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGraphicsState();
        FrameVsyncMultiple = 0;  // no pacing: each present goes out at once
        window_ = SdlGlWindow_Create("frame test", kWidth, kHeight, {});
        ASSERT_NE(window_, nullptr);
        GR_Display.renderTarget = GR_Display.savedWindowed = {kWidth, kHeight};
        ::testing::internal::CaptureStdout();
        GR_D3D_Init(window_, kWidth, kHeight, 0);
        ::testing::internal::GetCapturedStdout();
        ASSERT_NE(GR_D3D_Device, nullptr);
        ASSERT_NE(g_SwapChain, nullptr);
        MakeShaders();
    }

    void TearDown() override
    {
        vertices_.Reset();
        layout_.Reset();
        pixelShader_.Reset();
        vertexShader_.Reset();
        rasterizer_.Reset();
        GR_Shutdown();
        SdlGlWindow_Destroy(window_);
    }

    void MakeShaders()
    {
        GpuDevice* device = GR_D3D_Device;
        size_t length = std::strlen(kColourVertexShader);
        ASSERT_EQ(device->CreateVertexShader(kColourVertexShader, length, vertexShader_.Out()), GpuResult_Ok);
        ASSERT_EQ(device->CreatePixelShader(kColourPixelShader, std::strlen(kColourPixelShader), pixelShader_.Out()),
                  GpuResult_Ok);
        ASSERT_EQ(device->CreateInputLayout(kColourLayout, 2, kColourVertexShader, length, layout_.Out()),
                  GpuResult_Ok);
        ASSERT_EQ(device->CreateRasterizerState({GpuFill_Solid, GpuCull_None, false, true, false}, rasterizer_.Out()),
                  GpuResult_Ok);
    }

    // The frame's picture: blue, with a green top-left quarter and a red bottom-right pixel row.
    void DrawPattern()
    {
        GR_Clear(kBlue, 1.0f, 0, ClearFlag_Colour | ClearFlag_DepthStencil);  // the frame's target has depth
        const float top = 1.0f, bottom = -1.0f, rowHeight = 2.0f / float(GR_Display.window.height);
        const ColourVertex quads[12] = {
            {-1, top, 0, kFrameGreen},  {0, top, 0, kFrameGreen},   {-1, 0, 0, kFrameGreen},
            {0, top, 0, kFrameGreen},   {0, 0, 0, kFrameGreen},     {-1, 0, 0, kFrameGreen},
            {0, bottom + rowHeight, 0, kFrameRed}, {1, bottom + rowHeight, 0, kFrameRed}, {0, bottom, 0, kFrameRed},
            {1, bottom + rowHeight, 0, kFrameRed}, {1, bottom, 0, kFrameRed},             {0, bottom, 0, kFrameRed},
        };
        GpuBufferDesc desc = {sizeof quads, GpuUsage_Default, GpuBind_VertexBuffer};
        ASSERT_EQ(GR_D3D_Device->CreateBuffer(desc, vertices_.Out()), GpuResult_Ok);
        GpuContext* context = GR_D3D_Context;
        ASSERT_EQ(context->UpdateSubresource(vertices_, 0, nullptr, quads, sizeof quads), GpuResult_Ok);
        context->VSSetShader(vertexShader_);
        context->PSSetShader(pixelShader_);
        context->IASetInputLayout(layout_);
        context->RSSetState(rasterizer_);
        context->IASetVertexBuffer(vertices_, sizeof(ColourVertex), 0);
        context->IASetPrimitiveTopology(GpuTopology_TriangleList);
        context->Draw(12, 0);
    }

    // The window's pixels, top row first, as the screen shows them.
    std::vector<uint32_t> ReadBackBuffer()
    {
        GpuPtr<GpuTexture2D> backBuffer, staging;
        EXPECT_EQ(g_SwapChain->GetBuffer(backBuffer.Out()), GpuResult_Ok);
        GpuTexture2DDesc desc = backBuffer->Desc();
        desc.usage = GpuUsage_Staging;
        desc.bindFlags = 0;
        EXPECT_EQ(GR_D3D_Device->CreateTexture2D(desc, staging.Out()), GpuResult_Ok);
        EXPECT_EQ(GR_D3D_Context->CopySubresourceRegion(staging, 0, 0, backBuffer, nullptr), GpuResult_Ok);
        GpuMapped mapped = {};
        EXPECT_EQ(GR_D3D_Context->Map(staging, GpuMap_Read, &mapped), GpuResult_Ok);
        std::vector<uint32_t> pixels(size_t(desc.width) * desc.height);
        for (uint32_t row = 0; row < desc.height; ++row)
            std::memcpy(&pixels[size_t(row) * desc.width], static_cast<uint8_t*>(mapped.data) + row * mapped.rowPitch,
                        desc.width * 4);
        GR_D3D_Context->Unmap(staging);
        return pixels;
    }

    // Green top-left quarter, red last row on the right half, blue elsewhere.
    static uint32_t Expected(int32_t x, int32_t y, GraphicsSize size)
    {
        if (x < size.width / 2 && y < size.height / 2) return kFrameGreen;
        if (x >= size.width / 2 && y == size.height - 1) return kFrameRed;
        return kBlue;
    }

    void ExpectPattern(const std::vector<uint32_t>& pixels, GraphicsSize size, const char* target)
    {
        ASSERT_EQ(pixels.size(), size_t(size.width) * size.height);
        int wrong = 0;
        for (int32_t y = 0; y < size.height; ++y)
            for (int32_t x = 0; x < size.width; ++x)
                if (pixels[size_t(y) * size.width + x] != Expected(x, y, size) && ++wrong <= 3)
                    ADD_FAILURE() << target << " pixel " << x << "," << y << " is " << std::hex
                                  << pixels[size_t(y) * size.width + x];
        EXPECT_EQ(wrong, 0) << target;
    }

    std::vector<uint32_t> ReadDeviceRenderTarget(GraphicsSize size)
    {
        uint32_t* pixels = GR_ReadBackBufferPixels(0, 0, size.width, size.height);
        std::vector<uint32_t> copy(pixels, pixels + size_t(size.width) * size.height);
        MemoryManager_Free(pixels);
        return copy;
    }

    void CheckOneFrame(GraphicsSize size)
    {
        ASSERT_TRUE(GR_BeginFrame());
        DrawPattern();
        ExpectPattern(ReadDeviceRenderTarget(size), size, "device render target");
        GR_D3D_BlitToBackBuffer();
        ExpectPattern(ReadBackBuffer(), size, "back buffer");
        EXPECT_TRUE(GR_EndFrame(true));
    }

    static constexpr int32_t kWidth = 64, kHeight = 48;
    SdlGlWindow* window_ = nullptr;
    GpuPtr<GpuVertexShader> vertexShader_;
    GpuPtr<GpuPixelShader> pixelShader_;
    GpuPtr<GpuInputLayout> layout_;
    GpuPtr<GpuRasterizerState> rasterizer_;
    GpuPtr<GpuBuffer> vertices_;
};

TEST_F(GlFrame, AFrameReachesTheWindowTheRightWayUp)
{
    CheckOneFrame({kWidth, kHeight});
    EXPECT_EQ(GR_ReadBackBufferPixel(0, 0), kFrameGreen);
    EXPECT_EQ(GR_ReadBackBufferPixel(kWidth - 1, 0), kBlue);
    EXPECT_EQ(GR_ReadBackBufferPixel(kWidth - 1, kHeight - 1), kFrameRed);
    EXPECT_EQ(GR_ReadBackBufferPixel(kWidth, 0), 0u);
    // The offscreen display has no refresh rate, so pacing falls back to sleeping.
    EXPECT_FLOAT_EQ(GR_RefreshRate, 60.0f);
}

// SDL's offscreen driver keeps a window's surface at the size it was made with, so the window
// here shrinks: the frame then fills the surface's bottom-left corner, where a window system's
// resized surface would be.
TEST_F(GlFrame, AResizedWindowGetsFramesOfItsNewSize)
{
    GR_DisplayChange_ClientResized(40, 30, true);
    for (int i = 0; i < 10; ++i) {
        RunFrame_DisplayReset();
        ASSERT_TRUE(GR_BeginFrame());
        ASSERT_TRUE(GR_EndFrame(true));
    }
    ASSERT_EQ(GR_Display.window, (GraphicsSize{40, 30}));
    ASSERT_EQ(GR_D3D_DeviceRenderTarget->width, 40u);
    CheckOneFrame({40, 30});
}

// A frame that draws nothing still copies the device target to the back buffer and presents; the
// driver must carry those copies out rather than queue them, frame after frame.
TEST_F(GlFrame, EmptyFramesKeepTheHeapAndTheResidentSizeFlat)
{
#if defined(ZOROVE_SANITIZE) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers keep freed blocks in quarantine, so the resident size grows with every free";
#endif
    const auto runFrames = [](int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(GR_BeginFrame());
            ASSERT_TRUE(GR_EndFrame(true));
        }
    };
    runFrames(100);
    const uint64_t heap = CHeap_BytesInUse(), resident = ResidentBytes();
    runFrames(3000);
    constexpr uint64_t kAllowance = 8u << 20;
    EXPECT_LT(CHeap_BytesInUse(), heap + kAllowance) << "C heap grew from " << heap;
    EXPECT_LT(ResidentBytes(), resident + kAllowance) << "resident size grew from " << resident;
}

}  // namespace
