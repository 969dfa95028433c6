// The room table: the room definitions by index with their names, the room order, the run-time
// rooms (the only owner of the rooms the game has entered), the id counters for new instances and
// tiles, and the room builtins' table operations (room_add, room_assign, room_duplicate).
#include "core/memory/memory_manager.h"
#include "draw/views/camera_manager.h"
#include "rooms/rooms/room_internal.h"
#include "script/code/code.h"
#include "script/instances/instance.h"
#include "script/instances/instance_code.h"
#include "script/instances/object_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct RoomTable {
    std::vector<CRoom*> rooms;
    std::vector<char*> names;
    std::vector<uint32_t> order;
    std::vector<CRoom*> runtime;
    std::vector<CCode*> creationCodes;
    std::vector<CRoom*> replaced;  // rooms that room_assign took out of their slots
    int32_t inDataFile = 0;
};

// Made on first use, so that no allocation runs before the memory manager exists; never freed, so
// that no static destructor runs after it.
RoomTable& Rooms()
{
    static RoomTable* table = new RoomTable();
    return *table;
}

int32_t LastInstanceId = 0;
int32_t LastTileId = 0;

bool InTable(int32_t index, size_t size) { return index >= 0 && size_t(index) < size; }

void FreeRooms()
{
    RoomTable& table = Rooms();
    for (CRoom*& room : table.runtime) {
        delete room;
        room = nullptr;
    }
    table.runtime.clear();
    for (CRoom* room : table.rooms) delete room;
    table.rooms.clear();
    for (CRoom* room : table.replaced) delete room;
    table.replaced.clear();
    for (char* name : table.names) MemoryManager_Free(name);
    table.names.clear();
    table.order.clear();
    table.inDataFile = 0;
    for (CCode* code : table.creationCodes) delete code;
    table.creationCodes.clear();
    Code_FreeInstanceCodes();
}

// The slot for a room made at run time: a new index at the end, its name from the index.
int32_t AppendRoom(CRoom* room)
{
    const int32_t index = Room_Count();
    char name[32];
    std::snprintf(name, sizeof name, "__newroom%d", index);
    Room_SetSlot(index, room, name);
    MemoryManager_Free(room->name);
    room->name = MemoryManager_StrDup(name);
    return index;
}

}  // namespace

void CameraScriptInstance_Make()
{
    if (CameraCallbackSelf == nullptr) CameraCallbackSelf = new CInstance(0, 0, 0, Run_PlaceholderObjectIndex, false);
}

void CameraScriptInstance_Drop()
{
    if (CameraCallbackSelf != nullptr) static_cast<CInstance*>(CameraCallbackSelf)->Unlink();
    CameraCallbackSelf = nullptr;
}

void Room_ResetTables()
{
    CameraScriptInstance_Drop();
    FreeRooms();
    CameraManager.DestroyAll();
    Camera_ClearViewAreaCache();
}

CCode* Room_MakeCreationCode(int32_t codeIndex)
{
    CCode* code = new CCode(codeIndex, 0);
    Rooms().creationCodes.push_back(code);
    return code;
}

void Room_SetSlot(int32_t index, CRoom* room, const char* name)
{
    RoomTable& table = Rooms();
    if (size_t(index) >= table.rooms.size()) {
        table.rooms.resize(size_t(index) + 1, nullptr);
        table.names.resize(size_t(index) + 1, nullptr);
    }
    if (table.rooms[size_t(index)] != room) delete table.rooms[size_t(index)];
    table.rooms[size_t(index)] = room;
    MemoryManager_Free(table.names[size_t(index)]);
    table.names[size_t(index)] = name != nullptr ? MemoryManager_StrDup(name) : nullptr;
}

void Room_LoadOrder(const uint32_t* entries, uint32_t count) { Rooms().order.assign(entries, entries + count); }

void Instance_SetLastId(int32_t id) { LastInstanceId = id; }
void Tile_SetLastId(int32_t id) { LastTileId = id; }
int32_t Instance_LastId() { return LastInstanceId; }
int32_t Tile_LastId() { return LastTileId; }
int32_t Instance_TakeNextId() { return ++LastInstanceId; }
int32_t Tile_TakeNextId() { return ++LastTileId; }

CRoom* Room_GetByIndex(int32_t index)
{
    const RoomTable& table = Rooms();
    return InTable(index, table.rooms.size()) ? table.rooms[size_t(index)] : nullptr;
}

bool Room_IndexValid(int32_t index) { return Room_GetByIndex(index) != nullptr; }

int32_t Room_Count() { return int32_t(Rooms().rooms.size()); }

int32_t Room_CountInDataFile() { return Rooms().inDataFile; }

void Room_SetDataFileCount(int32_t count) { Rooms().inDataFile = count; }

int32_t Room_RuntimeSlotCount()
{
    const RoomTable& table = Rooms();
    return int32_t(std::max(table.runtime.size(), table.rooms.size()));
}

int32_t Room_CountLoaded()
{
    int32_t count = 0;
    for (const CRoom* room : Rooms().rooms) count += room != nullptr;
    return count;
}

const char* Room_GetName(int32_t index)
{
    const RoomTable& table = Rooms();
    if (Room_GetByIndex(index) == nullptr || table.names[size_t(index)] == nullptr) return "<undefined>";
    return table.names[size_t(index)];
}

int32_t Room_FindByName(const char* name)
{
    const RoomTable& table = Rooms();
    for (size_t i = 0; i < table.rooms.size(); ++i) {
        if (table.rooms[i] != nullptr && table.names[i] != nullptr && std::strcmp(table.names[i], name) == 0)
            return int32_t(i);
    }
    return -1;
}

int32_t Room_First()
{
    const std::vector<uint32_t>& order = Rooms().order;
    return order.empty() ? -1 : int32_t(order.front());
}

int32_t Room_Last()
{
    const std::vector<uint32_t>& order = Rooms().order;
    return order.empty() ? -1 : int32_t(order.back());
}

int32_t Room_Next(int32_t room)
{
    const std::vector<uint32_t>& order = Rooms().order;
    if (order.size() < 2) return -1;
    for (size_t i = order.size() - 1; i-- > 0;) {
        if (int32_t(order[i]) == room) return int32_t(order[i + 1]);
    }
    return -1;
}

int32_t Room_Previous(int32_t room)
{
    const std::vector<uint32_t>& order = Rooms().order;
    if (order.size() < 2) return -1;
    for (size_t i = 1; i < order.size(); ++i) {
        if (int32_t(order[i]) == room) return int32_t(order[i - 1]);
    }
    return -1;
}

int32_t Room_Add()
{
    auto* room = new CRoom();
    room->CreateEmptyRecord();
    return AppendRoom(room);
}

// The replaced room is kept until the table is freed: a caller may still be running code of it.
// The copy creates no instances: a definition holds none, its records make them when the room is
// entered (instances made now would take the records' ids in the id map twice).
bool Room_Assign(int32_t index, int32_t source)
{
    CRoom* from = Room_GetByIndex(source);
    if (Room_GetByIndex(index) == nullptr || from == nullptr) return false;
    auto* room = new CRoom();
    room->CopyFrom(from, false, false);
    RoomTable& table = Rooms();
    table.replaced.push_back(table.rooms[size_t(index)]);
    table.rooms[size_t(index)] = room;
    MemoryManager_Free(room->name);
    room->name = table.names[size_t(index)] != nullptr ? MemoryManager_StrDup(table.names[size_t(index)]) : nullptr;
    return true;
}

int32_t Room_Duplicate(int32_t source)
{
    const CRoom* from = Room_GetByIndex(source);
    if (from == nullptr) return -1;
    auto* room = new CRoom();
    room->ownsRecord = true;
    room->CopyFrom(from, false, false);
    return AppendRoom(room);
}

CRoom* Room_GetRuntime(int32_t index)
{
    const RoomTable& table = Rooms();
    return InTable(index, table.runtime.size()) ? table.runtime[size_t(index)] : nullptr;
}

void Room_SetRuntime(int32_t index, CRoom* room)
{
    if (index < 0) return;
    RoomTable& table = Rooms();
    if (size_t(index) >= table.runtime.size()) table.runtime.resize(size_t(index) + 1, nullptr);
    CRoom*& slot = table.runtime[size_t(index)];
    if (slot != room) delete slot;
    slot = room;
}

void Room_FreeAll()
{
    Room_ResetTables();
    std::vector<uint32_t>().swap(Rooms().order);
}
