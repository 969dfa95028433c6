#include "gamedata/room_source.h"

#include "gamedata/code_list.h"

namespace gamedata {

namespace {

int32_t CodeOf(const SourceLine& line, const std::string& function)
{
    const std::optional<uint32_t> index = CodeIndex(function);
    if (!index) line.Fail("function " + function + " is not in the code list");
    return static_cast<int32_t>(*index);
}

int32_t ObjectOf(const SourceLine& line, const GameSources& sources, const std::string& name)
{
    const std::optional<int32_t> index = FindObject(sources, name);
    if (!index) line.Fail("no object is named " + name);
    return *index;
}

void ReadView(const SourceLine& line, const GameSources& sources, datafile::Room& room)
{
    if (line.words.size() != 5 && line.words.size() != 9) {
        line.Fail("a view is x, y, width, height and maybe whom it follows");
    }
    datafile::RoomView view{.enabled = true,
                            .viewX = line.Int(1),
                            .viewY = line.Int(2),
                            .viewWidth = line.Int(3),
                            .viewHeight = line.Int(4)};
    view.portWidth = view.viewWidth;
    view.portHeight = view.viewHeight;
    if (line.words.size() == 9) {
        if (line.words[5] != "follow") line.Fail("expected \"follow\", not \"" + line.words[5] + "\"");
        view.followObject = ObjectOf(line, sources, line.words[6]);
        view.hborder = line.Int(7);
        view.vborder = line.Int(8);
    }
    room.views.push_back(view);
    room.flags |= datafile::RoomViewsEnabled;
}

void ReadLayer(const SourceLine& line, datafile::Room& room)
{
    line.ExpectWords(4);
    datafile::Layer layer{.name = line.words[1], .depth = line.Int(3)};
    if (line.words[2] == "instances") {
        layer.content = datafile::LayerInstances{};
    } else if (line.words[2] == "assets") {
        layer.content = datafile::LayerAssets{};
    } else {
        line.Fail("unknown layer kind \"" + line.words[2] + "\"");
    }
    room.layers.push_back(layer);
}

float FloatOption(const SourceLine& line, std::string_view key, float fallback)
{
    const std::optional<std::string> value = line.Option(key, 4);
    return value ? ParseFloat(line, *value) : fallback;
}

void ReadInstance(const SourceLine& line, const GameSources& sources, datafile::Room& room)
{
    if (line.words.size() < 5) line.Fail("an instance is an object, x, y and id=<n>");
    line.ExpectOptions(4, {"id", "precreate", "create", "xscale", "yscale", "speed"});
    const std::optional<std::string> id = line.Option("id", 4);
    if (!id) line.Fail("the instance has no id");
    datafile::RoomInstance instance{.x = line.Int(2),
                                    .y = line.Int(3),
                                    .object = ObjectOf(line, sources, line.words[1]),
                                    .id = ParseInt(line, *id)};
    if (const std::optional<std::string> code = line.Option("precreate", 4)) {
        instance.preCreateCode = CodeOf(line, *code);
    }
    if (const std::optional<std::string> code = line.Option("create", 4)) instance.creationCode = CodeOf(line, *code);
    instance.xscale = FloatOption(line, "xscale", 1.0f);
    instance.yscale = FloatOption(line, "yscale", 1.0f);
    instance.imageSpeed = FloatOption(line, "speed", 1.0f);
    for (const datafile::RoomInstance& other : room.instances) {
        if (other.id == instance.id) line.Fail("instance id " + *id + " is taken");
    }
    datafile::Layer* layer = room.layers.empty() ? nullptr : &room.layers.back();
    if (layer == nullptr || !std::holds_alternative<datafile::LayerInstances>(layer->content)) {
        line.Fail("the instance is not on an instances layer");
    }
    std::get<datafile::LayerInstances>(layer->content).ids.push_back(instance.id);
    room.instances.push_back(instance);
}

void ReadRoomLine(const SourceLine& line, const GameSources& sources, RoomSource& source)
{
    datafile::Room& room = source.room;
    const std::string& key = line.words[0];
    if (key == "gameplay") {
        line.ExpectWords(1);
        source.gameplay = true;
    } else if (key == "size") {
        line.ExpectWords(3);
        room.width = line.Int(1);
        room.height = line.Int(2);
    } else if (key == "code") {
        line.ExpectWords(2);
        room.creationCode = CodeOf(line, line.words[1]);
    } else if (key == "view") {
        ReadView(line, sources, room);
    } else if (key == "layer") {
        ReadLayer(line, room);
    } else if (key == "instance") {
        ReadInstance(line, sources, room);
    } else {
        line.Fail("unknown room setting \"" + key + "\"");
    }
}

}  // namespace

void ReadRoomSource(const std::vector<SourceLine>& lines, GameSources& sources)
{
    if (lines.empty() || lines[0].words[0] != "room") {
        throw SourceError((lines.empty() ? std::string("a room source") : lines[0].file) +
                          ": does not start with \"room <index> <name>\"");
    }
    const SourceLine& first = lines[0];
    first.ExpectWords(3);
    const int32_t index = first.Int(1);
    if (index < 0 || index > 1000) first.Fail("room index " + first.words[1] + " is out of range");
    if (sources.rooms.size() <= static_cast<size_t>(index)) sources.rooms.resize(index + 1);
    if (sources.rooms[index]) first.Fail("room index " + first.words[1] + " is taken");
    RoomSource source;
    source.room.name = first.words[2];
    for (size_t i = 1; i < lines.size(); ++i) ReadRoomLine(lines[i], sources, source);
    sources.rooms[index] = std::move(source);
}

void ReadRoomOrder(const std::vector<SourceLine>& lines, GameSources& sources)
{
    for (const SourceLine& line : lines) {
        line.ExpectWords(1);
        uint32_t index = 0;
        while (index < sources.rooms.size() &&
               !(sources.rooms[index] && sources.rooms[index]->room.name == line.words[0]))
            ++index;
        if (index == sources.rooms.size()) line.Fail("no room is named " + line.words[0]);
        sources.header.roomOrder.push_back(index);
    }
}

}  // namespace gamedata
