// The saved-game format and the load queue. The save writes the header, the global block, the
// camera block, the rooms and the virtual-key block into a buffer of alignment 1; the load reads
// them back in that order into a staging record, and only a staging record read whole is
// committed. The queue keeps its buffer by index and serial, so a buffer deleted or replaced after
// game_load_buffer loads nothing.
#include "rooms/rooms/saved_game.h"

#include "core/consoles/console.h"
#include "core/consoles/debug_messages.h"
#include "core/data_image/game_header.h"
#include "core/memory/memory_manager.h"
#include "core/streams/buffer_record.h"
#include "core/streams/buffer_table.h"
#include "draw/frame/room_draw.h"
#include "draw/views/camera_manager.h"
#include "io/sandbox/file_sandbox.h"
#include "io/sandbox/sandbox_files.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_serialise.h"
#include "rooms/rooms/room_internal.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_table.h"
#include "script/variables/global_variables.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The leading mark of a save: WriteHeader puts it first, and GameSave_ReadHeader refuses a buffer
// that does not begin with it.
constexpr int32_t kSaveMark = 852;
constexpr int32_t kFileBufferSize = 131072;
constexpr int32_t kDebugMessageStatus = 2;
// A slot is at least its presence flag.
constexpr int64_t kSlotBytes = 4;

struct LoadQueue {
    bool queued = false;
    int32_t index = -1;
    uint64_t serial = 0;
    bool fromFile = false;  // the queue made the buffer and frees it after the load
};

LoadQueue Queue;

void TellDebugger(const char* what)
{
    if (NewRuntime && !LoadedGameHeader.debuggingDisabled) DebugQueueMessage(kDebugMessageStatus, "%s", what);
}

int32_t RunningGameId() { return int32_t(LoadedGameHeader.gameIdWords[0]); }

// Everything a save holds, read into objects of its own.
struct StagedSave {
    SavedGameRunState header;
    StagedGlobals globals;
    CCameraManager cameras;
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    // StagedSave has no destructor, and these rooms and the keys are owned raw pointers, so
    // LoadFromBuffer must end in FreeStaged or Commit, or they leak.
    std::vector<CRoom*> rooms;  // by slot; null for a slot the save holds no room for
    SavedVirtualKeys* keys = nullptr;
    SavedGameIds ids;
};

// A staged room's instances belong to nothing live, so they leave without the id map or events.
void FreeStagedRoom(CRoom* room)
{
    for (CRoomInstanceList* list : {&room->activeInstances, &room->deactivatedInstances}) {
        while (CInstance* instance = list->first) {
            room->UnlinkInstance(*list, instance);
            SavedGame_LetGoOfInstance(instance);
        }
    }
    delete room;
}

void FreeStaged(StagedSave& staged)
{
    Variable_FreeStagedGlobals(&staged.globals);
    staged.cameras.DestroyAll();
    for (CRoom* room : staged.rooms)
        if (room != nullptr) FreeStagedRoom(room);
    staged.rooms.clear();
    SavedGame_FreeVirtualKeys(staged.keys);
    staged.keys = nullptr;
}

// The path a warning names: the save area's, or the name itself when it resolves nowhere.
std::string SavePath(const char* name)
{
    char path[kSandboxMaxPath + 1];
    return File_ResolveSavePath(path, sizeof path, name) == 0 ? std::string(path) : std::string(name);
}

bool IdInRange(int32_t id) { return id >= 0 && id <= kSavedIdLimit; }

// The order of these calls is the header's layout, and GameSave_ReadHeader takes the values back
// in the same order, so a field added, moved or retyped here must change there too.
void WriteHeader(BufferRecordWriter& out)
{
    const SavedGameRunState state = SavedGame_CurrentRunState();
    out.Int(kSaveMark);
    out.Int(state.gameId);
    out.Int(state.currentRoom);
    out.Int(state.pendingRoom);
    out.Int(state.transitionKind);
    out.Int(state.score);
    out.Flag(state.showScore);
    out.Flag(state.scoreShownSet);
    out.Text(state.captionScore ? state.captionScore->c_str() : nullptr);
    out.Int(state.lives);
    out.Flag(state.showLives);
    out.Text(state.captionLives ? state.captionLives->c_str() : nullptr);
    out.Double(state.health);
    out.Flag(state.showHealth);
    out.Text(state.captionHealth ? state.captionHealth->c_str() : nullptr);
    out.Int(state.cursorSprite);
    out.Int(state.frameCounter);
    out.Flag(state.automaticDraw);
}

// A missing caption is saved as the empty text and comes back missing.
std::optional<std::string> Caption(BufferRecordReader& in)
{
    char* text = in.Text();
    std::optional<std::string> caption;
    if (text != nullptr && text[0] != '\0') caption = text;
    MemoryManager_Free(text);
    return caption;
}

const char* GameSave_ReadHeader(BufferRecordReader& in, SavedGameRunState& state)
{
    if (in.Int() != kSaveMark || !in.Whole()) return "wrong leading marker";
    state.gameId = in.Int();
    state.currentRoom = in.Int();
    state.pendingRoom = in.Int();
    state.transitionKind = in.Int();
    state.score = in.Int();
    state.showScore = in.Flag();
    state.scoreShownSet = in.Flag();
    state.captionScore = Caption(in);
    state.lives = in.Int();
    state.showLives = in.Flag();
    state.captionLives = Caption(in);
    state.health = in.Double();
    state.showHealth = in.Flag();
    state.captionHealth = Caption(in);
    state.cursorSprite = in.Int();
    state.frameCounter = in.Int();
    state.automaticDraw = in.Flag();
    // One test covers all the reads above, so none of the fields counts until it has passed. It
    // precedes the game id test so that a truncated header is reported as damage and not as
    // another game's save.
    if (!in.Whole()) return "damaged header";
    if (state.gameId != RunningGameId()) return "saved by another game";
    return nullptr;
}

const char* GameSave_ReadRooms(IBuffer* buffer, StagedSave& staged)
{
    BufferRecordReader in(buffer);
    const int32_t slots = in.Int();
    staged.lastInstanceId = in.Int();
    staged.lastTileId = in.Int();
    // The count is tested before it sizes the vector, so a damaged number cannot ask for a huge
    // allocation: at 4 bytes a slot, 1000 slots need at least 4000 bytes in the buffer.
    if (!in.Whole() || !in.CountFits(slots, kSlotBytes)) return "damaged room slot count";
    if (slots < Room_CountInDataFile()) return "fewer room slots than the game has rooms";
    if (!IdInRange(staged.lastInstanceId) || !IdInRange(staged.lastTileId)) return "last instance or tile id";
    staged.rooms.assign(size_t(slots), nullptr);
    for (int32_t slot = 0; slot < slots; ++slot) {
        const bool present = in.Flag();
        if (!in.Whole()) return "damaged room slot";
        if (!present) continue;
        // The room goes into its slot before it is read, so when Deserialise fails halfway
        // FreeStaged still finds it. The flag reader and Deserialise take turns on the same
        // buffer, each going on where the other stopped.
        staged.rooms[size_t(slot)] = new CRoom();
        if (const char* why = staged.rooms[size_t(slot)]->Deserialise(buffer, staged.ids)) return why;
    }
    const int32_t current = staged.header.currentRoom;
    // The range is tested before the slot is looked at. Commit dereferences the current room
    // without a test of its own and relies on this check.
    if (current < 0 || current >= slots || staged.rooms[size_t(current)] == nullptr || !Room_IndexValid(current))
        return "current room";
    return nullptr;
}

// Reads the whole save; null when every block is whole and agrees with the running game.
const char* ReadSave(IBuffer* buffer, StagedSave& staged)
{
    BufferRecordReader in(buffer);
    // Blocks must be read in the order GameSave_Write puts them down. The header comes first also
    // because GameSave_ReadRooms needs its current room.
    if (const char* why = GameSave_ReadHeader(in, staged.header)) return why;
    // LoadFromBuffer compares this exact text to print it without the warning prefix, so the two
    // strings must change together.
    if (!Variable_ReadGlobals(buffer, &staged.globals)) return "Save game format has changed";
    if (!staged.cameras.ReadBlock(buffer)) return "damaged cameras";
    if (const char* why = GameSave_ReadRooms(buffer, staged)) return why;
    staged.keys = SavedGame_ReadVirtualKeys(buffer);
    if (staged.keys == nullptr) return "damaged virtual keys";
    return nullptr;
}

// The old rooms' instances leave unrooted: the collector frees each once nothing refers to it.
void ReleaseLiveState()
{
    // Clean-up events run for the rooms other than the current one, each with CurrentRoom pointing
    // at its own room meanwhile. This pass ends before the code below takes any room apart.
    for (int32_t slot = 0; slot < Room_RuntimeSlotCount(); ++slot) {
        CRoom* room = Room_GetRuntime(slot);
        if (room == nullptr || room == CurrentRoom) continue;
        CRoom* previous = CurrentRoom;
        CurrentRoom = room;
        room->RunCleanUpEvents();
        CurrentRoom = previous;
    }
    if (CurrentRoom != nullptr) {
        CurrentRoom->StopLayers();
        CurrentRoom->FreeActiveInstances();
        CurrentRoom->FreeInactiveInstances();
    }
    Object_ClearAllInstanceLists();
    for (CInstance* instance : InstanceIdMap_Instances()) {
        instance->Unlink();
        GcRemoveRoot(instance);
    }
    InstanceIdMap_Clear();
    // Cleared before the slots are emptied, so CurrentRoom does not go on naming a room that has
    // left its slot.
    CurrentRoom = nullptr;
    for (int32_t slot = 0; slot < Room_RuntimeSlotCount(); ++slot) {
        CRoom* room = Room_GetRuntime(slot);
        if (room == nullptr) continue;
        for (RoomView* view : room->views) view->cameraId = -1;
        room->FreeActiveInstances();
        room->FreeInactiveInstances();
        Room_SetRuntime(slot, nullptr);
    }
}

// Joins the loaded room's instances to the live tables, which staging left alone. Active instances
// go into their object's list, the id map, their layer and the collision tree; those in the
// deactivated list go only into the id map and their layer.
void EnterCurrentRoom(CRoom* room)
{
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->depthNext) {
        if (!(instance->flags & InstanceFlag_Deactivated) && instance->objectDefinition != nullptr)
            instance->objectDefinition->AddInstance(instance);
        InstanceIdMap_Add(instance);
        LayerAssignInstance(room, instance);
        CollisionTree_AddInstance(instance);
    }
    for (CInstance* instance = room->deactivatedInstances.first; instance != nullptr; instance = instance->depthNext) {
        InstanceIdMap_Add(instance);
        LayerAssignInstance(room, instance);
    }
    for (RoomLayer* layer = room->layers.first; layer != nullptr; layer = layer->next) {
        for (LayerElement* element = layer->elements.first; element != nullptr; element = element->next)
            LayerElementStart(room, layer, element);
        if (LayerHasScriptBegin(layer) || LayerHasScriptEnd(layer)) LayerScriptInstance_Make();
    }
    CollisionTree_Rebuild(false);
}

// Hands the staged save over to the live state. The release must come first, because the steps
// after it fill the room slots, object lists and id map that it empties. No step here reports
// failure, so a new check belongs in ReadSave.
void Commit(StagedSave& staged)
{
    ReleaseLiveState();
    CameraManager.Adopt(staged.cameras);
    SavedGame_ApplyRunState(staged.header);
    Variable_ApplyGlobals(&staged.globals);
    // Ownership passes slot by slot, and the staged pointer is nulled so that just one owner
    // remains. Live slots beyond the saved count stay empty, since ReleaseLiveState cleared them.
    for (size_t slot = 0; slot < staged.rooms.size(); ++slot) {
        Room_SetRuntime(int32_t(slot), staged.rooms[slot]);
        staged.rooms[slot] = nullptr;
    }
    CRoom* room = Room_GetRuntime(staged.header.currentRoom);
    CurrentRoom = room;
    SetWindowSizeFromRoom();
    CameraManager.RebindViewCameras(room->views);
    EnterCurrentRoom(room);
    SavedGame_AdoptVirtualKeys(staged.keys);
    staged.keys = nullptr;
    // The larger value wins, so a counter never falls below an id the save uses: a saved counter
    // of 100200 with an instance 100250 in some room gives 100250.
    Instance_SetLastId(std::max(staged.lastInstanceId, staged.ids.largestInstance));
    Tile_SetLastId(std::max(staged.lastTileId, staged.ids.largestTile));
    LayerSetLoadedMaxId(staged.ids.largestLayer);
}

bool LoadFromBuffer(IBuffer* buffer)
{
    // The save is read from the first byte, wherever the last write or read left the cursor.
    buffer->cursor = 0;
    StagedSave staged;
    const char* why = ReadSave(buffer, staged);
    if (why != nullptr) {
        FreeStaged(staged);
        if (std::string_view(why) == "Save game format has changed") ErrorConsolePrintf("%s\n", why);
        else ErrorConsolePrintf("WARNING: Game load failed, %s\n", why);
        return false;
    }
    Commit(staged);
    return true;
}

// The save is written whole into a buffer of its own first, so a save that stops (a room using
// physics raises its error) leaves nothing half written, and its length is known before it goes
// anywhere.
std::unique_ptr<IBuffer> GameSave_Write(int32_t startPosition, int32_t alignment)
{
    auto buffer = std::make_unique<Buffer_Standard>(kFileBufferSize, BufferKind_Grow, alignment);
    // Padding depends on the position within the buffer, so the save starts at the offset the
    // caller gives and pads as it would at its final place; bytes before startPosition are not
    // part of it.
    buffer->cursor = startPosition;
    BufferRecordWriter out(buffer.get());
    WriteHeader(out);
    Variable_SaveGlobals(buffer.get());
    CameraManager.Serialise(buffer.get());
    const int32_t slots = Room_RuntimeSlotCount();
    out.Int(slots);
    out.Int(Instance_LastId());
    out.Int(Tile_LastId());
    for (int32_t slot = 0; slot < slots; ++slot) {
        CRoom* room = Room_GetRuntime(slot);
        out.Flag(room != nullptr);
        if (room != nullptr) room->Serialise(buffer.get());
    }
    SavedGame_SaveVirtualKeys(buffer.get());
    return buffer;
}

}  // namespace

bool GameLoad_Read()
{
    if (!Queue.queued) return false;
    const LoadQueue taken = Queue;
    // Emptied before the load runs, so a refused save is not tried again, and a load asked for
    // while this one runs, say by a clean-up event, is queued and not turned away.
    Queue = LoadQueue{};
    IBuffer* buffer = Buffer_Get(taken.index);
    if (buffer == nullptr || buffer->serial != taken.serial) {
        ErrorConsolePrintf("WARNING: No buffer available for %d\n", taken.index);
        return false;
    }
    const bool loaded = LoadFromBuffer(buffer);
    if (taken.fromFile) Buffer_Free(taken.index);
    return loaded;
}

void GameLoad_ClearQueue()
{
    if (Queue.queued && Queue.fromFile) {
        const IBuffer* buffer = Buffer_Get(Queue.index);
        // The serial is compared so that a buffer the game has since made under the same index is
        // not freed.
        if (buffer != nullptr && buffer->serial == Queue.serial) Buffer_Free(Queue.index);
    }
    Queue = LoadQueue{};
}

bool SaveGameToFile(const char* name)
{
    if (name == nullptr) {
        ErrorConsolePrintf("WARNING: Game save failed, null filename passed\n");
        return false;
    }
    TellDebugger("Save game");
    // From offset 0 with alignment 1 the cursor ends at the save's length, which is what gets
    // written; the buffer itself starts at 131072 bytes and may be far larger than the save.
    const std::unique_ptr<IBuffer> saved = GameSave_Write(0, 1);
    if (!File_WriteSaveFile(name, saved->data, saved->cursor)) {
        ErrorConsolePrintf("WARNING: Game save failed, %s not written\n", SavePath(name).c_str());
        return false;
    }
    return true;
}

bool SaveGameToBuffer(int32_t index)
{
    IBuffer* target = Buffer_Get(index);
    if (target == nullptr) {
        ErrorConsolePrintf("WARNING: No buffer available for %d\n", index);
        return false;
    }
    TellDebugger("Save game");
    const int32_t start = std::max(0, target->cursor);
    // Only the remainder matters for padding. With the target's cursor at 10 and alignment 8, the
    // save is built from offset 2; if it ends at 1002 its length is 1000, and those bytes are then
    // copied from offset 2 to position 10.
    const std::unique_ptr<IBuffer> saved = GameSave_Write(start % target->alignment, target->alignment);
    const int32_t length = saved->cursor - start % target->alignment;
    // Summed in 64 bits, since the cursor plus the length could pass the int32 range. A growing
    // buffer is held to the overall maximum, other kinds to the size they have.
    const bool fits = target->kind == BufferKind_Grow ? int64_t{start} + length <= kBufferMaxSize
                                                       : int64_t{start} + length <= target->size;
    if (target->kind == BufferKind_Fast || !fits) {
        ErrorConsolePrintf("WARNING: game_save_buffer: buffer %d too small\n", index);
        return false;
    }
    target->cursor = start;
    return target->WriteBytes(saved->data + start % target->alignment, 1, length) == length;
}

bool LoadGameFromFile(const char* name)
{
    if (name == nullptr) {
        ErrorConsolePrintf("WARNING: Game load failed, null filename passed\n");
        return false;
    }
    TellDebugger("Load game");
    uint64_t size = 0;
    uint8_t* bytes = File_ReadSaveFile(name, &size);
    // The save area is asked first, so a saved file hides a bundled file of the same name.
    if (bytes == nullptr) bytes = File_ReadBundleFile(name, &size);
    if (bytes == nullptr) {
        ErrorConsolePrintf("WARNING: Game load failed, %s not found\n", SavePath(name).c_str());
        return false;
    }
    const int32_t index = Buffer_CreateFromMemory(bytes, int32_t(size), true, BufferKind_Grow, 1);
    if (index < 0) {
        MemoryManager_Free(bytes);
        ErrorConsolePrintf("WARNING: No buffer available for %d\n", index);
        return false;
    }
    // Tested after the file was read, so the buffer just made must be freed here. The load queued
    // first is kept.
    if (Queue.queued) {
        ErrorConsolePrintf("WARNING: Load game being ignored due to load game already queued\n");
        Buffer_Free(index);
        return false;
    }
    Queue = LoadQueue{.queued = true, .index = index, .serial = Buffer_Get(index)->serial, .fromFile = true};
    return true;
}

// Only the index and serial are kept, not the bytes, so the load reads the buffer as it stands
// when GameLoad_Read runs, including anything written to it after this call.
bool LoadGameFromBuffer(int32_t index)
{
    TellDebugger("Load game");
    if (Queue.queued) {
        ErrorConsolePrintf("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    const IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        ErrorConsolePrintf("WARNING: No buffer available for %d\n", index);
        return false;
    }
    Queue = LoadQueue{.queued = true, .index = index, .serial = buffer->serial, .fromFile = false};
    return true;
}
