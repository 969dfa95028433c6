// Device creation, the swap chain, device set-up, loss and release, and the report of failed calls.
#include "gfx/device/graphics_device.h"

#include "core/consoles/console.h"
#include "core/errors/message_box.h"
#include "core/memory/memory_manager.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/back_buffer_copy.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/device/game_window.h"
#include "gfx/device/graphics_frame.h"
#include "gfx/state/d3d_state.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/state/shaders.h"
#include "gfx/state/transforms.h"
#include "gfx/state/vertex_buffers.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"
#include "platform/window/sdl_gl_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

GpuDevice* GR_D3D_Device = nullptr;
GpuContext* GR_D3D_Context = nullptr;
GpuFeatureLevel GR_D3D_FeatureLevel = GpuFeatureLevel_9_1;
GpuSwapChain* g_SwapChain = nullptr;
bool GR_D3D_DeviceLost = false;
bool GR_D3D_DeviceReady = false;
D3DTexture* GR_WhiteTexture = nullptr;
GraphicsDisplay GR_Display;
uint8_t GR_WindowFocusByte = 1;
uint8_t GR_FullscreenByte = 0;

namespace {

// Read each time a device is created, so choosing another factory affects the next creation and
// not the device in use.
GpuDeviceFactory deviceFactory = GpuCreateDevice_OpenGL;
// Both stay held between display changes and have to be let go before the swap chain can be
// resized or released.
GpuTexture2D* backBuffer = nullptr;
GpuRenderTargetView* backBufferView = nullptr;

const char kOccludedMessage[] =
    "Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n";

void GR_D3D_CreateDevice()
{
    // Cleared before the attempt, because GR_D3D_CheckHR says nothing while the flag is set and a
    // failure here would go unreported.
    GR_D3D_DeviceLost = false;
    GpuResult result = GpuResult_Fail;
    // Hardware is tried first, the software driver second. Each try overwrites the result, so when
    // both fail the report below shows the second one's code.
    for (GpuDriverType type : {GpuDriverType_Hardware, GpuDriverType_Warp}) {
        result = deviceFactory(GR_Display.windowHandle, type, &GR_D3D_Device, &GR_D3D_Context, &GR_D3D_FeatureLevel);
        if (GpuSucceeded(result)) {
            DebugConsolePrintf(type == GpuDriverType_Hardware ? "DirectX11: Using hardware device\n"
                                                              : "DirectX11: Using warp device\n");
            return;
        }
    }
    GR_D3D_CheckHR(result, "", __FILE__, __LINE__);
    DebugConsolePrintf("Graphics: no device could be made, so no frame will be drawn\n");
}

// The swap chain takes the fullscreen state asked for; a switch that cannot be made now leaves
// the window windowed until the next display change.
void ApplyFullscreenState()
{
    if (!GR_Display.fullscreenRequested) {
        g_SwapChain->SetFullscreenState(false);
        GR_Display.fullscreenApplied = false;
        return;
    }
    GpuResult result = g_SwapChain->SetFullscreenState(true);
    // Only these two results count as a refusal. The request flag stays set, so the wish for
    // fullscreen outlives the refusal.
    GR_Display.fullscreenApplied = result != GpuResult_NotCurrentlyAvailable && result != GpuResult_Occluded;
    if (!GR_Display.fullscreenApplied) DebugConsolePrintf("%s", kOccludedMessage);
}

void ReadDisplaySize()
{
    std::snprintf(GR_Display.adapterDescription, sizeof GR_Display.adapterDescription, "%s",
                  GR_D3D_Device->AdapterDescription());
    GpuOutput* output = nullptr;
    // When there is no output to ask, the display size keeps its previous value.
    if (!GpuSucceeded(GR_D3D_Device->EnumOutputs(0, &output))) return;
    GpuRect desktop = output->Desc().desktop;
    GR_Display.display = {desktop.right, desktop.bottom};
    output->Release();
}

// False when the swap chain is gone (a re-created device made a new one, or none could be made).
bool ResizeSwapChain(int32_t width, int32_t height)
{
    DebugConsolePrintf("Resizing swap chain...\n");
    // Raised around the whole resize so that size events caused by it are not taken for the user's
    // own; it drops again before the result is handled.
    GR_Display.swapChainResizing = true;
    // Unbinding comes first because the context holds its own reference to the view, and in the
    // Direct3D model buffers cannot be resized while references to them remain.
    GR_D3D_Context->OMSetRenderTargets(0, nullptr, nullptr);
    GpuReleaseAndNull(backBufferView);
    GpuReleaseAndNull(backBuffer);
    g_SwapChain->ResizeBuffers(uint32_t(width), uint32_t(height));
    ApplyFullscreenState();
    // Resized a second time because the fullscreen switch in between can change the window and
    // leave the buffers out of step with it. This is the result that counts; the first call's is
    // not looked at.
    GpuResult result = g_SwapChain->ResizeBuffers(uint32_t(width), uint32_t(height));
    GR_Display.swapChainResizing = false;
    if (result == GpuResult_DeviceRemoved) {
        // Recreation releases the old swap chain, so its nested GR_D3D_CreateOrResizeSwapChain
        // takes the creation path and does not come back here. It also binds the new back buffer,
        // which is why false tells the caller to stop.
        GR_D3D_RecreateDevice();
        return false;
    }
    GR_D3D_CheckHR(result, "", __FILE__, __LINE__);
    return true;
}

bool CreateSwapChain(int32_t width, int32_t height)
{
    GR_D3D_Context->OMSetRenderTargets(0, nullptr, nullptr);
    GR_D3D_Context->ClearState();
    ReadDisplaySize();
    GpuResult result = GR_D3D_Device->CreateSwapChain(uint32_t(width), uint32_t(height), &g_SwapChain);
    GR_D3D_CheckHR(result, "pDXGIFactory->CreateSwapChain", __FILE__, __LINE__);
    if (!g_SwapChain) return false;
    // A new swap chain starts windowed, so only a fullscreen request needs a call to it.
    if (GR_Display.fullscreenRequested)
        ApplyFullscreenState();
    else
        GR_Display.fullscreenApplied = false;
    return true;
}

void BindBackBuffer()
{
    GpuResult result = g_SwapChain->GetBuffer(&backBuffer);
    GR_D3D_CheckHR(result, "g_SwapChain->GetBuffer", __FILE__, __LINE__);
    if (!GpuSucceeded(result)) return;
    result = GR_D3D_Device->CreateRenderTargetView(backBuffer, &backBufferView);
    GR_D3D_CheckHR(result, "GR_D3D_Device->CreateRenderTargetView", __FILE__, __LINE__);
    const GpuTexture2DDesc& desc = backBuffer->Desc();
    // Goes straight to the context and leaves GR_CurrentViewport alone, so after a resize that
    // record can differ from the viewport really set.
    GR_D3D_Context->RSSetViewport({0, 0, float(desc.width), float(desc.height)});
    GR_D3D_Context->OMSetRenderTargets(1, &backBufferView, nullptr);
    const float black[4] = {0, 0, 0, 1};
    GR_D3D_Context->ClearRenderTargetView(backBufferView, black);
}

// What the device set-up makes once the device and its swap chain exist.
void MakeDeviceObjects()
{
    // Set from the feature level before any of the textures below are made.
    GR_D3D_SetMaxTextureSize(GR_D3D_FeatureLevel);
    GR_D3D_RecreateDeviceTextures();
    BackBufferCopy_Create();
    VertexBuilder_CreateDeviceObjects();
    D3DShader_RecreateAll();
    VertexBuffer_RecreateAllGPU();
    // A new context starts from default state, so everything cached as already sent has to be sent
    // again.
    D3DState_MarkDirty(D3DDirty_All);
    GR_D3D_DeviceReady = true;
}

// Everything the device made, in the reverse order of its making; each release nulls its
// handle, so a second release finds nothing.
void GR_D3D_ReleaseDevice()
{
    GR_Surface_FreeAll();
    D3DTexture_Free(GR_WhiteTexture);
    D3DState_Release();
    D3DShader_ReleaseAll();
    VertexBuilder_ReleaseAll();
    BackBufferCopy_Release();
    GR_D3D_FreeDeviceTextures();
    RenderTargetStack_Reset();
    // There may be no context, as when shutting down after device creation failed. Clearing its
    // state drops the references it holds to bound objects before those are released.
    if (GR_D3D_Context) {
        GR_D3D_Context->OMSetRenderTargets(0, nullptr, nullptr);
        GR_D3D_Context->ClearState();
    }
    GpuReleaseAndNull(backBufferView);
    GpuReleaseAndNull(backBuffer);
    GpuReleaseAndNull(g_SwapChain);
    GpuReleaseAndNull(GR_D3D_Context);
    GpuReleaseAndNull(GR_D3D_Device);
    GR_D3D_DeviceReady = false;
}

void CheckAntiAliasingSupport()
{
    uint32_t& supported = GR_Display.antiAliasingSupported;
    supported = 0;
    for (uint32_t samples : {2u, 4u, 8u, 16u}) {
        // Sample counts are powers of two, so each serves as its own bit. A count stays only if
        // the colour and the depth-stencil format both support it: 2, 4 and 8 for colour with 2
        // and 4 for depth leaves 6.
        if (GR_D3D_Device->CheckMultisampleQualityLevels(GpuFormat_R8G8B8A8_UNorm, samples) > 0) supported |= samples;
        if (GR_D3D_Device->CheckMultisampleQualityLevels(GpuFormat_D24_UNorm_S8_UInt, samples) < 1)
            supported &= ~samples;
    }
}

void GR_D3D_InitDevice(SdlGlWindow* window, int32_t width, int32_t height, uint32_t initFlags)
{
    GR_Display.windowHandle = window;
    // Comes before the fullscreen branch because GR_GetMonitorRect may have to ask the device for
    // its output.
    GR_D3D_CreateDevice();
    bool fullscreen = initFlags & GR_InitFlag_Fullscreen;
    if (fullscreen) {
        // The size asked for becomes the one to return to, and the monitor's takes its place.
        // Asking for 640x480 on a 1920x1080 monitor keeps 640x480 here and sets window and render
        // target to 1920x1080.
        GR_Display.returnWindowed = {width, height};
        GpuRect monitor = GR_GetMonitorRect();
        width = monitor.right - monitor.left;
        height = monitor.bottom - monitor.top;
        GR_Display.window = GR_Display.renderTarget = {width, height};
    }
    GR_Display.fullscreenRequested = GR_Display.fullscreenApplied = fullscreen;
    GR_FullscreenByte = fullscreen;
    GR_Display.antiAliasingLevel = 0;
    GR_VsyncOn = initFlags & GR_InitFlag_Vsync;
    // The display flags above are set even without a device; everything below needs one.
    if (!GR_D3D_Device) return;
    GR_D3D_CreateOrResizeSwapChain(window, width, height, initFlags);
    if (!GR_D3D_Device) return;
    MakeDeviceObjects();
    GR_Display.interpolation = initFlags & GR_InitFlag_Interpolate;
    GR_Display.keepAspect = initFlags & GR_InitFlag_KeepAspect;
    CheckAntiAliasingSupport();
}

}  // namespace

GpuRenderTargetView* GR_D3D_BackBufferView() { return backBufferView; }

void GR_D3D_SetDeviceFactory(GpuDeviceFactory factory) { deviceFactory = factory; }

// Tries three sources in turn: the display the window is on, the device's first output, then a
// rectangle of the game's window size at the origin. It therefore gives an answer even before a
// device exists.
GpuRect GR_GetMonitorRect()
{
    SdlDisplay display;
    if (GR_Display.windowHandle && SdlGlWindow_Display(SdlGlWindow_DisplayIndex(GR_Display.windowHandle), &display))
        return {display.x, display.y, display.x + display.width, display.y + display.height};
    GpuOutput* output = nullptr;
    if (!GR_D3D_Device || !GpuSucceeded(GR_D3D_Device->EnumOutputs(0, &output)))
        return {0, 0, GR_Display.window.width, GR_Display.window.height};
    GpuRect desktop = output->Desc().desktop;
    output->Release();
    return desktop;
}

void GR_D3D_CreateOrResizeSwapChain(SdlGlWindow* window, int32_t width, int32_t height, uint32_t initFlags)
{
    GR_Display.windowHandle = window;
    GR_Display.initFlags = initFlags;
    // Recorded before the device check; GR_D3D_RecreateDevice later reads the swap chain size and
    // init flags from here to rebuild the same setup.
    GR_Display.window = GR_Display.swapChain = {width, height};
    if (!GR_D3D_Device) return;
    bool stillThere = g_SwapChain ? ResizeSwapChain(width, height) : CreateSwapChain(width, height);
    if (!stillThere) return;
    BindBackBuffer();
    // The pending size is used up only once a swap chain is in place; the early returns above
    // leave it waiting, unless a nested recreation has already cleared it.
    GR_Display.pending = kNoGraphicsSize;
}

// Every surface is gone afterwards; textures rebuild on their next use (the white texture at once).
void GR_D3D_RecreateDevice()
{
    // Textures and vertex buffers let go of their GPU side while the old device still exists; only
    // then is the device itself released.
    GR_Texture_FlushAll(true);
    VertexBuffer_ReleaseAllGPU();
    GR_D3D_ReleaseDevice();
    GR_D3D_CreateDevice();
    // Without a new device all handles stay null, and functions that test GR_D3D_Device simply
    // return.
    if (!GR_D3D_Device) return;
    GR_D3D_CreateOrResizeSwapChain(GR_Display.windowHandle, GR_Display.swapChain.width, GR_Display.swapChain.height,
                                   GR_Display.initFlags);
    if (!GR_D3D_Device) return;
    MakeDeviceObjects();
    // GR_D3D_ReleaseDevice freed the old one, and untextured primitives need it on the next draw.
    GR_WhiteTexture = D3DTexture_CreateFilled(1, 1, 0xFFFFFFFF);
}

bool GR_D3D_Init(SdlGlWindow* window, int32_t width, int32_t height, uint32_t initFlags)
{
    // Uses the render target size from before device set-up, which may replace it with the
    // monitor's. Asking for 800x600 with a 640x480 target gives a render size of 640x480.
    GR_Display.render = {std::min(width, GR_Display.renderTarget.width),
                         std::min(height, GR_Display.renderTarget.height)};
    GR_D3D_InitDevice(window, width, height, initFlags);
    Matrix identity;
    Matrix_SetIdentity(&identity);
    GR_SetMatrix(MatrixSlot_World, identity);
    GR_Texture_ClearTable();
    RenderStates.SetDefaults();
    GR_ResetDeviceState();
    GR_Clear(0, 1.0f, 0, ClearFlag_Colour | ClearFlag_DepthStencil);
    if (GR_D3D_Device) {
        VertexBuilder_Flush();
        // Takes the size from GR_Display and not from the parameters, since a fullscreen start has
        // replaced it with the monitor's.
        GR_SetViewport(0, 0, GR_Display.window.width, GR_Display.window.height);
        GR_SetView2D(0, 0, float(GR_Display.window.width), float(GR_Display.window.height), 0);
    }
    DebugOverlay_Init();
    if (!GR_WhiteTexture) GR_WhiteTexture = D3DTexture_CreateFilled(1, 1, 0xFFFFFFFF);
    return true;
}

void GR_Shutdown()
{
    DebugOverlay_Shutdown();
    VertexBuffer_ReleaseAllGPU();
    GR_D3D_ReleaseDevice();
}

void GR_SetAALevel(int32_t level)
{
    // The power-of-two test rejects mixed bits: with a mask of 14, level 6 would pass the mask
    // alone, but 6 & 5 is 4, so it is refused. Level 4 passes both tests.
    bool supported = level > 0 && (level & (level - 1)) == 0 && (GR_Display.antiAliasingSupported & uint32_t(level));
    GR_Display.antiAliasingLevel = supported ? uint32_t(level) : 0;
}

void GR_SetVsync(bool on) { GR_VsyncOn = on; }

uint32_t GR_ReadBackBufferPixel(int32_t x, int32_t y)
{
    // Asks the rectangle reader for a 1x1 area; the buffer it returns is owned here and freed
    // after the pixel is copied out.
    uint32_t* pixels = GR_ReadBackBufferPixels(x, y, 1, 1);
    uint32_t pixel = pixels ? pixels[0] : 0;
    MemoryManager_Free(pixels);
    return pixel;
}

// Answers from the current filter of stage 0 and not from the start-up flag in GR_Display, so
// later filter changes show.
bool GR_IsInterpolationOn() { return RenderStates.GetSamplerState(0, SamplerState_MagFilter) == 1; }

void GR_ResetDeviceState()
{
    if (!GR_D3D_Device) return;
    // Marked dirty first and applied last, so the blend and filter settings made in between reach
    // the device along with all the other states.
    D3DState_MarkDirty(D3DDirty_All);
    RenderStates.SetRenderState(RenderState_BlendEnable, 1);
    GR_D3D_SetTexture(0, nullptr);
    RenderStates.SetAllStagesFilter(GR_Display.interpolation);
    VertexBuilder_Flush();
    RenderStates.ApplyAll();
}

void GR_EmptyHook() {}

GraphicsSize GR_GetRenderSize() { return GR_Display.render; }
int32_t GR_GetDisplayWidth() { return GR_Display.display.width; }
int32_t GR_GetDisplayHeight() { return GR_Display.display.height; }
int32_t GR_GetRenderTargetWidth() { return GR_Display.renderTarget.width; }
int32_t GR_GetRenderTargetHeight() { return GR_Display.renderTarget.height; }

void GR_D3D_CheckHR(GpuResult result, const char* call, const char* file, int line)
{
    // Once the device is lost, later failures follow from that one, so they stay silent until
    // GR_D3D_CreateDevice clears the flag.
    if (GpuSucceeded(result) || GR_D3D_DeviceLost) return;
    const char* name = file;
    for (const char* c = file; *c; ++c)
        if (*c == '/' || *c == '\\') name = c;
    char text[1024];
    int length = std::snprintf(text, sizeof text,
                               "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                               uint32_t(result), call, line, name);
    if (result == GpuResult_DeviceRemoved) {
        GR_D3D_DeviceLost = true;
        GpuResult reason = GR_D3D_Device ? GR_D3D_Device->GetDeviceRemovedReason() : GpuResult_DeviceRemoved;
        // snprintf returns the length the full text would have had, or a negative value on error.
        // Clamping keeps the append inside the buffer: 1500 becomes 1023, which leaves room for
        // the terminator only.
        size_t used = size_t(std::clamp(length, 0, int(sizeof text) - 1));
        std::snprintf(text + used, sizeof text - used, "\nDevice lost - reason: 0x%x\n", uint32_t(reason));
        // A plain removal is left to recovery and only logged; with another reason the text goes
        // on to the message box.
        if (reason == GpuResult_DeviceRemoved) {
            DebugConsolePrintf("%s", text);
            return;
        }
    }
    ShowMessageUTF8(text);
}
