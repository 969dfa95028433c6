// tilesets/*.tiles, one tileset per file:
//   tileset <index> <name>
//   columns <tiles per row of the tileset image>
//   tile <name>
//   <16 rows of 16 palette symbols>
// Tile 0 is always the empty tile and is not written; the tiles that follow are numbered from 1.
#pragma once

#include "gamedata/image.h"
#include "gamedata/palette_source.h"
#include "gamedata/source_text.h"

#include <optional>
#include <string>
#include <vector>

namespace gamedata {

constexpr int32_t TileSize = 16;
constexpr int32_t TileBorder = 2;  // pixels around each tile in the tileset image, its edge repeated

struct TilesetSource {
    std::string name;
    int32_t columns = 8;
    std::vector<std::string> tileNames;  // by tile index; tile 0 is "empty"
    std::vector<Image> tiles;            // by tile index; tile 0 transparent
};

// Reads one tileset, from lines that are not empty, into its slot of `tilesets`.
void ReadTilesetSource(const std::vector<SourceLine>& lines, const Palette& palette,
                       std::vector<std::optional<TilesetSource>>& tilesets);

// The tile index of a named tile.
std::optional<int32_t> FindTile(const TilesetSource& tileset, const std::string& name);

// The tileset image: tiles row by row, `columns` to a row, each inside its repeated border.
Image TilesetImage(const TilesetSource& tileset);

}  // namespace gamedata
