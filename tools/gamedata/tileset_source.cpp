/*
 * Reads a tileset from its text lines and lays its tiles out as one image. ReadTilesetSource
 * collects names and tiles in step, so a position in one list fits the other, and keeps a count of
 * the rows read for the tile in progress. The tileset enters its slot only when the last tile has
 * proved complete. TilesetImage later works from that stored form.
 */
#include "gamedata/tileset_source.h"

#include "gamedata/page_packer.h"

#include <algorithm>

namespace gamedata {

namespace {

void ReadTilesetRow(const SourceLine& line, const Palette& palette, Image& tile, int32_t& rows)
{
    if (line.words.size() != 1 || static_cast<int32_t>(line.words[0].size()) != TileSize) {
        line.Fail("a tile row holds " + std::to_string(TileSize) + " symbols, not \"" + line.words[0] + "\"");
    }
    // `rows` is also the y written below, so a seventeenth row must stop here, before it lands
    // outside the tile.
    if (rows == TileSize) line.Fail("the tile has more than " + std::to_string(TileSize) + " rows");
    for (int32_t x = 0; x < TileSize; ++x) {
        const auto colour = palette.find(line.words[0][x]);
        if (colour == palette.end()) {
            line.Fail(std::string("the symbol ") + line.words[0][x] + " is not in the palette");
        }
        std::copy(colour->second.begin(), colour->second.end(), tile.Pixel(x, rows));
    }
    ++rows;
}

// With one tile in the list there is just the built-in empty one, so nothing is checked at the
// first "tile" line. Later calls must come before the next tile is added, since back() names the
// tile being finished.
void ExpectFullTile(const SourceLine& line, const TilesetSource& tileset, int32_t rows)
{
    if (tileset.tiles.size() > 1 && rows != TileSize) {
        line.Fail("tile " + tileset.tileNames.back() + " has " + std::to_string(rows) + " rows, not " +
                  std::to_string(TileSize));
    }
}

}  // namespace

void ReadTilesetSource(const std::vector<SourceLine>& lines, const Palette& palette,
                       std::vector<std::optional<TilesetSource>>& tilesets)
{
    if (lines[0].words[0] != "tileset") lines[0].Fail("a tileset source starts with \"tileset <index> <name>\"");
    lines[0].ExpectWords(3);
    const int32_t index = lines[0].Int(1);
    if (index < 0 || index > 1000) lines[0].Fail("tileset index " + lines[0].words[1] + " is out of range");
    if (tilesets.size() <= static_cast<size_t>(index)) tilesets.resize(index + 1);
    if (tilesets[index]) lines[0].Fail("tileset index " + lines[0].words[1] + " is taken");
    // Tile 0 is put in by hand, which also makes "empty" a taken name for the duplicate check
    // below.
    TilesetSource tileset{lines[0].words[2], 8, {"empty"}, {Image(TileSize, TileSize)}};
    int32_t rows = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const SourceLine& line = lines[i];
        if (line.words[0] == "columns") {
            line.ExpectWords(2);
            tileset.columns = line.Int(1);
            // Each column takes 20 pixels: 16 for the tile and 2 of border on either side. The
            // lower bound keeps TilesetImage from dividing by zero.
            if (tileset.columns < 1 || tileset.columns > PageSize / (TileSize + 2 * TileBorder)) {
                line.Fail("a tileset row of " + line.words[1] + " tiles does not fit a texture page");
            }
        } else if (line.words[0] == "tile") {
            line.ExpectWords(2);
            ExpectFullTile(line, tileset, rows);
            if (FindTile(tileset, line.words[1])) line.Fail("a second tile is named " + line.words[1]);
            tileset.tileNames.push_back(line.words[1]);
            tileset.tiles.emplace_back(TileSize, TileSize);
            // The count restarts with each tile, as ReadTilesetRow and ExpectFullTile both go by
            // it.
            rows = 0;
        } else if (tileset.tiles.size() > 1) {
            ReadTilesetRow(line, palette, tileset.tiles.back(), rows);
        } else {
            line.Fail("unknown tileset setting \"" + line.words[0] + "\"");
        }
    }
    // No "tile" line follows the last tile, so its rows are checked here.
    ExpectFullTile(lines.back(), tileset, rows);
    tilesets[index] = std::move(tileset);
}

std::optional<int32_t> FindTile(const TilesetSource& tileset, const std::string& name)
{
    const auto found = std::find(tileset.tileNames.begin(), tileset.tileNames.end(), name);
    if (found == tileset.tileNames.end()) return std::nullopt;
    return static_cast<int32_t>(found - tileset.tileNames.begin());
}

Image TilesetImage(const TilesetSource& tileset)
{
    constexpr int32_t cell = TileSize + 2 * TileBorder;
    const int32_t count = static_cast<int32_t>(tileset.tiles.size());
    // Rounds up so a part-filled row gets its space: 9 tiles in 8 columns give (9 + 7) / 8 = 2
    // rows, an image of 160 x 40, with tile 8 at left 0, top 20.
    const int32_t rows = (count + tileset.columns - 1) / tileset.columns;
    Image image(tileset.columns * cell, rows * cell);
    for (int32_t t = 0; t < count; ++t) {
        const int32_t left = (t % tileset.columns) * cell;
        const int32_t top = (t / tileset.columns) * cell;
        // The border repeats the tile's edge, so filtering or rounding at a tile's edge never
        // reads a neighbour.
        for (int32_t y = 0; y < cell; ++y) {
            for (int32_t x = 0; x < cell; ++x) {
                // Clamping spreads the edge into the border: x 0 to 2 read column 0, x 3 reads
                // column 1, and x 17 to 19 read column 15. Corners clamp both ways.
                const int32_t sx = std::clamp(x - TileBorder, 0, TileSize - 1);
                const int32_t sy = std::clamp(y - TileBorder, 0, TileSize - 1);
                std::copy_n(tileset.tiles[t].Pixel(sx, sy), 4, image.Pixel(left + x, top + y));
            }
        }
    }
    return image;
}

}  // namespace gamedata
