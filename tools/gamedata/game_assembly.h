// Turns the read sources into the description the data-file builder writes.
#pragma once

#include "datafile/game.h"
#include "gamedata/game_sources.h"

namespace gamedata {

// The scripts and global-script stubs come from the code list, each tileset becomes a background
// on the packed texture pages, layer ids are numbered through the rooms in room-index order and
// the header's last instance id is the highest placed one.
datafile::Game AssembleGame(const GameSources& sources);

}  // namespace gamedata
