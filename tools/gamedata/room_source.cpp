/*
 * Reads one room's text into a room of the game's data, resolving the names of objects, sprites,
 * tilesets and code to indices on the way, so those sources have to be read first. ReadRoomSource
 * passes each line to ReadRoomLine, which keeps in a RoomReading whether a tilemap is still open
 * for its legend and rows. Collider lines wait until the other lines are done and then become
 * instances. The finished room enters the sources last, and ReadRoomOrder later finds rooms there
 * by name.
 */
#include "gamedata/room_source.h"

#include "gamedata/code_list.h"

#include <algorithm>
#include <map>
#include <optional>

namespace gamedata {

namespace {

constexpr int32_t MaxRoomSide = 16384;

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
    // "view 0 0 320 180" has five words, and "follow", an object and two borders make nine.
    if (line.words.size() != 5 && line.words.size() != 9) {
        line.Fail("a view is x, y, width, height and maybe whom it follows");
    }
    datafile::RoomView view{.enabled = true,
                            .viewX = line.Int(1),
                            .viewY = line.Int(2),
                            .viewWidth = line.Int(3),
                            .viewHeight = line.Int(4)};
    // The port takes the view's size, so the view is shown unscaled.
    view.portWidth = view.viewWidth;
    view.portHeight = view.viewHeight;
    if (line.words.size() == 9) {
        if (line.words[5] != "follow") line.Fail("expected \"follow\", not \"" + line.words[5] + "\"");
        view.followObject = ObjectOf(line, sources, line.words[6]);
        view.hborder = line.Int(7);
        view.vborder = line.Int(8);
    }
    room.views.push_back(view);
    // A room without a view line leaves this flag as it was.
    room.flags |= datafile::RoomViewsEnabled;
}

void ReadLayer(const SourceLine& line, datafile::Room& room)
{
    line.ExpectWords(4);
    datafile::Layer layer{.name = line.words[1], .depth = line.Int(3)};
    // Tilemap layers have a keyword of their own, as they also need a tileset and rows.
    if (line.words[2] == "instances") {
        layer.content = datafile::LayerInstances{};
    } else if (line.words[2] == "assets") {
        layer.content = datafile::LayerAssets{};
    } else {
        line.Fail("unknown layer kind \"" + line.words[2] + "\"");
    }
    room.layers.push_back(layer);
}

// Puts the instance on the instances layer opened last, or on the one named `layerName`; either
// way it keeps its place in the room's order of creation.
void AddInstance(const SourceLine& line, const datafile::RoomInstance& instance, datafile::Room& room,
                 const std::optional<std::string>& layerName = std::nullopt)
{
    // Ids are compared within this room alone.
    for (const datafile::RoomInstance& other : room.instances) {
        if (other.id == instance.id) line.Fail("instance id " + std::to_string(instance.id) + " is taken");
    }
    // The search runs backwards to find the layer opened last. Other kinds of layer are passed
    // over, so a tilemap opened in between does not get in the way.
    const auto layer = std::find_if(room.layers.rbegin(), room.layers.rend(), [&](const datafile::Layer& l) {
        return std::holds_alternative<datafile::LayerInstances>(l.content) && (!layerName || l.name == *layerName);
    });
    if (layer == room.layers.rend()) {
        line.Fail(layerName ? "no instances layer is named " + *layerName : "the instance is not on an instances layer");
    }
    // The layer holds just the id, while the instance itself goes into the room's list, so both
    // have to be added together.
    std::get<datafile::LayerInstances>(layer->content).ids.push_back(instance.id);
    room.instances.push_back(instance);
}

float FloatOption(const SourceLine& line, std::string_view key, float fallback)
{
    // Options start at word 4, after the keyword, the name, x and y.
    const std::optional<std::string> value = line.Option(key, 4);
    return value ? ParseFloat(line, *value) : fallback;
}

// Puts a picture of the sprite on the assets layer opened last.
void ReadLayerSprite(const SourceLine& line, const GameSources& sources, datafile::Room& room)
{
    if (line.words.size() < 4) line.Fail("a sprite is a sprite name, x and y");
    line.ExpectOptions(4, {"xscale", "yscale"});
    const std::optional<int32_t> sprite = FindSprite(sources, line.words[1]);
    if (!sprite) line.Fail("no sprite is named " + line.words[1]);
    const auto layer = std::find_if(room.layers.rbegin(), room.layers.rend(), [](const datafile::Layer& l) {
        return std::holds_alternative<datafile::LayerAssets>(l.content);
    });
    if (layer == room.layers.rend()) line.Fail("the sprite is not on an assets layer");
    auto& sprites = std::get<datafile::LayerAssets>(layer->content).sprites;
    // The list is optional and comes into being with the layer's first sprite.
    if (!sprites) sprites.emplace();
    // Named by position in the layer: graphic_0, graphic_1 and so on, starting again at 0 on
    // another layer.
    sprites->push_back({.name = "graphic_" + std::to_string(sprites->size()),
                        .sprite = *sprite,
                        .x = line.Int(2),
                        .y = line.Int(3),
                        .xscale = FloatOption(line, "xscale", 1.0f),
                        .yscale = FloatOption(line, "yscale", 1.0f)});
}

void ReadInstance(const SourceLine& line, const GameSources& sources, datafile::Room& room)
{
    if (line.words.size() < 5) line.Fail("an instance is an object, x, y and id=<n>");
    line.ExpectOptions(4, {"id", "precreate", "create", "xscale", "yscale", "speed", "layer"});
    const std::optional<std::string> id = line.Option("id", 4);
    if (!id) line.Fail("the instance has no id");
    datafile::RoomInstance instance{.x = line.Int(2),
                                    .y = line.Int(3),
                                    .object = ObjectOf(line, sources, line.words[1]),
                                    .id = ParseInt(line, *id)};
    // Either code may be left out, and the instance then keeps the default for that field.
    if (const std::optional<std::string> code = line.Option("precreate", 4)) {
        instance.preCreateCode = CodeOf(line, *code);
    }
    if (const std::optional<std::string> code = line.Option("create", 4)) instance.creationCode = CodeOf(line, *code);
    instance.xscale = FloatOption(line, "xscale", 1.0f);
    instance.yscale = FloatOption(line, "yscale", 1.0f);
    instance.imageSpeed = FloatOption(line, "speed", 1.0f);
    AddInstance(line, instance, room, line.Option("layer", 4));
}

// What a room source builds up beside the room itself: the tilemap being read, and each tilemap's
// symbol rows, from which the collider lines make their walls once the whole room is read.
struct RoomReading {
    const GameSources& sources;
    // Built up here and moved to the sources at the end, so a room that fails halfway is never
    // stored.
    RoomSource source;
    const SourceLine* tilemapLine = nullptr;  // the tilemap whose legend and rows come next
    // Starts afresh with each tilemap, so the same symbol can mean another tile in the next one.
    std::map<char, int32_t> legend;
    std::map<std::string, std::vector<std::string>> rows;  // by layer name
    // Points into the caller's lines, which outlive the reading.
    std::vector<const SourceLine*> colliderLines;
};

int32_t TilesetOf(const SourceLine& line, const GameSources& sources, const std::string& name)
{
    for (size_t i = 0; i < sources.tilesets.size(); ++i) {
        // Tileset indices may have gaps, so empty slots are skipped.
        if (sources.tilesets[i] && sources.tilesets[i]->name == name) return static_cast<int32_t>(i);
    }
    line.Fail("no tileset is named " + name);
}

datafile::LayerTilemap& CurrentTilemap(RoomReading& reading)
{
    // Valid while tilemapLine is set: a line that adds another layer closes the tilemap first, so
    // until then the tilemap is the last layer.
    return std::get<datafile::LayerTilemap>(reading.source.room.layers.back().content);
}

void ReadTilemap(const SourceLine& line, RoomReading& reading)
{
    line.ExpectWords(4);
    const datafile::Room& room = reading.source.room;
    // The grid's size comes from the room's, so the size line has to stand before the first
    // tilemap.
    if (room.width <= 0 || room.height <= 0 || room.width % TileSize != 0 || room.height % TileSize != 0) {
        line.Fail("the room's size is not whole tiles");
    }
    const int32_t tileset = TilesetOf(line, reading.sources, line.words[2]);
    // Collider lines find a tilemap's rows by its name, so two tilemaps may not share one.
    if (reading.rows.count(line.words[1]) != 0) line.Fail("a second tilemap is named " + line.words[1]);
    datafile::Layer layer{.name = line.words[1], .depth = line.Int(3)};
    layer.content = datafile::LayerTilemap{tileset, room.width / TileSize, room.height / TileSize, {}};
    reading.source.room.layers.push_back(layer);
    reading.tilemapLine = &line;
    // The symbol "." stands for tile 0 without a legend line.
    reading.legend = {{'.', 0}};
    // Enters the name with no rows yet, which is what makes a second tilemap of that name fail.
    reading.rows[layer.name];
}

void ReadLegend(const SourceLine& line, RoomReading& reading)
{
    line.ExpectWords(3);
    if (reading.tilemapLine == nullptr) line.Fail("a legend belongs to a tilemap");
    if (line.words[1].size() != 1) line.Fail("a legend symbol is one character, not \"" + line.words[1] + "\"");
    const TilesetSource& tileset = *reading.sources.tilesets[CurrentTilemap(reading).tileset];
    const std::optional<int32_t> tile = FindTile(tileset, line.words[2]);
    if (!tile) line.Fail("tileset " + tileset.name + " has no tile " + line.words[2]);
    // A later legend line for the same symbol replaces the tile for the rows that follow it.
    reading.legend[line.words[1][0]] = *tile;
}

void ReadTileRow(const SourceLine& line, RoomReading& reading)
{
    datafile::LayerTilemap& tilemap = CurrentTilemap(reading);
    const std::string& row = line.words[0];
    // Rows of exactly the tilemap's width keep the cells in whole rows, which the counts here and
    // in ExpectFullTilemap rely on.
    if (line.words.size() != 1 || static_cast<int32_t>(row.size()) != tilemap.width) {
        line.Fail("a tile row holds " + std::to_string(tilemap.width) + " symbols, not " + std::to_string(row.size()));
    }
    if (static_cast<int32_t>(tilemap.cells.size()) == tilemap.width * tilemap.height) {
        line.Fail("the tilemap has too many rows");
    }
    for (const char symbol : row) {
        const auto tile = reading.legend.find(symbol);
        if (tile == reading.legend.end()) line.Fail(std::string("the symbol ") + symbol + " is not in the legend");
        tilemap.cells.push_back(static_cast<uint32_t>(tile->second));
    }
    // The symbols are kept beside the tile numbers, because collider lines name symbols and not
    // tiles.
    reading.rows[reading.source.room.layers.back().name].push_back(row);
}

void ExpectFullTilemap(const RoomReading& reading)
{
    // No tilemap is open, so there is nothing to check.
    if (reading.tilemapLine == nullptr) return;
    const auto& tilemap = std::get<datafile::LayerTilemap>(reading.source.room.layers.back().content);
    if (static_cast<int32_t>(tilemap.cells.size()) != tilemap.width * tilemap.height) {
        // Reported at the tilemap's own line, since the shortage shows up only at a later line or
        // at the end.
        reading.tilemapLine->Fail("the tilemap has " + std::to_string(tilemap.cells.size() / tilemap.width) +
                                  " rows, not " + std::to_string(tilemap.height));
    }
}

void ReadRoomLine(const SourceLine& line, RoomReading& reading)
{
    datafile::Room& room = reading.source.room;
    const std::string& key = line.words[0];
    // Inside a tilemap, a line of one word other than "gameplay" is a row of tiles.
    const bool tileRow = reading.tilemapLine != nullptr && line.words.size() == 1 && key != "gameplay";
    // Rows and legend lines keep the tilemap open, and other lines end it. It is checked before
    // the pointer is cleared, because the check needs that pointer.
    if (!tileRow && key != "legend") {
        ExpectFullTilemap(reading);
        reading.tilemapLine = nullptr;
    }
    if (tileRow) {
        ReadTileRow(line, reading);
    } else if (key == "gameplay") {
        line.ExpectWords(1);
        reading.source.gameplay = true;
    } else if (key == "size") {
        line.ExpectWords(3);
        room.width = line.Int(1);
        room.height = line.Int(2);
        // The rules' walk and the room's picture hold a cell per pixel block of the whole room.
        if (room.width < 1 || room.height < 1 || room.width > MaxRoomSide || room.height > MaxRoomSide) {
            line.Fail("a room is 1 to " + std::to_string(MaxRoomSide) + " pixels wide and high");
        }
    } else if (key == "code") {
        line.ExpectWords(2);
        room.creationCode = CodeOf(line, line.words[1]);
    } else if (key == "view") {
        ReadView(line, reading.sources, room);
    } else if (key == "layer") {
        ReadLayer(line, room);
    } else if (key == "tilemap") {
        ReadTilemap(line, reading);
    } else if (key == "legend") {
        ReadLegend(line, reading);
    } else if (key == "instance") {
        ReadInstance(line, reading.sources, room);
    } else if (key == "colliders") {
        reading.colliderLines.push_back(&line);
    } else if (key == "sprite") {
        ReadLayerSprite(line, reading.sources, room);
    } else {
        line.Fail("unknown room setting \"" + key + "\"");
    }
}

struct CellBox {
    int32_t x, y, width, height;  // in cells
};

// The cells of `symbols` as a few boxes: each the widest run of a row, grown down over the rows
// that repeat it.
std::vector<CellBox> WallBoxes(std::vector<std::string> rows, const std::string& symbols)
{
    // A zero character marks cells that a box has already taken. The rows are a copy, so these
    // marks do not reach the stored rows, which another collider line may use.
    const auto wall = [&](char symbol) { return symbol != '\0' && symbols.find(symbol) != std::string::npos; };
    std::vector<CellBox> boxes;
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            if (!wall(rows[y][x])) continue;
            size_t width = 1;
            while (x + width < rows[y].size() && wall(rows[y][x + width])) ++width;
            // Rows below must repeat the same symbols, not just be walls: with both "#" and "=" as
            // walls, "#=" over "##" is not joined into one box.
            const std::string run = rows[y].substr(x, width);
            size_t height = 1;
            while (y + height < rows.size() && rows[y + height].compare(x, width, run) == 0) ++height;
            // Blanking with the same number of characters keeps the columns in place. For "##"
            // over "###" the first box is 2 x 2, and the cell left at column 2 of the second row
            // becomes a 1 x 1 box.
            for (size_t dy = 0; dy < height; ++dy) rows[y + dy].replace(x, width, width, '\0');
            boxes.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(width),
                             static_cast<int32_t>(height)});
        }
    }
    return boxes;
}

// "colliders from <layer> <symbols> id=<first id>": scaled box colliders over the wall cells.
void AddColliders(const SourceLine& line, RoomReading& reading)
{
    if (line.words.size() != 5 || line.words[1] != "from") {
        line.Fail("expected \"colliders from <layer> <symbols> id=<n>\"");
    }
    line.ExpectOptions(4, {"id"});
    const auto found = reading.rows.find(line.words[2]);
    if (found == reading.rows.end()) line.Fail("no tilemap is named " + line.words[2]);
    const int32_t collider = ObjectOf(line, reading.sources, "obj_box_collider");
    // Each box takes the next number: three boxes from id=500 get 500, 501 and 502. AddInstance
    // refuses one that is already used, so the range has to be free in this room.
    int32_t id = ParseInt(line, *line.Option("id", 4));
    for (const CellBox& box : WallBoxes(found->second, line.words[3])) {
        datafile::RoomInstance instance{.x = box.x * TileSize, .y = box.y * TileSize, .object = collider, .id = id++};
        // The scale is the size in cells, so a wall 3 cells wide and 2 high gets xscale 3 and
        // yscale 2.
        instance.xscale = static_cast<float>(box.width);
        instance.yscale = static_cast<float>(box.height);
        // Without a layer name the walls go to the last instances layer in the room, behind the
        // room's other instances in the order of creation.
        AddInstance(line, instance, reading.source.room);
    }
}

}  // namespace

void ReadRoomSource(const std::vector<SourceLine>& lines, GameSources& sources)
{
    // The caller has to pass at least one line, and each line at least one word.
    if (lines[0].words[0] != "room") lines[0].Fail("a room source starts with \"room <index> <name>\"");
    const SourceLine& first = lines[0];
    first.ExpectWords(3);
    const int32_t index = first.Int(1);
    // The limit also bounds the resize below, so a mistyped index cannot grow the list out of
    // hand.
    if (index < 0 || index > 1000) first.Fail("room index " + first.words[1] + " is out of range");
    // Rooms may come in any order of index. Slots skipped over stay empty until their room is
    // read.
    if (sources.rooms.size() <= static_cast<size_t>(index)) sources.rooms.resize(index + 1);
    if (sources.rooms[index]) first.Fail("room index " + first.words[1] + " is taken");
    RoomReading reading{sources, {}, nullptr, {}, {}, {}};
    reading.source.room.name = first.words[2];
    for (size_t i = 1; i < lines.size(); ++i) ReadRoomLine(lines[i], reading);
    // A tilemap can be the last thing in the file, where no further line would close and check it.
    ExpectFullTilemap(reading);
    // Runs last so that a collider line may stand above the tilemap or the instances layer it
    // needs.
    for (const SourceLine* line : reading.colliderLines) AddColliders(*line, reading);
    sources.rooms[index] = std::move(reading.source);
}

void ReadRoomOrder(const std::vector<SourceLine>& lines, GameSources& sources)
{
    for (const SourceLine& line : lines) {
        line.ExpectWords(1);
        uint32_t index = 0;
        // The room's index is its slot, empty ones counted too: a room in slot 4 is pushed as 4.
        // Running off the end means that no room has the name.
        while (index < sources.rooms.size() &&
               !(sources.rooms[index] && sources.rooms[index]->room.name == line.words[0])) {
            ++index;
        }
        if (index == sources.rooms.size()) line.Fail("no room is named " + line.words[0]);
        sources.header.roomOrder.push_back(index);
    }
}

}  // namespace gamedata
