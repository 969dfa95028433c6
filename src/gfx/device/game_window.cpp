#include "gfx/device/game_window.h"

#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/textures/render_target_stack.h"

GraphicsViewport GR_CurrentViewport = {-1, -1, -1, -1};

void GR_Window_SetFullscreen(bool fullscreen)
{
    if (fullscreen == GR_Display.fullscreenRequested) return;
    if (!GR_Display.fullscreenRequested) GR_Display.returnWindowed = GR_Display.window;
    GR_Display.fullscreenRequested = fullscreen;
    GR_Display.countdown = GR_DisplayChangeFrames;
}

void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!GR_D3D_Device) return;
    VertexBuilder_Flush();
    GR_CurrentViewport = {x, y, width, height};
    GR_D3D_SetViewport(x, y, width, height);
}

void GR_Window_KeepOnScreen() {}
