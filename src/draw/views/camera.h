// A camera: a rectangle of the room (position, size, angle) turned into a view and a projection
// matrix, with the border, speed and target by which it follows an instance. Applying it makes
// the renderer look through it and sets the view area and the cull rectangle. Main thread only.
// Invariant: after SetViewMat or SetProjMat the view-projection matrix and the three inverses
// belong to the stored view and projection.
#pragma once

#include "core/objects/kw_object_base.h"
#include "core/values/value.h"
#include "gfx/state/matrix.h"

#include <cstdint>

struct CCamera;

// The object used as self and other when camera scripts run; made at room start.
extern KWObjectBase* CameraCallbackSelf;

// The script-visible object through which the collector sees a camera's script values: a root
// while it belongs to its camera.
class Camera_GCProxy : public KWObjectBase {
public:
    explicit Camera_GCProxy(CCamera* owner);
    ~Camera_GCProxy() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;
    // The camera is going: the proxy is left to the collector.
    void Detach();

    CCamera* camera;
};

struct CCamera {
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    int32_t id = -1;
    float viewX = 0;
    float viewY = 0;
    float viewWidth = 0;
    float viewHeight = 0;
    float angle = 0;  // degrees
    int32_t hborder = 0;
    int32_t vborder = 0;
    int32_t hspeed = 0;  // negative: unlimited
    int32_t vspeed = 0;
    int32_t followObject = -1;  // an instance id (above 99999) or an object index; -1 none
    bool forRoom = false;       // cloned for a run-time room's view
    bool keepWithRoom = false;  // that room is persistent, so the camera outlives its room end
    bool is2D = true;
    bool viewDirty = false;  // the view fields changed since the matrices were built from them

    Matrix projection, view, viewProjection, invProjection, invView, invViewProjection;
    // Script indices (-1 none) or methods: run before and after the view draws, and instead of
    // following the target.
    RValue beginScript = RValue_Real(-1);
    RValue endScript = RValue_Real(-1);
    RValue updateScript = RValue_Real(-1);
    Camera_GCProxy* proxy = nullptr;

    int32_t GetID() const { return id; }
    // Looks at (cx, cy) from z = -16000, turned by the angle: orthographic of the view's size.
    void BuildOrthoFromView(float cx, float cy);
    // Looks at (cx, cy) from z = -width: perspective.
    void BuildPerspectiveFromView(float cx, float cy);
    // The form the projection has, around the view rectangle's centre.
    void RebuildFromView();
    void SetViewMat(const Matrix& matrix);
    void SetProjMat(const Matrix& matrix);
    void UpdateIs2D();
    // The renderer's view and projection (room y downwards), the view area and the cull rectangle.
    void Apply();
    // The matrices and the view rectangle and angle of another camera.
    void CopyViewFrom(const CCamera& other);
    const Matrix& GetInvViewProjMat() const { return invViewProjection; }
    // A value that is no script reference is reported and not stored.
    void SetBeginScript(const RValue& value);
    void SetEndScript(const RValue& value);
    void SetUpdateScript(const RValue& value);
    // Stores without the check (a clone's copy of its source's scripts).
    void StoreScript(RValue& slot, const RValue& value);

private:
    void Derive();
};

// Aims the camera at a room rectangle and applies it; nothing without a camera. The matrices of the
// last 16 distinct 2D areas are kept, the least recently used making room for a new one.
void SetCameraViewArea(float x, float y, float width, float height, float angle, CCamera* camera);
// Drops every cached area (game data load).
void Camera_ClearViewAreaCache();
