// Textures: decode throughput of a large PNG texture page (pixels per second, so megapixels per
// second at the scale shown), and textured quads batched and drawn per second on OpenGL.
#include "gfx/d3d_state.h"
#include "gfx/graphics_device.h"
#include "gfx/image_decode.h"
#include "gfx/render_state_manager.h"
#include "gfx/texture_table.h"
#include "gfx/textured_quads.h"
#include "gfx/transforms.h"
#include "gfx/vertex_builder.h"
#include "platform/sdl_gl_window.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kPageSide = 2048;
constexpr uint32_t kTargetSize = 256;
constexpr int kQuadsPerFrame = 1000;

// A page of soft gradients with some noise, as compressible as a packed sprite sheet.
std::vector<uint8_t> PngPage()
{
    std::vector<uint8_t> rgba(size_t(kPageSide) * kPageSide * 4);
    uint32_t noise = 12345;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        noise = noise * 1103515245u + 12345u;
        size_t x = (i / 4) % kPageSide, y = (i / 4) / kPageSide;
        rgba[i] = uint8_t(x / 8);
        rgba[i + 1] = uint8_t(y / 8);
        rgba[i + 2] = uint8_t((noise >> 24) & 0x0F);
        rgba[i + 3] = (x / 64 + y / 64) % 3 == 0 ? 0 : 255;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = kPageSide;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> png(size);
    png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr);
    png.resize(size);
    return png;
}

void BM_DecodePngPage(benchmark::State& state)
{
    std::vector<uint8_t> png = PngPage();
    for (auto _ : state) {
        int32_t width = 0, height = 0;
        benchmark::DoNotOptimize(GR_Image_DecodeToRGBA(png.data(), uint32_t(png.size()), &width, &height, false));
        GR_Image_FreeReader();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kPageSide) * kPageSide);
}
BENCHMARK(BM_DecodePngPage)->Unit(benchmark::kMillisecond);

// An OpenGL device with one render target, default states and a 2D view over it.
class GlDevice {
public:
    GlDevice()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window_ = SdlGlWindow_Create("texture benchmark", kTargetSize, kTargetSize, {});
        if (!window_) return;
        GpuFeatureLevel level = GpuFeatureLevel_11_0;
        GpuResult result = GpuCreateDevice_OpenGL(window_, GpuDriverType_Hardware, &GR_D3D_Device, &GR_D3D_Context, &level);
        if (!GpuSucceeded(result))
            result = GpuCreateDevice_OpenGL(window_, GpuDriverType_Warp, &GR_D3D_Device, &GR_D3D_Context, &level);
        if (!GpuSucceeded(result)) return;
        GR_D3D_FeatureLevel = level;
        D3DState_Release();
        VertexBuilder_CreateDeviceObjects();
        GpuTexture2DDesc desc = {kTargetSize, kTargetSize, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default,
            GpuBind_RenderTarget};
        GR_D3D_Device->CreateTexture2D(desc, &target_);
        GR_D3D_Device->CreateRenderTargetView(target_, &view_);
        GpuTexture2DDesc readDesc = {1, 1, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Staging, 0};
        GR_D3D_Device->CreateTexture2D(readDesc, &readBack_);
        GR_D3D_Context->OMSetRenderTargets(1, &view_, nullptr);
        GR_D3D_Context->RSSetViewport({0, 0, float(kTargetSize), float(kTargetSize)});
        GR_D3D_Context->RSSetScissorRect({0, 0, int32_t(kTargetSize), int32_t(kTargetSize)});
        RenderStates.SetDefaults();
        RenderStates.ApplyAll();
        GR_SetView2D(0, 0, kTargetSize, kTargetSize, 0);
    }

    ~GlDevice()
    {
        GR_Texture_FreeAll();
        VertexBuilder_EndFrame();
        VertexBuilder_ReleaseAll();
        D3DState_Release();
        if (GR_D3D_Context) GR_D3D_Context->ClearState();
        for (GpuObject* object :
            {static_cast<GpuObject*>(readBack_), static_cast<GpuObject*>(view_), static_cast<GpuObject*>(target_)}) {
            if (object) object->Release();
        }
        if (GR_D3D_Context) GR_D3D_Context->Release();
        if (GR_D3D_Device) GR_D3D_Device->Release();
        GR_D3D_Device = nullptr;
        GR_D3D_Context = nullptr;
        if (window_) SdlGlWindow_Destroy(window_);
    }

    bool Ready() const { return GR_D3D_Device && target_ && view_; }

    // Waits for the GPU by reading one pixel of the target back.
    void Finish()
    {
        GpuBox pixel = {0, 0, 1, 1};
        GR_D3D_Context->CopySubresourceRegion(readBack_, 0, 0, target_, &pixel);
        GpuMapped mapped;
        if (GpuSucceeded(GR_D3D_Context->Map(readBack_, GpuMap_Read, &mapped))) GR_D3D_Context->Unmap(readBack_);
    }

private:
    SdlGlWindow* window_ = nullptr;
    GpuTexture2D* target_ = nullptr;
    GpuRenderTargetView* view_ = nullptr;
    GpuTexture2D* readBack_ = nullptr;
};

void BM_TexturedQuads_OpenGL(benchmark::State& state)
{
    GlDevice device;
    if (!device.Ready()) return state.SkipWithError("no OpenGL device");
    std::vector<uint32_t> pixels(64 * 64, 0xFF80C0FF);
    int32_t id = GR_Texture_CreateFromData(64, 64, reinterpret_cast<const uint8_t*>(pixels.data()),
        uint32_t(pixels.size() * 4));
    for (auto _ : state) {
        for (int i = 0; i < kQuadsPerFrame; ++i)
            GR_Texture_Draw(id, 32, 32, float(i % 200), float((i * 7) % 200), 0.5f, 0.5f, float(i) * 0.01f, 0xFFFFFF, 1);
        VertexBuilder_Flush();
        device.Finish();
        VertexBuilder_EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kQuadsPerFrame);
}
BENCHMARK(BM_TexturedQuads_OpenGL)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
