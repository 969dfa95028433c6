#include "gamedata/game_assembly.h"

#include "gamedata/code_list.h"
#include "gamedata/page_packer.h"

#include <algorithm>

namespace gamedata {

namespace {

bool StartsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

void AddScripts(datafile::Game& game)
{
    const std::vector<std::string>& names = CodeNames();
    for (uint32_t index = 0; index < names.size(); ++index) {
        if (StartsWith(names[index], "vsl_Script_")) game.scripts.push_back(datafile::Script{names[index], index});
        if (StartsWith(names[index], "vsl_GlobalScript_")) game.globalInitCodes.push_back(index);
    }
}

void AddRooms(const GameSources& sources, datafile::Game& game)
{
    int32_t layerId = 0;
    for (const std::optional<RoomSource>& source : sources.rooms) {
        if (!source) {
            game.rooms.emplace_back();
            continue;
        }
        datafile::Room room = source->room;
        for (datafile::Layer& layer : room.layers) layer.id = ++layerId;
        for (const datafile::RoomInstance& instance : room.instances) {
            game.header.lastInstanceId = std::max(game.header.lastInstanceId, static_cast<uint32_t>(instance.id));
        }
        game.rooms.push_back(std::move(room));
    }
}

// Each tileset becomes a background whose image lies on the texture pages.
void AddTilesets(const GameSources& sources, datafile::Game& game)
{
    std::vector<Image> images;
    for (const std::optional<TilesetSource>& tileset : sources.tilesets) {
        if (tileset) images.push_back(TilesetImage(*tileset));
    }
    std::vector<const Image*> packed;
    for (const Image& image : images) packed.push_back(&image);
    const uint32_t firstEntry = static_cast<uint32_t>(game.texturePageEntries.size());
    AddTexturePages(packed, game);
    uint32_t entry = firstEntry;
    for (const std::optional<TilesetSource>& tileset : sources.tilesets) {
        if (!tileset) {
            game.backgrounds.emplace_back();
            continue;
        }
        const int32_t tileCount = static_cast<int32_t>(tileset->tiles.size());
        datafile::Background background{.name = tileset->name, .transparent = true, .texturePageEntry = entry++};
        background.tilesetVersion = 2;
        background.tileWidth = background.tileHeight = TileSize;
        background.horizontalSeparator = background.verticalSeparator = TileBorder;
        background.tileColumns = tileset->columns;
        background.frameCount = 1;
        background.tileCount = tileCount;
        for (int32_t tile = 0; tile < tileCount; ++tile) background.frames.push_back(tile);
        game.backgrounds.push_back(std::move(background));
    }
}

}  // namespace

datafile::Game AssembleGame(const GameSources& sources)
{
    datafile::Game game;
    game.header = sources.header;
    game.options = sources.options;
    AddScripts(game);
    for (const std::optional<ObjectSource>& source : sources.objects) {
        game.objects.push_back(source ? std::optional(source->object) : std::nullopt);
    }
    AddTilesets(sources, game);
    AddRooms(sources, game);
    game.shaders.assign(sources.shaders.begin(), sources.shaders.end());
    return game;
}

}  // namespace gamedata
