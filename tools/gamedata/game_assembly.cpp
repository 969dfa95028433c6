#include "gamedata/game_assembly.h"

#include "gamedata/code_list.h"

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
    AddRooms(sources, game);
    return game;
}

}  // namespace gamedata
