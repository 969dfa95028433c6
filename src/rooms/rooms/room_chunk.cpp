// The ROOM chunk's reader: every room record with its background, view, instance and tile lists,
// checked through the bounded reader. Instance records and tile records are used in place; the
// two code fields of each instance record are rewritten in place to instance-code slots.
#include "core/consoles/console.h"
#include "core/data_image/data_image_reader.h"
#include "core/data_image/game_header.h"
#include "core/memory/memory_manager.h"
#include "core/text/number_truncation.h"
#include "draw/views/camera_manager.h"
#include "motion/physics/physics_world.h"
#include "rooms/rooms/background.h"
#include "rooms/rooms/room_internal.h"
#include "script/instances/instance_code.h"
#include "script/instances/instance_table.h"

#include <unordered_set>

namespace {

// Each size ends after the last field read: a background's stretch flag at 36 + 4 = 40, a view's
// followed object at 52 + 4 = 56.
constexpr uint32_t BackgroundRecordSize = 40;
constexpr uint32_t ViewRecordSize = 56;
constexpr uint32_t InstanceRecordSize = 48;
constexpr uint32_t RoomTileRecordSize = 48;
constexpr uint32_t SlotCount = 8;
constexpr uint16_t FlagViewsEnabled = 0x1;
constexpr uint16_t FlagClearViewBackgrounds = 0x2;
// Stored the other way round from the room's field: a set bit makes `clearDisplay` false.
constexpr uint16_t FlagKeepDisplay = 0x4;

// The record size up to the last field read: the sequence list, the layer list, the physics fields.
uint32_t RecordSize(int16_t version)
{
    // The sequence list offset at 92 ends at 96, and the layer list offset at 88 ends at 92. Below
    // version 2 the last field is pixels to metres at 84, ending at 88, or without physics fields
    // the tile list offset at 52, ending at 56.
    if (version >= 3) return 96;
    if (version >= 2) return 92;
    return LoadedGameHeader.formatVersion >= 6 ? 88 : 56;
}

bool RoomFlag(const DataImageReader& reader, uint32_t at, const char* field) { return reader.I32(at, field) != 0; }
float Float(const DataImageReader& reader, uint32_t at, const char* field) { return reader.Read<float>(at, field); }

// A list {count; offsets} at the offset stored in `at`; answers the count (at most `limit`) and
// reports the entries past the limit.
uint32_t SlotList(const DataImageReader& reader, uint32_t at, const char* field, uint32_t* list)
{
    *list = reader.RecordRef(at, 4, field);
    const uint32_t count = reader.Count(*list, 4, field);
    // Too long a list is reported but does not fail the load: with 10 entries the first 8 are read
    // and the message counts 2 as left out.
    if (count > SlotCount) {
        ErrorConsolePrintf("Room list \"%s\" holds %u entries; the room has %u slots, the other %u are not read\n", field,
                           count, SlotCount, count - SlotCount);
        return SlotCount;
    }
    return count;
}

// Answers a typed pointer into the image itself, not a copy, so writes through it change the
// loaded game data. The alignment is checked because the fields are then read directly through
// that pointer.
template <typename Record>
Record* InPlace(const DataImageReader& reader, uint32_t at, uint32_t size, const char* field)
{
    const uint32_t record = reader.RecordRef(at, size, field);
    if (record % alignof(Record) != 0) reader.Fail(at, field, "record at 0x%x is not %zu-byte aligned", record, alignof(Record));
    return reinterpret_cast<Record*>(reader.Image() + record);
}

// An id passes when it lies between InstanceIdBase and the header's last instance id, both
// included, and was not met before. `seen` is shared by every room of the pass, and insert()
// answers false in `second` for a repeated id.
void CheckInstanceId(const DataImageReader& reader, uint32_t at, int32_t id, std::unordered_set<int32_t>& seen)
{
    if (id < InstanceIdBase) reader.Fail(at, "instance id", "%d is below %d; lower ids name objects", id, InstanceIdBase);
    if (uint32_t(id) > LoadedGameHeader.lastInstanceId) {
        reader.Fail(at, "instance id", "%d is above the header's last instance id %u", id, LoadedGameHeader.lastInstanceId);
    }
    if (!seen.insert(id).second) reader.Fail(at, "instance id", "%d is the id of another placed instance too", id);
}

// The ids are checked once every room is read, so that an id placed in two rooms is found too.
// Records that place no instance keep their ids unchecked: they never enter the id map.
void CheckInstanceIds(DataImageReader& reader)
{
    std::unordered_set<int32_t> seen;
    for (int32_t index = 0; index < Room_Count(); ++index) {
        const CRoom* room = Room_GetByIndex(index);
        if (room == nullptr) continue;
        reader.SetRecord("room", uint32_t(index));
        // A room without instances has a null `instanceRecords`, so RoomRecordList_Count must
        // accept null.
        for (int64_t i = 0; i < RoomRecordList_Count(room->instanceRecords); ++i) {
            const RoomInstanceRecord* placed = room->instanceRecords->records[i];
            // The records lie in the image, so the distance from its start gives back the file
            // offset for the failure message; the id is 12 bytes in, after x, y and object.
            const auto at = uint32_t(reinterpret_cast<const uint8_t*>(placed) - reader.Image());
            if (placed->object >= 0) CheckInstanceId(reader, at + 12, placed->id, seen);
        }
    }
}

}  // namespace

// The caller must have checked the first 40 bytes at `at`: the version at 38 is read from them
// before the full size, which depends on it, can be checked.
void CRoom::LoadFromRecord(const DataImageReader& reader, uint32_t at, RoomRecordClaims& claims)
{
    // Frees what an earlier load left and restores the defaults, which the slots and views beyond
    // the record's lists then keep.
    Reset();
    const int16_t version = reader.Read<int16_t>(at + 38, "room format version");
    reader.NeedInChunk(at, RecordSize(version), "room record");
    record = reader.Image() + at;
    MemoryManager_Free(name);
    name = MemoryManager_StrDup(reader.Text(at, "name"));
    if (const char* text = reader.OptionalText(at + 4, "caption")) caption = MemoryManager_StrDup(text);
    width = reader.I32(at + 8, "width");
    height = reader.I32(at + 12, "height");
    speed = reader.I32(at + 16, "speed");
    persistent = RoomFlag(reader, at + 20, "persistent");
    colour = reader.U32(at + 24, "colour");
    showColour = RoomFlag(reader, at + 28, "show colour");
    const int32_t code = reader.I32(at + 32, "creation code");
    // Reset() does not touch this field, so it is cleared here; a stored -1 means the room has no
    // creation code.
    creationCode = nullptr;
    if (code != -1) {
        creationCodeText = MemoryManager_StrDup("");
        creationCode = Room_MakeCreationCode(code);
    }
    const uint16_t flags = reader.Read<uint16_t>(at + 36, "flags");
    viewsEnabled = flags & FlagViewsEnabled;
    clearViewBackgrounds = flags & FlagClearViewBackgrounds;
    clearDisplay = !(flags & FlagKeepDisplay);
    // The order matters from here on: ReadPhysics may use `speed`, and ReadBackgrounds divides
    // `width` and `height` for stretched slots, so these fields must be read first.
    if (LoadedGameHeader.formatVersion >= 6) ReadPhysics(reader, at);
    ReadBackgrounds(reader, at + 40);
    ReadViews(reader, at + 44);
    ReadInstanceRecords(reader, at + 48, claims.instances);
    ReadTileRecords(reader, at + 52);
    if (version >= 2) {
        LoadLayers(reader, reader.RecordRef(at + 88, 4, "layer list"), claims);
    }
    // Reset() leaves this list alone, so without the clear a second load would append to the old
    // ids.
    storedSequences.clear();
    if (version >= 3) {
        const uint32_t list = reader.RecordRef(at + 92, 4, "sequence list");
        const uint32_t count = reader.Count(list, 4, "sequence count");
        for (uint32_t i = 0; i < count; ++i) storedSequences.push_back(reader.I32(list + 4 + 4 * i, "sequence id"));
    }
}

void CRoom::ReadPhysics(const DataImageReader& reader, uint32_t at)
{
    physicsWorldEnabled = RoomFlag(reader, at + 56, "physics world");
    // Gravity is stored as a float but kept in integer fields, so a fraction does not reach the
    // physics world either.
    gravityX = ClampToInt32(Float(reader, at + 76, "gravity x"));
    gravityY = ClampToInt32(Float(reader, at + 80, "gravity y"));
    pixelsToMetres = Float(reader, at + 84, "pixels to metres");
    if (!physicsWorldEnabled) return;
    // The newer runtime has one game speed for every room, while the older one steps each room at
    // its own speed.
    const int32_t rate = NewRuntime ? ClampToInt32(LoadedGameHeader.gameSpeed) : speed;
    // Reset() keeps an existing world, so it is deleted here before being replaced.
    delete physicsWorld;
    physicsWorld = new CPhysicsWorld(pixelsToMetres, rate);
    physicsWorld->SetGravity(float(gravityX), float(gravityY));
}

void CRoom::ReadBackgrounds(const DataImageReader& reader, uint32_t at)
{
    uint32_t list = 0;
    const uint32_t count = SlotList(reader, at, "background", &list);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = reader.RecordRef(list + 4 + 4 * i, BackgroundRecordSize, "background");
        RoomBackgroundSlot& slot = *backgrounds[i];
        slot.visible = RoomFlag(reader, entry, "visible");
        slot.foreground = RoomFlag(reader, entry + 4, "foreground");
        slot.index = reader.I32(entry + 8, "background index");
        slot.x = float(reader.I32(entry + 12, "x"));
        slot.y = float(reader.I32(entry + 16, "y"));
        slot.tileHorizontally = RoomFlag(reader, entry + 20, "horizontal tiling");
        slot.tileVertically = RoomFlag(reader, entry + 24, "vertical tiling");
        slot.hspeed = float(reader.I32(entry + 28, "horizontal speed"));
        slot.vspeed = float(reader.I32(entry + 32, "vertical speed"));
        slot.blend = 0xFFFFFF;
        slot.alpha = 1.0f;
        // Stretching needs the size of the background, so the backgrounds must be loaded before
        // the rooms; when the index finds none, the scales stay at 1.
        const CBackground* background = Background_GetByIndex(slot.index);
        if (!RoomFlag(reader, entry + 36, "stretch") || background == nullptr) continue;
        // A room 1024 wide with a background 256 wide gives a scale of 4. A width or height of
        // zero is passed over, which avoids a division by zero and keeps the default scale.
        if (background->width > 0) slot.xscale = float(width) / float(background->width);
        if (background->height > 0) slot.yscale = float(height) / float(background->height);
    }
}

void CRoom::ReadViews(const DataImageReader& reader, uint32_t at)
{
    uint32_t list = 0;
    const uint32_t count = SlotList(reader, at, "view", &list);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = reader.RecordRef(list + 4 + 4 * i, ViewRecordSize, "view");
        RoomView& view = *views[i];
        view.visible = RoomFlag(reader, entry, "enabled");
        view.viewX = float(reader.I32(entry + 4, "view x"));
        view.viewY = float(reader.I32(entry + 8, "view y"));
        view.viewWidth = float(reader.I32(entry + 12, "view width"));
        view.viewHeight = float(reader.I32(entry + 16, "view height"));
        view.portX = reader.I32(entry + 20, "port x");
        view.portY = reader.I32(entry + 24, "port y");
        view.portWidth = reader.I32(entry + 28, "port width");
        view.portHeight = reader.I32(entry + 32, "port height");
        view.angle = 0;
        view.hborder = reader.I32(entry + 36, "horizontal border");
        view.vborder = reader.I32(entry + 40, "vertical border");
        view.hspeed = reader.I32(entry + 44, "horizontal speed");
        view.vspeed = reader.I32(entry + 48, "vertical speed");
        view.followObject = reader.I32(entry + 52, "followed object");
        // Comes last because the camera is built from the fields just filled. Views that are not
        // enabled get one too, while views past the record's count keep the -1 that the reset gave
        // them.
        if (NewRuntime) view.cameraId = CameraManager.CreateFromView(view)->GetID();
    }
}

// Each record's code words are rewritten in place, so no two entries may share any of its bytes.
void CRoom::ReadInstanceRecords(const DataImageReader& reader, uint32_t at, RecordClaims& claims)
{
    const uint32_t list = reader.RecordRef(at, 4, "instance list");
    const uint32_t count = reader.Count(list, 4, "instance count");
    // An empty list leaves `instanceRecords` null, unlike the tile list, which is allocated even
    // for no entries.
    if (count == 0) return;
    instanceRecords = RoomRecordList_Allocate<RoomInstanceRecord>(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t slot = list + 4 + 4 * i;
        // The claim must come before the rewrite below. If two entries shared a record, the second
        // pass would take the slot number written by the first for a code number and register the
        // wrong code.
        claims.Claim(reader, slot, reader.RecordRef(slot, InstanceRecordSize, "instance"), InstanceRecordSize, "instance");
        auto* placed = InPlace<RoomInstanceRecord>(reader, slot, InstanceRecordSize, "instance");
        // From here on the field holds the registered slot, so this record must not go through the
        // reader again without a fresh image.
        placed->creationCode = Code_RegisterInstanceCode(placed->creationCode, 0);
        placed->preCreateCode = Code_RegisterInstanceCode(placed->preCreateCode, 0);
        instanceRecords->records[i] = placed;
    }
}

void CRoom::ReadTileRecords(const DataImageReader& reader, uint32_t at)
{
    const uint32_t list = reader.RecordRef(at, 4, "tile list");
    const uint32_t count = reader.Count(list, 4, "tile count");
    tileRecords = RoomRecordList_Allocate<RoomTileRecord>(count, 0);
    for (uint32_t i = 0; i < count; ++i)
        tileRecords->records[i] = InPlace<RoomTileRecord>(reader, list + 4 + 4 * i, RoomTileRecordSize, "tile");
    // Counts the records only; the run-time array `tiles` is not filled here.
    tileCount = int32_t(count);
}

void Room_LoadChunk(DataImageReader& reader)
{
    const uint32_t list = reader.Chunk().data;
    const uint32_t count = reader.Count(list, 4, "room count");
    // One set of claims serves the whole chunk, so a record reached from two different rooms is
    // found as well.
    RoomRecordClaims claims;
    for (uint32_t i = 0; i < count; ++i) {
        reader.SetRecord("room", i);
        const uint32_t at = reader.U32(list + 4 + 4 * i, "room");
        // A zero offset is an empty slot: the index is used up, so later rooms keep their numbers.
        if (at == 0) {
            Room_SetSlot(int32_t(i), nullptr, nullptr);
            continue;
        }
        // Only the first 40 bytes are checked and claimed here, just enough to reach the version
        // at 38; LoadFromRecord checks the rest once it knows the size.
        reader.RecordRef(list + 4 + 4 * i, 40, "room");
        claims.rooms.Claim(reader, list + 4 + 4 * i, at, 40, "room");
        auto* room = new CRoom();
        // The table gets the room before it is filled, so a failing load does not leave it without
        // an owner. The name is known only after the load, hence the second call with the same
        // pointer.
        Room_SetSlot(int32_t(i), room, nullptr);
        room->LoadFromRecord(reader, at, claims);
        Room_SetSlot(int32_t(i), room, room->name);
    }
    // The count takes in empty slots too, as it is the length of the list and not the number of
    // rooms loaded.
    Room_SetDataFileCount(int32_t(count));
    CheckInstanceIds(reader);
    reader.SetRecord(nullptr, 0);
    // Has to follow the loop, since ReadViews makes the cameras while the rooms are being loaded.
    CameraManager.MarkRoomDataCameras();
}
