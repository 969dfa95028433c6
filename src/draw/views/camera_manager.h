// The camera manager: the cameras that room views look through, by id (the slot). Rooms make one
// per view of their data and clone them for run-time rooms. Until the view system is built a
// camera keeps only what a view record gives it. Main thread only.
// Invariant: run-time cameras are searched from after the last camera the room data made, so
// they never take a room-view camera's id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RoomView;

struct CCamera {
    int32_t id = -1;
    float viewX = 0;
    float viewY = 0;
    float viewWidth = 0;
    float viewHeight = 0;
    int32_t hborder = 0;
    int32_t vborder = 0;
    int32_t hspeed = 0;
    int32_t vspeed = 0;
    int32_t followObject = -1;
    bool forRoom = false;       // cloned for a run-time room's view
    bool keepWithRoom = false;  // that room is persistent, so the camera outlives its room end

    int32_t GetID() const { return id; }
};

class CCameraManager {
public:
    // A camera in the first free slot from the search base; the table doubles when full.
    CCamera* CreateCamera();
    // A camera with the view's rectangle, borders, speeds and followed object.
    CCamera* CreateFromView(const RoomView& view);
    // A new camera copying camera `id`; null when the id names none.
    CCamera* CloneCamera(int32_t id);
    CCamera* GetCamera(int32_t id) const;
    // The cameras made so far belong to room data.
    void MarkRoomDataCameras();
    // At room end: the cameras cloned for the room whose room does not keep them.
    void DestroyRoomCameras();
    void DestroyAll();

private:
    std::vector<CCamera*> cameras_;
    size_t searchBase_ = 0;
};

extern CCameraManager CameraManager;
