#include "shell/frame/room_change.h"

#include "audio/engine/audio_engine.h"
#include "audio/engine/voice.h"
#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/compiled_frame.h"
#include "core/runtime/message_pump.h"
#include "core/runtime/runner_state.h"
#include "core/runtime/startup_settings.h"
#include "core/values/value_copy.h"
#include "draw/effects/effects_manager.h"
#include "draw/frame/room_draw.h"
#include "draw/particles/particle_effects.h"
#include "draw/particles/particle_rooms.h"
#include "draw/text/text_draw.h"
#include "draw/views/camera_manager.h"
#include "gfx/state/render_state_manager.h"
#include "io/async/async_requests.h"
#include "motion/physics/physics_world.h"
#include "net/debugger/debugger_link.h"
#include "platform/window/window.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/carried_instances.h"
#include "rooms/rooms/room.h"
#include "rooms/rooms/saved_game.h"
#include "script/code/code_execute.h"
#include "script/code/compiled_values.h"
#include "script/extensions/extension.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "shell/events/event_context.h"
#include "shell/events/event_dispatch.h"
#include "shell/frame/frame_driver.h"
#include "shell/frame/tick.h"
#include "shell/input/gamepad_devices.h"
#include "shell/input/input_state.h"
#include "shell/input/virtual_keys.h"
#include "shell/objects/object_lists.h"

#include <optional>
#include <string>

int32_t CurrentRoomIndex = -1;

namespace {

constexpr int32_t OtherEvent_GameStart = 2;
constexpr int32_t OtherEvent_GameEnd = 3;
constexpr int32_t OtherEvent_RoomStart = 4;
constexpr int32_t OtherEvent_RoomEnd = 5;

// Persistent, and neither destroyed, deactivated nor waiting for a managed destroy.
constexpr uint32_t CarryMask = InstanceFlag_ManagedDestroyPending | InstanceFlag_Persistent | InstanceFlags_Inactive;

void ProcessAndRemove(CRoom* room)
{
    ProcessPendingInstances();
    room->RemoveDestroyedInstances(false);
}

CCamera* ViewCamera(const RoomView* view)
{
    return view != nullptr ? CameraManager.GetCamera(view->cameraId) : nullptr;
}

// The cameras of a run-time room's views were cloned for it: they end with the room unless the
// room is kept.
void KeepOrDropCameras(CRoom* room)
{
    for (RoomView* view : room->views)
        if (CCamera* camera = ViewCamera(view)) camera->keepWithRoom = room->persistent;
    if (!NewRuntime) return;
    CameraManager.EndRoom();
    CameraScriptInstance_Drop();
}

void MarkRoomCameras(CRoom* room)
{
    for (RoomView* view : room->views)
        if (CCamera* camera = ViewCamera(view)) camera->forRoom = true;
}

void RoomEndEvents(CRoom* room, bool endingGame)
{
    ProcessAndRemove(room);
    int32_t saved = PendingRoomCode;
    PendingRoomCode = RoomCode_None;
    FX_CallMethodOnLayers("room_end", nullptr, false);
    PerformEventAllInstances(EventType_Other, OtherEvent_RoomEnd);
    ProcessAndRemove(room);
    if (endingGame) {
        PerformEventAllInstances(EventType_Other, OtherEvent_GameEnd);
        room->RunPersistentCleanUp();
        ProcessAndRemove(room);
    }
    PendingRoomCode = saved;
}

std::optional<std::string> CarriedLayerName(CRoom* room, const CInstance* instance)
{
    RoomLayer* layer = LayerFindById(room, instance->layer);
    if (layer == nullptr || layer->dynamic || layer->name == nullptr) return std::nullopt;
    return std::string(layer->name);
}

// The carried instances leave the room's lists whether or not the room is kept, so that deleting
// a room that is not kept never reaches them.
void CollectPersistentInstances(CRoom* room)
{
    CarriedInstances.clear();
    CarriedInstances.reserve(10);
    for (CInstance* instance = room->activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->depthNext;
        if (instance->physicsObject != nullptr) PhysicsObject_Destroy(instance);
        if ((instance->flags & CarryMask) == InstanceFlag_Persistent)
            CarriedInstances.push_back({instance, CarriedLayerName(room, instance)});
        instance = next;
    }
    for (const CarriedInstance& entry : CarriedInstances) room->RemoveCarriedInstance(entry.instance);
    ProcessAndRemove(room);
}

// The instances stay stored in the kept room, out of the object lists and the id map.
void StoreRoom(CRoom* room)
{
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->depthNext) {
        if (instance->flags & CarryMask) continue;
        if (instance->objectDefinition != nullptr) instance->objectDefinition->RemoveInstance(instance);
        int32_t layerId = instance->layer;
        LayerRemoveInstance(room, instance);
        instance->layer = layerId;
        InstanceIdMap_Remove(instance->id);
    }
    room->StopLayers();
}

// An index that names no room ends the game instead of starting a room.
bool RoomExists(int32_t index)
{
    if (Room_IndexValid(index)) return true;
    ErrorConsolePrintf("Unexisting room number: %d\n", index);
    Startup.running = false;
    return false;
}

void RestoreStoredRoom(CRoom* room)
{
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->depthNext) {
        if (CObjectDef* definition = ObjectHash_Find(instance->objectIndex)) {
            instance->objectDefinition = definition;
            definition->AddInstance(instance);
        }
        instance->ResetPhysicsBody(room);
        InstanceIdMap_Add(instance);
        instance->flags &= ~InstanceFlag_InCollisionTree;
        CollisionTree_AddInstance(instance);
    }
    for (CInstance* instance = room->deactivatedInstances.first; instance != nullptr; instance = instance->depthNext) {
        instance->ResetPhysicsBody(room);
        instance->flags &= ~InstanceFlag_InCollisionTree;
    }
    CollisionTree_Rebuild(false);
}

CInstance* FindInRoom(CRoom* room, int32_t id, const CInstance* except)
{
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->depthNext)
        if (instance->id == id && instance != except) return instance;
    return nullptr;
}

// The room's element for that instance id, if it placed one; element ids are a count of their own.
void RemoveInstanceElement(CRoom* room, int32_t instanceId)
{
    if (const auto* entry = room->instanceElementMap.Find(instanceId))
        LayerElementRemove(room, entry->value->id, false, false);
}

// A carried instance is out of its object's lists but keeps the link that brings it back there.
// Let go, it may outlive the object definitions (the collector frees it when it likes, shutdown
// frees the definitions first), so the link goes too.
void LetGoOfCarried(CInstance* instance)
{
    GcRemoveRoot(instance);
    instance->objectDefinition = nullptr;
}

// The carry-over holds each carried instance's collector root; an instance freed here leaves the
// collector's table too, so no later collection reaches it.
void ReleaseCarried(CInstance* instance)
{
    LetGoOfCarried(instance);
    if (!GcIsEnabled() || !(instance->flags & InstanceFlag_Managed)) KWObjectBase::FreeObject(instance, false, false);
}

// A kept room can hold an instance with the carried one's id (a room copied from this one made an
// instance from the same record, which then became persistent): the instance standing in the
// room takes the carried one's state, and the carried one goes.
void BringInOverStoredTwin(CRoom* room, RoomLayer* layer, CInstance* carried, CInstance* stored)
{
    if (NewRuntime) {
        stored->depth = carried->depth;
        LayerRemoveInstance(room, stored);
    }
    stored->CopyFrom(*carried, true);
    stored->ResetPhysicsBody(room);
    stored->flags = (stored->flags & ~InstanceFlag_OnLayer) | InstanceFlag_CarriedIn;
    LayerAddInstance(room, layer, stored);
    ReleaseCarried(carried);
}

void BringInCarried(CRoom* room, const CarriedInstance& entry)
{
    CInstance* instance = entry.instance;
    const char* name = entry.layerName ? entry.layerName->c_str() : nullptr;
    RoomLayer* layer = name != nullptr ? LayerFindByName(room, name) : nullptr;
    if (layer == nullptr) layer = LayerCreate(room, int32_t(instance->depth), name);
    if (CInstance* stored = FindInRoom(room, instance->id, instance)) {
        BringInOverStoredTwin(room, layer, instance, stored);
        return;
    }
    if (instance->objectDefinition != nullptr) instance->objectDefinition->AddInstance(instance);
    instance->flags |= InstanceFlag_BoundingBoxDirty;
    CollisionTree_QueueInstance(instance);
    RemoveInstanceElement(room, instance->id);
    instance->ResetPhysicsBody(room);
    room->InsertInstanceByDepth(instance);
    InstanceIdMap_Add(instance);
    instance->flags = (instance->flags & ~(InstanceFlag_OnLayer | InstanceFlag_InCollisionTree)) | InstanceFlag_CarriedIn;
    LayerAddInstance(room, layer, instance);
    Object_InheritCollisionTarget(instance->objectDefinition);
}

void RunCreationCode(CInstance* instance, CCode* code)
{
    if (code != nullptr) Code_Execute(code, instance, instance);
}

void CreateRoomInstances(CRoom* room)
{
    for (int32_t i = 0; i < room->creationOrderCount; ++i) {
        CInstance* instance = Instance_FindById(room->creationOrder[i]);
        if (instance == nullptr) continue;
        if (instance->flags & InstanceFlag_CarriedIn) {
            instance->flags &= ~InstanceFlag_CarriedIn;
            continue;
        }
        if (instance->flags & InstanceFlags_GoneById) continue;
        PerformEvent(instance, instance, instance->objectIndex, EventType_PreCreate, 0);
        RunCreationCode(instance, instance->preCreateCode);
        PerformEvent(instance, instance, instance->objectIndex, EventType_Create, 0);
        RunCreationCode(instance, instance->creationCode);
        instance->flags |= InstanceFlag_Created;
    }
    room->creationOrderCount = 0;
}

void RunRoomCreationCode(CRoom* room)
{
    EventContext saved = CurrentEvent;
    CurrentEvent = {CurrentRoomIndex, EventType_RoomCreation, -1};
    RValue scope{};
    KWObjectBase* self = RValueInitNewStruct(&scope);
    GcAddRoot(self);
    try {
        Code_Execute(room->creationCode, self, self);
    } catch (...) {
        GcRemoveRoot(self);
        RValueFree(&scope);
        CurrentEvent = saved;
        throw;
    }
    GcRemoveRoot(self);
    RValueFree(&scope);
    CurrentEvent = saved;
}

CRoom* EnterRoom(int32_t index, bool& created)
{
    CRoom* room = Room_GetRuntime(index);
    created = room == nullptr;
    if (created) {
        room = new CRoom();
        Room_SetRuntime(index, room);
        room->CopyFrom(Room_GetByIndex(index), false, true);
        MarkRoomCameras(room);
        CurrentRoom = room;
    } else {
        // The stored room's tree is built from it, so it runs first.
        CurrentRoom = room;
        RestoreStoredRoom(room);
    }
    return room;
}

// Kept rooms go too, so the cameras cloned for them are no longer kept.
void DeleteRunTimeRooms()
{
    for (int32_t index = 0; index < Room_Count(); ++index) {
        if (CRoom* room = Room_GetRuntime(index))
            for (RoomView* view : room->views)
                if (CCamera* camera = ViewCamera(view)) camera->keepWithRoom = false;
        Room_SetRuntime(index, nullptr);
    }
    CameraManager.DestroyRoomCameras();
}

}  // namespace

void PersistentCarryOver_Free()
{
    for (const CarriedInstance& entry : CarriedInstances) ReleaseCarried(entry.instance);
    CarriedInstances.clear();
}

bool HandlePendingRoom()
{
    switch (PendingRoomCode) {
    case RoomCode_End:
    case RoomCode_Abort: Startup.running = false; return true;
    case RoomCode_LoadGame:
        PendingRoomCode = RoomCode_None;
        IO_Clear();
        GameLoad_Read();
        return false;
    case RoomCode_None: return false;
    case RoomCode_Restart:
        EndGame();
        // A close taken while the game ended is not undone by the restart.
        if (!Startup.running) return true;
        AsyncEvents_DropAnnouncements();
        Gamepads_AnnounceConnected();
        Debugger_HandleRestart();
        GameStartup();
        return !Startup.running;
    default: SwitchRoom(PendingRoomCode); return !Startup.running;
    }
}

void Run_Start()
{
    // A close taken while the game started up (the window's, or a signal's) ends it before its
    // first room: the main loop is never entered.
    if (!Startup.running && !Startup.quitSeen) {
        Startup.running = true;
        GameStartup();
    }
    RunnerStarted = true;
    DebuggerPaused = false;
    FrameDriver_ResetClock();
    PumpMessages();
    DebugConsolePrintf("**********************************.\n");
    DebugConsolePrintf("Entering main loop.\n");
    DebugConsolePrintf("**********************************.\n");
    TickTime = FrameDriver_Now();
    if (DebuggerWaiting) {
        DebuggerPaused = true;
        DebugConsolePrintf("...Waiting for debugger to connect...\n");
    }
}

void GameStartup()
{
    FX_Init();
    DebugConsolePrintf("Done g_EffectsManager.Init()\n");
    // Every run starts from the state saved after preparation, which holds the game's filtering.
    RenderStates.PopState();
    RenderStates.PushState();
    DebugConsolePrintf("Done RenderStateManager\n");
    ObjectLists_Rebuild();
    DebugConsolePrintf("Done ObjectLists\n");
    if (!Extension_Initialize()) return;
    DebugConsolePrintf("Done Extension_Initialize\n");
    if (!CarriedInstances.empty()) {
        DebugConsolePrintf("Doing Persistent Instances\n");
        // Forgotten, not deleted: the collector frees them once nothing holds them.
        for (const CarriedInstance& entry : CarriedInstances) LetGoOfCarried(entry.instance);
        DebugConsolePrintf("Done Persistent Instances\n");
    }
    CarriedInstances.clear();
    if (DebuggerWaiting) return;
    GameStartup_FirstRoom();
}

void GameStartup_FirstRoom()
{
    int32_t code = PendingRoomCode;
    if (code == RoomCode_End || code == RoomCode_Abort || (code < 0 && !Room_IndexValid(Room_First()))) {
        ErrorConsolePrintf("Game ended before loading first room\n");
        Startup.running = false;
        return;
    }
    if (code < 0) code = Room_First();
    DebugConsolePrintf("About to startroom\n");
    if (!RoomExists(code)) return;
    StartRoom(code, true);
    Audio_PostSystemStatus();
    if (PendingRoomCode >= 0) SwitchRoom(PendingRoomCode);
}

void EndRoom(bool endingGame)
{
    CRoom* room = CurrentRoom;
    if (room == nullptr) return;
    KeepOrDropCameras(room);
    RoomEndEvents(room, endingGame);
    ParticleSystems_RoomEnd();
    VirtualKeys_RemoveAll();
    room->ApplyActivationChanges();
    PendingList_Clear(Run_ActivationChangeList);
    CollectPersistentInstances(room);
    if (room->persistent) {
        StoreRoom(room);
        CollisionTree_Reset();
    } else {
        room->StopLayers();
        CurrentRoom = nullptr;
        Room_SetRuntime(CurrentRoomIndex, nullptr);
    }
}

void StartRoom(int32_t index, bool first)
{
    PendingRoomCode = RoomCode_None;
    if (first) IO_Clear();
    Effects_ClearAll();
    CurrentRoomIndex = index;
    bool created = false;
    CRoom* room = EnterRoom(index, created);
    if (CollisionTree == nullptr) CollisionTree_Rebuild(false);
    if (NewRuntime) {
        CameraScriptInstance_Make();
        CameraManager.BeginRoom(room->views);
    }
    room->StartLayers();
    ParticleSystems_RoomStart();
    SetWindowSizeFromRoom();
    for (const CarriedInstance& entry : CarriedInstances) BringInCarried(room, entry);
    CarriedInstances.clear();
    if (created) CreateRoomInstances(room);
    ProcessAndRemove(room);
    if (first) {
        PerformEventAllInstances(EventType_Other, OtherEvent_GameStart);
        ProcessAndRemove(room);
    }
    if (created && room->creationCode != nullptr) RunRoomCreationCode(room);
    PerformEventAllInstances(EventType_Other, OtherEvent_RoomStart);
    FX_CallMethodOnLayers("room_start", nullptr, false);
    ProcessAndRemove(room);
}

void SwitchRoom(int32_t index)
{
    if (!RoomExists(index)) {
        PendingRoomCode = RoomCode_None;
        return;
    }
    if (NewRuntime && !LoadedGameHeader.debuggingDisabled)
        Debugger_RoomChanged(Room_GetName(CurrentRoomIndex), Room_GetName(index));
    EndRoom(false);
    StartRoom(index, false);
}

void EndGame()
{
    const ScriptStateAtTry state;
    try {
        // The rooms and their instances go: no collection may go on marking from them, even
        // with the collector switched off, when the forced collection below does nothing.
        GcAbandonCollection();
        EndRoom(true);
        CurrentRoom = nullptr;
        DeleteRunTimeRooms();
        if (!ExtensionFinalize()) return;
        PlatformWindow_SetCursor(SystemCursor::Arrow);
        Audio_StopAll(true);
        GR_Text_Reset();
        RenderStates.SetDefaults();
        CollisionTree_Reset();
        FX_EndGame();
        GC_Collect(4);
    } catch (KWVSLException& exception) {
        state.Restore();
        HandleUncaughtException(&exception.value);
    }
}
