// Turns the read sources into the description the data-file builder writes.
#pragma once

#include "datafile/game.h"
#include "gamedata/game_sources.h"
#include "gamedata/image.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace gamedata {

// Turns a music track's samples into the compressed audio file AUDO holds for it.
using MusicEncoder = std::function<std::vector<uint8_t>(const std::vector<int16_t>& samples)>;

// The images the art's texture pages hold, in the order of their texture-page entries (which come
// before any other): each tileset's image, then every sprite's frames in sprite order. Each has
// its set of pages: 1 for the stills, each shown only in its own opening room, so that the rooms
// of play never decode them; 0 for the rest.
struct PageArt {
    std::vector<Image> images;
    std::vector<int32_t> sets;
};
PageArt ArtForPages(const GameSources& sources);

// The scripts and global-script stubs come from the code list, each tileset becomes a background
// on the packed texture pages, layer ids are numbered through the rooms in room-index order and
// the header's last instance id is the highest placed one; the music goes through `encodeMusic`.
datafile::Game AssembleGame(const GameSources& sources, const MusicEncoder& encodeMusic);

}  // namespace gamedata
