/*
 * Draws a whole frame and keeps the view and GUI transforms that go with it. Draw_Frame settles
 * the application surface, runs the pre-draw event on the window, then points drawing at the
 * surface while the views are updated and the room is drawn. Back on the window it runs the
 * post-draw event, stretches the surface over it, and draws the GUI events and the cursor on top.
 * ViewCull, PortScale, CurrentViewIndex and GR_DrawingGUI are shared with the code these steps
 * call, so the order of the steps matters.
 */
#include "draw/frame/room_draw.h"

#include "core/data_image/game_header.h"
#include "core/errors/script_error.h"
#include "core/runtime/profiler.h"
#include "draw/frame/gui_settings.h"
#include "draw/frame/room_draw_host.h"
#include "draw/shapes/primitives.h"
#include "draw/views/camera_manager.h"
#include "draw/views/room_view.h"
#include "draw/views/view_following.h"
#include "draw/views/window_views.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/frame_capture.h"
#include "gfx/device/game_window.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/window_pointers.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/matrix.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/state/transforms.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

bool AutomaticDraw = true;
bool WindowVisible = true;
bool GR_DrawingGUI = false;
int32_t CurrentViewIndex = 0;
PortScaleRecord PortScale;
float GUI_InverseMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

constexpr char UnbalancedStack[] = "Unbalanced surface stack. You MUST use surface_reset_target() for each set.";
constexpr int32_t ViewCount = 8;

// Whether the last KeepApplicationSurface found the surface enabled; going from false to true
// brings the remembered size back.
bool ApplicationSurfaceWasEnabled = true;

int32_t WindowWidth() { return GR_Display.swapChain.width; }
int32_t WindowHeight() { return GR_Display.swapChain.height; }

// A product of a port and a scale as a viewport coordinate: truncated, saturated, NaN to 0.
int32_t Truncated(float value)
{
    if (std::isnan(value)) return 0;
    // As a float this limit is 2147483648, so the test stops each value too large for the cast;
    // the next float below, 2147483520, still fits.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return int32_t(value);
}

// Through the default camera in camera mode, directly otherwise.
void SetViewArea(float x, float y, float width, float height, float angle)
{
    if (NewRuntime) SetViewAreaViaCamera(x, y, width, height, angle);
    else GR_SetView2D(x, y, width, height, angle);
}

// Moves a view rectangle towards its target; false when the target is not live.
bool Follow(FollowedArea& area, int32_t target, int32_t roomWidth, int32_t roomHeight)
{
    float x, y;
    if (target < 0 || !RoomDraw_TargetPosition(target, x, y)) return false;
    View_Follow(area, x, y, float(roomWidth), float(roomHeight));
    return true;
}

void FollowWithView(RoomView& view, const RoomDrawFacts& room)
{
    FollowedArea area{view.viewX, view.viewY, view.viewWidth, view.viewHeight, view.hborder, view.vborder,
        view.hspeed, view.vspeed};
    // When there is no live target the view keeps its position; otherwise only the position is
    // written back.
    if (!Follow(area, view.followObject, room.width, room.height)) return;
    view.viewX = area.x;
    view.viewY = area.y;
}

void FollowWithCamera(CCamera& camera, const RoomDrawFacts& room)
{
    FollowedArea area{camera.viewX, camera.viewY, camera.viewWidth, camera.viewHeight, camera.hborder,
        camera.vborder, camera.hspeed, camera.vspeed};
    if (Follow(area, camera.followObject, room.width, room.height)) {
        camera.viewX = area.x;
        camera.viewY = area.y;
        camera.RebuildFromView();
    }
    // This also serves a camera that has no live target but whose view was changed.
    if (camera.viewDirty) camera.RebuildFromView();
}

// The update script, or else following; a script that destroys the camera ends the update.
void UpdateCamera(int32_t id, const RoomDrawFacts& room)
{
    const CCamera* camera = CameraManager.GetCamera(id);
    if (camera == nullptr) return;
    const bool scripted = RoomDraw_RunCameraScript(id, camera->updateScript);
    // The pointer from before the script may no longer be valid, so the camera is fetched by its
    // id again.
    CCamera* live = CameraManager.GetCamera(id);
    if (live == nullptr) return;
    // A camera moved by its script is not made to follow as well; only its changed view is built
    // into the matrices.
    if (!scripted) FollowWithCamera(*live, room);
    else if (live->viewDirty) live->RebuildFromView();
}

void SetWindowViewport()
{
    // Vertices already queued were meant for the old viewport, so they go out before it changes.
    VertexBuilder_Flush();
    GR_SetViewport(0, 0, WindowWidth(), WindowHeight());
}

void KeepApplicationSurface()
{
    if (!ApplicationSurfaceEnabled) {
        // While the surface is off these fields hold the window's size, so that DrawRoom's
        // viewport and the port scale fit the window instead.
        ApplicationSurfaceWidth = WindowWidth();
        ApplicationSurfaceHeight = WindowHeight();
        if (GR_Surface_Exists(ApplicationSurfaceId)) GR_Surface_Free(ApplicationSurfaceId, true);
        // Refused while the game's surface stack saves it: the id stays, for a later frame to free.
        if (!GR_Surface_Exists(ApplicationSurfaceId)) ApplicationSurfaceId = kNoApplicationSurface;
        ApplicationSurfaceWasEnabled = false;
        return;
    }
    // The fields held the window's size while the surface was off. A 640x360 surface switched off
    // in a 1280x720 window therefore comes back as 640x360.
    if (!ApplicationSurfaceWasEnabled && ApplicationSurfaceRememberedWidth > 0) {
        ApplicationSurfaceWidth = ApplicationSurfaceRememberedWidth;
        ApplicationSurfaceHeight = ApplicationSurfaceRememberedHeight;
    }
    if (ApplicationSurfaceWidth <= 0 || ApplicationSurfaceHeight <= 0) {
        ApplicationSurfaceWidth = WindowWidth();
        ApplicationSurfaceHeight = WindowHeight();
    }
    if (!GR_Surface_Exists(ApplicationSurfaceId)) {
        // The size is held in locals and written back after the call, so the fields keep the
        // requested size whatever the creation does to them.
        const int32_t width = ApplicationSurfaceWidth, height = ApplicationSurfaceHeight;
        ApplicationSurfaceId = GR_Surface_Create(width, height, -1);
        ApplicationSurfaceWidth = width;
        ApplicationSurfaceHeight = height;
    }
    int32_t width = 0, height = 0;
    // A waiting request is taken first, and the fields change only if the resize succeeds, so
    // after a failure they still describe the old surface.
    if (ApplicationSurface_TakeResize(&width, &height) && GR_Surface_Resize(ApplicationSurfaceId, width, height)) {
        ApplicationSurfaceWidth = width;
        ApplicationSurfaceHeight = height;
    }
    ApplicationSurfaceWasEnabled = true;
}

// Both tests are needed: a disabled surface can still exist when freeing it was refused, and an
// enabled one may not exist.
bool ApplicationSurfaceInUse() { return ApplicationSurfaceEnabled && GR_Surface_Exists(ApplicationSurfaceId); }

// Draws the room through one view, either onto the view's own surface, which it fills, or onto the
// current target at the scaled port. In camera mode the begin script, the drawing and the end
// script run in that order with the view's camera active, and no camera is left active afterwards.
void DrawOneView(int32_t index, RoomView& view)
{
    bool pushed = false;
    int32_t portX, portY, portWidth, portHeight;
    if (view.surfaceId != -1 && GR_Surface_Exists(view.surfaceId)) {
        VertexBuilder_Flush();
        pushed = Surface_PushTarget(0, view.surfaceId);
        portX = portY = 0;
        portWidth = GR_Surface_GetWidth(view.surfaceId);
        portHeight = GR_Surface_GetHeight(view.surfaceId);
    } else {
        // If the visible ports span 640 and the application surface is 1280 wide, PortScale.x is 2
        // and a port at 320 starts at 640.
        portX = Truncated(float(view.portX) * PortScale.x);
        portY = Truncated(float(view.portY) * PortScale.y);
        portWidth = Truncated(float(view.portWidth) * PortScale.x);
        portHeight = Truncated(float(view.portHeight) * PortScale.y);
    }
    VertexBuilder_Flush();
    GR_SetViewport(portX, portY, portWidth, portHeight);
    if (NewRuntime) {
        CameraManager.SetActive(view.cameraId);
        if (CCamera* camera = CameraManager.Active()) RoomDraw_RunCameraScript(camera->id, camera->beginScript);
        // The script may have destroyed the camera: look it up again.
        CameraManager.SetActive(view.cameraId);
        if (CCamera* camera = CameraManager.Active()) camera->Apply();
    } else {
        GR_SetView2D(view.viewX, view.viewY, view.viewWidth, view.viewHeight, view.angle);
    }
    CurrentViewIndex = index;
    DrawRoomView(ViewCull);
    if (NewRuntime) {
        // Event code run by the drawing may have destroyed the camera, so it is looked up by id
        // once more before its end script.
        CameraManager.SetActive(view.cameraId);
        if (CCamera* camera = CameraManager.Active()) RoomDraw_RunCameraScript(camera->id, camera->endScript);
        CameraManager.SetActive(-1);
    }
    // Only a push that succeeded is popped, which keeps the surface stack balanced.
    if (pushed) Surface_PopTarget();
}

void DrawRoom(const RoomDrawFacts& room)
{
    if (room.viewsEnabled) {
        // The clear comes once, before the loop, so that a later view does not wipe out an earlier
        // one.
        if (room.clearViewBackgrounds) GR_Draw_Clear(ColourWithAlpha(GR_Window_GetColour(), 0xFF));
        for (int32_t i = 0; i < ViewCount; ++i) {
            CurrentViewIndex = i;
            RoomView* view = room.views[i];
            if (view != nullptr && view->visible) DrawOneView(i, *view);
        }
        // The index ends at 7 whichever views were visible, and Draw_Frame sets it back to 0 at
        // its end.
        CurrentViewIndex = ViewCount - 1;
        VertexBuilder_Flush();
        return;
    }
    CurrentViewIndex = 0;
    VertexBuilder_Flush();
    // Without views the whole room is fitted to the whole surface: a 1280x720 room on a 640x360
    // surface is drawn at half size.
    GR_SetViewport(0, 0, ApplicationSurfaceWidth, ApplicationSurfaceHeight);
    SetViewArea(0, 0, float(room.width), float(room.height), 0);
    DrawRoomView(ViewCull);
}

ViewCullRect WindowRect() { return {0, 0, float(WindowWidth()), float(WindowHeight())}; }

// Holds the GUI-pass flag for the draw-GUI passes, so that a script error leaves it cleared.
struct GuiPass {
    GuiPass()
    {
        GR_DrawingGUI = true;
        // GUI_RestoreView sets the GUI's projection and view, which would be wrong for room
        // drawing, so it is registered only while the pass lasts.
        Surface_SetBaseViewRestore(GUI_RestoreView);
    }
    ~GuiPass()
    {
        GR_DrawingGUI = false;
        Surface_SetBaseViewRestore(nullptr);
    }
    // A copy's destructor would clear the flag while the pass was still running, hence no copies.
    GuiPass(const GuiPass&) = delete;
    GuiPass& operator=(const GuiPass&) = delete;
};

// Draws the cursor sprite at pointer 0's place in window pixels, untouched by the GUI's scale and
// offset. It supplies only a view matrix, so it has to come after GUI_RestoreView has set the
// window's projection.
void DrawCursor()
{
    const int32_t spriteIndex = RoomDraw_CursorSprite();
    CSprite* sprite = Sprite_GetByIndex(spriteIndex);
    if (sprite == nullptr) return;
    Matrix view;
    Matrix_SetIdentity(&view);
    // The projection has its origin at the window's centre, so a shift of half the window puts
    // pixel 0,0 at the top left: -640 and -360 for a 1280x720 window.
    view.m[12] = -float(WindowWidth()) / 2;
    view.m[13] = -float(WindowHeight()) / 2;
    view.m[14] = 16000.0f;
    GR_SetMatrices(nullptr, &view, nullptr);
    // ViewCull was not worked out for this matrix and could reject the cursor wrongly, so the test
    // is off for this one sprite and the earlier setting is put back.
    const bool cullingOff = GR_CullingOff;
    GR_CullingOff = true;
    sprite->Draw(RoomDraw_CursorImageIndex(), float(GR_GetPointerWindowX(0)), float(GR_GetPointerWindowY(0)), 1, 1, 0, 0xFFFFFF, 1);
    GR_CullingOff = cullingOff;
}

// The GUI size in the settings (0 too, as display_get_gui_width answers it), else the
// application surface's, else the window's.
float GuiExtent(int32_t setting, int32_t surfaceSize, int32_t windowSize)
{
    if (setting >= 0) return float(setting);
    return float(ApplicationSurfaceInUse() ? surfaceSize : windowSize);
}

struct Box {
    float left, top, right, bottom;
};

// A w x h rectangle holding a picture of sw x sh: centred at the picture's aspect when keepAspect
// asks, else whole.
Box Letterbox(float w, float h, float sw, float sh, bool keepAspect)
{
    Box box{0, 0, w, h};
    // The negated comparisons also turn away NaN, and keep a picture of no size out of the
    // divisions below.
    if (!keepAspect || !(sw > 0) || !(sh > 0)) return box;
    // This is the picture's height at the full width. A 1920x1080 picture in 1280x1024 gives 720,
    // so it runs from 152 to 872 with bars above and below. In 2560x1080 it gives 1440, which is
    // too tall, so the picture is 1920 wide and starts at 320.
    const float fullHeight = w / (sw / sh);
    if (h > fullHeight) {
        const float pictureHeight = sh / sw * w;
        box.top = (h - pictureHeight) / 2;
        box.bottom = box.top + pictureHeight;
    } else if (h < fullHeight) {
        const float pictureWidth = sw / sh * h;
        box.left = (w - pictureWidth) / 2;
        box.right = box.left + pictureWidth;
    }
    return box;
}

// Finds the window's edges in GUI units by undoing the view's scale and offset, measured from the
// window's centre. Rounding goes outwards so that a partly visible unit is not culled. A window
// 1280 wide at scale 2 and offset -640 gives 0 to 640.
void SetGuiCull(float scaleX, float scaleY, float offsetX, float offsetY)
{
    const float w = float(WindowWidth()), h = float(WindowHeight());
    ViewCull = {std::floor((-w / 2 - offsetX) / scaleX), std::floor((-h / 2 - offsetY) / scaleY),
        std::ceil((w / 2 - offsetX) / scaleX), std::ceil((h / 2 - offsetY) / scaleY)};
}

// The window views follow the room views this frame draws, for the mappings of pointers to rooms.
void View_UpdateWindowViews(const RoomDrawFacts& room)
{
    for (int32_t i = 0; i < ViewCount; ++i) {
        // Each slot is emptied first, so a view that is now hidden or missing leaves no old
        // mapping behind.
        GR_View_Clear(i);
        const RoomView* view = room.exists && room.viewsEnabled ? room.views[i] : nullptr;
        if (view == nullptr || !view->visible) continue;
        GR_View_Set(i, float(view->portX), float(view->portY), float(view->portWidth), float(view->portHeight),
            view->viewX, view->viewY, view->viewWidth, view->viewHeight, view->angle, view->cameraId);
    }
}

}  // namespace

// Moves each visible view or its camera, then sets PortScale so that the box around the visible
// ports fills the application surface. The surface's size must be settled first, which Draw_Frame
// does through KeepApplicationSurface.
void UpdateViews()
{
    const RoomDrawFacts room = RoomDraw_Facts();
    if (!room.exists || !room.viewsEnabled) return;
    for (int32_t i = 0; i < ViewCount; ++i) {
        RoomView* view = room.views[i];
        if (view == nullptr || !view->visible) continue;
        // Camera scripts run during the update see the index of the view being updated.
        CurrentViewIndex = i;
        if (!NewRuntime) FollowWithView(*view, room);
        else UpdateCamera(view->cameraId, room);
        CurrentViewIndex = 0;
    }
    // The bounds start inside out, so the first visible port replaces them; with no visible view
    // the differences below stay negative.
    float left = 999999, top = 999999, right = -999999, bottom = -999999;
    // The ports are measured in a second loop, after all the updates, so that changes made by
    // camera scripts count in this frame.
    for (int32_t i = 0; i < ViewCount; ++i) {
        const RoomView* view = room.views[i];
        if (view == nullptr || !view->visible) continue;
        right = std::max(right, float(view->portX) + float(view->portWidth));
        bottom = std::max(bottom, float(view->portY) + float(view->portHeight));
        left = std::min(left, float(view->portX));
        top = std::min(top, float(view->portY));
    }
    // No visible view, or ports of no extent, keep the unit scale rather than divide by it.
    if (right - left > 0) PortScale.x = float(ApplicationSurfaceWidth) / (right - left);
    if (bottom - top > 0) PortScale.y = float(ApplicationSurfaceHeight) / (bottom - top);
}

void DrawApplicationSurface(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
    bool resetStates)
{
    // What the game has queued must be drawn under the game's own states, before they are switched
    // off.
    VertexBuilder_Flush();
    // Leaving here, before a state is touched, means there is nothing to restore.
    if (GR_Surface_GetTexture(surface) < 0) return;
    // The blit runs with these states off; the game's own values come back afterwards, so the
    // next frame still blends, tests depth and fogs as the game set it to.
    constexpr int kBlitStates[] = {RenderState_CullMode, RenderState_DepthTest, RenderState_Lighting,
        RenderState_FogEnable, RenderState_BlendEnable, RenderState_AlphaTest, RenderState_StencilEnable};
    int32_t kept[std::size(kBlitStates)] = {};
    if (resetStates) {
        for (size_t i = 0; i < std::size(kBlitStates); ++i) {
            kept[i] = RenderStates.GetRenderState(kBlitStates[i]);
            RenderStates.SetRenderState(kBlitStates[i], 0);
        }
    }
    const Box box = Letterbox(float(width), float(height), float(GR_Surface_GetWidth(surface)),
        float(GR_Surface_GetHeight(surface)), keepAspect);
    GR_Surface_DrawStretched(surface, float(x) + box.left, float(y) + box.top, box.right - box.left, box.bottom - box.top,
        0xFFFFFF, 1.0f);
    // The blit itself may still be queued; if the states came back first, it would be drawn with
    // the game's blending, fog and depth test.
    VertexBuilder_Flush();
    if (!resetStates) return;
    for (size_t i = 0; i < std::size(kBlitStates); ++i) RenderStates.SetRenderState(kBlitStates[i], kept[i]);
    RenderStates.ApplyAll();
}

// Works out the GUI's view and inverse without touching the device or the shared state. The view
// maps a GUI unit to unit x scale + offset, counted from the window's centre. A 640x360 GUI in a
// 1280x720 window gets scale 2 and offsets -640 and -360, so GUI point 100,50 lands on window
// pixel 200,100.
void GUI_ComputeTransform(Matrix& view, Matrix& inverse, float& scaleX, float& scaleY, float& offsetX,
    float& offsetY)
{
    const float windowWidth = float(WindowWidth()), windowHeight = float(WindowHeight());
    if (GuiSettings.maximise) {
        // Flooring keeps the origin a whole number when the window's size is odd: a width of 1281
        // gives -640, not -640.5.
        offsetX = -std::floor(windowWidth / 2);
        offsetY = -std::floor(windowHeight / 2);
        if (GuiSettings.offsetX != kGuiOffsetUnset) offsetX += GuiSettings.offsetX;
        if (GuiSettings.offsetY != kGuiOffsetUnset) offsetY += GuiSettings.offsetY;
        scaleX = GuiSettings.scaleX;
        scaleY = GuiSettings.scaleY;
    } else {
        const bool surface = ApplicationSurfaceInUse();
        // Bars are left only when the application surface is in use and the aspect is kept;
        // otherwise the GUI spans the whole window.
        const Box box = Letterbox(windowWidth, windowHeight, float(ApplicationSurfaceWidth),
            float(ApplicationSurfaceHeight), surface && GR_Display.keepAspect);
        scaleX = (box.right - box.left) / GuiExtent(GuiSettings.width, ApplicationSurfaceWidth, WindowWidth());
        scaleY = (box.bottom - box.top) / GuiExtent(GuiSettings.height, ApplicationSurfaceHeight, WindowHeight());
        // The box is centred in the window, so minus half its width is its left edge as seen from
        // the centre, bars or not.
        offsetX = -((box.right - box.left) / 2);
        offsetY = -((box.bottom - box.top) / 2);
    }
    // A scale of 0 or NaN from a script, or the endless one of a GUI size of 0, would make the
    // inverse and the cull rectangle meaningless.
    if (scaleX == 0 || !std::isfinite(scaleX)) scaleX = 1.0f;
    if (scaleY == 0 || !std::isfinite(scaleY)) scaleY = 1.0f;
    Matrix_SetIdentity(&view);
    view.m[0] = scaleX;
    view.m[5] = scaleY;
    view.m[12] = offsetX;
    view.m[13] = offsetY;
    // Depth 0 is placed at 16000, near the middle of the 1 to 32000 range of GUI_RestoreView's
    // projection, which leaves room for depths on both sides.
    view.m[14] = 16000.0f;
    Matrix_SetIdentity(&inverse);
    inverse.m[0] = 1.0f / scaleX;
    inverse.m[5] = 1.0f / scaleY;
    // The inverse starts from window pixels counted from the top left, not from the centre, so
    // half the window is taken off too. With a width of 1280, scale 2 and offset -640 this term is
    // 0, and pixel 200 maps to 100.
    inverse.m[12] = -(windowWidth / 2 + offsetX) / scaleX;
    inverse.m[13] = -(windowHeight / 2 + offsetY) / scaleY;
    inverse.m[14] = -1.0f;
}

// The inverse for pointers, the view matrix and the cull rectangle all come from one computation,
// so that mouse positions, drawing and culling agree.
void GUI_UpdateTransform()
{
    Matrix view, inverse;
    float scaleX, scaleY, offsetX, offsetY;
    GUI_ComputeTransform(view, inverse, scaleX, scaleY, offsetX, offsetY);
    std::memcpy(GUI_InverseMatrix, inverse.m, sizeof GUI_InverseMatrix);
    GR_SetMatrices(nullptr, &view, nullptr);
    SetGuiCull(scaleX, scaleY, offsetX, offsetY);
}

void GUI_RestoreView()
{
    SetWindowViewport();
    Matrix projection;
    // The negative height makes y grow downwards, as window pixels do.
    Matrix_BuildOrtho(&projection, float(WindowWidth()), -float(WindowHeight()), 1.0f, 32000.0f);
    GR_SetMatrices(nullptr, nullptr, &projection);
    GUI_UpdateTransform();
}

void Draw_Frame()
{
    const ProfileScope section(ProfileKind_Section, ProfileSection_DrawRoom);
    ApplicationSurfaceActive = ApplicationSurfaceEnabled;
    KeepApplicationSurface();
    SetWindowViewport();
    SetViewArea(0, 0, float(WindowWidth()), float(WindowHeight()), 0);
    // The pre-draw event runs at the unit scale, which UpdateViews then replaces if a visible view
    // has a port with extent.
    PortScale = {};
    const RoomDrawFacts room = RoomDraw_Facts();
    const bool cleared = DrawInstancesForEventClearing(WindowRect(), DrawEvent_PreDraw, room.clearDisplay);
    bool clearBeforePostDraw = false;
    // With the surface in use, the window's clear waits until just before the post-draw event.
    // Without it the room is drawn straight onto the window, so the clear has to come first or it
    // would erase the room.
    if (room.clearDisplay && !cleared) {
        if (ApplicationSurfaceInUse()) clearBeforePostDraw = true;
        else GR_Draw_Clear(ColourWithAlpha(GR_Window_GetColour(), 0xFF));
    }
    const bool pushed = ApplicationSurfaceInUse() && Surface_PushTarget(0, ApplicationSurfaceId);
    UpdateViews();
    // This comes after UpdateViews so that the pointer mappings use the positions the views are
    // drawn at.
    View_UpdateWindowViews(room);
    if (!room.exists || !room.hasLayers) RoomDraw_SortLegacyTiles();
    if (room.exists) DrawRoom(room);
    if (pushed) Surface_PopTarget();

    SetWindowViewport();
    GR_SetView2D(0, 0, float(WindowWidth()), float(WindowHeight()), 0);
    // The views' scale is set aside so that the post-draw event sees the unit scale, and is put
    // back once the stack is found balanced.
    const PortScaleRecord viewsScale = PortScale;
    PortScale = {};
    if (clearBeforePostDraw) GR_Draw_Clear(ColourWithAlpha(GR_Window_GetColour(), 0xFF));
    DrawInstancesForEvent(WindowRect(), DrawEvent_PostDraw);
    // If a surface were still set as the target, the application surface, the GUI and the cursor
    // would be drawn onto it instead of the window, so the frame ends here.
    if (Surface_StackDepth() != 0) {
        ScriptError("%s", UnbalancedStack);
        return;
    }
    PortScale = viewsScale;
    if (NewRuntime) SetDrawDepth(0);
    if (ApplicationSurfaceInUse() && ApplicationSurfaceDrawEnabled) {
        DrawApplicationSurface(ApplicationSurfaceId, 0, 0, WindowWidth(), WindowHeight(), GR_Display.keepAspect, true);
    }
    {
        // The block closes before the cursor is drawn, so the GUI flag is already off by then.
        const GuiPass gui;
        GUI_RestoreView();
        // A copy is kept because a GUI size set during one of these events recomputes ViewCull;
        // all three events get the rectangle the pass began with.
        const ViewCullRect guiRect = ViewCull;
        DrawInstancesForEvent(guiRect, DrawEvent_GuiBegin);
        DrawInstancesForEvent(guiRect, DrawEvent_Gui);
        DrawInstancesForEvent(guiRect, DrawEvent_GuiEnd);
    }
    DrawCursor();
    CurrentViewIndex = 0;
    // The last queued vertices, the cursor's among them, have to be drawn before the frame capture
    // runs.
    VertexBuilder_Flush();
    FrameCapture_AfterRoomDraw();
}

// Fits the window to the room or, with views on, to the furthest right and bottom edges of the
// visible ports, but at least 8x8. Ports at 0 and 640, each 640 wide, ask for a width of 1280.
void SetWindowSizeFromRoom()
{
    const RoomDrawFacts room = RoomDraw_Facts();
    if (!room.exists) return;
    int32_t width = room.width, height = room.height;
    if (room.viewsEnabled) {
        width = 8, height = 8;
        for (int32_t i = 0; i < ViewCount; ++i) {
            const RoomView* view = room.views[i];
            if (view == nullptr || !view->visible) continue;
            width = std::max(width, view->portX + view->portWidth);
            height = std::max(height, view->portY + view->portHeight);
        }
    }
    // A display size of 0 or less sets no limit, since it would otherwise shrink the window to
    // nothing.
    if (GR_Display.display.width > 0) width = std::min(width, GR_Display.display.width);
    if (GR_Display.display.height > 0) height = std::min(height, GR_Display.display.height);
    // The window is left alone when its saved windowed size already matches.
    if (width != GR_Display.savedWindowed.width || height != GR_Display.savedWindowed.height)
        GR_Window_SetSize(width, height);
}

namespace {

// A camera's matrix, its view rebuilt first when it changed; false when no camera has the id.
bool CameraMatrix(int32_t cameraId, float matrix[16], const Matrix CCamera::*which)
{
    CCamera* camera = CameraManager.GetCamera(cameraId);
    // The caller's matrix is left as it was when there is no such camera.
    if (camera == nullptr) return false;
    if (camera->viewDirty) camera->RebuildFromView();
    std::memcpy(matrix, (camera->*which).m, sizeof (camera->*which).m);
    return true;
}

}  // namespace

bool Camera_GetViewProjection(int32_t cameraId, float matrix[16])
{
    return CameraMatrix(cameraId, matrix, &CCamera::viewProjection);
}

bool Camera_GetInverseViewProjection(int32_t cameraId, float matrix[16])
{
    return CameraMatrix(cameraId, matrix, &CCamera::invViewProjection);
}

