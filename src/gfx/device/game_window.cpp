/*
 * Gives the game its view of the main window and takes its requests to change it. Size and
 * fullscreen requests are only recorded in GR_Display, where a frame countdown decides when they
 * apply; position, size limits, cursor and pointer moves go to the window at once. Each call
 * measures the client rectangle afresh instead of keeping a copy. The output functions list the
 * displays with the part of a rectangle on each, then pick one by overlap or by distance, and the
 * keep-on-screen step uses both to bring a stray window back.
 */
#include "gfx/device/game_window.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/main_window_state.h"
#include "core/runtime/startup_settings.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/window_pointers.h"
#include "gfx/textures/render_target_stack.h"
#include "platform/window/sdl_gl_window.h"

#include <algorithm>
#include <cmath>

GraphicsViewport GR_CurrentViewport = {-1, -1, -1, -1};
WindowSizeLimits GR_WindowLimits = {-1, -1, -1, -1};

namespace {

uint32_t windowColour = 0xFF000000u;
int32_t cursorConstant = 0;

struct ClientRect {
    int x, y, width, height;
};

// False, with the console line the size getters owe, when there is no window to measure.
bool ReadClient(ClientRect* rect)
{
    SdlGlWindow* window = GR_Display.windowHandle;
    if (SdlGlWindow_ClientSize(window, &rect->width, &rect->height) &&
        SdlGlWindow_Position(window, &rect->x, &rect->y))
        return true;
    // Reached when either query fails, so a size read without a position is thrown away too.
    DebugConsolePrintf("GetClientRect failed (%d)\n", 0);
    *rect = {0, 0, 0, 0};
    return false;
}

// The silent counterpart of ReadClient: it starts from zeros, ignores both results and prints
// nothing.
ClientRect Client()
{
    ClientRect rect = {0, 0, 0, 0};
    SdlGlWindow* window = GR_Display.windowHandle;
    SdlGlWindow_ClientSize(window, &rect.width, &rect.height);
    SdlGlWindow_Position(window, &rect.x, &rect.y);
    return rect;
}

// Tests the requested state, not the applied one, so moves are refused from the moment fullscreen
// is asked for, before the countdown has run out.
bool WindowMayMove() { return !GR_Display.fullscreenRequested && !Startup.wallpaper; }

// SDL takes 0 for "no limit" and refuses a maximum below the minimum.
void ApplyLimits()
{
    SdlGlWindow* window = GR_Display.windowHandle;
    if (!SdlGlWindow_IsResizable(window)) return;
    const WindowSizeLimits& l = GR_WindowLimits;
    int minWidth = std::max(l.minWidth, 0), minHeight = std::max(l.minHeight, 0);
    // A maximum below the minimum is raised to it: minimum 200 with maximum 100 sends 200 and 200.
    // The default -1 ends up as 0 on both sides, and the stored limits are left as they were set.
    int maxWidth = l.maxWidth > 0 ? std::max(l.maxWidth, minWidth) : 0;
    int maxHeight = l.maxHeight > 0 ? std::max(l.maxHeight, minHeight) : 0;
    SdlGlWindow_SetSizeLimits(window, minWidth, minHeight, maxWidth, maxHeight);
}

// The pointer shape of each cursor-table entry.
constexpr SystemCursor kCursorTable[16] = {
    SystemCursor::Arrow,   SystemCursor::None,  SystemCursor::Cross,    SystemCursor::IBeam,
    SystemCursor::SizeNESW, SystemCursor::SizeNS, SystemCursor::SizeNWSE, SystemCursor::SizeWE,
    SystemCursor::UpArrow, SystemCursor::Wait,  SystemCursor::Hand,     SystemCursor::No,
    SystemCursor::AppStarting, SystemCursor::Help, SystemCursor::SizeAll, SystemCursor::LastNone,
};

}  // namespace

int32_t GR_Window_GetWidth()
{
    ClientRect rect;
    ReadClient(&rect);
    return rect.width;
}

int32_t GR_Window_GetHeight() { return Client().height; }
int32_t GR_Window_GetX() { return Client().x; }
int32_t GR_Window_GetY() { return Client().y; }
int32_t GR_Window_GetWindowedWidth() { return GR_Display.savedWindowed.width; }
int32_t GR_Window_GetWindowedHeight() { return GR_Display.savedWindowed.height; }

void GR_Window_SetFullscreen(bool fullscreen)
{
    // Repeating the current request returns here, so it cannot restart a countdown that is already
    // running.
    if (fullscreen == GR_Display.fullscreenRequested) return;
    if (!GR_Display.fullscreenRequested) GR_Display.returnWindowed = GR_Display.window;
    GR_Display.fullscreenRequested = fullscreen;
    GR_Display.countdown = GR_DisplayChangeFrames;
}

void GR_Window_SetSize(int32_t width, int32_t height)
{
    if (width < 1 || height < 1) return;
    ClientRect rect;
    bool measured = ReadClient(&rect);
    // Recorded before the tests below, so a size asked for in fullscreen is still kept as pending
    // although it starts no countdown.
    GR_Display.pending = {width, height};
    if (measured && rect.width == width && rect.height == height) return;
    if (GR_Display.fullscreenRequested) return;
    if (GR_Display.countdown > GR_DisplayChangeFrames) return;
    // A change due at 1 is not put off; any other value goes back to the full wait, so a burst of
    // requests at 5 or 8 frames left is applied once, after the last of them.
    GR_Display.countdown = GR_Display.countdown == 1 ? 1 : GR_DisplayChangeFrames;
    GR_Display.sizeUnchanged = true;
}

void GR_Window_SetPosition(int32_t x, int32_t y)
{
    if (!WindowMayMove()) return;
    ClientRect rect = Client();
    // Placing takes a whole rectangle, so the measured client size is handed back unchanged and
    // only the origin moves.
    SdlGlWindow_Place(GR_Display.windowHandle, x, y, rect.width, rect.height);
}

// The two halves take effect at different times: the position at once, the size after the
// countdown. The flag is set again here because GR_Window_SetSize can return before setting it.
void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height)
{
    GR_Window_SetPosition(x, y);
    GR_Window_SetSize(width, height);
    GR_Display.sizeUnchanged = true;
}

void GR_Window_Center()
{
    if (!WindowMayMove()) return;
    ClientRect rect = Client();
    int left, top, right, bottom;
    SdlGlWindow_Borders(GR_Display.windowHandle, &left, &top, &right, &bottom);
    // Centring works on the outer window, but placing takes the client origin, so the left and top
    // borders are added back. On a 1920x1080 display, an 800x600 client with borders 8, 31, 8 and
    // 8 is 816x639 outside; its corner is (552, 220) and the client goes to (560, 251).
    int outerWidth = rect.width + left + right, outerHeight = rect.height + top + bottom;
    int x = (GR_Display.display.width - outerWidth) / 2, y = (GR_Display.display.height - outerHeight) / 2;
    SdlGlWindow_Place(GR_Display.windowHandle, x + left, y + top, rect.width, rect.height);
}

uint32_t GR_Window_GetColour() { return windowColour & 0xFFFFFFu; }
// The top byte is kept at 0xFF in storage and masked off again by the getter: 0x123456 is stored
// as 0xFF123456.
void GR_Window_SetColour(uint32_t colour) { windowColour = colour | 0xFF000000u; }

// Each of these setters sends all four limits again, because the maximum that is sent depends on
// the minimum.
void GR_Window_SetMinWidth(int32_t width) { GR_WindowLimits.minWidth = width, ApplyLimits(); }
void GR_Window_SetMaxWidth(int32_t width) { GR_WindowLimits.maxWidth = width, ApplyLimits(); }
void GR_Window_SetMinHeight(int32_t height) { GR_WindowLimits.minHeight = height, ApplyLimits(); }
void GR_Window_SetMaxHeight(int32_t height) { GR_WindowLimits.maxHeight = height, ApplyLimits(); }

// The result indexes kCursorTable. Several constants share an entry, such as 0 and -2 for the
// arrow, while a gap such as -20 gives -1.
int32_t GR_Window_CursorEntry(int32_t constant)
{
    if (constant <= -13 && constant >= -18) return 11;
    switch (constant) {
    case 0: case -2: return 0;
    case -1: case -5: return 1;
    case -3: return 2;
    case -4: return 3;
    case -6: return 4;
    case -7: return 5;
    case -8: return 6;
    case -9: return 7;
    case -10: return 8;
    case -11: return 9;
    case -12: case -21: return 10;
    case -19: return 12;
    case -22: return 14;
    default: return -1;
    }
}

void GR_Window_SetCursor(int32_t constant)
{
    // Stored even when the constant has no table entry: the getter then returns it while the shape
    // stays as it was.
    cursorConstant = constant;
    int32_t entry = GR_Window_CursorEntry(constant);
    if (entry < 0) return;
    MainWindow.clientCursor = kCursorTable[entry];
    if (MainWindow.showCursor) PlatformWindow_SetCursor(MainWindow.clientCursor);
}

int32_t GR_Window_GetCursor() { return cursorConstant; }

int32_t GR_Window_GetMouseX() { return GR_GetPointerWindowX(0); }
int32_t GR_Window_GetMouseY() { return GR_GetPointerWindowY(0); }

void GR_Window_SetMousePos(int32_t x, int32_t y)
{
    if (GR_WindowFocusByte) SdlGlWindow_WarpPointer(GR_Display.windowHandle, x, y);
}

int32_t GR_GetDisplayMouseX()
{
    int x = 0, y = 0;
    SdlGlWindow_GlobalPointer(&x, &y);
    return x;
}

int32_t GR_GetDisplayMouseY()
{
    int x = 0, y = 0;
    SdlGlWindow_GlobalPointer(&x, &y);
    return y;
}

void GR_SetDisplayMousePos(int32_t x, int32_t y)
{
    if (GR_WindowFocusByte) SdlGlWindow_WarpPointerGlobal(x, y);
}

int32_t GR_EnumOutputs(double left, double top, double right, double bottom, DisplayOutputRect** list)
{
    *list = nullptr;
    int count = SdlGlWindow_DisplayCount();
    if (count <= 0) return 0;
    auto* outputs = static_cast<DisplayOutputRect*>(MM_Alloc(sizeof(DisplayOutputRect) * uint64_t(count), true));
    for (int i = 0; i < count; ++i) {
        // A display that cannot be read is skipped but keeps its slot, so the index in the list
        // stays the system's display index and the count is unchanged.
        SdlDisplay display;
        if (!SdlGlWindow_Display(i, &display)) continue;
        DisplayOutputRect& out = outputs[i];
        out.left = display.x, out.top = display.y;
        out.right = double(display.x) + display.width, out.bottom = double(display.y) + display.height;
        // Strict comparisons: a rectangle that only touches an edge gets no visible part here,
        // although GR_FindOutput counts it as on the output.
        if (right > out.left && left < out.right && bottom > out.top && top < out.bottom) {
            out.visibleLeft = std::max(left, out.left), out.visibleTop = std::max(top, out.top);
            out.visibleRight = std::min(right, out.right), out.visibleBottom = std::min(bottom, out.bottom);
        }
    }
    *list = outputs;
    return count;
}

int32_t GR_FindOutput(double x, double y, double width, double height, int32_t count, const DisplayOutputRect* list,
    bool nearest)
{
    double right = x + width, bottom = y + height;
    // Starts below zero so that an output touched only at its edge, with area 0, can still be
    // chosen.
    double bestArea = -1.0, bestDistance = 0.0;
    int32_t overlap = -1, closest = -1;
    for (int32_t i = 0; i < count; ++i) {
        const DisplayOutputRect& o = list[i];
        if (o.left > right || x > o.right || o.top > bottom || y > o.bottom) {
            // The gap along each axis, 0 where the two ranges meet; gaps of 30 and 40 give a
            // distance of 50.
            double dx = o.left > right ? o.left - right : x > o.right ? x - o.right : 0.0;
            double dy = o.top > bottom ? o.top - bottom : y > o.bottom ? y - o.bottom : 0.0;
            double distance = std::sqrt(dx * dx + dy * dy);
            if (closest < 0 || distance < bestDistance) closest = i, bestDistance = distance;
            continue;
        }
        double area = (std::min(bottom, o.bottom) - std::max(y, o.top)) * (std::min(right, o.right) - std::max(x, o.left));
        if (area > bestArea) overlap = i, bestArea = area;
    }
    if (overlap >= 0) return overlap;
    return nearest ? closest : -1;
}

void GR_Window_KeepOnScreen()
{
    double x = GR_Window_GetX(), y = GR_Window_GetY();
    double width = GR_Display.renderTarget.width, height = GR_Display.renderTarget.height;
    DisplayOutputRect* outputs = nullptr;
    int32_t count = GR_EnumOutputs(x, y, x + width, y + height, &outputs);
    if (count == 0) return;
    int32_t nearest = GR_FindOutput(x, y, width, height, count, outputs, true);
    // The strict search decides whether the window is lost; the nearest output matters only when
    // it finds none.
    if (GR_FindOutput(x, y, width, height, count, outputs, false) < 0 && nearest >= 0) {
        const DisplayOutputRect& o = outputs[nearest];
        // An axis changes only when the window lies wholly beyond the output on it. With an output
        // from 0 to 1920 and a width of 640, x = 2000 becomes 1280 and x = -700 becomes 0.
        double newX = x + width < o.left ? o.left : x > o.right ? o.right - width : x;
        double newY = y + height < o.top ? o.top : y > o.bottom ? o.bottom - height : y;
        GR_Window_SetPosition(int32_t(newX), int32_t(newY));
        GR_Window_SetSize(int32_t(width), int32_t(height));
        GR_Display.sizeUnchanged = true;
    }
    MemoryManager_Free(outputs);
}

void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!GR_D3D_Device) return;
    // Flushed before the change so that vertices already batched are drawn with the old viewport.
    VertexBuilder_Flush();
    GR_CurrentViewport = {x, y, width, height};
    GR_D3D_SetViewport(x, y, width, height);
}
