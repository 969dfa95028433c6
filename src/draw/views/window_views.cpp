/*
 * Converts points between the window and the room through a table of view entries. A window point
 * is scaled onto the application surface, made relative to the entry's port, and then mapped by
 * camera matrices or by view rectangle arithmetic, as NewRuntime decides. Searches run from the
 * highest entry down, and GR_WindowToRoom scales over the whole room when no entry qualifies.
 * Results are written only when both coordinates fit 32 bits, so callers set a fallback value
 * beforehand.
 */
#include "draw/views/window_views.h"

#include "core/data_image/game_header.h"
#include "draw/frame/room_draw.h"
#include "draw/frame/room_draw_host.h"
#include "draw/views/room_view.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/window_pointers.h"
#include "gfx/textures/surfaces.h"

#include <cmath>

WindowView WindowViews[kWindowViewCount];
bool ApplicationSurfaceActive = true;

namespace {

constexpr int32_t kRoomViewCount = 8;

// Answers false for every camera, so the two source pointers can be called without a null test.
bool NoCamera(int32_t, float[16]) { return false; }

CameraMatrixSource viewProjectionOf = NoCamera;
CameraMatrixSource inverseViewProjectionOf = NoCamera;

// Toward zero; false when the value is not finite or not a 32-bit integer.
bool TruncatedView(double value, int32_t& out)
{
    // The bounds are open and one beyond the integer range because truncation follows:
    // 2147483647.9 still fits. Negating the whole test also rejects NaN, for which both
    // comparisons are false.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
    out = int32_t(value);
    return true;
}

// To the nearest integer, halves to even (the default rounding mode), as TruncatedView otherwise.
bool Rounded(double value, int32_t& out) { return TruncatedView(std::nearbyint(value), out); }

bool Written(double x, double y, WindowPoint& out)
{
    // The local point keeps out unchanged when x fits and y does not.
    WindowPoint point;
    if (!TruncatedView(x, point.x) || !TruncatedView(y, point.y)) return false;
    out = point;
    return true;
}

bool WrittenRounded(double x, double y, WindowPoint& out) { return Written(std::nearbyint(x), std::nearbyint(y), out); }

// The sizes the mappings read: the window, the render target, the application surface (the
// window's until the first frame stores one) and the letterbox offsets.
struct Sizes {
    float windowWidth, windowHeight, targetWidth, targetHeight, surfaceWidth, surfaceHeight;
    int32_t offsetX = 0, offsetY = 0;
};

bool Letterboxed(const Sizes& s)
{
    // The size tests keep the aspect divisions in the callers from dividing by zero.
    return GR_Display.keepAspect && ApplicationSurfaceActive && s.surfaceWidth > 0 && s.surfaceHeight > 0;
}

// At most one offset becomes non-zero. A 640 x 480 surface in a 1920 x 1080 window is shown 1440
// wide, so offsetX is 240; a 1600 x 900 surface in a 1000 x 1000 window is shown 562.5 high, so
// offsetY is 218.75 cut to 218.
Sizes CurrentSizes()
{
    const GraphicsDisplay& d = GR_Display;
    Sizes s{float(d.window.width), float(d.window.height), float(d.renderTarget.width),
        float(d.renderTarget.height), float(ApplicationSurfaceWidth > 0 ? ApplicationSurfaceWidth : d.window.width),
        float(ApplicationSurfaceHeight > 0 ? ApplicationSurfaceHeight : d.window.height)};
    if (!Letterboxed(s)) return s;
    const float aspect = s.surfaceWidth / s.surfaceHeight;
    if (s.windowHeight > s.windowWidth / aspect)
        TruncatedView((s.windowHeight - s.surfaceHeight / s.surfaceWidth * s.windowWidth) * 0.5f, s.offsetY);
    else
        TruncatedView((s.windowWidth - aspect * s.windowHeight) * 0.5f, s.offsetX);
    return s;
}

bool ValidIndex(int32_t index) { return index >= 0 && index < kWindowViewCount; }

// The window point on the application surface, in the ports' scale.
float SurfaceX(const Sizes& s, int32_t windowX)
{
    // With target width 1920, offset 240, surface width 640 and a port scale of 1, window x 960
    // gives 640 / 1440 * 720, about 320. The subtraction is done in 64 bits so that it cannot
    // overflow.
    return s.surfaceWidth / (s.targetWidth - float(2 * s.offsetX)) / PortScale.x * float(int64_t(windowX) - s.offsetX);
}

float SurfaceY(const Sizes& s, int32_t windowY)
{
    return float(int64_t(windowY) - s.offsetY) * (s.surfaceHeight / (s.targetHeight - float(2 * s.offsetY)) / PortScale.y);
}

bool CameraToRoom(const WindowView& view, WindowPoint port, WindowPoint& room)
{
    float m[16];
    // Without a matrix the port point itself is the answer, and it counts as a success.
    if (!inverseViewProjectionOf(view.cameraId, m)) {
        room = port;
        return true;
    }
    // Maps the port onto -1 to 1: x 320 in a port 640 wide becomes 0. The port sizes must not be
    // zero, which GR_View_WindowToRoom checks.
    const float b = float(port.x) / view.portWidth * 2 - 1, a = float(port.y) / view.portHeight * 2 - 1;
    // Depth is taken as 0 and there is no division by w. Written truncates, so the added 0.5
    // rounds non-negative results to the nearest integer: 12.6 becomes 13.1, then 13.
    return Written(b * m[0] + a * m[4] + m[12] + 0.5f, b * m[1] + a * m[5] + m[13] + 0.5f, room);
}

bool ViewToRoom(const WindowView& view, WindowPoint port, WindowPoint& room)
{
    const float px = float(port.x), py = float(port.y);
    if (std::fabs(view.angle) < 0.0001f) {
        return WrittenRounded(view.viewX + px * view.viewWidth / view.portWidth,
            py * view.viewHeight / view.portHeight + view.viewY, room);
    }
    // The angle is in degrees and is negated here, while ViewToWindow uses it as it is, so the two
    // rotations undo each other.
    const double e = -double(view.angle) * 3.1415927 / 180;
    const double halfWidth = double(view.viewWidth) / 2, halfHeight = double(view.viewHeight) / 2;
    // Offsets are taken from the view's centre, the point it turns about. With a port 640 wide and
    // a view 320 wide, px 480 gives 240 - 160 = 80; at an angle of 90 that 80 is added to the room
    // y instead of x.
    const double hx = double(px) * view.viewWidth / view.portWidth - halfWidth;
    const double hy = double(py) * view.viewHeight / view.portHeight - halfHeight;
    return WrittenRounded(std::cos(e) * hx + (view.viewX + halfWidth) + std::sin(e) * hy,
        (halfHeight + view.viewY) - std::sin(e) * hx + std::cos(e) * hy, room);
}

bool CameraToWindow(const WindowView& view, float x, float y, WindowPoint& window)
{
    float m[16];
    // On failure window keeps the rounded room point that GR_View_RoomToWindow put there.
    if (!viewProjectionOf(view.cameraId, m)) return false;
    const float w = x * m[3] + y * m[7] + m[15];
    // After the division by w, -1 to 1 spans the port, so 0 lands in its middle.
    return Written(((x * m[0] + y * m[4] + m[12]) / w * 0.5f + 0.5f) * view.portWidth + view.portX,
        ((x * m[1] + y * m[5] + m[13]) / w * 0.5f + 0.5f) * view.portHeight + view.portY, window);
}

bool ViewToWindow(const WindowView& view, float x, float y, WindowPoint& window)
{
    // Distance from the port's corner in port units; the view sizes are divisors, and the caller
    // has ruled out zero.
    const float f = (x - view.viewX) * view.portWidth / view.viewWidth;
    const float g = (y - view.viewY) * view.portHeight / view.viewHeight;
    if (std::fabs(double(view.angle)) < 0.01) return WrittenRounded(view.portX + f, g + view.portY, window);
    const double a = double(view.angle) * 3.1415927 / 180;
    const double d = f - double(view.portWidth) / 2, e = g - double(view.portHeight) / 2;
    return WrittenRounded(std::cos(a) * d + (double(view.portWidth) / 2 + view.portX) + std::sin(a) * e,
        (double(view.portHeight) / 2 + view.portY) - std::sin(a) * d + std::cos(a) * e, window);
}

// An active entry whose room view is visible and draws to the application surface.
bool Qualifies(const RoomDrawFacts& room, int32_t index)
{
    // The index is tested before room.views is read, which holds eight entries; a higher entry
    // never qualifies.
    if (!WindowViews[index].active || index >= kRoomViewCount || room.views == nullptr) return false;
    const RoomView* view = room.views[index];
    return view != nullptr && view->visible && view->surfaceId == -1;
}

bool AnyQualifies(const RoomDrawFacts& room)
{
    for (int32_t i = 0; i < kWindowViewCount; ++i)
        if (Qualifies(room, i)) return true;
    return false;
}

// The end is excluded, so two ports that share an edge do not both claim it: start 0 with extent
// 320 takes 319 but not 320.
bool Within(float start, float extent, float value) { return start <= value && value < start + extent; }

// The older runtime tests the mapped room point against the view rectangle, which ignores the
// angle. The new one tests the surface point against the port and does not use the room point.
bool Hits(const WindowView& view, const Sizes& s, int32_t windowX, int32_t windowY, WindowPoint room)
{
    if (!NewRuntime)
        return Within(view.viewX, view.viewWidth, float(room.x)) && Within(view.viewY, view.viewHeight, float(room.y));
    WindowPoint surface;
    const float surfaceY =
        s.surfaceHeight / (s.targetHeight - float(2 * s.offsetY)) / PortScale.y * float(int64_t(windowY) - s.offsetY);
    if (!Written(SurfaceX(s, windowX), surfaceY, surface)) return false;
    return Within(view.portX, view.portWidth, float(surface.x)) && Within(view.portY, view.portHeight, float(surface.y));
}

// The topmost qualifying view whose mapping of the window point hits it, or -1; `room` keeps the
// last mapping written.
int32_t TopmostHit(const RoomDrawFacts& facts, int32_t windowX, int32_t windowY, WindowPoint& room)
{
    const Sizes s = CurrentSizes();
    for (int32_t i = kWindowViewCount - 1; i >= 0; --i) {
        if (!Qualifies(facts, i)) continue;
        // The mapping writes room before the hit test, so after a complete miss room holds the
        // result of the lowest qualifying entry that could be mapped.
        if (GR_View_WindowToRoom(i, windowX, windowY, room) && Hits(WindowViews[i], s, windowX, windowY, room))
            return i;
    }
    return -1;
}

}  // namespace

void GR_Views_SetCameraSource(CameraMatrixSource viewProjection, CameraMatrixSource inverseViewProjection)
{
    // Null brings back NoCamera, after which CameraToRoom passes port points through and
    // CameraToWindow fails.
    viewProjectionOf = viewProjection != nullptr ? viewProjection : NoCamera;
    inverseViewProjectionOf = inverseViewProjection != nullptr ? inverseViewProjection : NoCamera;
}

void GR_Views_Reset()
{
    ApplicationSurfaceEnabled = true;
    ApplicationSurfaceActive = true;
    for (WindowView& view : WindowViews) view = {};
}

void GR_View_Set(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX, float viewY,
    float viewWidth, float viewHeight, float angle, int32_t cameraId)
{
    if (!ValidIndex(index)) return;
    WindowViews[index] = {true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, cameraId};
}

void GR_View_Clear(int32_t index)
{
    // Only the flag changes; the entry's other fields keep their values until the next set or
    // reset.
    if (ValidIndex(index)) WindowViews[index].active = false;
}

AppSurfaceRect GR_GetAppSurfaceRect()
{
    const Sizes s = CurrentSizes();
    const int32_t width = GR_Display.window.width, height = GR_Display.window.height;
    // Starts as the whole window, so the letterbox branches change only the two edges that move.
    AppSurfaceRect rect{0, 0, width, height};
    if (!Letterboxed(s)) return rect;
    const float aspect = s.surfaceWidth / s.surfaceHeight;
    if (s.windowHeight > s.windowWidth / aspect) {
        const float shown = s.surfaceHeight / s.surfaceWidth * s.windowWidth;
        TruncatedView((s.windowHeight - shown) * 0.5f, rect.top);
        // Adds the already truncated top: 562.5 shown from top 218 gives 780.5, so bottom is 780.
        TruncatedView(shown + float(rect.top), rect.bottom);
    } else {
        const float shown = aspect * s.windowHeight;
        TruncatedView((s.windowWidth - shown) * 0.5f, rect.left);
        TruncatedView(shown + float(rect.left), rect.right);
    }
    return rect;
}

bool GR_View_WindowToRoom(int32_t index, int32_t windowX, int32_t windowY, WindowPoint& room)
{
    if (!ValidIndex(index)) return false;
    const WindowView& view = WindowViews[index];
    // The port sizes are divisors in both mappings.
    if (!view.active || view.portWidth == 0 || view.portHeight == 0) return false;
    const Sizes s = CurrentSizes();
    WindowPoint port;
    // Each term is truncated before the subtraction: surface 100.2 and port 10.5 give 100 - 10 =
    // 90, where truncating the difference 89.7 would give 89.
    if (!Written(std::trunc(double(SurfaceX(s, windowX))) - std::trunc(double(view.portX)),
            std::trunc(double(SurfaceY(s, windowY))) - std::trunc(double(view.portY)), port))
        return false;
    return NewRuntime ? CameraToRoom(view, port, room) : ViewToRoom(view, port, room);
}

WindowPoint GR_View_RoomToWindow(int32_t index, float roomX, float roomY)
{
    WindowPoint window{0, 0};
    // The rounded room point is the fallback for a bad index, an inactive entry, a zero view size
    // or a failed mapping. If it does not fit itself, the result is 0, 0, even when x was already
    // stored.
    if (!Rounded(roomX, window.x) || !Rounded(roomY, window.y)) return {0, 0};
    if (!ValidIndex(index)) return window;
    const WindowView& view = WindowViews[index];
    if (!view.active || view.viewWidth == 0 || view.viewHeight == 0) return window;
    if (NewRuntime) CameraToWindow(view, roomX, roomY, window);
    else ViewToWindow(view, roomX, roomY, window);
    return window;
}

void GR_WindowToRoom(int32_t windowX, int32_t windowY, WindowPoint& room)
{
    const RoomDrawFacts facts = RoomDraw_Facts();
    if (facts.exists && AnyQualifies(facts)) {
        // The returned index is not needed: on a miss room still takes the last mapping, so a
        // pointer outside every port gets a position relative to a view.
        TopmostHit(facts, windowX, windowY, room);
        return;
    }
    const Sizes s = CurrentSizes();
    // Without a room the factors stay 1 and only the letterbox offset is removed. A room 720 wide
    // over 1440 target pixels gives fx 0.5.
    float fx = 1, fy = 1;
    if (facts.exists) {
        fx = float(facts.width) / (s.targetWidth - float(2 * s.offsetX));
        fy = float(facts.height) / (s.targetHeight - float(2 * s.offsetY));
    }
    Written(float(int64_t(windowX) - s.offsetX) * fx, float(int64_t(windowY) - s.offsetY) * fy, room);
}

int32_t GR_View_AtWindowPoint(int32_t windowX, int32_t windowY)
{
    const RoomDrawFacts facts = RoomDraw_Facts();
    if (!facts.exists) return -1;
    // Receives the mapped point, which is dropped; only the index is returned.
    WindowPoint room{0, 0};
    return TopmostHit(facts, windowX, windowY, room);
}

float GR_View_GetMouseX(int32_t index)
{
    // Pointer device 0 is read, and the result stays 0 when the view cannot map the point.
    WindowPoint room{0, 0};
    GR_View_WindowToRoom(index, GR_GetPointerWindowX(0), GR_GetPointerWindowY(0), room);
    return float(room.x);
}

float GR_View_GetMouseY(int32_t index)
{
    WindowPoint room{0, 0};
    GR_View_WindowToRoom(index, GR_GetPointerWindowX(0), GR_GetPointerWindowY(0), room);
    return float(room.y);
}
