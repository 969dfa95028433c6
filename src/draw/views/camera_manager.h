// The camera manager: the cameras that room views look through, by id (the slot), the default
// camera that full-window and surface areas are drawn through, the active camera and the cameras
// of the running room's eight views. Rooms make one per view of their data and clone them for
// run-time rooms. Main thread only.
// Invariants: run-time cameras are searched from after the last camera the room data made, so
// they never take a room-view camera's id; a camera's id is its slot; the active and view cameras
// are cameras of the table or none.
#pragma once

#include "draw/views/camera.h"
#include "gfx/textures/surface_stack.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class IBuffer;
struct RoomView;

class CCameraManager {
public:
    // A camera in the first free slot from the search base; the table doubles when full.
    CCamera* CreateCamera();
    // A camera with the view's rectangle, borders, speeds and followed object, looking at its centre.
    CCamera* CreateFromView(const RoomView& view);
    // A new camera copying camera `id`; null when the id names none.
    CCamera* CloneCamera(int32_t id);
    CCamera* GetCamera(int32_t id) const;
    // The slot of camera `id`, -1 when there is none.
    int32_t IndexOfId(int32_t id) const;
    // The cameras made so far belong to room data.
    void MarkRoomDataCameras();
    // At room end: the cameras cloned for the room whose room does not keep them.
    void DestroyRoomCameras();
    // Every camera; no active, default or view camera remains.
    void DestroyAll();
    // Nothing for an id that names no camera; destroying the active camera leaves none active.
    void DestroyById(int32_t id, RoomView* const* views);
    // Puts the camera into slot `index` (any camera there is destroyed), its id becoming the
    // index; -1 takes a free slot as CreateCamera does.
    void InsertAt(CCamera* camera, int32_t index, RoomView* const* views);
    // View camera 0 is the default camera, 1 to 8 the cameras of the room's views (null: no room).
    void RebindViewCameras(RoomView* const* views);
    void BeginRoom(RoomView* const* views);
    void EndRoom();
    // The camera block of a saved game: the slot count, then per slot a presence flag and, for a
    // camera, its id, matrices, view fields, target, script indices (a method saves as -1) and flags.
    void Serialise(IBuffer* writer) const;
    // The block is read whole into a table of its own, then adopted. A damaged block (a read past
    // the end, a slot count the bytes left cannot hold, an id outside the slots) answers false
    // and leaves every camera as it was.
    bool Deserialise(IBuffer* reader);
    // Reads the block into this manager, which holds no camera yet; after a failure the caller
    // destroys what was read (DestroyAll). A saved game's load reads its cameras this way.
    bool ReadBlock(IBuffer* reader);
    // Every camera is destroyed, then the staged manager's cameras take their places with their
    // ids; the staged manager is left empty. The default camera stays the default when the staged
    // table holds a camera at its id; no camera is active or a view camera after.
    void Adopt(CCameraManager& staged);
    void SetActive(int32_t id) { active_ = id == -1 ? nullptr : GetCamera(id); }
    CCamera* Active() const { return active_; }
    CCamera* ViewCamera(size_t index) const { return viewCameras_[index]; }

    int32_t defaultCameraId = -1;

private:
    size_t FreeSlot();
    void Destroy(size_t slot);

    std::vector<CCamera*> cameras_;
    size_t searchBase_ = 0;
    CCamera* active_ = nullptr;
    std::array<CCamera*, 9> viewCameras_{};
};

extern CCameraManager CameraManager;

// A new camera made the default camera (game data load, camera mode).
void Camera_CreateDefault();
// Aims the default camera at the rectangle and makes it the active camera.
void SetViewAreaViaCamera(float x, float y, float width, float height, float angle);

// What the surface stack asks of the cameras (Surface_SetCameraHooks). The camera that draws is
// the active one: the room draw makes each view's camera active while the view draws, and the
// default camera while a room without views draws.
bool View_SaveActiveCamera(SurfaceCameraView* saved);
bool View_SetCameraArea(float x, float y, float width, float height, float angle);
bool View_RestoreActiveCamera(const SurfaceCameraView& saved);
