/*
 * Keeps the cameras in a table of owned pointers whose slot number is the camera's id. New cameras
 * go through FreeSlot, and removals go through Destroy, which clears the active, view and default
 * references before it deletes. Rebinding looks the view cameras up again by id when a room begins
 * and after a camera is inserted or destroyed by id. The free functions at the end work on the
 * default camera or on whichever camera is active.
 */
#include "draw/views/camera_manager.h"

#include "draw/views/room_view.h"

#include <algorithm>

CCameraManager CameraManager;

// Scans from searchBase_, so holes below it are not reused. A full table of 16 yields slot 16 and
// grows to 32; an empty one yields slot 0 and starts with 16 entries.
size_t CCameraManager::FreeSlot()
{
    size_t slot = searchBase_;
    while (slot < cameras_.size() && cameras_[slot] != nullptr) ++slot;
    if (slot >= cameras_.size()) cameras_.resize(cameras_.empty() ? 16 : cameras_.size() * 2, nullptr);
    return slot;
}

CCamera* CCameraManager::CreateCamera()
{
    const size_t slot = FreeSlot();
    auto* camera = new CCamera();
    camera->id = int32_t(slot);
    cameras_[slot] = camera;
    return camera;
}

CCamera* CCameraManager::CreateFromView(const RoomView& view)
{
    CCamera* camera = CreateCamera();
    camera->viewX = view.viewX;
    camera->viewY = view.viewY;
    camera->viewWidth = view.viewWidth;
    camera->viewHeight = view.viewHeight;
    camera->hborder = view.hborder;
    camera->vborder = view.vborder;
    camera->hspeed = view.hspeed;
    camera->vspeed = view.vspeed;
    camera->followObject = view.followObject;
    // The aim point is the centre, not the corner: viewX 100 with width 640 gives 420.
    camera->BuildOrthoFromView(view.viewX + view.viewWidth / 2, view.viewY + view.viewHeight / 2);
    return camera;
}

CCamera* CCameraManager::CloneCamera(int32_t id)
{
    const CCamera* source = GetCamera(id);
    if (source == nullptr) return nullptr;
    // The source pointer survives this call even if the table grows, because growth moves the
    // pointers and not the cameras.
    CCamera* camera = CreateCamera();
    camera->CopyViewFrom(*source);
    camera->hborder = source->hborder;
    camera->vborder = source->vborder;
    camera->hspeed = source->hspeed;
    camera->vspeed = source->vspeed;
    camera->followObject = source->followObject;
    camera->forRoom = source->forRoom;
    camera->keepWithRoom = source->keepWithRoom;
    camera->viewDirty = source->viewDirty;
    camera->StoreScript(camera->beginScript, source->beginScript);
    camera->StoreScript(camera->endScript, source->endScript);
    camera->StoreScript(camera->updateScript, source->updateScript);
    return camera;
}

CCamera* CCameraManager::GetCamera(int32_t id) const
{
    if (id < 0 || size_t(id) >= cameras_.size()) return nullptr;
    return cameras_[size_t(id)];
}

int32_t CCameraManager::IndexOfId(int32_t id) const { return GetCamera(id) != nullptr ? id : -1; }

// The last occupied slot decides: cameras in slots 0, 1 and 4 set the base to 5, and slots 2 and 3
// stay empty.
void CCameraManager::MarkRoomDataCameras()
{
    searchBase_ = 0;
    for (size_t slot = 0; slot < cameras_.size(); ++slot) {
        if (cameras_[slot] != nullptr) searchBase_ = slot + 1;
    }
}

// The slot must lie inside the table. An empty slot does nothing, so callers need not test for one
// first.
void CCameraManager::Destroy(size_t slot)
{
    CCamera* camera = cameras_[slot];
    if (camera == nullptr) return;
    if (active_ == camera) active_ = nullptr;
    // One camera can be bound to several views, so the loop goes through the whole array.
    for (CCamera*& viewCamera : viewCameras_)
        if (viewCamera == camera) viewCamera = nullptr;
    if (camera->id == defaultCameraId) defaultCameraId = -1;
    delete camera;
    cameras_[slot] = nullptr;
}

void CCameraManager::DestroyRoomCameras()
{
    for (size_t slot = 0; slot < cameras_.size(); ++slot) {
        const CCamera* camera = cameras_[slot];
        if (camera != nullptr && camera->forRoom && !camera->keepWithRoom) Destroy(slot);
    }
}

void CCameraManager::DestroyAll()
{
    for (size_t slot = 0; slot < cameras_.size(); ++slot) Destroy(slot);
    // Swapping with a temporary also frees the storage, which clear() would keep.
    std::vector<CCamera*>().swap(cameras_);
    searchBase_ = 0;
    active_ = nullptr;
    viewCameras_ = {};
    defaultCameraId = -1;
}

void CCameraManager::DestroyById(int32_t id, RoomView* const* views)
{
    // Destroy does not check its index, so an id outside the table has to stop here.
    if (GetCamera(id) == nullptr) return;
    Destroy(size_t(id));
    RebindViewCameras(views);
}

// Takes ownership of the camera unless it returns early on a null camera or an index below -1. The
// camera must not already be in the target slot, because the occupant is deleted before the
// pointer is stored.
void CCameraManager::InsertAt(CCamera* camera, int32_t index, RoomView* const* views)
{
    if (camera == nullptr || index < -1) return;
    if (index == -1) index = int32_t(FreeSlot());
    // With 16 slots and index 40 the new size is the larger of 32 and 56.
    if (size_t(index) >= cameras_.size())
        cameras_.resize(std::max(cameras_.size() * 2, size_t(index) + 16), nullptr);
    Destroy(size_t(index));
    camera->id = index;
    cameras_[size_t(index)] = camera;
    RebindViewCameras(views);
}

void CCameraManager::RebindViewCameras(RoomView* const* views)
{
    if (views == nullptr) return;
    viewCameras_[0] = GetCamera(defaultCameraId);
    // The array behind views must have eight entries; view i goes to entry i + 1, and a cameraId
    // of -1 resolves to null.
    for (size_t i = 0; i < 8; ++i) viewCameras_[i + 1] = views[i] != nullptr ? GetCamera(views[i]->cameraId) : nullptr;
}

void CCameraManager::BeginRoom(RoomView* const* views) { RebindViewCameras(views); }

void CCameraManager::EndRoom()
{
    DestroyRoomCameras();
    // Cameras that outlive the room lose their active and view roles too.
    active_ = nullptr;
    viewCameras_ = {};
}

void Camera_CreateDefault() { CameraManager.defaultCameraId = CameraManager.CreateCamera()->id; }

void SetViewAreaViaCamera(float x, float y, float width, float height, float angle)
{
    SetCameraViewArea(x, y, width, height, angle, CameraManager.GetCamera(CameraManager.defaultCameraId));
    CameraManager.SetActive(CameraManager.defaultCameraId);
}

bool View_SaveActiveCamera(SurfaceCameraView* saved)
{
    const CCamera* camera = CameraManager.Active();
    // Nothing is written to saved in this case.
    if (camera == nullptr) return false;
    *saved = {camera->viewX, camera->viewY, camera->viewWidth, camera->viewHeight, camera->angle, camera->view,
        camera->projection};
    return true;
}

bool View_SetCameraArea(float x, float y, float width, float height, float angle)
{
    CCamera* camera = CameraManager.Active();
    if (camera == nullptr) return false;
    SetCameraViewArea(x, y, width, height, angle, camera);
    return true;
}

// The area first, as any aim does, then the matrices the camera had, which a script may have set
// apart from its area.
bool View_RestoreActiveCamera(const SurfaceCameraView& saved)
{
    // The values go to the camera active now, which need not be the one they were read from.
    CCamera* camera = CameraManager.Active();
    if (camera == nullptr) return false;
    SetCameraViewArea(saved.x, saved.y, saved.width, saved.height, saved.angle, camera);
    camera->SetViewMat(saved.view);
    camera->SetProjMat(saved.projection);
    camera->Apply();
    return true;
}
