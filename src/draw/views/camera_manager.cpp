#include "draw/views/camera_manager.h"

#include "draw/views/room_view.h"

CCameraManager CameraManager;

CCamera* CCameraManager::CreateCamera()
{
    size_t slot = searchBase_;
    while (slot < cameras_.size() && cameras_[slot] != nullptr) ++slot;
    if (slot >= cameras_.size()) cameras_.resize(cameras_.empty() ? 16 : cameras_.size() * 2, nullptr);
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
    return camera;
}

CCamera* CCameraManager::CloneCamera(int32_t id)
{
    const CCamera* source = GetCamera(id);
    if (source == nullptr) return nullptr;
    const CCamera copy = *source;
    CCamera* camera = CreateCamera();
    const int32_t newId = camera->id;
    *camera = copy;
    camera->id = newId;
    return camera;
}

CCamera* CCameraManager::GetCamera(int32_t id) const
{
    if (id < 0 || size_t(id) >= cameras_.size()) return nullptr;
    return cameras_[size_t(id)];
}

void CCameraManager::MarkRoomDataCameras()
{
    searchBase_ = 0;
    for (size_t slot = 0; slot < cameras_.size(); ++slot) {
        if (cameras_[slot] != nullptr) searchBase_ = slot + 1;
    }
}

void CCameraManager::DestroyRoomCameras()
{
    for (CCamera*& camera : cameras_) {
        if (camera == nullptr || !camera->forRoom || camera->keepWithRoom) continue;
        delete camera;
        camera = nullptr;
    }
}

void CCameraManager::DestroyAll()
{
    for (CCamera* camera : cameras_) delete camera;
    std::vector<CCamera*>().swap(cameras_);
    searchBase_ = 0;
}
