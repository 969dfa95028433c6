// The pictures a reviewer looks at instead of the data file: the texture pages as PNG, a sheet of
// every sprite, and one picture per room (its tilemaps and asset-layer sprites deepest first, each
// visible instance's default sprite, colliders outlined, the starting view framed), composed on
// the CPU. They go to an "assets-preview" folder beside data.win and are not kept in
// the repository.
#pragma once

#include "datafile/game.h"
#include "gamedata/game_sources.h"
#include "gamedata/image.h"

#include <filesystem>

namespace gamedata {

// The picture of the room at `index` of the sources.
Image RoomPicture(const GameSources& sources, size_t index);

// Every sprite in index order: a label with its index and name over its frames side by side,
// each at twice its size.
Image SpriteSheet(const GameSources& sources);

void WritePreview(const GameSources& sources, const datafile::Game& game, const std::filesystem::path& folder);

}  // namespace gamedata
