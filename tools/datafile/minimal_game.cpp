/*
 * Builds a game with one object and one room, whose only instance uses object 0; its id 100001
 * also stands in the header's lastInstanceId and in the layer's instance list.
 */
#include "datafile/game.h"

namespace datafile {

Game MinimalGame()
{
    Game game;
    game.header.projectName = "Minimal";
    game.header.displayName = "Minimal";
    game.header.lastInstanceId = 100001;
    game.header.roomOrder = {0};
    game.objects.push_back(Object{.name = "obj_min"});
    Room room{.name = "rm_min"};
    room.instances.push_back(RoomInstance{.x = 320, .y = 240, .object = 0, .id = 100001});
    room.layers.push_back(Layer{.name = "Instances", .id = 1, .content = LayerInstances{{100001}}});
    game.rooms.push_back(room);
    return game;
}

}  // namespace datafile
