// The recording back end of the device layer: a device with no GPU that logs every call it
// receives, one text line each, so that tests of the graphics subsystem can check what it asked
// for. Dynamic and default buffers keep their bytes; staging textures read back zeros. It can be
// told to report itself removed, as a GPU that was reset or lost does.
//
// Log lines: the call's name, then its arguments; objects appear as #serial, a null one as -.
//   CreateTexture2D #5 64x32 levels=1 format=R8G8B8A8_UNorm samples=1 usage=default bind=0x4
//   OMSetRenderTargets #7,-,-,- depth=#9        Draw 12 0        Present 1        Destroy #5
//   DrawIndexed 6 0 4 (indices, first index, base vertex)
//   SetFullscreenState 1        GetContainingOutput 0        WaitForVBlank 0
//   BackBuffer #2 640x480 (a swap chain made or resized its back buffer)
#pragma once

#include "platform/gpu/gpu_device.h"

#include <string>
#include <vector>

// What the next recording devices offer.
struct GpuRecordingOptions {
    bool hardware = true;  // false: only a warp device can be made
    bool warp = true;
    GpuFeatureLevel featureLevel = GpuFeatureLevel_11_0;
    uint32_t sampleCounts = 0x116;  // bit n: n samples are supported (here 1, 2, 4 and 8)
};

void GpuRecording_SetOptions(const GpuRecordingOptions& options);

// The displays every recording device reports, read at each call, so that a test can move the
// window to another output or make the compositor's rate unknown between frames.
struct GpuRecordingDisplays {
    std::vector<GpuOutputDesc> outputs = {{{0, 0, 1920, 1080}, 60, 0}};
    int containingOutput = 0;      // -1: GetContainingOutput fails
    uint32_t compositionRate = 60;  // 0: GetCompositionRate fails
    bool fullscreenAvailable = true;  // false: SetFullscreenState(true) is not currently available
    void (*onWaitForVBlank)() = nullptr;  // called by every wait, so that a test's clock can let it take time
};

void GpuRecording_SetDisplays(const GpuRecordingDisplays& displays);

// The recording device factory; it needs no window.
GpuResult GpuCreateDevice_Recording(SdlGlWindow* window, GpuDriverType type, GpuDevice** device,
                                    GpuContext** context, GpuFeatureLevel* level);

const std::vector<std::string>& GpuRecording_Log(GpuDevice* device);
void GpuRecording_ClearLog(GpuDevice* device);

// From now on creations and maps fail with GpuResult_DeviceRemoved, Present fails with
// GpuResult_DeviceReset when that is the reason and GpuResult_DeviceRemoved otherwise, and
// GetDeviceRemovedReason gives the reason.
void GpuRecording_RemoveDevice(GpuDevice* device, GpuResult reason);

// From now on Present answers `result` (a removed device still answers as removed).
void GpuRecording_SetPresentResult(GpuDevice* device, GpuResult result);

// The bytes a buffer holds: what Map and UpdateSubresource wrote.
const uint8_t* GpuRecording_BufferBytes(GpuBuffer* buffer);
