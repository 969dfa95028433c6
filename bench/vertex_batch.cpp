// The vertex batch: 2D primitives batched and drawn per second on OpenGL (untextured triangles
// and lines, each frame read back so the GPU's work is counted), and the batcher's own CPU cost
// on the recording device, with and without a state change between primitives.
#include "gfx/d3d_state.h"
#include "gfx/graphics_device.h"
#include "gfx/render_state_manager.h"
#include "gfx/transforms.h"
#include "gfx/vertex_builder.h"
#include "platform/gpu_device_recording.h"
#include "platform/sdl_gl_window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr uint32_t kSize = 256;
constexpr int kPrimitivesPerFrame = 1000;

struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};

// The device made current with one render target, default states and a 2D view over it.
class Device {
public:
    explicit Device(bool openGl)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        GpuFeatureLevel level = GpuFeatureLevel_11_0;
        window_ = openGl ? SdlGlWindow_Create("vertex batch benchmark", kSize, kSize, {}) : nullptr;
        GpuDeviceFactory factory = openGl ? GpuCreateDevice_OpenGL : GpuCreateDevice_Recording;
        if (openGl && !window_) return;
        GpuResult result = factory(window_, GpuDriverType_Hardware, &GR_D3D_Device, &GR_D3D_Context, &level);
        if (!GpuSucceeded(result))
            result = factory(window_, GpuDriverType_Warp, &GR_D3D_Device, &GR_D3D_Context, &level);
        if (!GpuSucceeded(result)) return;
        GR_D3D_FeatureLevel = level;
        D3DState_Release();
        VertexBuilder_CreateDeviceObjects();
        GpuTexture2DDesc desc = {kSize, kSize, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, GpuBind_RenderTarget};
        GR_D3D_Device->CreateTexture2D(desc, &target_);
        GR_D3D_Device->CreateRenderTargetView(target_, &view_);
        GpuTexture2DDesc readDesc = {1, 1, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Staging, 0};
        GR_D3D_Device->CreateTexture2D(readDesc, &readBack_);
        GR_D3D_Context->OMSetRenderTargets(1, &view_, nullptr);
        GR_D3D_Context->RSSetViewport({0, 0, float(kSize), float(kSize)});
        GR_D3D_Context->RSSetScissorRect({0, 0, int32_t(kSize), int32_t(kSize)});
        RenderStates.SetDefaults();
        RenderStates.ApplyAll();
        GR_SetView2D(0, 0, kSize, kSize, 0);
    }

    ~Device()
    {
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

void AddPrimitive(int kind, int count, int i)
{
    auto* vertices = static_cast<Vertex16*>(VertexBuilder_Alloc(kind, nullptr, VertexFormat_Colour, count));
    float x = float(i % 200), y = float((i * 7) % 200);
    uint32_t colour = 0xFF000000u | uint32_t(i * 2654435761u);
    for (int v = 0; v < count; ++v) vertices[v] = {x + float(v % 2) * 40, y + float(v / 2) * 40, 0, colour};
}

void Frame(int kind, int vertices, bool changeStates)
{
    for (int i = 0; i < kPrimitivesPerFrame; ++i) {
        if (changeStates) GR_SetBlendMode(i % 2);
        AddPrimitive(kind, vertices, i);
    }
    VertexBuilder_Flush();
}

void BM_Triangles_OpenGL(benchmark::State& state)
{
    Device device(true);
    if (!device.Ready()) return state.SkipWithError("no OpenGL device");
    for (auto _ : state) {
        Frame(PrimitiveKind_TriangleList, 3, false);
        device.Finish();
        VertexBuilder_EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kPrimitivesPerFrame);
}
BENCHMARK(BM_Triangles_OpenGL)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Lines_OpenGL(benchmark::State& state)
{
    Device device(true);
    if (!device.Ready()) return state.SkipWithError("no OpenGL device");
    for (auto _ : state) {
        Frame(PrimitiveKind_LineList, 2, false);
        device.Finish();
        VertexBuilder_EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kPrimitivesPerFrame);
}
BENCHMARK(BM_Lines_OpenGL)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The batcher with a device that only records: reservation, copy into the ring and draw calls.
void BM_Triangles_Recording(benchmark::State& state)
{
    Device device(false);
    if (!device.Ready()) return state.SkipWithError("no recording device");
    bool changeStates = state.range(0) != 0;
    for (auto _ : state) {
        Frame(PrimitiveKind_TriangleList, 3, changeStates);
        VertexBuilder_EndFrame();
        GpuRecording_ClearLog(GR_D3D_Device);
    }
    state.SetItemsProcessed(state.iterations() * kPrimitivesPerFrame);
}
BENCHMARK(BM_Triangles_Recording)->Arg(0)->Arg(1)->ArgName("state_change")->Unit(benchmark::kMicrosecond);

}  // namespace
