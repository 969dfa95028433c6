// Layers and layer elements: the records a room orders and draws its content through, taken from
// the layer manager's pools, and the operations that find, create, link, start, stop and free
// them. Main thread only.
// Invariants: a room's layer list is ascending by depth; layer and element ids are never reused.
#pragma once

#include "core/value.h"

#include <cstdint>

class CRoom;
class CInstance;
class Layer_GCProxy;
struct LayerElement;
struct RoomTile;
struct RoomTileRecord;
template <typename Record>
struct RoomRecordList;

// LayerElement has no virtual functions, so this value alone tells which derived record an element
// is. Code checks it and then uses static_cast: a record whose kind is LayerElement_Instance is
// read as a LayerInstanceElement. A kind that does not match the allocated record would make such
// a cast read foreign memory.
enum LayerElementKind : int32_t {
    LayerElement_Background = 1,
    LayerElement_Instance = 2,
    LayerElement_OldTileBlock = 3,
    LayerElement_Sprite = 4,
    LayerElement_Tilemap = 5,
    LayerElement_ParticleSystem = 6,
    LayerElement_Tile = 7,
    LayerElement_Sequence = 8,
};

// The values pointer carries no type, so kind has to be checked before it is read.
struct LayerEffectParam {
    char* name = nullptr;
    int32_t kind = 0;  // 1 floats, 2 32-bit values, 3 bytes, 4 texts
    int32_t count = 0;
    void* values = nullptr;
};

// Copying this struct copies only its pointers, so both copies would share type and params. It has
// no destructor either: deleting it frees neither of them.
struct LayerEffectInfo {
    char* type = nullptr;
    int32_t paramCount = 0;
    LayerEffectParam* params = nullptr;
    bool affectsSingleLayerOnly = true;

    LayerEffectInfo* Clone() const;
};

// The links are the elements' own next and previous, so an element can be in one list at a time.
// Order matters beyond drawing: the layer activation builtins walk from last, the deactivation
// from first, and both stop at the first instance already in the wanted state. An active instance
// linked behind a deactivated one would end the activating walk too early.
struct LayerElementList {
    LayerElement* first = nullptr;
    LayerElement* last = nullptr;
    int32_t count = 0;
    int32_t mode = 1;
};

// The room keeps its layers linked by next and previous in ascending depth. Writing depth directly
// moves nothing in that list, so a new depth has to go through LayerSetDepth.
struct RoomLayer {
    int32_t id = -1;
    int32_t depth = 0;
    float x = 0;
    float y = 0;
    float hspeed = 0;
    float vspeed = 0;
    bool visible = true;
    bool destroyGuard = false;
    bool dynamic = false;
    // May be null; LayerOwnElementId then answers -1 without searching the elements.
    const char* name = nullptr;
    RValue beginScript{};
    RValue endScript{};
    bool effectApplied = true;
    bool effectRequested = true;
    RValue effect{};
    LayerEffectInfo* effectInfo = nullptr;
    int32_t shader = -1;
    LayerElementList elements;
    RoomLayer* next = nullptr;
    RoomLayer* previous = nullptr;
    Layer_GCProxy* proxy = nullptr;
};

// The destructor is not virtual, so a derived record must not be deleted through a pointer to this
// base.
struct LayerElement {
    // 0 is no LayerElementKind, so a record whose kind was not set fails every check for a kind.
    int32_t kind = 0;
    int32_t id = -1;
    bool runtimeReady = false;
    // May be null; the search by name passes over such elements.
    const char* name = nullptr;
    RoomLayer* layer = nullptr;
    LayerElement* next = nullptr;
    LayerElement* previous = nullptr;
};

struct LayerBackground {
    bool visible = true;
    bool foreground = false;
    int32_t sprite = -1;
    bool tileHorizontally = false;
    bool tileVertically = false;
    float xscale = 1.0f;
    float yscale = 1.0f;
    bool stretch = false;
    // The top byte is clear here, while a background made by script gets 0xFFFFFFFF.
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    float imageIndex = 0;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;  // 1: frames per game frame, otherwise frames per second
};

// The record is allocated apart from the element. While the pointer is null, the background
// setters do nothing and the getters return their defaults.
struct LayerBackgroundElement : LayerElement {
    LayerBackground* background = nullptr;
};

// The id is what scripts receive as an instance reference; the pointer is what the activation
// walks use, and they skip an element whose pointer is null.
struct LayerInstanceElement : LayerElement {
    int32_t instanceId = -1;
    CInstance* instance = nullptr;
};

struct TileBlock;
struct LayerOldTileBlockElement : LayerElement {
    RoomRecordList<RoomTileRecord>* tileRecords = nullptr;
    int32_t tileCount = 0;
    TileBlock* firstBlock = nullptr;
    TileBlock* lastBlock = nullptr;
    int32_t blockCount = 0;
    int32_t blockMode = 1;
};

struct LayerSpriteElement : LayerElement {
    int32_t sprite = -1;
    float sequenceHeadPosition = 0;
    float headDirection = 1.0f;
    float imageIndex = 0;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
    float x = 0;
    float y = 0;
};

struct LayerTilemapElement : LayerElement {
    int32_t tileset = -1;
    float x = 0;
    float y = 0;
    int32_t width = 0;
    int32_t height = 0;
    float animationFrame = 0;
    uint32_t* cells = nullptr;
    // Every bit but the highest: a value masked with it loses bit 31, so 0x80000005 becomes 5.
    uint32_t mask = 0x7FFFFFFF;
};

struct LayerParticleSystemElement : LayerElement {
    int32_t systemId = -1;
};

struct LayerTileElement : LayerElement {
    // Starts false, unlike the visible flags of RoomLayer and LayerBackground.
    bool visible = false;
    int32_t background = -1;
    float x = 0;
    float y = 0;
    int32_t width = 0;
    int32_t height = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
    int32_t sourceX = 0;
    int32_t sourceY = 0;
};

struct LayerSequenceElement : LayerElement {
    int32_t sequence = -1;
    int32_t sequenceInstanceId = -1;
    float speedScale = 1.0f;
    int32_t speedType = 0;
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
    float x = 0;
    float y = 0;
    float headPosition = 0;
    int32_t flags = 0;
};

// Lookups.
RoomLayer* LayerFindById(CRoom* room, int32_t id);
RoomLayer* LayerFindByName(CRoom* room, const char* name);
LayerElement* LayerElementFindById(CRoom* room, int32_t id, RoomLayer** layer);
int32_t LayerGetInstanceLayerId(CRoom* room, int32_t instanceId);
// The result need not be CurrentRoom: LayerAddScriptElement compares the two to decide whether a
// new element is started.
CRoom* LayerGetTargetRoom();

// Layers and elements at run time.
RoomLayer* LayerCreate(CRoom* room, int32_t depth, const char* name);
RoomLayer* LayerCreateDynamic(CRoom* room, int32_t depth);
void LayerDestroy(CRoom* room, int32_t layerId);
void LayerInsertElement(CRoom* room, RoomLayer* layer, LayerElement* element, bool inactive);
// The returned id is what the creating builtins hand to the script.
int32_t LayerAddElement(CRoom* room, RoomLayer* layer, LayerElement* element, bool start);
int32_t LayerAddElementAtDepth(CRoom* room, int32_t depth, LayerElement* element, bool start, bool dynamicOnly);
void LayerElementStart(CRoom* room, RoomLayer* layer, LayerElement* element);
void LayerElementStop(CRoom* room, LayerElement* element);
void LayerElementRemove(CRoom* room, int32_t elementId, bool dropEmptyDynamicLayer, bool destroyInstance);
void LayerSetDepth(CRoom* room, RoomLayer* layer, int32_t depth, bool merge);

// Instances on layers.
void LayerAssignInstance(CRoom* room, CInstance* instance);
void LayerAddInstance(CRoom* room, RoomLayer* layer, CInstance* instance);
void LayerRemoveInstance(CRoom* room, CInstance* instance);
void LayerRepositionInstance(CRoom* room, CInstance* instance);
void LayerUpdateInstanceDepth(CRoom* room, CInstance* instance);

// Process-wide ids and the record pools.
void LayerSetLoadedMaxId(int32_t id);
void LayerPools_Free();
