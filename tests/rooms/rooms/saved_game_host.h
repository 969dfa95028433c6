// The game the saved-game tests and the saved_game fuzz target save and load: a builder-made game
// whose first room carries an instance layer, every saved element kind and a solid object's
// instance, and whose second room is persistent; entered as the room change enters a room. The
// fingerprint is what a player could tell apart: the rooms with their instances and layers, the
// cameras, the virtual keys and the runner globals.
#pragma once

#include "datafile/game.h"

#include "draw/views/camera_manager.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/room.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "shell/frame/room_change.h"
#include "shell/input/virtual_keys.h"
#include "shell/startup/run_state.h"

#include <sstream>
#include <string>

inline constexpr int32_t SavedGameHost_GameId = 4242;
inline constexpr int32_t SavedGameHost_Member = 777777;

inline datafile::Game SavedGameHost_Game()
{
    using namespace datafile;
    Game game = MinimalGame();
    game.header.lastInstanceId = 100010;
    game.header.gameId = SavedGameHost_GameId;
    game.objects = {Object{.name = "obj_a"}, Object{.name = "obj_b", .depth = 10}, Object{.name = "obj_wall", .solid = true}};
    Room& room = *game.rooms[0];
    room.name = "rm_a";
    room.instances = {{.x = 10, .object = 0, .id = 100002}, {.x = 20, .object = 1, .id = 100003},
                      {.x = 30, .object = 2, .id = 100004}};
    room.layers = {
        Layer{.name = "Instances", .id = 7, .depth = 100, .content = LayerInstances{{100002, 100003, 100004}}},
        Layer{.name = "Assets", .id = 8, .depth = 50,
              .content = LayerAssets{.tiles = std::vector<datafile::RoomTile>{{.x = 4, .width = 16, .height = 8}},
                                     .sprites = std::vector<LayerSprite>{{.name = "s", .sprite = 3, .x = 5}}}},
        Layer{.name = "Map", .id = 9, .depth = 200,
              .content = LayerTilemap{.tileset = 0, .width = 3, .height = 2, .cells = {1, 2, 3, 4, 5, 6}}},
        Layer{.name = "Back", .id = 10, .depth = 300, .content = datafile::LayerBackground{.sprite = 1}},
    };
    game.rooms.push_back(Room{.name = "rm_kept", .persistent = true, .version = 2});
    return game;
}

// The run-time copy of room `index` made current, its instances entered and its layers started.
inline CRoom* SavedGameHost_Enter(int32_t index)
{
    auto* room = new CRoom();
    room->CopyFrom(Room_GetByIndex(index), false, true);
    Room_SetRuntime(index, room);
    CurrentRoom = room;
    CurrentRoomIndex = index;
    room->StartLayers();
    return room;
}

// The running state every saved-game test and fuzz input starts from once the game has loaded:
// room 0 entered, a default camera, a member on instance 100002, a virtual key and the runner globals.
inline void SavedGameHost_Start()
{
    VirtualKeys_Create();
    SavedGameHost_Enter(0);
    CameraManager.defaultCameraId = CameraManager.CreateCamera()->id;
    CInstance* first = Instance_FindById(100002);
    first->CreateMemberMap();
    *first->GetOrAddMember(SavedGameHost_Member) = RValue_Real(42);
    VirtualKeys_FindFree()->flags = VirtualKey_InUse;
    RunVariables.score = 17;
    RunVariables.captionScore = "Pts";
    RunVariables.captionLives.reset();
    RunVariables.captionHealth.reset();
}

inline std::string SavedGameHost_Fingerprint()
{
    std::ostringstream out;
    out << "room " << CurrentRoomIndex << (CurrentRoom == Room_GetRuntime(CurrentRoomIndex) ? "" : " unbound")
        << " score " << RunVariables.score << " " << RunVariables.captionScore.value_or("-") << " ids "
        << InstanceIdMap_Instances().size() << "\n";
    for (int32_t slot = 0; slot < Room_RuntimeSlotCount(); ++slot) {
        const CRoom* room = Room_GetRuntime(slot);
        if (room == nullptr) continue;
        out << "slot " << slot << " tiles " << room->tileCount << "\n";
        for (const CRoomInstanceList* list : {&room->activeInstances, &room->deactivatedInstances})
            for (CInstance* i = list->first; i != nullptr; i = i->depthNext) {
                out << " instance " << i->id << " object " << i->objectIndex << " at " << i->x << "," << i->y
                    << " depth " << i->depth << " layer " << i->layer << " mapped " << (Instance_FindById(i->id) == i);
                if (const RValue* member = i->FindMember(SavedGameHost_Member)) out << " member " << member->real;
                out << "\n";
            }
        for (const RoomLayer* layer = room->layers.first; layer != nullptr; layer = layer->next) {
            out << " layer " << layer->id << " depth " << layer->depth << " elements";
            for (const LayerElement* e = layer->elements.first; e != nullptr; e = e->next) {
                out << " " << e->kind;
                if (e->kind == LayerElement_Tilemap) {
                    const auto* map = static_cast<const LayerTilemapElement*>(e);
                    for (int64_t c = 0; c < int64_t(map->width) * map->height; ++c) out << (c ? "," : ":") << map->cells[c];
                }
            }
            out << "\n";
        }
    }
    for (int32_t id = 0; id < 16; ++id)
        if (CameraManager.GetCamera(id) != nullptr) out << "camera " << id << "\n";
    out << "default camera " << CameraManager.defaultCameraId << "\n";
    for (int32_t key = 0; VirtualKeys_At(key) != nullptr; ++key)
        if (VirtualKeys_At(key)->flags & VirtualKey_InUse) out << "key " << key << "\n";
    return out.str();
}
