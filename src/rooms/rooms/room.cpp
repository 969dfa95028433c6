// The room record's life: construction with its slots and maps, reset to the defaults, and
// teardown, which sends the clean-up event to the instances it still holds.
#include "rooms/rooms/room.h"

#include "core/data_image/game_data.h"
#include "core/data_image/game_header.h"
#include "core/memory/memory_manager.h"
#include "motion/physics/physics_world.h"
#include "rooms/rooms/carried_instances.h"
#include "rooms/rooms/room_events.h"
#include "rooms/rooms/room_internal.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"

#include <functional>

CRoom* CurrentRoom = nullptr;

RoomInstanceLists* CurrentRoomInstances() { return CurrentRoom; }

// Wraps the one instance in a span over the local parameter; a room must be current, as the
// pointer is not checked.
void CurrentRoom_ResortInstance(CInstance* instance) { CurrentRoom->ResortInstances({&instance, 1}); }

CInstance* LayerScriptInstance = nullptr;

namespace {

// Puts a view back to its defaults but keeps its surface id. The camera id is kept only with the
// older runtime; with the newer one it becomes -1 until ReadViews makes a camera.
void ResetView(RoomView& view)
{
    const int32_t surfaceId = view.surfaceId;
    const int32_t cameraId = view.cameraId;
    view = RoomView{.viewWidth = 640, .viewHeight = 480, .portWidth = 640, .portHeight = 480, .hborder = 32,
                    .vborder = 32, .hspeed = -1, .vspeed = -1, .followObject = -1};
    view.surfaceId = surfaceId;
    view.cameraId = NewRuntime ? -1 : cameraId;
}

// True when the instance carries none of the flags in `skipped`; a single one of them is enough to
// leave it out.
bool NeedsCleanUp(const CInstance* instance, uint32_t skipped) { return (instance->flags & skipped) == 0; }

}  // namespace

void Room_CleanUpInstance(CInstance* instance)
{
    // Set before the event, so code the event runs already sees the instance as being destroyed.
    instance->flags |= InstanceFlag_DestroyStarted;
    RoomEvents_CleanUp(instance);
}

CRoom::CRoom()
{
    // The slots and views must exist before Reset(), which writes the defaults through these
    // pointers.
    for (RoomBackgroundSlot*& slot : backgrounds) slot = new RoomBackgroundSlot();
    for (RoomView*& view : views) view = new RoomView();
    Reset();
}

CRoom::~CRoom()
{
    CRoom* previous = CurrentRoom;
    // Clean-up events and the freeing below run with this room as the current one; the previous
    // room is put back at the end.
    CurrentRoom = this;
    RunCleanUpEvents();
    // Carried instances outlive the room, so they are taken out of its lists before
    // ClearContents() frees what the lists still hold.
    for (const CarriedInstance& carried : CarriedInstances) {
        if (Holds(carried.instance)) RemoveCarriedInstance(carried.instance);
    }
    MemoryManager_Free(name);
    ClearContents();
    for (RoomBackgroundSlot* slot : backgrounds) delete slot;
    for (RoomView* view : views) delete view;
    delete physicsWorld;
    // A room deleted while it was current must not be put back, as the pointer would dangle.
    CurrentRoom = previous == this ? nullptr : previous;
}

void CRoom::RunCleanUpEvents()
{
    if (!NewRuntime) return;
    constexpr uint32_t GoneOrKept = InstanceFlag_Destroyed | InstanceFlag_Persistent;
    for (CInstance* instance = activeInstances.first; instance != nullptr; instance = instance->depthNext) {
        // An instance deactivated but not yet moved to the inactive list gets no event here,
        // whereas those already in the inactive list do get theirs in the loop below.
        if (NeedsCleanUp(instance, GoneOrKept | InstanceFlag_Deactivated)) Room_CleanUpInstance(instance);
    }
    for (CInstance* instance = deactivatedInstances.first; instance != nullptr; instance = instance->depthNext) {
        if (NeedsCleanUp(instance, GoneOrKept)) Room_CleanUpInstance(instance);
    }
}

void CRoom::Reset()
{
    ClearContents();
    if (CurrentRoom != this && CurrentRoom != nullptr) return;
    AllInTree = false;
    CollisionTree_Rebuild(true);
}

// The record lists are the room's own (see room_internal.h), so unlike the record in the game
// data they are freed here, as are the caption and creation code text it copied.
void CRoom::ClearContents()
{
    MemoryManager_Free(instanceRecords);
    instanceRecords = nullptr;
    MemoryManager_Free(tileRecords);
    tileRecords = nullptr;
    // `record` points either into the game data image or to a block of the room's own; only the
    // latter may be freed.
    if (ownsRecord) MemoryManager_Free(const_cast<uint8_t*>(record));
    record = nullptr;
    ownsRecord = false;
    MemoryManager_Free(caption);
    caption = nullptr;
    width = 640;
    height = 480;
    speed = 30;
    persistent = false;
    colour = 0xC0C0C0;
    showColour = true;
    MemoryManager_Free(creationCodeText);
    creationCodeText = nullptr;
    physicsWorldEnabled = false;
    for (RoomBackgroundSlot* slot : backgrounds) *slot = RoomBackgroundSlot{};
    viewsEnabled = false;
    clearViewBackgrounds = false;
    clearDisplay = false;
    for (RoomView* view : views) ResetView(*view);
    FreeActiveInstances();
    FreeInactiveInstances();
    MemoryManager_Free(creationOrder);
    creationOrder = nullptr;
    creationOrderCount = 0;
    SetTileCapacity(0);
    FreeLayers();
}

// Tests the half-open range from the image start to start + size, so the address just past the end
// is outside. std::less is used because the plain operators give no guaranteed order for pointers
// into unrelated blocks. Without a loaded image the answer is false.
bool IsInGameData(const void* pointer)
{
    const uint8_t* start = GameData.image;
    return start != nullptr && !std::less<const void*>()(pointer, start) &&
           std::less<const void*>()(pointer, start + GameData.size);
}
