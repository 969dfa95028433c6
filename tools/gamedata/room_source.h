// rooms/*.room, one room per file, and rooms/order.txt (room names in play order):
//   room <index> <name>
//   gameplay                                   (a room the player walks in)
//   size <width> <height>
//   code <function>
//   view <x> <y> <width> <height> [follow <object> <hborder> <vborder>]
//   layer <name> instances|assets <depth>
//   instance <object> <x> <y> id=<n> [precreate=<function>] [create=<function>]
//            [xscale=<n>] [yscale=<n>] [speed=<n>]
// Instances belong to the instances layer above them.
#pragma once

#include "gamedata/game_sources.h"
#include "gamedata/source_text.h"

namespace gamedata {

void ReadRoomSource(const std::vector<SourceLine>& lines, GameSources& sources);

void ReadRoomOrder(const std::vector<SourceLine>& lines, GameSources& sources);

}  // namespace gamedata
