// rooms/*.room, one room per file, and rooms/order.txt (room names in play order):
//   room <index> <name>
//   gameplay                                   (a room the player walks in)
//   size <width> <height>
//   code <function>
//   view <x> <y> <width> <height> [follow <object> <hborder> <vborder>]
//   layer <name> instances|assets <depth>
//   instance <object> <x> <y> id=<n> [precreate=<function>] [create=<function>]
//            [xscale=<n>] [yscale=<n>] [speed=<n>]
//   tilemap <name> <tileset> <depth>
//   legend <symbol> <tile>                     ("." is the empty tile)
//   <one row of symbols per row of tiles>
//   colliders from <tilemap> <symbols> id=<first id>
//   sprite <sprite> <x> <y> [xscale=<n>] [yscale=<n>]
//                                              (a picture on the assets layer above it)
// Instances belong to the instances layer above them; the colliders become obj_box_collider
// instances on the last instances layer, covering every cell of those symbols.
#pragma once

#include "gamedata/game_sources.h"
#include "gamedata/source_text.h"

namespace gamedata {

// Reads one room from lines that are not empty.
void ReadRoomSource(const std::vector<SourceLine>& lines, GameSources& sources);

void ReadRoomOrder(const std::vector<SourceLine>& lines, GameSources& sources);

}  // namespace gamedata
