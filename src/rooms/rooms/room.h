// The room record (CRoom): a room definition read from the game data, or the run-time copy built
// when the room is entered. Owns its background and view slots, its instance lists, its layers and
// the three id maps over them. Main thread only.
// Invariant: the active instance list runs in ascending depth order (head = smallest), an
// instance of equal depth going after those already there; the layer list is ascending by depth.
#pragma once

#include "core/collections/robin_hood_map.h"
#include "core/data_image/record_claims.h"
#include "draw/views/room_view.h"
#include "rooms/layers/layer_depth_index.h"
#include "rooms/rooms/room_depth_order.h"
#include "script/instances/room_instance_lists.h"

#include <cstdint>
#include <span>
#include <vector>

class CInstance;
class CCode;
class CPhysicsWorld;
class IBuffer;
struct SavedGameIds;
struct RoomLayer;
struct LayerElement;

// The records a ROOM chunk's reader has reached, by kind; each is read from one slot only.
struct RoomRecordClaims {
    RecordClaims rooms, instances, layers, tiles, sprites, sequences;
};

struct RoomLayerList {
    RoomLayer* first = nullptr;
    RoomLayer* last = nullptr;
    int32_t count = 0;
};

// A legacy background slot; the background_* builtin variables read and write these fields.
struct RoomBackgroundSlot {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0;
    float y = 0;
    bool tileHorizontally = true;
    bool tileVertically = true;
    float hspeed = 0;
    float vspeed = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
};

// A legacy tile of a run-time room.
struct RoomTile {
    float x = 0;
    float y = 0;
    int32_t background = 0;
    int32_t sourceX = 0;
    int32_t sourceY = 0;
    int32_t width = 0;
    int32_t height = 0;
    float depth = 0;
    int32_t id = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    bool visible = true;
};

// Colour words of room and layer data hold the blend colour in the low 24 bits and the alpha in
// the top byte.
inline float ColourWordAlpha(uint32_t colour) { return float(colour >> 24) / 255.0f; }

// The 48-byte records as they lie in the game data image.
struct RoomInstanceRecord {
    int32_t x;
    int32_t y;
    int32_t object;  // negative: the record creates no instance
    int32_t id;
    int32_t creationCode;  // a slot of the instance-code table once the list is read
    float xscale;
    float yscale;
    float imageSpeed;
    int32_t imageIndex;
    uint32_t colour;  // blend in the low 24 bits, alpha in the top byte
    float angle;
    int32_t preCreateCode;
};
static_assert(sizeof(RoomInstanceRecord) == 48);

struct RoomTileRecord {
    int32_t x;
    int32_t y;
    int32_t background;
    int32_t sourceX;
    int32_t sourceY;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t id;
    float xscale;
    float yscale;
    uint32_t colour;
};
static_assert(sizeof(RoomTileRecord) == 48);

// The run-time tile a tile record places.
inline RoomTile RoomTile_FromRecord(const RoomTileRecord& record)
{
    return RoomTile{.x = float(record.x), .y = float(record.y), .background = record.background,
                    .sourceX = record.sourceX, .sourceY = record.sourceY, .width = record.width,
                    .height = record.height, .depth = float(record.depth), .id = record.id,
                    .xscale = record.xscale, .yscale = record.yscale, .blend = record.colour & 0xFFFFFF,
                    .alpha = ColourWordAlpha(record.colour), .visible = true};
}

// A 64-bit count followed by that many record pointers, in one block.
template <typename Record>
struct RoomRecordList {
    int64_t count;
    Record* records[1];
};

class CRoom : public RoomInstanceLists {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    char* caption = nullptr;
    int32_t speed = 30;
    int32_t width = 640;
    int32_t height = 480;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    RoomBackgroundSlot* backgrounds[8] = {};
    bool viewsEnabled = false;
    bool clearViewBackgrounds = false;
    bool clearDisplay = false;
    RoomView* views[8] = {};
    char* creationCodeText = nullptr;
    CCode* creationCode = nullptr;
    bool physicsWorldEnabled = false;
    int32_t gravityX = 0;
    int32_t gravityY = 0;
    float pixelsToMetres = 0.1f;
    int32_t* creationOrder = nullptr;
    int32_t creationOrderCount = 0;
    const uint8_t* record = nullptr;
    CPhysicsWorld* physicsWorld = nullptr;
    int32_t tileCount = 0;
    int32_t tileCapacity = 0;
    RoomTile* tiles = nullptr;
    RoomRecordList<RoomTileRecord>* tileRecords = nullptr;
    RoomRecordList<RoomInstanceRecord>* instanceRecords = nullptr;
    char* name = nullptr;
    bool ownsRecord = false;
    RoomLayerList layers;
    LayerDepthIndex layerDepths;  // the first layer of each depth in `layers`
    IntHashMap<RoomLayer*> layerMap{};
    IntHashMap<LayerElement*> elementMap{};
    LayerElement* elementCache = nullptr;
    IntHashMap<LayerElement*> instanceElementMap{};
    std::vector<int32_t> sequenceElements;  // ids of elements whose sequence instance is running
    std::vector<int32_t> effectLayers;  // ids of layers that carry an effect
    // The sequence ids of the room record (room version 3), placed on a layer of their own once
    // the sequences are read.
    std::vector<int32_t> storedSequences;
    RoomDepthOrder depthOrder;  // where the active list takes an instance of a given depth
    // A saved game put an instance in the list its deactivated flag disagrees with, unnamed by
    // the pass's activation changes: the next application walks both lists whole.
    bool unlistedActivationChanges = false;

    // Room record, room data and room table. Resetting the running room, or any room while none
    // runs, also starts a new collision tree; a room beside the running one leaves it alone.
    void Reset();
    void ClearContents();
    // Fills the room from the ROOM record at `roomRecord`; a bad record, or one that another
    // slot reached before, fails the load through the reader.
    void LoadFromRecord(const DataImageReader& reader, uint32_t roomRecord, RoomRecordClaims& claims);
    void ReadPhysics(const DataImageReader& reader, uint32_t roomRecord);
    void ReadBackgrounds(const DataImageReader& reader, uint32_t listField);
    void ReadViews(const DataImageReader& reader, uint32_t listField);
    void ReadInstanceRecords(const DataImageReader& reader, uint32_t listField, RecordClaims& claims);
    void ReadTileRecords(const DataImageReader& reader, uint32_t listField);
    int32_t AddInstanceRecord(float x, float y, int32_t object);
    void ClearInstanceRecords();
    void CreateEmptyRecord();

    // Room instances and per-step upkeep. Every link and unlink of the two lists goes through
    // these four, which keep the active list's depth index.
    void InsertInstanceByDepth(CInstance* instance);
    void AppendInstance(CRoomInstanceList& list, CInstance* instance);
    void UnlinkInstance(CRoomInstanceList& list, CInstance* instance);
    CInstance* CreateInstance(float x, float y, int32_t object);
    CInstance* CreateInstanceAtDepth(float x, float y, int32_t depth, int32_t object);
    CInstance* CreateInstanceOnLayer(float x, float y, RoomLayer* layer, int32_t object);
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance, bool unroot);
    void RemoveCarriedInstance(CInstance* instance);
    // The list the instance is linked into: the inactive list once it carries the list flag.
    CRoomInstanceList& HoldingList(const CInstance* instance);
    bool Holds(const CInstance* instance);
    // Takes the instances that the active list holds out of it, then puts each back in its place
    // for its current depth, in the given order; they stay collector roots.
    void ResortInstances(std::span<CInstance* const> instances);
    void FreeActiveInstances();
    void FreeInactiveInstances();
    void RemoveDestroyedInstances(bool rollback);
    // Moves the instances the pass's activation changes name whose flag disagrees with their list:
    // the re-activated ones into the active list by depth, in inactive-list order, then the
    // deactivated ones to the inactive list's tail, in active-list order.
    void ApplyActivationChanges();
    void RunPersistentCleanUp();
    // The clean-up event of every instance a room lets go of when it is freed (not the destroyed
    // or persistent ones), with the newer runtime; the caller makes the room current meanwhile.
    void RunCleanUpEvents();
    void ScrollBackgrounds();
    void SortTiles();
    // Reallocates the run-time tile array to `n` tiles (frees it for 0).
    void SetTileCapacity(int32_t n);

    // Room copies and run-time rooms.
    void CopyFrom(const CRoom* source, bool reset, bool createInstances);
    void CopySettings(const CRoom& source);
    void CopyRecords(const CRoom& source);
    void CreateRecordInstances();
    void CreateRecordTiles();
    void CopyTiles(const CRoom& source);

    // The room block of saved games (room_serialise.cpp). Saving a room with a physics world
    // raises the script error first. Deserialise fills a fresh room; null when the block is whole,
    // else what failed, with what was read left in the room for the caller to free.
    void Serialise(IBuffer* buffer);
    const char* Deserialise(IBuffer* buffer, SavedGameIds& ids);

    // Layers: loading, copying, starting, stopping and the per-step animation.
    // The layer list at `listOffset` of the ROOM chunk `reader` reads; 0: none.
    void LoadLayers(const DataImageReader& reader, uint32_t listOffset, RoomRecordClaims& claims);
    void CopyLayers(const CRoom* source);
    void StartLayers();
    void StopLayers();
    void FreeLayers();
    // Moves the layers by their speeds and animates their elements at the game's frame rate.
    void UpdateLayers(double framesPerSecond);
    void AddSequenceElementId(int32_t id);
    void RemoveSequenceElementId(int32_t id);
    void AddEffectLayerId(int32_t id);
    void RemoveEffectLayerId(int32_t id);
    void ClearEffectLayerIds();
};

extern CRoom* CurrentRoom;

// The placeholder instance that runs layer begin and end scripts, made on first use.
extern CInstance* LayerScriptInstance;

// The camera script instance (CameraCallbackSelf): made at room start, dropped at room end and
// with the room tables. Dropping cuts it from its object first, since the collector may free it
// after the objects are gone.
void CameraScriptInstance_Make();
void CameraScriptInstance_Drop();

// The room table: definitions by room index, their names, the room order and the run-time rooms.
// The run-time rooms are the only owner of the rooms the game has entered.
void Room_ResetTables();
// The ROOM chunk's reader (the loader's second pass); a bad chunk fails the load.
void Room_LoadChunk(DataImageReader& reader);
// Gives every loaded room whose record lists sequences its "Sequence" layer; after the sequences
// are read, so that only ids naming one are placed.
void Rooms_AddStoredSequenceLayers();
// A new "Sequence" layer at depth 0 holding one element per id that names a sequence, in list
// order, their instances not yet made; no layer for an empty list.
void Room_CreateSequenceLayer(CRoom* room, const std::vector<int32_t>& sequenceIds);
// The room order as the game header read it.
void Room_LoadOrder(const uint32_t* entries, uint32_t count);
void Instance_SetLastId(int32_t id);
void Tile_SetLastId(int32_t id);
// The last id each counter handed out.
int32_t Instance_LastId();
int32_t Tile_LastId();
// The id a new instance (or legacy tile) takes; the counter keeps it.
int32_t Instance_TakeNextId();
int32_t Tile_TakeNextId();
CRoom* Room_GetByIndex(int32_t index);
bool Room_IndexValid(int32_t index);
int32_t Room_Count();
int32_t Room_CountLoaded();
// The rooms the game data file holds; room_add and room_duplicate add slots past them.
int32_t Room_CountInDataFile();
// The run-time room slots a saved game writes: one for every room index, and any past them.
int32_t Room_RuntimeSlotCount();
const char* Room_GetName(int32_t index);
int32_t Room_FindByName(const char* name);
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);
int32_t Room_Add();
bool Room_Assign(int32_t index, int32_t source);
int32_t Room_Duplicate(int32_t source);
// The run-time room of an index (null when not entered, or not kept); the slot owns it.
CRoom* Room_GetRuntime(int32_t index);
void Room_SetRuntime(int32_t index, CRoom* room);
void Room_FreeAll();
bool IsInGameData(const void* pointer);
