#include "gamedata/game_sources.h"

#include "gamedata/header_source.h"
#include "gamedata/object_source.h"
#include "gamedata/room_source.h"

#include <algorithm>

namespace gamedata {

namespace {

// The room sources in name order, so identical sources give identical files.
std::vector<std::filesystem::path> RoomFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".room") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

GameSources ReadGameSources(const std::filesystem::path& assets)
{
    GameSources sources;
    ReadHeaderSource(ReadSource(assets / "header.txt"), sources);
    ReadObjectSource(ReadSource(assets / "objects.txt"), sources);
    for (const std::filesystem::path& file : RoomFiles(assets / "rooms")) ReadRoomSource(ReadSource(file), sources);
    ReadRoomOrder(ReadSource(assets / "rooms" / "order.txt"), sources);
    return sources;
}

std::optional<int32_t> FindObject(const GameSources& sources, const std::string& name)
{
    for (size_t i = 0; i < sources.objects.size(); ++i) {
        if (sources.objects[i] && sources.objects[i]->object.name == name) return static_cast<int32_t>(i);
    }
    return std::nullopt;
}

}  // namespace gamedata
