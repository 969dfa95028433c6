/*
 * Turns a camera's rectangle into view and projection matrices, hands them to the renderer and
 * shows the camera's script values to the collector. SetViewMat and SetProjMat both end in Derive,
 * so the product, the inverses and is2D follow the stored pair. Apply first rebuilds from the view
 * fields when viewDirty is set, then works out the cull rectangle from the inverses.
 * SetCameraViewArea reuses the matrices of a 2D area found in a cache shared by the cameras passed
 * to it.
 */
#include "draw/views/camera.h"

#include "core/gc/garbage_collector.h"
#include "core/values/value_compare.h"
#include "core/values/value_copy.h"
#include "draw/frame/script_ref_check.h"
#include "gfx/state/transforms.h"

#include <algorithm>
#include <array>
#include <cmath>

KWObjectBase* CameraCallbackSelf = nullptr;

namespace {

constexpr float RadiansToDegrees = 360.0f / (2.0f * 3.1415927f);

struct CameraPoint {
    float x, y;
};

// A clip-space point taken back into the room through the matrix (row vector, w divided out).
CameraPoint Unproject(const Matrix& m, float x, float y)
{
    const float* e = m.m;
    // The point's z is taken as 0, so the third matrix row drops out.
    const float rx = x * e[0] + y * e[4] + e[12], ry = x * e[1] + y * e[5] + e[13];
    const float w = x * e[3] + y * e[7] + e[15];
    return w != 0 ? CameraPoint{rx / w, ry / w} : CameraPoint{rx, ry};
}

// 0 degrees gives (0, 1, 0) and 90 degrees gives (-1, 0, 0).
Vector3 UpVector(float degrees)
{
    const float a = degrees * kDegreesToRadians;
    return {std::sin(-a), std::cos(-a), 0.0f};
}

bool Close(float a, float b) { return std::fabs(double(a) - double(b)) <= MathEpsilon; }

// The camera here only holds what CopyViewFrom copies; its id and scripts keep their initial
// values.
struct CachedArea {
    CCamera camera;
    int64_t stamp = -1;  // -1: free
};

std::array<CachedArea, 16> ViewAreaCache;
int64_t ViewAreaUses = 0;

}  // namespace

Camera_GCProxy::Camera_GCProxy(CCamera* owner) : camera(owner)
{
    objectKind = ObjectKind_Container;
    GcRegisterObject(this);
    GcAddRoot(this);
}

Camera_GCProxy::~Camera_GCProxy() = default;

bool Camera_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount)
{
    // After Detach the camera is null, so a mark in that state never reads a destroyed camera.
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    if (camera != nullptr) {
        GcMarkValue(&camera->beginScript);
        GcMarkValue(&camera->endScript);
        GcMarkValue(&camera->updateScript);
    }
    return true;
}

void Camera_GCProxy::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void Camera_GCProxy::FreeOnThread(bool keepMap, DeferralList* list)
{
    FreeMembers(keepMap, list);
    delete this;
}

void Camera_GCProxy::Detach()
{
    camera = nullptr;
    GcRemoveRoot(this);
}

CCamera::CCamera()
{
    // Identity has a 0 at m[11], so a camera whose projection is still this one rebuilds as
    // orthographic.
    for (Matrix* m : {&projection, &view, &viewProjection, &invProjection, &invView, &invViewProjection})
        Matrix_SetIdentity(m);
}

CCamera::~CCamera()
{
    // Detached first, so that the proxy no longer points at the values freed below.
    if (proxy != nullptr) proxy->Detach();
    RValueFree(&beginScript);
    RValueFree(&endScript);
    RValueFree(&updateScript);
}

void CCamera::StoreScript(RValue& slot, const RValue& value)
{
    // A method needs the proxy for the collector to see it.
    if (proxy == nullptr && RValueKind(&value) == ValueKind_Object) proxy = new Camera_GCProxy(this);
    GcOwnerPush(proxy);
    RValueAssign(&slot, &value);
    GcOwnerPop(1);
}

void CCamera::SetBeginScript(const RValue& value)
{
    if (ValidateScriptRef(&value, "camera_set_begin_script")) StoreScript(beginScript, value);
}

void CCamera::SetEndScript(const RValue& value)
{
    if (ValidateScriptRef(&value, "camera_set_end_script")) StoreScript(endScript, value);
}

void CCamera::SetUpdateScript(const RValue& value)
{
    if (ValidateScriptRef(&value, "camera_set_update_script")) StoreScript(updateScript, value);
}

void CCamera::BuildOrthoFromView(float cx, float cy)
{
    // With the eye at z = -16000, a depth range of 0 to 32000 covers room depths from -16000 to
    // 16000.
    Matrix look, ortho;
    Matrix_BuildLookAt(&look, {cx, cy, -16000.0f}, {cx, cy, 0.0f}, UpVector(angle));
    Matrix_BuildOrtho(&ortho, viewWidth, viewHeight, 0.0f, 32000.0f);
    SetViewMat(look);
    SetProjMat(ortho);
    viewDirty = false;
}

void CCamera::BuildPerspectiveFromView(float cx, float cy)
{
    Matrix look, perspective;
    Matrix_BuildLookAt(&look, {cx, cy, -viewWidth}, {cx, cy, 0.0f}, UpVector(angle));
    // The frustum is 1 wide at distance 1, so at z = 0, viewWidth away, it is viewWidth wide: for
    // 640 by 480 the height ratio 0.75 gives 480 there.
    Matrix_BuildPerspective(&perspective, 1.0f, -(viewHeight / viewWidth), 1.0f, 32000.0f);
    SetViewMat(look);
    SetProjMat(perspective);
    viewDirty = false;
}

void CCamera::RebuildFromView()
{
    const float cx = viewX + viewWidth / 2, cy = viewY + viewHeight / 2;
    // m[11] carries z into w and is 0 for an orthographic projection. Only this form survives;
    // both matrices are replaced.
    if (projection.m[2 * 4 + 3] == 0) BuildOrthoFromView(cx, cy);
    else BuildPerspectiveFromView(cx, cy);
}

void CCamera::SetViewMat(const Matrix& matrix)
{
    view = invView = matrix;
    Matrix_Invert(&invView);
    Derive();
}

void CCamera::SetProjMat(const Matrix& matrix)
{
    projection = invProjection = matrix;
    Matrix_Invert(&invProjection);
    Derive();
}

void CCamera::Derive()
{
    // Row vectors pass through the view first, so the order of the factors matters.
    Matrix_Multiply(&viewProjection, &view, &projection);
    invViewProjection = viewProjection;
    Matrix_Invert(&invViewProjection);
    UpdateIs2D();
}

void CCamera::UpdateIs2D()
{
    const float* p = projection.m;
    const float* v = view.m;
    // View x and y must not reach depth, yet a turn about z still counts as 2D. The tests are
    // exact: a tiny non-zero term makes the camera 3D.
    is2D = p[2 * 4 + 3] == 0 && p[1 * 4 + 0] == 0 && p[2 * 4 + 0] == 0 && p[0 * 4 + 1] == 0 && p[2 * 4 + 1] == 0 &&
           p[0 * 4 + 2] == 0 && p[1 * 4 + 2] == 0 && v[0 * 4 + 2] == 0 && v[1 * 4 + 2] == 0;
}

void CCamera::Apply()
{
    if (viewDirty) RebuildFromView();
    // A perspective projection keeps this unit rectangle, so SetCameraViewArea sets the cull
    // rectangle again after Apply.
    ViewArea area{0, 0, 1, 1, 0};
    if (projection.m[2 * 4 + 3] == 0) {
        // The distances between opposite edge midpoints give the size even when the view is
        // turned.
        const CameraPoint left = Unproject(invViewProjection, -1, 0), right = Unproject(invViewProjection, 1, 0);
        const CameraPoint bottom = Unproject(invViewProjection, 0, -1), top = Unproject(invViewProjection, 0, 1);
        const float width = std::hypot(right.x - left.x, right.y - left.y);
        const float height = std::hypot(top.x - bottom.x, top.y - bottom.y);
        const float vx = top.x - bottom.x, vy = top.y - bottom.y, length = std::hypot(vx, vy);
        // acos covers only 0 to 180 degrees, so a negative x is mirrored: a top direction of (-1,
        // 0) gives 90, then 270. The clamp keeps a rounded ratio just above 1 from giving NaN.
        float radians = length > 0 ? std::acos(std::clamp(vy / length, -1.0f, 1.0f)) : 0.0f;
        if (length > 0 && vx / length < 0) radians = 2.0f * 3.1415927f - radians;
        area = {invView.m[12] - width / 2, invView.m[13] - height / 2, width, height, radians * RadiansToDegrees};
    }
    GR_SetViewCullRect(area.x, area.y, area.width, area.height, area.angle);
    // Only a copy is flipped, so the stored projection still matches its inverses.
    Matrix flipped = projection;
    for (int row = 0; row < 4; ++row) flipped.m[row * 4 + 1] = -flipped.m[row * 4 + 1];
    GR_SetMatrices(nullptr, &view, &flipped);
}

void CCamera::CopyViewFrom(const CCamera& other)
{
    projection = other.projection;
    view = other.view;
    viewProjection = other.viewProjection;
    invProjection = other.invProjection;
    invView = other.invView;
    invViewProjection = other.invViewProjection;
    viewX = other.viewX;
    viewY = other.viewY;
    viewWidth = other.viewWidth;
    viewHeight = other.viewHeight;
    angle = other.angle;
    is2D = other.is2D;
}

void SetCameraViewArea(float x, float y, float width, float height, float angle, CCamera* camera)
{
    if (camera == nullptr) return;
    const int64_t stamp = ++ViewAreaUses;
    if (!camera->is2D) {
        camera->viewX = x, camera->viewY = y, camera->viewWidth = width, camera->viewHeight = height;
        camera->angle = angle;
        camera->BuildPerspectiveFromView(x + width / 2, y + height / 2);
        camera->Apply();
        GR_SetViewCullRect(x, y, width, height, angle);
        return;
    }
    for (CachedArea& entry : ViewAreaCache) {
        const CCamera& cached = entry.camera;
        // Free entries are passed over before their stale fields are compared.
        if (entry.stamp < 0 || !Close(cached.viewHeight, height) || !Close(cached.viewWidth, width) ||
            !Close(cached.viewX, x) || !Close(cached.viewY, y) || !Close(cached.angle, angle))
            continue;
        entry.stamp = stamp;
        camera->CopyViewFrom(cached);
        camera->Apply();
        return;
    }
    camera->viewX = x, camera->viewY = y, camera->viewWidth = width, camera->viewHeight = height;
    camera->angle = angle;
    camera->BuildOrthoFromView(x + width / 2, y + height / 2);
    camera->Apply();
    // A free entry is taken first, else the one with the lowest stamp. If calls 1 to 16 fill the
    // cache and call 17 hits the first area, a new area in call 18 replaces the entry stamped 2.
    auto slot = std::find_if(ViewAreaCache.begin(), ViewAreaCache.end(), [](const CachedArea& e) { return e.stamp < 0; });
    if (slot == ViewAreaCache.end()) {
        slot = std::min_element(ViewAreaCache.begin(), ViewAreaCache.end(),
            [](const CachedArea& a, const CachedArea& b) { return a.stamp < b.stamp; });
    }
    slot->camera.CopyViewFrom(*camera);
    slot->stamp = stamp;
}

void Camera_ClearViewAreaCache()
{
    // The matrices stay in place but a negative stamp keeps them from matching.
    for (CachedArea& entry : ViewAreaCache) entry.stamp = -1;
}
