// Display changes: requests from the window, the countdown frames, and the application of a
// fullscreen switch or a new windowed size; the render size.
#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/game_window.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/graphics_frame.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/state/transforms.h"
#include "gfx/textures/surfaces.h"
#include "platform/window/sdl_gl_window.h"

#include <algorithm>

namespace {

bool HasSize(GraphicsSize size) { return size != kNoGraphicsSize; }

// Centres the client area of the window's new size on its monitor.
void PlaceWindow()
{
    // A 1280 wide window on a monitor spanning 1920 to 3840 goes to x = 1920 + 320 = 2240. One
    // larger than the monitor overhangs both sides equally.
    GpuRect monitor = GR_GetMonitorRect();
    GraphicsSize size = GR_Display.window;
    int32_t x = monitor.left + (monitor.right - monitor.left - size.width) / 2;
    int32_t y = monitor.top + (monitor.bottom - monitor.top - size.height) / 2;
    SdlGlWindow_Place(GR_Display.windowHandle, x, y, size.width, size.height);
}

void ApplyWindowed(bool wasFullscreen, bool sameSize)
{
    GraphicsDisplay& d = GR_Display;
    if (wasFullscreen) SdlGlWindow_SetBordered(d.windowHandle, d.borderedWindow);
    GR_FullscreenByte = 0;
    // The sizes are settled first because the swap chain and PlaceWindow both take them from
    // d.window.
    if (HasSize(d.pending)) d.window = d.savedWindowed = d.pending;
    if (!sameSize) d.renderTarget = d.window = HasSize(d.pending) ? d.pending : d.savedWindowed;
    GR_D3D_CreateOrResizeSwapChain(d.windowHandle, d.window.width, d.window.height, d.initFlags);
    if (!d.sizeUnchanged) {
        DebugConsolePrintf("Resizing window...");
        PlaceWindow();
    }
    GR_Window_KeepOnScreen();
}

void ApplyFullscreen(bool staysFullscreen)
{
    GraphicsDisplay& d = GR_Display;
    // Fullscreen that stays so keeps its sizes and border, and only the swap chain is made again.
    // On entry a pending windowed size is put aside in savedWindowed, as the monitor's size takes
    // over.
    if (!staysFullscreen) {
        SdlGlWindow_SetBordered(d.windowHandle, false);
        GR_FullscreenByte = 1;
        GpuRect monitor = GR_GetMonitorRect();
        d.window = d.renderTarget = d.display = {monitor.right - monitor.left, monitor.bottom - monitor.top};
        if (HasSize(d.pending)) d.savedWindowed = d.pending;
    }
    if (!d.sizeUnchanged) {
        DebugConsolePrintf("Resizing fullscreen window...");
        PlaceWindow();
    }
    GR_D3D_CreateOrResizeSwapChain(d.windowHandle, d.window.width, d.window.height, d.initFlags);
}

void GR_ApplyDisplayChange()
{
    GraphicsDisplay& d = GR_Display;
    GR_SleepTimingForced = false;
    bool wasFullscreen, staysFullscreen;
    // A stored returnWindowed counts as leaving fullscreen whatever fullscreenApplied says, so the
    // border is restored. A size already pending wins over it, and it is used up either way.
    if (!d.fullscreenRequested && HasSize(d.returnWindowed)) {
        if (!HasSize(d.pending)) d.pending = d.returnWindowed;
        d.returnWindowed = kNoGraphicsSize;
        wasFullscreen = true;
        staysFullscreen = false;
    } else {
        wasFullscreen = d.fullscreenApplied;
        staysFullscreen = d.fullscreenRequested && d.fullscreenApplied;
    }
    // With a 1280x720 window and 1600x900 pending the target differs; with nothing pending it is
    // the window itself, so sameSize holds.
    GraphicsSize target = HasSize(d.pending) && !staysFullscreen ? d.pending : d.window;
    bool sameSize = target == d.window || staysFullscreen;
    // Raised here but not lowered: GR_DisplayChange_ClientResized may have set it already because
    // the window has its new size, and it must not be centred again.
    if (sameSize) d.sizeUnchanged = true;
    if (d.fullscreenRequested)
        ApplyFullscreen(staysFullscreen);
    else
        ApplyWindowed(wasFullscreen, sameSize);
    d.sizeUnchanged = false;
    GR_D3D_RecreateDeviceRenderTarget();
    GR_SetRenderSize(d.window.width, d.window.height);
    GR_Clear(0, 1.0f, 0, ClearFlag_Colour | ClearFlag_DepthStencil);
    // A size that arrives while fullscreen stays is kept for a later change.
    if (!staysFullscreen) d.pending = kNoGraphicsSize;
}

}  // namespace

void GR_DisplayResetTick()
{
    const GraphicsDisplay& d = GR_Display;
    int x = 0, y = 0;
    if (d.fullscreenRequested || d.fullscreenApplied || !HasSize(d.pending)) return;
    if (!SdlGlWindow_Position(d.windowHandle, &x, &y)) return;
    SdlGlWindow_Place(d.windowHandle, x, y, d.pending.width, d.pending.height);
    GR_SetRenderSize(d.pending.width, d.pending.height);
}

bool GR_DisplayResetApply()
{
    // Surfaces go before the swap chain and render target are remade; device state is set again
    // last.
    GR_Surface_FreeAll();
    GR_ApplyDisplayChange();
    GR_Clear(0, 1.0f, 0, ClearFlag_Colour | ClearFlag_DepthStencil);
    if (NewRuntime)
        RenderStates.ApplyAll();
    else
        GR_ResetDeviceState();
    return true;
}

void GR_DisplayChange_ClientResized(int32_t width, int32_t height, bool sizeMoveEnded)
{
    GraphicsDisplay& d = GR_Display;
    if (sizeMoveEnded) {
        // This path skips the guards below and raises each side to at least 1, so 0x300 becomes
        // 1x300.
        d.pending = {std::max(width, 1), std::max(height, 1)};
    } else {
        if (d.swapChainResizing || d.countdown > 0 || d.fullscreenRequested || d.fullscreenApplied) return;
        // The window layer reports the size a display change gave the window after the change is over.
        if (GraphicsSize{width, height} == d.window) return;
        // A zero side leaves no size pending, yet the countdown still starts and the change keeps
        // the present window size.
        d.pending = width > 0 && height > 0 ? GraphicsSize{width, height} : kNoGraphicsSize;
    }
    d.sizeUnchanged = true;
    d.countdown = GR_DisplayChangeFrames;
}

void GR_SetRenderSize(int32_t width, int32_t height)
{
    const GraphicsSize& bound = GR_Display.renderTarget;
    GraphicsSize size = {std::min(width, bound.width), std::min(height, bound.height)};
    if (size == GR_Display.render) return;
    GR_Display.render = size;
    if (!GR_D3D_Device) return;
    // Vertices already batched belong to the old viewport, so they are drawn before it changes.
    VertexBuilder_Flush();
    GR_SetViewport(0, 0, size.width, size.height);
    GR_SetView2D(0, 0, float(size.width), float(size.height), 0);
}
