// The graphics device: the one device with its immediate context, the main window's swap chain,
// graphics start-up and shutdown, display changes (fullscreen switches and resizes, applied a few
// frames after they are asked for), recovery from a lost device, and the report of failed device
// calls. Called by start-up and shutdown, the frame driver and the window layer; main thread only.
// Invariant: while GR_D3D_Device is set the device is ready (swap chain, device textures and the
// frame copy made); everything made on it is released, in reverse order, before it is.
#pragma once

#include "gfx/textures/d3d_texture.h"
#include "platform/gpu/gpu_device.h"

#include <cstdint>

struct SdlGlWindow;

// Bits of the game's init flags word that the device reads.
constexpr uint32_t GR_InitFlag_Fullscreen = 0x1;
constexpr uint32_t GR_InitFlag_Vsync = 0x2;
constexpr uint32_t GR_InitFlag_Interpolate = 0x8;
constexpr uint32_t GR_InitFlag_KeepAspect = 0x10;
constexpr uint32_t GR_InitFlag_Borderless = 0x4000;

extern GpuDevice* GR_D3D_Device;  // null when there is none
extern GpuContext* GR_D3D_Context;
extern GpuFeatureLevel GR_D3D_FeatureLevel;
extern GpuSwapChain* g_SwapChain;
extern bool GR_D3D_DeviceLost;   // a failed call reported the device removed; reports stay silent
extern bool GR_D3D_DeviceReady;  // from device set-up to device release
// The 1x1 white texture untextured primitives draw with; null while it does not exist.
extern D3DTexture* GR_WhiteTexture;

// The back buffer's render-target view, bound when a render-target level names no target.
GpuRenderTargetView* GR_D3D_BackBufferView();

struct GraphicsSize {
    int32_t width, height;
    bool operator==(const GraphicsSize&) const = default;
};

constexpr GraphicsSize kNoGraphicsSize = {-1, -1};

// The display state. The main window's creation sets renderTarget, savedWindowed,
// returnWindowed (when starting fullscreen) and borderedWindow; the window layer writes
// pending, sizeUnchanged and countdown through GR_DisplayChange_ClientResized.
struct GraphicsDisplay {
    GraphicsSize window = {640, 480};  // the size the game draws for; the back buffer's when windowed
    GraphicsSize swapChain = {640, 480};
    GraphicsSize renderTarget = {640, 480};  // the device render target's; bounds the render size
    GraphicsSize render = {640, 480};
    GraphicsSize display = {0, 0};  // right and bottom of output 0, or the monitor's when fullscreen
    bool fullscreenRequested = false;
    bool fullscreenApplied = false;  // what the swap chain accepted
    GraphicsSize pending = kNoGraphicsSize;  // a windowed size waiting for the next display change
    GraphicsSize savedWindowed = {640, 480};
    GraphicsSize returnWindowed = kNoGraphicsSize;  // where leaving fullscreen goes back to
    int32_t countdown = 0;  // frames until a display change applies (at 1)
    bool sizeUnchanged = false;  // the change keeps the window size: the window does not move
    bool swapChainResizing = false;
    bool borderedWindow = true;  // the windowed style has a frame (not a borderless game)
    SdlGlWindow* windowHandle = nullptr;
    uint32_t initFlags = 0;
    char adapterDescription[128] = {};
    uint32_t antiAliasingSupported = 0;  // bit n set: n samples (2, 4, 8, 16)
    uint32_t antiAliasingLevel = 0;      // 0 or one supported sample count
    bool interpolation = true;
    bool keepAspect = false;
};

extern GraphicsDisplay GR_Display;

// Frames a display change waits before it applies.
constexpr int32_t GR_DisplayChangeFrames = 10;

// Written by the window layer (1 while the window has the focus) and by display changes (1 while
// fullscreen). Process-local: another running copy of the program has its own.
extern uint8_t GR_WindowFocusByte;
extern uint8_t GR_FullscreenByte;

// Devices come from this factory (the OpenGL one unless tests choose another).
void GR_D3D_SetDeviceFactory(GpuDeviceFactory factory);

// Graphics start-up on the main window; always true (with no device every frame operation
// answers false and draws nothing).
bool GR_D3D_Init(SdlGlWindow* window, int32_t width, int32_t height, uint32_t initFlags);
void GR_Shutdown();

// The frame driver's display-change steps: each countdown frame above 1, then at 1.
void GR_DisplayResetTick();
bool GR_DisplayResetApply();
// The window's client area became (width, height): at the end of a size-move (sizeMoveEnded) or
// as a size event. Records the pending size and starts the 10-frame countdown. Size events are
// dropped while the swap chain is resized, while a countdown runs, in fullscreen, and when they
// report the size the device last applied (the echo of its own change); a zero-sized area
// records no pending size.
void GR_DisplayChange_ClientResized(int32_t width, int32_t height, bool sizeMoveEnded);

void GR_SetRenderSize(int32_t width, int32_t height);
GraphicsSize GR_GetRenderSize();
int32_t GR_GetDisplayWidth();
int32_t GR_GetDisplayHeight();
int32_t GR_GetRenderTargetWidth();
int32_t GR_GetRenderTargetHeight();
// Takes only a supported sample count (2, 4, 8 or 16); anything else selects 0.
void GR_SetAALevel(int32_t level);
void GR_SetVsync(bool on);
// The pixel (0xAABBGGRR) at (x, y) of the device render target; 0 when it cannot be read.
uint32_t GR_ReadBackBufferPixel(int32_t x, int32_t y);
bool GR_IsInterpolationOn();
void GR_ResetDeviceState();
void GR_EmptyHook();

// Reports a failed call once: a message box, or the debug console for a device removed for that
// very reason; silent once the device is lost. `file` is shown from its last separator on.
void GR_D3D_CheckHR(GpuResult result, const char* call, const char* file, int line);

// Internal steps the frame also takes.
void GR_D3D_CreateOrResizeSwapChain(SdlGlWindow* window, int32_t width, int32_t height, uint32_t initFlags);
void GR_D3D_RecreateDevice();
// The monitor the window is on (the device's first output when that cannot be told), in desktop
// coordinates.
GpuRect GR_GetMonitorRect();
