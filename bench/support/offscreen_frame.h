// The window and the graphics device as start-up leaves them, under SDL's offscreen driver with
// vertical sync and pacing off, in a process whose C heap is settled as start-up settles it; or
// the recording device, for benchmarks of the CPU side alone.
// Also the places the drawing benchmarks spread their quads over.
#pragma once

#include "core/runtime/frame_pacing_state.h"
#include "gfx/device/graphics_device.h"
#include "gfx/textures/texture_table.h"
#include "platform/gpu/gpu_device_recording.h"
#include "platform/system/c_heap.h"
#include "platform/window/sdl_gl_window.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

class OffscreenFrame {
public:
    OffscreenFrame(const char* title, int32_t width, int32_t height, bool openGl, uint32_t initFlags = 0)
    {
        // Without it the C library gives the driver's per-frame blocks back to the system and
        // maps them again, a page fault for each page, in whichever loop the timing happens to hit.
        CHeap_SettleForTheRunner();
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        GR_VsyncOn = false;
        FrameVsyncMultiple = 0;
        if (!openGl) GR_D3D_SetDeviceFactory(GpuCreateDevice_Recording);
        window_ = SdlGlWindow_Create(title, width, height, {});
        GR_Display.renderTarget = GR_Display.savedWindowed = {width, height};
        GR_D3D_Init(window_, width, height, initFlags);
    }

    ~OffscreenFrame()
    {
        GR_Texture_FreeAll();
        GR_Shutdown();
        GR_D3D_SetDeviceFactory(GpuCreateDevice_OpenGL);
        if (window_ != nullptr) SdlGlWindow_Destroy(window_);
    }

    OffscreenFrame(const OffscreenFrame&) = delete;
    OffscreenFrame& operator=(const OffscreenFrame&) = delete;

    bool Ready() const { return GR_D3D_Device != nullptr; }
    SdlGlWindow* Window() const { return window_; }

private:
    SdlGlWindow* window_ = nullptr;
};

struct QuadPlace {
    float x, y;
};

// N places on a grid over a width x height target, each a whole side x side quad inside it.
inline std::vector<QuadPlace> QuadPlaces(int64_t count, int32_t width, int32_t height, int32_t side)
{
    std::vector<QuadPlace> places(static_cast<size_t>(count));
    for (size_t i = 0; i < places.size(); ++i)
        places[i] = {float((i * 7) % size_t(width - side)), float((i * 13 / 5) % size_t(height - side))};
    return places;
}
