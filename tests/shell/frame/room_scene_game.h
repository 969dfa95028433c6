// A builder-made game whose one 640 x 480 room shows every kind of layer the room draw walks: a
// green 16 x 16 sprite tiled over the room as the background (depth 1000), a tilemap of 16 x 16
// tiles (depth 500) and one instance of an object with a red 16 x 16 sprite and no draw event
// (depth 0). Tile 1 is blue on its left half and yellow on its right half; the map holds it at
// cell (2, 2), mirrored at cell (4, 2) and under the instance at cell (10, 2). Listed first in the
// room, the instance layer would hide everything if the layers were drawn front first.
#pragma once

#include "datafile/game.h"
#include "datafile/png.h"
#include "datafile/sprite_masks.h"
#include "sprites/pixel_colours.h"

#include <cstdint>
#include <vector>

namespace room_scene {

constexpr uint32_t Yellow = 0xFF00FFFFu;  // 0xAABBGGRR, as the colours of sprites/pixel_colours.h
constexpr int32_t Tile = 16;
constexpr int32_t MapColumns = 40, MapRows = 30;
constexpr uint32_t MirrorBit = 1u << 28;

inline void Fill(std::vector<uint8_t>& rgba, int32_t pageWidth, int32_t left, int32_t width, uint32_t colour)
{
    for (int32_t y = 0; y < Tile; ++y) {
        for (int32_t x = left; x < left + width; ++x) {
            for (int32_t byte = 0; byte < 4; ++byte)
                rgba[size_t(y * pageWidth + x) * 4 + size_t(byte)] = uint8_t(colour >> (8 * byte));
        }
    }
}

inline datafile::Game Game()
{
    // The page: the background sprite, the tileset's two positions (0 empty), the instance sprite.
    constexpr int32_t pageWidth = 4 * Tile;
    std::vector<uint8_t> rgba(size_t(pageWidth) * Tile * 4, 0);
    Fill(rgba, pageWidth, 0, Tile, Green);
    Fill(rgba, pageWidth, 2 * Tile, Tile / 2, Blue);
    Fill(rgba, pageWidth, 2 * Tile + Tile / 2, Tile / 2, Yellow);
    Fill(rgba, pageWidth, 3 * Tile, Tile, Red);
    datafile::Game game = datafile::MinimalGame();
    game.texturePages = {datafile::TexturePageFromPixels(pageWidth, Tile, rgba)};
    const auto entry = [](int16_t x, int16_t width) {
        return datafile::TexturePageEntry{.sourceX = x, .sourceWidth = width, .sourceHeight = Tile,
            .targetWidth = width, .targetHeight = Tile, .boundingWidth = width, .boundingHeight = Tile};
    };
    game.texturePageEntries = {entry(0, Tile), entry(Tile, 2 * Tile), entry(3 * Tile, Tile)};
    const std::vector<uint8_t> mask(size_t(Tile) * ((Tile + 7) >> 3), 0xFF);
    game.sprites = {
        datafile::Sprite{.name = "spr_grass", .width = Tile, .height = Tile, .frames = {0}, .masks = {mask}},
        datafile::Sprite{.name = "spr_player", .width = Tile, .height = Tile, .frames = {2}, .masks = {mask}}};
    game.backgrounds = {datafile::Background{.name = "ts_blocks", .texturePageEntry = 1, .tilesetVersion = 2,
        .tileWidth = Tile, .tileHeight = Tile, .tileColumns = 2, .frameCount = 1, .tileCount = 2, .frames = {0, 1}}};
    game.objects[0]->sprite = 1;
    std::vector<uint32_t> cells(size_t(MapColumns) * MapRows, 0);
    cells[2 * MapColumns + 2] = 1;
    cells[2 * MapColumns + 4] = 1 | MirrorBit;
    cells[2 * MapColumns + 10] = 1;
    datafile::Room& room = *game.rooms[0];
    room.instances[0].x = 10 * Tile;
    room.instances[0].y = 2 * Tile;
    room.layers = {
        datafile::Layer{.name = "Instances", .id = 1, .depth = 0, .content = datafile::LayerInstances{{100001}}},
        datafile::Layer{.name = "Tiles", .id = 2, .depth = 500,
            .content = datafile::LayerTilemap{.tileset = 0, .width = MapColumns, .height = MapRows, .cells = cells}},
        datafile::Layer{.name = "Background", .id = 3, .depth = 1000,
            .content = datafile::LayerBackground{.sprite = 0, .tileHorizontally = true, .tileVertically = true}},
    };
    return game;
}

}  // namespace room_scene
