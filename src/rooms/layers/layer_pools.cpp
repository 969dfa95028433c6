// The record pools of layers, elements and tile blocks, and the process-wide layer and element ids.
// A pool hands out records reset to their fresh values and takes them back; records are freed only
// by LayerPools_Free at shutdown. A record carries a pooled flag so that a second return of the
// same record is refused instead of handing it out twice.
#include "rooms/layers/layer.h"

#include "rooms/layers/layer_draw.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"

#include <new>

namespace {

// The free records, linked through their next fields.
template <typename Record>
struct LayerPool {
    Record* head = nullptr;
    int32_t growCount = 0;
};

// The fresh contents of a record of this type; Make builds them in raw storage.
template <typename Record>
Record* Make(void* storage)
{
    return new (storage) Record{};
}

template <typename Base>
void Push(LayerPool<Base>& pool, Base* record)
{
    record->pooled = true;
    record->next = pool.head;
    pool.head = record;
}

template <typename Record, typename Base>
void Grow(LayerPool<Base>& pool)
{
    for (int32_t i = 0; i < pool.growCount; ++i) {
        Base* record = Make<Record>(MemoryManager_Alloc(sizeof(Record), __FILE__, __LINE__, true));
        Push(pool, record);
    }
    pool.growCount *= 2;
}

template <typename Record, typename Base>
Base* Take(LayerPool<Base>& pool)
{
    LayerPools_Init();
    if (pool.head == nullptr) Grow<Record>(pool);
    Base* record = pool.head;
    pool.head = record->next;
    record->next = nullptr;
    record->pooled = false;
    return record;
}

template <typename Record, typename Base>
void Return(LayerPool<Base>& pool, Base* record, const char* what)
{
    if (record->pooled) {
        DebugConsolePrintf("%s returned to its pool twice\n", what);
        return;
    }
    static_cast<Record*>(record)->~Record();
    Base* fresh = Make<Record>(record);
    Push(pool, fresh);
}

template <typename Base>
void FreeAll(LayerPool<Base>& pool)
{
    while (pool.head != nullptr) {
        Base* record = pool.head;
        pool.head = record->next;
        MemoryManager_Free(record);
    }
    pool = LayerPool<Base>{};
}

struct Pools {
    bool ready = false;
    LayerPool<RoomLayer> layers;
    LayerPool<LayerElement> elements[9];  // by kind, 1 to 8
    LayerPool<TileBlock> blocks;
};

Pools pools;
// The highest layer id loaded or handed out so far: a new layer never takes a loaded layer's id.
int32_t lastLayerId = 0;
int32_t nextElementId = 0;

constexpr int32_t ElementInitialCounts[9] = {0, 32, 256, 32, 64, 32, 32, 1024, 32};

// Runs `visit.template operator()<Kind>()` with the derived type of an element kind.
template <typename Visit>
void WithKind(int32_t kind, Visit visit)
{
    switch (kind) {
    case LayerElement_Background: visit.template operator()<LayerBackgroundElement>(); break;
    case LayerElement_Instance: visit.template operator()<LayerInstanceElement>(); break;
    case LayerElement_OldTileBlock: visit.template operator()<LayerOldTileBlockElement>(); break;
    case LayerElement_Sprite: visit.template operator()<LayerSpriteElement>(); break;
    case LayerElement_Tilemap: visit.template operator()<LayerTilemapElement>(); break;
    case LayerElement_ParticleSystem: visit.template operator()<LayerParticleSystemElement>(); break;
    case LayerElement_Tile: visit.template operator()<LayerTileElement>(); break;
    case LayerElement_Sequence: visit.template operator()<LayerSequenceElement>(); break;
    default: break;
    }
}

}  // namespace

int32_t Layer_NextId() { return ++lastLayerId; }

int32_t LayerElement_NextId() { return nextElementId++; }

void LayerSetLoadedMaxId(int32_t id)
{
    if (id > lastLayerId) lastLayerId = id;
}

// The pools start empty with their grow counts set, so the first take of each kind fills it
// with its initial count.
void LayerPools_Init()
{
    if (pools.ready) return;
    pools.ready = true;
    pools.layers.growCount = 32;
    for (int32_t kind = 1; kind <= 8; ++kind) pools.elements[kind].growCount = ElementInitialCounts[kind];
    pools.blocks.growCount = 32;
    LayerScriptInstance_Drop();
    TilemapGlobalMask = DefaultTileMask;
}

void LayerPools_Free()
{
    FreeAll(pools.layers);
    for (LayerPool<LayerElement>& pool : pools.elements) FreeAll(pool);
    FreeAll(pools.blocks);
    pools.ready = false;
}

RoomLayer* LayerPool_TakeLayer() { return Take<RoomLayer>(pools.layers); }

LayerElement* LayerPool_TakeElement(int32_t kind)
{
    LayerElement* element = nullptr;
    WithKind(kind, [&]<typename Kind>() {
        element = Take<Kind>(pools.elements[kind]);
        element->kind = kind;
    });
    return element;
}

LayerElement* LayerNewParticleSystemElement() { return LayerPool_TakeElement(LayerElement_ParticleSystem); }
LayerElement* LayerNewSequenceElement() { return LayerPool_TakeElement(LayerElement_Sequence); }

TileBlock* LayerPool_TakeTileBlock() { return Take<TileBlock>(pools.blocks); }

void LayerPool_ReturnLayer(RoomLayer* layer) { Return<RoomLayer>(pools.layers, layer, "A layer"); }

void LayerPool_ReturnElement(LayerElement* element)
{
    const int32_t kind = element->kind;
    WithKind(kind, [&]<typename Kind>() {
        Return<Kind>(pools.elements[kind], element, "A layer element");
        element->kind = kind;
    });
}

void LayerPool_ReturnTileBlock(TileBlock* block) { Return<TileBlock>(pools.blocks, block, "A tile block"); }
