// The device of the graphics benchmarks: OpenGL under SDL's offscreen driver (or the recording
// device), made current with one render target, default states and a 2D view over it.
#pragma once

#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/d3d_state.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/state/transforms.h"
#include "gfx/textures/texture_table.h"
#include "platform/gpu/gpu_device_recording.h"
#include "platform/window/sdl_gl_window.h"

#include <cstdlib>

// Sets up the global graphics device and context for a benchmark and tears them down again. The
// constructor stops early when the window or device can't be made, so callers check Ready before
// drawing or calling Finish. Drawing goes to an offscreen target of the requested size, and Finish
// makes the CPU wait for that work. Because the device and context are globals that construction
// overwrites and destruction clears, only one instance may exist at a time.
class BenchDevice {
public:
    BenchDevice(bool openGl, uint32_t size)
    {
        // The final 0 keeps a driver already chosen in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        GpuFeatureLevel level = GpuFeatureLevel_11_0;
        window_ = openGl ? SdlGlWindow_Create("benchmark", int(size), int(size), {}) : nullptr;
        GpuDeviceFactory factory = openGl ? GpuCreateDevice_OpenGL : GpuCreateDevice_Recording;
        if (openGl && !window_) return;
        GpuResult result = factory(window_, GpuDriverType_Hardware, &GR_D3D_Device, &GR_D3D_Context, &level);
        // A machine without a usable hardware device gets a second try with the software driver
        // type.
        if (!GpuSucceeded(result))
            result = factory(window_, GpuDriverType_Warp, &GR_D3D_Device, &GR_D3D_Context, &level);
        if (!GpuSucceeded(result)) return;
        GR_D3D_FeatureLevel = level;
        D3DState_Release();
        VertexBuilder_CreateDeviceObjects();
        GpuTexture2DDesc desc = {size, size, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, GpuBind_RenderTarget};
        GR_D3D_Device->CreateTexture2D(desc, &target_);
        GR_D3D_Device->CreateRenderTargetView(target_, &view_);
        // A single staging pixel that the CPU can map, which the render target itself, in default
        // usage, isn't meant for.
        GpuTexture2DDesc readDesc = {1, 1, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Staging, 0};
        GR_D3D_Device->CreateTexture2D(readDesc, &readBack_);
        GR_D3D_Context->OMSetRenderTargets(1, &view_, nullptr);
        GR_D3D_Context->RSSetViewport({0, 0, float(size), float(size)});
        GR_D3D_Context->RSSetScissorRect({0, 0, int32_t(size), int32_t(size)});
        RenderStates.SetDefaults();
        RenderStates.ApplyAll();
        GR_SetView2D(0, 0, size, size, 0);
    }

    ~BenchDevice()
    {
        GR_Texture_FreeAll();
        VertexBuilder_EndFrame();
        VertexBuilder_ReleaseAll();
        D3DState_Release();
        // Unbinds the target before its view and texture are released. The device goes after
        // everything created from it, and the window last, as OpenGL was set up on it.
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
        // The copy queues behind earlier drawing to the target, and mapping its result for reading
        // has to wait for it; the pixel's value is not used.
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
