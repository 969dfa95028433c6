// Layers and layer elements: the records a room orders and draws its content through, taken from
// the layer manager's pools, and the operations that find, create, link, start, stop and free
// them. Main thread only.
// Invariants: a room's layer list is ascending by depth; every element list holds the elements of
// active instances first, then the other elements, then those of deactivated instances; layer and
// element ids are never reused; a record sits in at most one list (a pool's or a room's) at a time.
#pragma once

#include "core/objects/kw_object_base.h"
#include "core/values/value.h"
#include "rooms/rooms/room.h"

#include <cstdint>

class CInstance;
class Layer_GCProxy;
struct LayerElement;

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

struct LayerEffectParam {
    char* name = nullptr;
    int32_t kind = 0;  // 1 floats, 2 32-bit values, 3 bytes, 4 texts
    int32_t count = 0;
    void* values = nullptr;
};

struct LayerEffectInfo {
    char* type = nullptr;
    int32_t paramCount = 0;
    LayerEffectParam* params = nullptr;
    bool affectsSingleLayerOnly = true;

    LayerEffectInfo* Clone() const;
};

struct LayerElementList {
    LayerElement* first = nullptr;
    LayerElement* last = nullptr;
    int32_t count = 0;
};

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
    const char* name = nullptr;
    RValue beginScript = RValue_Real(-1);
    RValue endScript = RValue_Real(-1);
    bool effectApplied = true;
    bool effectRequested = true;
    RValue effect{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    LayerEffectInfo* effectInfo = nullptr;
    int32_t shader = -1;
    LayerElementList elements;
    RoomLayer* next = nullptr;
    RoomLayer* previous = nullptr;
    Layer_GCProxy* proxy = nullptr;
    bool pooled = false;  // on a pool's free list: returning it again is refused
};

struct LayerElement {
    int32_t kind = 0;
    int32_t id = -1;
    bool runtimeReady = false;
    const char* name = nullptr;
    RoomLayer* layer = nullptr;
    LayerElement* next = nullptr;
    LayerElement* previous = nullptr;
    bool pooled = false;  // on a pool's free list: returning it again is refused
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
    uint32_t blend = 0xFFFFFF;
    float alpha = 1.0f;
    float imageIndex = 0;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;  // 1: frames per game frame, otherwise frames per second
};

struct LayerBackgroundElement : LayerElement {
    LayerBackground* background = nullptr;
};

struct LayerInstanceElement : LayerElement {
    int32_t instanceId = -1;
    CInstance* instance = nullptr;
};

// Up to 32 run-time tiles of a legacy tile block element, from the tile-block pool.
struct TileBlock {
    RoomTile tiles[32];
    int32_t count = 0;
    TileBlock* next = nullptr;
    TileBlock* previous = nullptr;
    bool pooled = false;
};

struct LayerOldTileBlockElement : LayerElement {
    RoomRecordList<RoomTileRecord>* tileRecords = nullptr;
    int32_t tileCount = 0;
    TileBlock* firstBlock = nullptr;
    TileBlock* lastBlock = nullptr;
    int32_t blockCount = 0;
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
    uint32_t mask = 0x7FFFFFFF;
};

struct LayerParticleSystemElement : LayerElement {
    int32_t systemId = -1;
};

struct LayerTileElement : LayerElement {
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

// The script-visible object through which the collector sees the values a layer holds: a root
// while it belongs to its layer; Detach hands it to the collector.
class Layer_GCProxy : public KWObjectBase {
public:
    explicit Layer_GCProxy(RoomLayer* owner);
    ~Layer_GCProxy() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;

    void Detach();

    RoomLayer* layer;
};

// The room the layer builtins act on: -1 names the running room, and so does an index that names no
// room. Any other index names that room's definition, not its run-time copy.
extern int32_t LayerTargetRoomIndex;
CRoom* LayerGetTargetRoom();

// While forced, the room draw draws every layer, and the tile-drawing builtins draw, at one depth.
struct ForcedDrawDepth {
    bool forced = false;
    float depth = 0;
};
extern ForcedDrawDepth LayerForcedDrawDepth;
// The depth the room draw draws a layer at: the forced depth while forcing is on.
inline float LayerDrawDepth(const RoomLayer& layer)
{
    return LayerForcedDrawDepth.forced ? LayerForcedDrawDepth.depth : float(layer.depth);
}

// Layer and element names compare with ASCII letters folded, whatever the locale.
bool LayerNamesEqual(const char* a, const char* b);

// Lookups.
RoomLayer* LayerFindById(CRoom* room, int32_t id);
RoomLayer* LayerFindByName(CRoom* room, const char* name);
LayerElement* LayerElementFindById(CRoom* room, int32_t id, RoomLayer** layer);
int32_t LayerGetInstanceLayerId(CRoom* room, int32_t instanceId);

// Layers and elements at run time.
RoomLayer* LayerCreate(CRoom* room, int32_t depth, const char* name);
RoomLayer* LayerCreateDynamic(CRoom* room, int32_t depth);
void LayerDestroy(CRoom* room, int32_t layerId);
void LayerInsertElement(CRoom* room, RoomLayer* layer, LayerElement* element, bool inactive);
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

// Effect descriptions, effect values and scripts of a layer.
void LayerEffectInfo_Free(LayerEffectInfo* info);
void LayerSetEffect(RoomLayer* layer, const RValue* value);
void LayerSetScriptBegin(RoomLayer* layer, const RValue* value);
void LayerSetScriptEnd(RoomLayer* layer, const RValue* value);
bool LayerHasScriptBegin(const RoomLayer* layer);
bool LayerHasScriptEnd(const RoomLayer* layer);
void LayerScriptInstance_Make();
void LayerScriptInstance_Drop();

// Removal.
void LayerReleaseElement(CRoom* room, RoomLayer* layer, LayerElement* element, bool destroyInstance);
void LayerRemoveInstanceElement(CRoom* room, RoomLayer* layer, CInstance* instance);
// Releases a layer's parts and elements and returns it to its pool; the caller has unlinked it.
void LayerRecycle(RoomLayer* layer);

// A tilemap's cell grid; a size past TilemapCellLimit cells is refused with a warning.
constexpr int64_t TilemapCellLimit = int64_t{1} << 26;
// Every tilemap's own mask, and the global one after LayerPools_Init: bit 31 never reaches a drawing.
constexpr uint32_t DefaultTileMask = 0x7FFFFFFF;
bool LayerTilemap_Resize(LayerTilemapElement* tilemap, int32_t width, int32_t height);

// Process-wide ids and the record pools. The pools set themselves up on the first take.
int32_t Layer_NextId();
int32_t LayerElement_NextId();
void LayerSetLoadedMaxId(int32_t id);
void LayerPools_Init();
void LayerPools_Free();
RoomLayer* LayerPool_TakeLayer();
// A fresh element of the kind (1 to 8), id -1; null for another kind.
LayerElement* LayerPool_TakeElement(int32_t kind);
LayerElement* LayerNewParticleSystemElement();
LayerElement* LayerNewSequenceElement();
TileBlock* LayerPool_TakeTileBlock();
// Return a record (its owned parts already released) to its pool, reset to its fresh values. A
// record already in its pool is refused with a debug message.
void LayerPool_ReturnLayer(RoomLayer* layer);
void LayerPool_ReturnElement(LayerElement* element);
void LayerPool_ReturnTileBlock(TileBlock* block);
// Releases what an element owns (background record, tile lists and blocks, tile words outside the
// game data) and returns it to its pool: the one road by which elements are recycled.
void LayerElement_Recycle(LayerElement* element);

