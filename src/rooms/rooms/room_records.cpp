// The instance and tile record lists of a room: copies, room_instance_add, room_instance_clear and
// the empty record of rooms made at run time.
#include "core/memory/memory_manager.h"
#include "core/text/number_truncation.h"
#include "rooms/rooms/room_internal.h"

#include <cstring>

namespace {

// Builds and replaces a room's instance and tile record lists, each held in one block: a count,
// then that many record pointers, then room for the records themselves. A change never grows a
// list in place: RoomRecordList_Copy makes a larger block, the new record goes into its spare
// slot, and the room swaps lists and frees the old one. CreateEmptyRecord gives a room its own
// small record block and resets both lists.
constexpr uint32_t OwnRecordSize = 104;
constexpr uint32_t RecordSpeedField = 16;
constexpr uint32_t InstanceListMarker = 48;
constexpr uint32_t TileListMarker = 52;
constexpr uint32_t InstanceListAt = 88;
constexpr uint32_t TileListAt = 96;
constexpr int32_t NoCode = -1;  // an instance-code slot that room start reads as none

template <typename Record>
uint64_t BlockSize(int64_t count, int64_t stored)
{
    // With 8-byte pointers, count 3 and stored 3 give 8 + 24 bytes before the first record.
    return sizeof(int64_t) + sizeof(Record*) * uint64_t(count) + sizeof(Record) * uint64_t(stored);
}

// Reads list->count to skip the pointers, so the count must be set first; a list allocated with
// stored 0 has no records here.
template <typename Record>
Record* StoredRecords(RoomRecordList<Record>* list)
{
    return reinterpret_cast<Record*>(reinterpret_cast<uint8_t*>(list) + BlockSize<Record>(list->count, 0));
}

}  // namespace

template <typename Record>
RoomRecordList<Record>* RoomRecordList_Allocate(int64_t count, int64_t stored)
{
    auto* list = static_cast<RoomRecordList<Record>*>(MM_Alloc(BlockSize<Record>(count, stored), true));
    list->count = count;
    return list;
}

template <typename Record>
RoomRecordList<Record>* RoomRecordList_Copy(const RoomRecordList<Record>* source, int64_t extra)
{
    const int64_t count = RoomRecordList_Count(source);
    if (source == nullptr && extra == 0) return nullptr;
    RoomRecordList<Record>* list = RoomRecordList_Allocate<Record>(count + extra, count + extra);
    Record* stored = StoredRecords(list);
    for (int64_t i = 0; i < count; ++i) {
        // A null entry keeps its index; its slot stays as MM_Alloc left it.
        if (source->records[i] == nullptr) continue;
        stored[i] = *source->records[i];
        // Points into the new block, so the copy outlives its source.
        list->records[i] = &stored[i];
    }
    return list;
}

// The template bodies are in this .cpp, so other files can link only to the types instantiated
// here.
template RoomRecordList<RoomInstanceRecord>* RoomRecordList_Allocate(int64_t, int64_t);
template RoomRecordList<RoomTileRecord>* RoomRecordList_Allocate(int64_t, int64_t);
template RoomRecordList<RoomInstanceRecord>* RoomRecordList_Copy(const RoomRecordList<RoomInstanceRecord>*, int64_t);
template RoomRecordList<RoomTileRecord>* RoomRecordList_Copy(const RoomRecordList<RoomTileRecord>*, int64_t);

int32_t CRoom::AddInstanceRecord(float x, float y, int32_t object)
{
    RoomRecordList<RoomInstanceRecord>* list = RoomRecordList_Copy(instanceRecords, 1);
    const int64_t last = list->count - 1;
    RoomInstanceRecord& added = StoredRecords(list)[last];
    added = RoomInstanceRecord{ClampToInt32(x), ClampToInt32(y), object, Instance_TakeNextId(), NoCode,
                               1.0f, 1.0f, 1.0f, 0, 0xFFFFFFFF, 0.0f, NoCode};
    list->records[last] = &added;
    // Freed only after the copy has read it; pointers to records inside the old block dangle from
    // here on.
    MemoryManager_Free(instanceRecords);
    instanceRecords = list;
    return added.id;
}

void CRoom::ClearInstanceRecords()
{
    MemoryManager_Free(instanceRecords);
    instanceRecords = nullptr;
}

void CRoom::CreateEmptyRecord()
{
    auto* own = static_cast<uint8_t*>(MM_Alloc(OwnRecordSize, true));
    // Offsets count from the block's start: 88 + 8 = 96 and 96 + 8 = 104, the block's size.
    const uint32_t fields[][2] = {{RecordSpeedField, 30}, {InstanceListMarker, InstanceListAt}, {TileListMarker, TileListAt}};
    for (const auto& field : fields) std::memcpy(own + field[0], &field[1], sizeof(uint32_t));
    // A record the room doesn't own is left alone.
    if (ownsRecord) MemoryManager_Free(const_cast<uint8_t*>(record));
    record = own;
    ownsRecord = true;
    MemoryManager_Free(tileRecords);
    tileRecords = RoomRecordList_Allocate<RoomTileRecord>(0, 0);
    ClearInstanceRecords();
}
