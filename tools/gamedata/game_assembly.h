// Turns the read sources into the description the data-file builder writes.
#pragma once

#include "datafile/game.h"
#include "gamedata/game_sources.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace gamedata {

// Turns a music track's samples into the compressed audio file AUDO holds for it.
using MusicEncoder = std::function<std::vector<uint8_t>(const std::vector<int16_t>& samples)>;

// The scripts and global-script stubs come from the code list, each tileset becomes a background
// on the packed texture pages, layer ids are numbered through the rooms in room-index order and
// the header's last instance id is the highest placed one; the music goes through `encodeMusic`.
datafile::Game AssembleGame(const GameSources& sources, const MusicEncoder& encodeMusic);

}  // namespace gamedata
