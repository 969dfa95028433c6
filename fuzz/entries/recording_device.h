// The recording device made current for one input, as the graphics tests make it without a
// window, and the previous device put back afterwards.
#pragma once

#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/d3d_state.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/textures/d3d_texture.h"
#include "platform/gpu/gpu_device_recording.h"

// Keeps the three device globals pointing at a recording device from construction to destruction,
// so drawing code that reads them needs nothing passed in. Nested objects must end in reverse
// order, since each puts back what it found.
class RecordingDevice {
public:
    RecordingDevice() : savedDevice(GR_D3D_Device), savedContext(GR_D3D_Context), savedLevel(GR_D3D_FeatureLevel)
    {
        // Overwrites the globals; the initialiser list has already saved the old values.
        GpuCreateDevice_Recording(nullptr, GpuDriverType_Hardware, &GR_D3D_Device, &GR_D3D_Context, &GR_D3D_FeatureLevel);
        VertexBuilder_CreateDeviceObjects();
        RenderStates.SetDefaults();
        RenderStates.ApplyAll();
    }

    ~RecordingDevice()
    {
        // The teardown down to the texture stages comes before the releases, while the globals
        // still name this device.
        VertexBuilder_EndFrame();
        VertexBuilder_ReleaseAll();
        D3DState_Release();
        for (int stage = 0; stage < kTextureStages; ++stage) GR_D3D_SetTexture(stage, nullptr);
        GR_D3D_Context->Release();
        GR_D3D_Device->Release();
        // Plain pointer copies: no reference was taken, so none is released.
        GR_D3D_Device = savedDevice;
        GR_D3D_Context = savedContext;
        GR_D3D_FeatureLevel = savedLevel;
    }

    // A copy's destructor would release whichever device the first one had put back.
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;

private:
    GpuDevice* savedDevice;
    GpuContext* savedContext;
    GpuFeatureLevel savedLevel;
};
