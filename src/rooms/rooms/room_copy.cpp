// Room copies: the run-time room built from a definition when the room is entered, and the
// definitions that room_assign and room_duplicate make.
#include "core/data_image/game_header.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "draw/views/camera_manager.h"
#include "motion/physics/physics_world.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/carried_instances.h"
#include "rooms/rooms/room_internal.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/instance_code.h"
#include "script/instances/instance_table.h"

#include <algorithm>
#include <cstring>

namespace {

// Byte offset inside a room record where CopyRecords reads and writes the four bytes of the speed.
constexpr uint32_t SpeedField = 16;

char* Duplicate(const char* text) { return text != nullptr ? MemoryManager_StrDup(text) : nullptr; }

void CopyView(RoomView& to, const RoomView& from)
{
    // The whole-struct assignment below overwrites these two ids, so they are kept aside and put
    // back after it.
    const int32_t surfaceId = to.surfaceId;
    const int32_t cameraId = to.cameraId;
    to = from;
    to.surfaceId = surfaceId;
    to.cameraId = cameraId;
    if (!NewRuntime) return;
    // The target view gets a clone of the source's camera instead of sharing it; when no clone
    // comes back the id is -1.
    const CCamera* clone = CameraManager.CloneCamera(from.cameraId);
    to.cameraId = clone != nullptr ? clone->GetID() : -1;
}

bool IsCarried(int32_t id)
{
    // Compares ids through each entry's instance pointer, so no entry may hold a null instance
    // while a room is being built.
    return std::any_of(CarriedInstances.begin(), CarriedInstances.end(),
                       [id](const CarriedInstance& carried) { return carried.instance->id == id; });
}

CInstance* MakeInstance(const RoomInstanceRecord& record)
{
    auto* instance = new CInstance(float(record.x), float(record.y), record.id, record.object, true);
    instance->creationCode = Code_GetByIndex(record.creationCode);
    instance->preCreateCode = Code_GetByIndex(record.preCreateCode);
    instance->imageXScale = record.xscale;
    instance->imageYScale = record.yscale;
    instance->imageSpeed = record.imageSpeed;
    instance->imageIndex = instance->animationBaseIndex = instance->loadedImageIndex = float(record.imageIndex);
    // One colour word carries both values: the mask keeps the low 24 bits for the blend, so
    // 0x80FFFFFF gives 0xFFFFFF, and the alpha is worked out from the same word.
    instance->imageBlend = record.colour & 0xFFFFFF;
    instance->imageAlpha = ColourWordAlpha(record.colour);
    instance->imageAngle = record.angle;
    return instance;
}

}  // namespace

void CRoom::CopyFrom(const CRoom* source, bool reset, bool createInstances)
{
    // The reset comes before the null test, so a null source with reset set simply leaves an
    // emptied room.
    if (reset) Reset();
    if (source == nullptr) return;
    CopySettings(*source);
    // Layers and records must be in place before CreateRecordInstances runs, since it walks this
    // room's instance records and looks up each one's layer in this room.
    CopyLayers(source);
    CopyRecords(*source);
    // Instances and tiles are built from records when asked for and the source has a record; asked
    // for without a record, neither is built. Otherwise the tiles the source holds are copied.
    if (createInstances && source->record != nullptr) {
        CreateRecordInstances();
        CreateRecordTiles();
    } else if (!createInstances) {
        CopyTiles(*source);
    }
}

void CRoom::CopySettings(const CRoom& source)
{
    // The old text is freed before the source's is read, so the source must be a different room.
    MemoryManager_Free(caption);
    caption = Duplicate(source.caption);
    width = source.width;
    height = source.height;
    speed = source.speed;
    persistent = source.persistent;
    colour = source.colour;
    showColour = source.showColour;
    MemoryManager_Free(creationCodeText);
    creationCodeText = Duplicate(source.creationCodeText);
    creationCode = source.creationCode;
    physicsWorldEnabled = source.physicsWorldEnabled;
    gravityX = source.gravityX;
    gravityY = source.gravityY;
    pixelsToMetres = source.pixelsToMetres;
    for (int i = 0; i < 8; ++i) *backgrounds[i] = *source.backgrounds[i];
    viewsEnabled = source.viewsEnabled;
    clearViewBackgrounds = source.clearViewBackgrounds;
    clearDisplay = source.clearDisplay;
    for (int i = 0; i < 8; ++i) CopyView(*views[i], *source.views[i]);
    // A source without a physics world leaves the one this room already has in place.
    if (source.physicsWorld != nullptr) {
        delete physicsWorld;
        physicsWorld = new CPhysicsWorld(source.physicsWorld->pixelsToMetres, source.physicsWorld->updateRate);
        physicsWorld->CopyFrom(*source.physicsWorld);
    }
}

// Each room keeps lists of its own, so that room_instance_add or room_instance_clear on one room
// never frees a list another room still reads.
void CRoom::CopyRecords(const CRoom& source)
{
    // A room that owns its record cannot take over the source's pointer, so it gets an empty
    // record with just the speed carried over, 0 when the source has none. Other rooms point at
    // the same record as the source.
    if (ownsRecord) {
        CreateEmptyRecord();
        uint32_t sourceSpeed = 0;
        if (source.record != nullptr) std::memcpy(&sourceSpeed, source.record + SpeedField, sizeof sourceSpeed);
        std::memcpy(const_cast<uint8_t*>(record) + SpeedField, &sourceSpeed, sizeof sourceSpeed);
        tileCount = int32_t(RoomRecordList_Count(source.tileRecords));
    } else {
        record = source.record;
    }
    MemoryManager_Free(instanceRecords);
    instanceRecords = RoomRecordList_Copy(source.instanceRecords, 0);
    MemoryManager_Free(tileRecords);
    tileRecords = RoomRecordList_Copy(source.tileRecords, 0);
}

void CRoom::CreateRecordInstances()
{
    tileCount = int32_t(RoomRecordList_Count(tileRecords));
    if (instanceRecords == nullptr) return;
    MemoryManager_Free(creationOrder);
    // Sized for every record, though skipped ones leave no entry: 5 records with one null and one
    // carried fill 3 places, and creationOrderCount says how many count.
    creationOrder = static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * uint64_t(instanceRecords->count), true));
    creationOrderCount = 0;
    for (int64_t i = 0; i < instanceRecords->count; ++i) {
        const RoomInstanceRecord* placed = instanceRecords->records[i];
        // A carried instance already exists under this id, so making it again would put two
        // instances under one id.
        if (placed == nullptr || placed->object < 0 || IsCarried(placed->id)) continue;
        CInstance* instance = MakeInstance(*placed);
        if (RoomLayer* layer = LayerFindById(this, LayerGetInstanceLayerId(this, placed->id)))
            LayerAddInstance(this, layer, instance);
        GcAddRoot(instance);
        // Links by the instance's depth as it stands now, so whatever decides the depth has to
        // come earlier.
        InsertInstanceByDepth(instance);
        InstanceIdMap_Add(instance);
        CollisionTree_AddInstance(instance);
        instance->ResetPhysicsBody(this);
        creationOrder[creationOrderCount++] = instance->id;
    }
}

void CRoom::CreateRecordTiles()
{
    if (tileRecords == nullptr) return;
    const int32_t count = int32_t(tileRecords->count);
    SetTileCapacity(count);
    // Starts again from 0 because CreateRecordInstances set it to the number of records; null
    // records are skipped and the tiles stay packed, so 4 records with one null give 3 tiles.
    tileCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        const RoomTileRecord* placed = tileRecords->records[i];
        if (placed != nullptr) tiles[tileCount++] = RoomTile_FromRecord(*placed);
    }
}

// A definition counts its tile records without holding tiles: only the tiles a room holds are
// copied, and the count follows the source.
void CRoom::CopyTiles(const CRoom& source)
{
    // CopyRecords has already set the count of such a room from the source's tile records.
    if (ownsRecord) return;
    // The count may exceed the tiles held: a count of 10 with capacity 0 copies no tile, yet the
    // count still becomes 10.
    const int32_t held = std::min(source.tileCount, source.tileCapacity);
    SetTileCapacity(held);
    if (held > 0) std::memcpy(static_cast<void*>(tiles), source.tiles, sizeof(RoomTile) * size_t(held));
    tileCount = source.tileCount;
}
