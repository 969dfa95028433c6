/*
 * Drives a rollback game session by taking over the engine tick. Rollback_CreateGame builds a
 * backend and installs RollbackTick, which polls the backend, gathers input and simulates frames.
 * The backend calls back through Listener to save or load managed state, to simulate a frame and
 * to deliver events, which reach scripts as rollback events. The Rollback manager and the session
 * pointer are the shared state. The simulation has its own random generator, swapped in around its
 * parts of a tick, so draws made while rendering cannot disturb it. Leaving only requests a reset,
 * and the next tick carries it out.
 */
#include "shell/rollback/rollback_session.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/struct_value.h"
#include "core/objects/variable_names.h"
#include "core/runtime/random.h"
#include "core/runtime/runner_state.h"
#include "core/runtime/startup_settings.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "draw/shapes/circle_sprite.h"
#include "net/rollback/rollback_state.h"
#include "platform/system/clock.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/room.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "shell/events/event_dispatch.h"
#include "shell/frame/room_change.h"
#include "shell/frame/tick.h"
#include "shell/objects/instance_destroy.h"
#include "shell/rollback/rollback_blob.h"
#include "shell/rollback/rollback_input.h"
#include "sprites/table/sprite_table.h"

#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <memory>
#include <unordered_set>

RollbackManager Rollback;

// Text is formatted first and then passed as an argument to "%s\n", so percent signs in the
// finished text are not interpreted again. Anything beyond 1023 characters is cut by vsnprintf.
void Rollback_Report(const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    ErrorConsolePrintf("%s\n", text);
}

namespace {

// Owns the backend, so resetting the session destroys it. The two counts hold the figures of the
// latest save and are written by Listener::SaveGameState.
struct RollbackSession {
    std::unique_ptr<Backend> backend;
    RollbackNetworkStats stats;
    int32_t instanceBytes = 0;
    int32_t instanceCount = 0;
};

// Null whenever no game has been built. Code reached from a callback or a script tests it before
// use.
std::unique_ptr<RollbackSession> session;
// The generator as the simulation sees it; the live generator holds it only while the simulated
// part of a tick runs.
RandomSnapshot rollbackRandom{};
// False until the first tick of a session has copied the live generator into rollbackRandom.
// Rollback_CreateGame clears it so that a new session does not continue the old sequence.
bool rollbackRandomSet = false;

const RValue kUndefined{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};

// An object held in Rollback.eventParam is a collector root for exactly as long as it stays there.
// The old root is therefore removed before the value is freed, and the new one is added after the
// value is stored.
void SetEventParam(const RValue* value)
{
    RValue& param = Rollback.eventParam;
    if (RValueKind(&param) == ValueKind_Object && param.object != nullptr) GcRemoveRoot(param.object);
    RValueFree(&param);
    param = kUndefined;
    RValueSet(&param, value);
    if (RValueKind(&param) == ValueKind_Object && param.object != nullptr) GcAddRoot(param.object);
}

// The object is the barrier's owner: a player's preferences struct may be stored while a
// collection marks.
void SetMember(KWObjectBase* object, const char* name, const RValue* value)
{
    GcOwnerScope owner(object);
    RValue* cell = object->MemberByName(name);
    RValueFree(cell);
    *cell = kUndefined;
    // The cell was freed and set to undefined above, so this store starts from a valid empty value
    // and not from a released one.
    RValueSet(cell, value);
}

void SetNumberMember(KWObjectBase* object, const char* name, double number)
{
    const RValue value = RValue_Real(number);
    SetMember(object, name, &value);
}

// The string value built here holds its own reference, which is dropped once the member has been
// set.
void SetTextMember(KWObjectBase* object, const char* name, const std::string& text)
{
    RValue value = kUndefined;
    RValueInitString(&value, text.c_str());
    SetMember(object, name, &value);
    RValueFree(&value);
}

// The id and parameter are stored before the event runs so that handlers can read them. They stay
// in place afterwards, until the next rollback event or Reset replaces them.
void PerformRollbackEvent(int64_t id, const RValue* param, int32_t subtype)
{
    Rollback.eventId = id;
    SetEventParam(param);
    PerformEventAllInstances(EventType_Other, subtype);
}

// Tells scripts that play begins in a room. RollbackTick passes true once per session, and
// SimulateFrame passes false after each room change it completes.
void FireStartEvent(bool first)
{
    RValue param = kUndefined;
    Struct_Create(&param);
    Struct_AddReal(&param, "num_players", Rollback.players);
    Struct_AddReal(&param, "player_id", Rollback.localPlayer);
    Struct_AddBool(&param, "first_start", first);
    PerformRollbackEvent(0, &param, RollbackStartEvent);
    RValueFree(&param);
}

// Instances already destroyed or waiting for managed destruction keep their managed flag, so both
// states have to be excluded by hand.
bool LiveManaged(const CInstance* instance)
{
    return (instance->flags & InstanceFlag_Managed) &&
           !(instance->flags & (InstanceFlag_Destroyed | InstanceFlag_ManagedDestroyPending));
}

// Returns a separate list of pointers, so a caller can destroy instances while looping without
// walking a room list that changes under it. The list is empty when there is no current room.
std::vector<CInstance*> LiveManagedInstances()
{
    std::vector<CInstance*> live;
    if (CurrentRoom == nullptr) return live;
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance != nullptr; instance = instance->depthNext)
        if (LiveManaged(instance)) live.push_back(instance);
    return live;
}

// Persistent managed instances carried into a room must not hold references the saved state will
// not contain: each such variable is named once per check.
class ReferenceCheck {
public:
    explicit ReferenceCheck(const std::unordered_set<int32_t>& live) : live_(live) {}

    void Object(const KWObjectBase* object, const KWObjectBase* examined)
    {
        object->ForEachOwnMember([&](int32_t id, const RValue* cell) { Value(cell, id, examined); });
    }

private:
    // Arrays and structs are followed recursively. An array passes on the id of the variable that
    // holds it, so a bad reference three arrays deep is reported under the outer variable's name,
    // while a struct's members are reported under their own names.
    void Value(const RValue* value, int32_t id, const KWObjectBase* examined)
    {
        switch (RValueKind(value)) {
        case ValueKind_Array: {
            const RefDynamicArrayOfRValue* array = value->array;
            // The visited set ends the recursion on containers that hold themselves, and keeps a
            // container shared by several variables from being walked twice.
            if (array == nullptr || !visited_.insert(array).second) return;
            for (int32_t i = 0; i < array->length; ++i) Value(&array->elements[i], id, examined);
            return;
        }
        case ValueKind_Object: {
            KWObjectBase* object = value->object;
            // Other instances are not entered from here: CheckPersistentReferences starts a walk
            // of its own for each persistent one.
            if (object == nullptr || object == examined || object->objectKind == ObjectKind_Instance) return;
            if (!visited_.insert(object).second) return;
            Object(object, examined);
            return;
        }
        case ValueKind_Ref:
            if (live_.count(int32_t(value->i64)) == 0)
                DebugConsolePrintf("Warning! Object referenced in variable '%s' does not exist in the current room. Likely "
                                   "caused by creating the object in a different room. This reference will be replaced "
                                   "with 'undefined' in Rollback state.\n",
                                   VarName_GetName(id) != nullptr ? VarName_GetName(id) : "");
            return;
        default: return;
        }
    }

    const std::unordered_set<int32_t>& live_;
    std::unordered_set<const KWObjectBase*> visited_;
};

// The permitted ids are those of all live managed instances in the current room, but only the
// persistent ones have their variables examined, as they may have come from another room.
void CheckPersistentReferences()
{
    const std::vector<CInstance*> live = LiveManagedInstances();
    std::unordered_set<int32_t> ids;
    for (const CInstance* instance : live) ids.insert(instance->id);
    ReferenceCheck check(ids);
    for (const CInstance* instance : live)
        if (instance->flags & InstanceFlag_Persistent) check.Object(instance, instance);
}

void DecodePrefs(const PlayerPrefsRecord* record, RValue* out)
{
    *out = kUndefined;
    // Missing preferences are not an error: the script sees undefined.
    if (record == nullptr || !record->present) return;
    RollbackValue_Decode(record->data.data(), int32_t(record->size), out);
}

// The player's name, or an empty optional with the error for a missing record of an online game.
bool PlayerName(int32_t player, std::string& name)
{
    auto found = Rollback.playerRecords.find(player);
    if (found != Rollback.playerRecords.end()) {
        name = found->second.name;
        return true;
    }
    // These modes have no remote users, so a made-up name such as "local player 0" is enough. In
    // an online game a missing record makes the function return false and leaves name unchanged.
    if (Rollback.players == 1 || Rollback.mode == RollbackMode_SyncTest) {
        name = "local player " + std::to_string(player);
        return true;
    }
    return false;
}

// Creates one instance for each entry of playerInstances and writes its id back into that entry.
// Player details are set as members before the creation events run, so scripts can already read
// them there.
void CreatePlayerObjects()
{
    DebugConsolePrintf("Creating %d player objects in room.\n", int32_t(Rollback.playerInstances.size()));
    // The value -1 means that no player object was defined and the game creates its own.
    if (Rollback.playerObject == -1) {
        DebugConsolePrintf("If player objects are created manually, make sure they are managed or multiplayer may not "
                           "work correctly.\n");
        return;
    }
    if (!Object_IndexValid(Rollback.playerObject)) {
        DebugConsolePrintf("Could not find the provided player object: %d.\n", Rollback.playerObject);
        return;
    }
    const char* layerName = Rollback.playerLayer.empty() ? "Instances" : Rollback.playerLayer.c_str();
    RoomLayer* layer = CurrentRoom != nullptr ? LayerFindByName(CurrentRoom, layerName) : nullptr;
    if (layer == nullptr) {
        Rollback_Report("Could not get the layer to create players. You should pass layer name to the rollback_define_player "
               "function or create Instances layer.");
        return;
    }
    for (auto& [player, instanceId] : Rollback.playerInstances) {
        // An empty set means that every player gets an object. A non-empty set, filled after
        // loading a foreign state, limits creation to the players listed in it.
        if (!Rollback.playersNeedingObjects.empty() && Rollback.playersNeedingObjects.count(player) == 0) continue;
        CInstance* instance = CurrentRoom->CreateInstanceOnLayer(0, 0, layer, Rollback.playerObject);
        if (instance == nullptr) continue;
        if (!(instance->flags & InstanceFlag_Managed)) Rollback_Report("Player objects must be managed when running multiplayer games.");
        instanceId = instance->id;
        std::string name;
        if (PlayerName(player, name))
            SetTextMember(instance, "player_name", name);
        else
            Rollback_Report("Failed to get user info for player_id %d.", player);
        const auto record = Rollback.playerRecords.find(player);
        // Stands in when a player has no record, giving empty texts instead of a failed lookup.
        const RollbackPlayerRecord empty{};
        const RollbackPlayerRecord& info = record != Rollback.playerRecords.end() ? record->second : empty;
        SetNumberMember(instance, "player_id", player);
        const RValue local{.real = player == Rollback.localPlayer ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool};
        SetMember(instance, "player_local", &local);
        SetTextMember(instance, "player_avatar_url", info.avatarUrl);
        SetNumberMember(instance, "player_avatar_sprite", record != Rollback.playerRecords.end() ? info.avatarSprite : 0);
        SetTextMember(instance, "player_type", info.guest ? "Guest" : "User");
        SetTextMember(instance, "player_user_id", info.userId);
        auto prefs = Rollback.prefsByPlayer.find(player);
        RValue decoded = kUndefined;
        DecodePrefs(prefs != Rollback.prefsByPlayer.end() ? &prefs->second : nullptr, &decoded);
        SetMember(instance, "player_prefs", &decoded);
        RValueFree(&decoded);
        // Pre-create has to come before create, and both come after the player members above. The
        // created flag is set once both have run.
        PerformEventSafe(instance, instance, EventType_PreCreate, 0);
        PerformEventSafe(instance, instance, EventType_Create, 0);
        instance->flags |= InstanceFlag_Created;
    }
    // Emptied so that SimulateFrame does not create the same objects again on the next frame, and
    // so that the next call covers all players.
    Rollback.playersNeedingObjects.clear();
}

// Uses or creates the record for this player number and overwrites its fields. Player 2, for
// example, is named "player 2".
void AddPlayerRecord(int32_t player, bool guest)
{
    RollbackPlayerRecord& record = Rollback.playerRecords[player];
    record.name = "player " + std::to_string(player);
    record.avatarUrl.clear();
    record.guest = guest;
    record.userId.clear();
    // Every record gets an avatar of its own: a circle in the draw colour stands in for a picture.
    record.avatarSprite = Sprite_CreateEmpty();
    Sprite_SetCircleImage(record.avatarSprite);
}

// Stores the live generator in keep and then makes take the live one. Calls come in pairs with the
// arguments reversed: (local, rollbackRandom) enters the simulation, and (rollbackRandom, local)
// leaves it while keeping its progress.
void SwapRandom(RandomSnapshot& keep, const RandomSnapshot& take)
{
    Random_SaveState(&keep);
    Random_RestoreState(&take);
}

// Declared early because Listener calls it, while the definition needs the session and follows the
// class.
bool SimulateFrame();

// Puts the simulation into its starting state: frame 0, the shared game seed, and managed
// animations at their first image. Two runs fed the same inputs can then produce the same states.
void OnRunning()
{
    DebugConsolePrintf("Game is running! You are player %d.\n", Rollback.localPlayer);
    // The value -1 marks a player whose instance does not exist yet. The keys matter too, since
    // CreatePlayerObjects loops over them; a sync test plays every player locally and so needs all
    // of them.
    Rollback.playerInstances[Rollback.localPlayer] = -1;
    if (Rollback.mode == RollbackMode_SyncTest)
        for (int32_t i = 0; i < Rollback.players; ++i) Rollback.playerInstances[i] = -1;
    Rollback.running = true;
    RollbackInput_SetUp(Rollback.players);
    Rollback.currentFrame = 0;
    Run_SetRollbackFrame(0);
    Random_SetSeed(uint32_t(Rollback.gameSeed));
    for (CInstance* instance : LiveManagedInstances()) instance->imageIndex = 0;
}

class Listener : public SessionListener {
public:
    bool SaveGameState(std::vector<uint8_t>& state, std::vector<int32_t>& instanceIds) override
    {
        const RollbackSaveFigures figures =
            RollbackBlob_Save(state, instanceIds, uint64_t(Rollback.currentFrame), RollbackInput_LastFrame());
        // The sizes are kept for statistics only, so a save without a session still succeeds.
        if (session != nullptr) {
            session->instanceBytes = figures.instanceBytes;
            session->instanceCount = figures.instanceCount;
        }
        return true;
    }

    // A null instanceIds marks a state that did not come from this process's own saves. Such a
    // state may belong to another room, so the callback prepares the room as well as the frame
    // number.
    bool LoadGameState(const uint8_t* state, int32_t size, const std::vector<int32_t>* instanceIds) override
    {
        const bool foreign = instanceIds == nullptr;
        const bool loaded = RollbackBlob_Load(state, size, instanceIds, RollbackInput_LastFrame(),
                                              [foreign](const RollbackBlobHeader& header) {
            // Checked before anything is changed, so a state naming an invalid room is refused
            // with the frame counter and room untouched.
            if (foreign && !Room_IndexValid(header.room)) return false;
            Rollback.currentFrame = int64_t(header.frame);
            Run_SetRollbackFrame(Rollback.currentFrame);
            if (!foreign) return true;
            // The local player is marked so that the next simulated frame creates an object for
            // it.
            Rollback.playersNeedingObjects.insert(Rollback.localPlayer);
            // The switch comes before the destruction because LiveManagedInstances reads the
            // current room. In the other order, managed instances created by entering the new room
            // would remain beside those of the state.
            if (header.room != CurrentRoomIndex) SwitchRoom(header.room);
            for (CInstance* instance : LiveManagedInstances()) DestroyInstanceNow(instance, false);
            return true;
        });
        if (!loaded) Rollback_Report("Rollback state could not be loaded: the state is damaged.");
        return loaded;
    }

    void LogGameState(const char*, const uint8_t* state, int32_t size) override { Rollback_LogGameState(state, size); }

    bool DiffGameStates(const uint8_t* first, int32_t firstSize, const uint8_t* second, int32_t secondSize) override
    {
        Rollback_DiffGameStates(first, firstSize, second, secondSize);
        return true;
    }

    // The leading :: selects the function outside the class. Without it this method would call
    // itself without end.
    bool SimulateFrame() override { return ::SimulateFrame(); }

    // Turns a backend event into a struct and raises it for scripts. The running event is the
    // exception: it only sets up the simulation, and the scripts' start event follows from
    // RollbackTick. Event codes without a case are raised with an empty struct.
    bool OnEvent(const RollbackEventRecord& event) override
    {
        RValue param = kUndefined;
        Struct_Create(&param);
        switch (event.code) {
        case RollbackEvent_Running: OnRunning(); RValueFree(&param); return true;
        case RollbackEvent_Chat:
            if (event.toPlayer == -1)
                DebugConsolePrintf("Received chat message from player %d to everyone: \"%s\".\n", event.fromPlayer, event.text);
            else
                DebugConsolePrintf("Received chat message from player %d to %d: \"%s\".\n", event.fromPlayer, event.toPlayer,
                                   event.text);
            Struct_AddText(&param, "message", event.text);
            Struct_AddReal(&param, "from", event.fromPlayer);
            Struct_AddReal(&param, "to", event.toPlayer);
            break;
        case RollbackEvent_PlayerPrefs: {
            DebugConsolePrintf("Preferences set for player %d.\n", event.player);
            // Caps the copy, so a longer block is cut to RollbackPrefsMaxBytes and the recorded
            // size matches the bytes stored.
            const uint32_t size = std::min<uint32_t>(event.size, RollbackPrefsMaxBytes);
            // Kept per player because CreatePlayerObjects decodes it again for the player_prefs
            // member. A later event for the same player replaces it.
            PlayerPrefsRecord& record = Rollback.prefsByPlayer[event.player];
            record.size = size;
            record.present = true;
            record.data.assign(event.data, event.data + size);
            RValue decoded = kUndefined;
            DecodePrefs(&record, &decoded);
            Struct_AddValue(&param, "preferences", &decoded);
            RValueFree(&decoded);
            Struct_AddReal(&param, "player_id", event.player);
            break;
        }
        default: break;
        }
        PerformRollbackEvent(event.code, &param, RollbackEvent);
        RValueFree(&param);
        return true;
    }
};

Listener listener;

// Runs one simulation step with the inputs of all players. AdvanceFrame is reached only when the
// whole step succeeded; each early return of false leaves the backend on its present frame.
bool SimulateFrame()
{
    Backend* backend = session != nullptr ? session->backend.get() : nullptr;
    if (backend == nullptr) return false;
    std::vector<uint8_t>& inputs = RollbackInput_Synchronized();
    int32_t disconnected[RollbackDisconnectFlags] = {};
    // A non-zero result means that the inputs for this frame cannot be used, so nothing has been
    // simulated yet when it returns.
    if (backend->SynchronizeInputs(inputs.data(), int32_t(inputs.size()), disconnected) != 0) return false;
    RollInputHistory();
    UpdateStep();
    // A script may have left the game during the step. The remaining work is dropped and the next
    // tick performs the reset.
    if (Rollback.resetRequested) return false;
    const bool changing = PendingRoomCode != RoomCode_None;
    if (changing) {
        // A room change needs the backend's agreement. On failure the request is cleared and the
        // frame counter is not moved, so the frame runs again and the script can ask for the room
        // once more.
        if (backend->SyncOnFrame(1) != 0) {
            DebugConsolePrintf("Failed sync_on_frame: %" PRId64 ", skip changing rooms to %d and rerun the frame.\n",
                               Rollback.currentFrame, PendingRoomCode);
            PendingRoomCode = RoomCode_None;
            return false;
        }
        DebugConsolePrintf("Success sync_on_frame: %" PRId64 ", change room to %d.\n", Rollback.currentFrame, PendingRoomCode);
    }
    // Raised before the room is handled, so code run while entering the new room sees the new
    // number. If the step ran as frame 41, the room starts on frame 42.
    ++Rollback.currentFrame;
    Run_SetRollbackFrame(Rollback.currentFrame);
    Run_SetConfirmedFrame(backend->GetConfirmedFrame());
    if (changing) {
        if (HandlePendingRoom()) return false;
        // The order matters: references are checked against the new room, then the players are
        // created, and only then does the start event run, so its handlers can find them.
        CheckPersistentReferences();
        CreatePlayerObjects();
        FireStartEvent(false);
    } else if (!Rollback.playersNeedingObjects.empty()) {
        CreatePlayerObjects();
    }
    backend->AdvanceFrame();
    return true;
}

void FreeEventParam()
{
    const RValue undefined = kUndefined;
    SetEventParam(&undefined);
}

// Returns the manager to its state before a game and gives the tick back to the engine by clearing
// the override. Settings made ahead of a game, such as playerObject, playerLayer and manualStart,
// are not touched here.
void Reset()
{
    DebugConsolePrintf("Resetting the game state\n");
    session.reset();
    // Makes the first running tick of the next session create its player objects.
    Rollback.needPlayerObjects = true;
    Rollback.startEventFired = false;
    Rollback.sessionCreated = false;
    Rollback.resetRequested = false;
    Rollback.playerNumberKnown = false;
    Rollback.running = false;
    Rollback.players = 0;
    Rollback.playerInstances.clear();
    Rollback.playerRecords.clear();
    Rollback.playersNeedingObjects.clear();
    Rollback.prefsByPlayer.clear();
    Rollback.localPlayer = -1;
    Rollback.gameSeed = 0;
    Rollback.mode = RollbackMode_None;
    Rollback.currentFrame = 0;
    Rollback.eventId = 0;
    FreeEventParam();
    Rollback.usePrefs = false;
    Rollback.localPrefs = PlayerPrefsRecord{};
    Run_SetTickOverride(nullptr);
    Run_SetRollbackRunning(false);
    RollbackInput_Free();
    Variable_WriteGuard = nullptr;
}

// Replaces the engine tick while a session exists. Each path that swaps in the simulation's
// generator must swap it out again and release the seed lock before returning.
void RollbackTick(TickContext*)
{
    if (Rollback.resetRequested) {
        Reset();
        return;
    }
    if (session == nullptr) return;
    Backend* backend = session->backend.get();
    RandomSnapshot local{};
    // The simulation begins from the live generator's state on the first tick and from then on
    // continues its own sequence.
    if (!rollbackRandomSet) {
        Random_SaveState(&rollbackRandom);
        rollbackRandomSet = true;
    }
    SwapRandom(local, rollbackRandom);
    Rollback_SeedLock = true;
    TickBeginPiece();
    backend->Poll();
    backend->GetNetworkStats(session->stats);
    // A non-zero value is a deadline on the microsecond clock. With a deadline of 5000000 and a
    // clock of 4990000, the tick polls and collects but neither steps nor draws; from 5000000 on,
    // the wait is cleared and the tick proceeds.
    if (Rollback.timeSyncWait != 0) {
        if (MicrosecondClock() < Rollback.timeSyncWait) {
            TickCollectPiece();
            Rollback_SeedLock = false;
            SwapRandom(rollbackRandom, local);
            return;
        }
        Rollback.timeSyncWait = 0;
    }
    TickInputPiece();
    // Before the start, ordinary instances still update, but managed ones are locked, because
    // changes made now would not be part of the simulated frames.
    if (!Rollback.running) {
        ManagedChange_Lock("Managed object can't be changed before the game has started");
        UpdateStep();
        ManagedChange_Unlock();
    } else {
        bool skip = false;
        if (!Rollback.startEventFired) {
            Rollback.startEventFired = true;
            FireStartEvent(true);
            // If the start event asked for another room, neither players nor a frame are handled
            // in this tick. needPlayerObjects stays true, so creation is put off to a later tick.
            skip = PendingRoomCode != RoomCode_None;
        }
        if (!skip) {
            if (Rollback.needPlayerObjects) {
                Rollback.needPlayerObjects = false;
                CheckPersistentReferences();
                CreatePlayerObjects();
            }
            // With no local player there is no input to submit, so the frame is simulated
            // directly. Otherwise the frame runs only if the backend accepts the input; when it
            // refuses, for any non-zero result, this tick simulates nothing.
            if (Rollback.localPlayer == -1) {
                SimulateFrame();
            } else if (session != nullptr) {
                const uint8_t* bytes = PackLocalInput();
                if (session->backend->AddLocalInput(Rollback.localPlayer, bytes, RollbackInput_Size()) == 0) SimulateFrame();
            }
        }
    }
    Rollback_SeedLock = false;
    // Drawing uses the local generator and may not write managed variables. The number of draws
    // can differ from the number of simulated frames, so either would make the simulation depend
    // on rendering.
    SwapRandom(rollbackRandom, local);
    ManagedChange_Lock("Managed object can't be changed during the draw event");
    TickDrawPiece();
    ManagedChange_Unlock();
    // The collection piece runs with the simulation's generator again, so any random numbers used
    // there advance that sequence and not the local one.
    SwapRandom(local, rollbackRandom);
    Rollback_SeedLock = true;
    TickCollectPiece();
    Rollback_SeedLock = false;
    SwapRandom(rollbackRandom, local);
}

// While managed objects are locked, a write to a managed instance's variable is refused.
bool RefuseManagedWrite(KWObjectBase* object, int32_t id)
{
    if (ManagedChangeNesting <= 0 || object == nullptr || object->objectKind != ObjectKind_Instance) return false;
    auto* instance = static_cast<CInstance*>(object);
    if (!(instance->flags & InstanceFlag_Managed)) return false;
    // Built-in variables and script variables take their names from different tables, so the kind
    // of id has to be tested first.
    const char* name = Variable_IsInstanceBuiltin(id) ? BuiltinVariables.entries[id].name : VarName_GetName(id);
    ScriptError("Writing to variable '%s' in managed object '%s' which is read-only. %s", name != nullptr ? name : "",
                Object_GetName(instance->objectIndex), ManagedChangeReason);
    return true;
}

// The part common to creating and joining a game. Reset and Rollback_LeaveGame undo parts of it.
void ActivateSession()
{
    Variable_WriteGuard = RefuseManagedWrite;
    RollbackGameActive = true;
    Collision_ExcludeManagedInstances();
    Rollback.sessionCreated = true;
    Rollback_SeedLock = true;
}

void SetPrefsFailed() { ScriptError("rollback_create_game failed to set the default player preferences."); }

}  // namespace

Backend* Rollback_Backend() { return session != nullptr ? session->backend.get() : nullptr; }

// The player count is checked before anything is activated, so a bad count leaves the state
// unchanged. A session then gets its backend, the tick override and its player records.
void Rollback_CreateGame(int32_t players, bool syncTest, bool fromManaged)
{
    if (players < 1 || players > 4) {
        ScriptError("rollback_create_game, number of players set to %d but must be in the range 1 to 4.", players);
        return;
    }
    ActivateSession();
    if (!fromManaged) DebugConsolePrintf("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    const std::string environment = Rollback_LaunchParameter("api_env");
    if (!environment.empty()) Rollback.apiEnvironment = environment;
    Rollback.players = players;
    // The sync test flag wins over the count. Without it, 1 player gives single player and 2 to 4
    // give an online game.
    Rollback.mode = syncTest ? RollbackMode_SyncTest : players == 1 ? RollbackMode_SinglePlayer : RollbackMode_Online;
    InstallDefaultInputs();
    if (Rollback.mode == RollbackMode_Online) {
        ScriptError("Online multiplayer rollback is only supported on another platform target.");
        return;
    }
    bool prefsFailed = false;
    rollbackRandomSet = false;
    session = std::make_unique<RollbackSession>();
    Rollback.localPlayer = 0;
    if (Rollback.mode == RollbackMode_SyncTest) {
        DebugConsolePrintf("Starting in local synctest mode, all events will fire twice.\n");
        session->backend = std::make_unique<SyncTestBackend>(&listener, players, RollbackInput_Size(), Rollback.manualStart,
                                                             Rollback.usePrefs);
        session->backend->SetRandomInput(Rollback.randomInput);
        Run_SetTickOverride(RollbackTick);
        Run_SetRollbackRunning(true);
        for (int32_t i = 0; i < players; ++i) {
            AddPlayerRecord(i, i != 0);
            int32_t handle = 0;
            // Index 0 is passed as {0, 1} and index 1 as {1, 2}: the first field sets the local
            // player apart, and the second counts from one.
            session->backend->AddPlayer(RollbackPlayer{i == 0 ? 0 : 1, i + 1}, handle);
            if (Rollback.localPrefs.present &&
                session->backend->SetPlayerPrefsFor(Rollback.localPrefs.data.data(), int32_t(Rollback.localPrefs.size), i) != 0)
                prefsFailed = true;
        }
    } else {
        DebugConsolePrintf("Starting in single player mode.\n");
        session->backend = std::make_unique<SinglePlayerBackend>(&listener, Rollback.manualStart, Rollback.usePrefs);
        Run_SetTickOverride(RollbackTick);
        AddPlayerRecord(0, false);
        int32_t handle = 0;
        session->backend->AddPlayer(RollbackPlayer{0, 1}, handle);
        if (Rollback.localPrefs.present &&
            session->backend->SetPlayerPrefs(Rollback.localPrefs.data.data(), int32_t(Rollback.localPrefs.size)) != 0)
            prefsFailed = true;
    }
    if (prefsFailed) SetPrefsFailed();
}

void Rollback_JoinGame()
{
    ActivateSession();
    DebugConsolePrintf("Warning: multiplayer games can be joined only on another platform target.\n");
}

// Only marks the session for reset. A script calling this may be running inside a backend call, so
// the backend has to survive until RollbackTick starts again and calls Reset.
void Rollback_LeaveGame()
{
    RollbackGameActive = false;
    Collision_IncludeManagedInstances();
    Rollback.resetRequested = true;
    Rollback.running = false;
}

// The struct is created first, so out holds one even after an error, only without members. With 2
// players, ids 0 and 1 are accepted.
void Rollback_MakePlayerInfo(RValue* out, int32_t player)
{
    Struct_Create(out);
    if (player < 0 || player >= Rollback.players) {
        ScriptError("Info player_id %d is out of range.", player);
        return;
    }
    auto found = Rollback.playerRecords.find(player);
    std::string name;
    if (!PlayerName(player, name)) {
        ScriptError("Failed to get user info for player_id %d.", player);
        return;
    }
    const RollbackPlayerRecord empty{};
    const RollbackPlayerRecord& record = found != Rollback.playerRecords.end() ? found->second : empty;
    Struct_AddText(out, "player_name", name.c_str());
    Struct_AddText(out, "player_avatar_url", record.avatarUrl.c_str());
    Struct_AddReal(out, "player_avatar_sprite", found != Rollback.playerRecords.end() ? record.avatarSprite : 0);
    Struct_AddText(out, "player_type", record.guest ? "Guest" : "User");
    Struct_AddText(out, "player_user_id", record.userId.c_str());
}

// Finds the first argument that begins with key and contains an equals sign, skipping the program
// name at index 0. The split is at the first equals sign, so key=a=b gives "a=b". No match gives
// an empty string.
std::string Rollback_LaunchParameter(const char* key)
{
    const std::vector<std::string>& tokens = Startup.currentCommandLine;
    const std::string prefix = key;
    for (size_t i = 1; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        const size_t equals = token.find('=');
        if (token.compare(0, prefix.size(), prefix) == 0 && equals != std::string::npos) return token.substr(equals + 1);
    }
    return {};
}

// Returns the text unchanged if it has the form host or host:port, and an empty string otherwise.
// "host-1:8080" passes, while "host-1:" fails for its empty port and ":80" for its empty host.
std::string Rollback_ApiHost(const std::string& text)
{
    if (text.empty()) return {};
    const size_t colon = text.find(':');
    // Without a colon, find returns npos and substr takes the whole text as the host.
    const std::string host = text.substr(0, colon);
    if (host.empty()) return {};
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return {};
    if (colon != std::string::npos) {
        const std::string port = text.substr(colon + 1);
        if (port.empty() || port.size() > 5) return {};
        // A second colon lands in the port part and is rejected here as a non-digit. The cast is
        // needed because isdigit is undefined for negative char values.
        for (char c : port)
            if (!std::isdigit(static_cast<unsigned char>(c))) return {};
    }
    return text;
}
