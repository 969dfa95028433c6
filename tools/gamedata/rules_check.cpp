#include "gamedata/rules_check.h"

#include "gamedata/code_list.h"

#include "datafile/glsl_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <tuple>

namespace gamedata {

namespace {

constexpr int32_t CellSize = 8;  // the flood fill's grid, finer than any collider
constexpr int32_t ColliderMaskSize = 16;
// A maze program fits the tape's 12 pairs after the head with the halt pair, and is a puzzle.
constexpr size_t LabRoom = 4;
constexpr int32_t MazeFewestInstructions = 6;
constexpr int32_t MazeMostInstructions = 11;

using Faults = std::vector<std::string>;

std::string NameOf(const GameSources& sources, int32_t object)
{
    return sources.objects[object]->object.name;
}

int32_t CountOf(const GameSources& sources, const datafile::Room& room, const std::string& name)
{
    return static_cast<int32_t>(
        std::count_if(room.instances.begin(), room.instances.end(),
                      [&](const datafile::RoomInstance& i) { return NameOf(sources, i.object) == name; }));
}

// Counts the room's uses of code and checks that each names its place: the room's own creation
// code, and the instances' codes numbered through the instances that have code.
void CountRoomCodeUse(const datafile::Room& room, std::vector<int>& uses, Faults& faults)
{
    if (room.creationCode >= 0) {
        ++uses[room.creationCode];
        if (CodeNames()[room.creationCode] != "vsl_Room_" + room.name + "_Create") {
            faults.push_back(room.name + ": its creation code is " + CodeNames()[room.creationCode]);
        }
    }
    int coded = 0;
    for (const datafile::RoomInstance& instance : room.instances) {
        for (const auto& [code, kind] :
             {std::pair{instance.preCreateCode, "PreCreate"}, std::pair{instance.creationCode, "Create"}}) {
            if (code < 0) continue;
            ++uses[code];
            const std::string expected = "vsl_RoomCC_" + room.name + "_" + std::to_string(coded) + "_" + kind;
            if (CodeNames()[code] != expected) {
                faults.push_back(room.name + ": instance " + std::to_string(instance.id) + " runs " +
                                 CodeNames()[code] + " where " + expected + " belongs");
            }
        }
        if (instance.preCreateCode >= 0 || instance.creationCode >= 0) ++coded;
    }
}

// Every function of the code list is run by exactly one place of the game.
void CheckCodeUse(const GameSources& sources, Faults& faults)
{
    std::vector<int> uses(CodeNames().size());
    for (uint32_t i = 0; i < uses.size(); ++i) {
        if (CodeNames()[i].starts_with("vsl_Script_") || CodeNames()[i].starts_with("vsl_GlobalScript_")) ++uses[i];
    }
    for (const std::optional<ObjectSource>& object : sources.objects) {
        if (!object) continue;
        for (const datafile::ObjectEvent& event : object->object.events) ++uses[event.codeIndex];
    }
    for (const std::optional<RoomSource>& source : sources.rooms) {
        if (source) CountRoomCodeUse(source->room, uses, faults);
    }
    for (uint32_t i = 0; i < uses.size(); ++i) {
        if (uses[i] != 1) {
            faults.push_back(CodeNames()[i] + " is run by " + std::to_string(uses[i]) + " places, not one");
        }
    }
}

// One emergency light, the one whose code names it "primary"; its darkness covers only what was
// drawn before it, so it stands alone on an instances layer above the play layer.
void CheckEmergencyLight(const GameSources& sources, const datafile::Room& room, Faults& faults)
{
    const std::optional<uint32_t> primaryCode = CodeIndex("vsl_RoomCC_rm_lab_16_PreCreate");
    const auto light = std::find_if(room.instances.begin(), room.instances.end(), [&](const datafile::RoomInstance& i) {
        return NameOf(sources, i.object) == "obj_emergency_light";
    });
    if (CountOf(sources, room, "obj_emergency_light") != 1 || !primaryCode ||
        light->preCreateCode != static_cast<int32_t>(*primaryCode)) {
        faults.push_back("rm_lab: not one emergency light, named \"primary\"");
        return;
    }
    int32_t playDepth = 0;
    std::optional<int32_t> lightDepth;
    for (const datafile::Layer& layer : room.layers) {
        const auto* instances = std::get_if<datafile::LayerInstances>(&layer.content);
        if (instances == nullptr) continue;
        if (layer.name == "instances") playDepth = layer.depth;
        if (std::find(instances->ids.begin(), instances->ids.end(), light->id) != instances->ids.end() && instances->ids.size() == 1) {
            lightDepth = layer.depth;
        }
    }
    if (!lightDepth || *lightDepth >= playDepth - 1) {
        faults.push_back("rm_lab: the emergency light is not alone on a layer above the play layer and the props");
    }
}

void CheckLab(const GameSources& sources, const datafile::Room& room, Faults& faults)
{
    if (room.instances.empty() || NameOf(sources, room.instances[0].object) != "obj_tripp") {
        faults.push_back("rm_lab: the player is not its first instance");
    }
    std::set<int32_t> lightIds;
    bool puzzleSeen = false;
    for (const datafile::RoomInstance& instance : room.instances) {
        const std::string name = NameOf(sources, instance.object);
        puzzleSeen = puzzleSeen || name == "obj_puzzle_1";
        if (name == "obj_not_switch" && !puzzleSeen) {
            faults.push_back("rm_lab: switch " + std::to_string(instance.id) + " comes before obj_puzzle_1");
        }
        if (name == "obj_binary_light") lightIds.insert(instance.id);
    }
    std::set<int32_t> expected;
    for (int32_t id = 100013; id <= 100020; ++id) expected.insert(id);
    if (lightIds != expected) faults.push_back("rm_lab: the lights do not carry the ids 100013 to 100020");
    CheckEmergencyLight(sources, room, faults);
}

bool HasLayer(const datafile::Room& room, const std::string& name)
{
    return std::any_of(room.layers.begin(), room.layers.end(),
                       [&](const datafile::Layer& l) { return l.name == name; });
}

bool Blocked(const GameSources& sources, const datafile::Room& room, int32_t x, int32_t y)
{
    return std::any_of(room.instances.begin(), room.instances.end(), [&](const datafile::RoomInstance& i) {
        return IsCollider(sources, i.object) && x >= i.x && y >= i.y && x < i.x + ColliderMaskSize * i.xscale &&
               y < i.y + ColliderMaskSize * i.yscale;
    });
}

// The cells a walk from (x, y) around the colliders reaches, and whether it reaches the room's edge.
struct Walk {
    int32_t columns = 0;
    std::vector<bool> seen{};
    bool edge = false;

    bool Reaches(int32_t x, int32_t y) const { return seen[(y / CellSize) * columns + x / CellSize]; }
};

Walk WalkFrom(const GameSources& sources, const datafile::Room& room, int32_t x, int32_t y)
{
    const int32_t rows = room.height / CellSize;
    Walk walk{.columns = room.width / CellSize};
    walk.seen.resize(static_cast<size_t>(walk.columns) * rows);
    std::vector<std::pair<int32_t, int32_t>> open{{x / CellSize, y / CellSize}};
    while (!open.empty()) {
        const auto [cx, cy] = open.back();
        open.pop_back();
        if (cx < 0 || cy < 0 || cx >= walk.columns || cy >= rows) {
            walk.edge = true;
            continue;
        }
        const bool blocked = Blocked(sources, room, cx * CellSize + CellSize / 2, cy * CellSize + CellSize / 2);
        if (walk.seen[cy * walk.columns + cx] || blocked) continue;
        walk.seen[cy * walk.columns + cx] = true;
        open.insert(open.end(), {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}});
    }
    return walk;
}

bool OnOpenFloor(const GameSources& sources, const datafile::Room& room, int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && x < room.width && y < room.height && !Blocked(sources, room, x, y);
}

std::string Place(const datafile::RoomInstance& point)
{
    return "(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")";
}

void CheckGameplayRoom(const GameSources& sources, const datafile::Room& room, Faults& faults)
{
    const auto has = [&](bool rule, const std::string& problem) {
        if (!rule) faults.push_back(room.name + ": " + problem);
    };
    has(HasLayer(room, "instances"), "no \"instances\" layer");
    has(room.views.size() == 1 && room.views[0].enabled && room.views[0].followObject >= 0,
        "not one visible view following an object");
    has(CountOf(sources, room, "obj_shroud") == 1, "not one obj_shroud");
    has(CountOf(sources, room, "obj_dialog_system") == 1, "not one obj_dialog_system");
    has(CountOf(sources, room, "obj_pause") == 1, "not one obj_pause");
}

// Where the player stands when the room starts: its own instance, or where the exit of the room
// before it in the order leaves it, since the player keeps its place across rooms.
std::vector<datafile::RoomInstance> Arrivals(const GameSources& sources, const std::vector<uint32_t>& order, size_t at)
{
    std::vector<datafile::RoomInstance> points;
    const datafile::Room& room = sources.rooms[order[at]]->room;
    for (const datafile::RoomInstance& i : room.instances) {
        if (NameOf(sources, i.object) == "obj_tripp") points.push_back(i);
    }
    if (at == 0) return points;
    for (const datafile::RoomInstance& i : sources.rooms[order[at - 1]]->room.instances) {
        if (NameOf(sources, i.object) == "obj_next_room") points.push_back(i);
    }
    return points;
}

// A box in room pixels, right and bottom exclusive.
struct Area {
    double left, top, right, bottom;
};

// Where an instance of `object` at (x, y) takes up room for collisions: its mask's or sprite's
// collision box, placed by the origin and scaled by the instance.
std::optional<Area> InstanceArea(const GameSources& sources, int32_t object, double x, double y, double xscale, double yscale)
{
    const datafile::Object& o = sources.objects[object]->object;
    const int32_t index = o.mask >= 0 ? o.mask : o.sprite;
    if (index < 0 || !sources.sprites[index]) return std::nullopt;
    const SpriteSource& sprite = *sources.sprites[index];
    const std::array<int32_t, 4> box = CollisionBox(sprite, sources.spriteFrames[index]);
    return Area{x + (box[0] - sprite.originX) * xscale, y + (box[1] - sprite.originY) * yscale,
                x + (box[2] + 1 - sprite.originX) * xscale, y + (box[3] + 1 - sprite.originY) * yscale};
}

bool Overlap(const Area& a, const Area& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool CollidesAnywhere(const GameSources& sources, const datafile::Room& room, const Area& area)
{
    return std::any_of(room.instances.begin(), room.instances.end(), [&](const datafile::RoomInstance& i) {
        if (!IsCollider(sources, i.object)) return false;
        return Overlap(area, {double(i.x), double(i.y), i.x + ColliderMaskSize * i.xscale, i.y + ColliderMaskSize * i.yscale});
    });
}

// A control reacts while the player's box touches its own (a distance below 1 pixel): some place
// the walk reaches must let the player's box stand free of colliders and touch it.
bool Touchable(const GameSources& sources, const datafile::Room& room, const Walk& walk, const Area& control)
{
    const std::optional<Area> feet = InstanceArea(sources, *FindObject(sources, "obj_tripp"), 0, 0, 1, 1);
    if (!feet) return false;
    for (double y = control.top - feet->bottom; y <= control.bottom - feet->top; ++y) {
        for (double x = control.left - feet->right; x <= control.right - feet->left; ++x) {
            if (!OnOpenFloor(sources, room, int32_t(x), int32_t(y)) || !walk.Reaches(int32_t(x), int32_t(y))) continue;
            const Area player{x + feet->left, y + feet->top, x + feet->right, y + feet->bottom};
            if (!CollidesAnywhere(sources, room, player)) return true;
        }
    }
    return false;
}


// The player's box touches a control's when they overlap or share an edge: the distance of
// their boxes is below 1 pixel.
bool Touches(const Area& player, const Area& control)
{
    return player.right >= control.left && player.left <= control.right && player.bottom >= control.top &&
           player.top <= control.bottom;
}

// Some place the walk reaches lets the player's box stand free of colliders and touch both.
bool TouchableTogether(const GameSources& sources, const datafile::Room& room, const Walk& walk, const Area& a, const Area& b)
{
    const std::optional<Area> feet = InstanceArea(sources, *FindObject(sources, "obj_tripp"), 0, 0, 1, 1);
    if (!feet) return false;
    for (double y = a.top - feet->bottom; y <= a.bottom - feet->top; ++y) {
        for (double x = a.left - feet->right; x <= a.right - feet->left; ++x) {
            const Area player{x + feet->left, y + feet->top, x + feet->right, y + feet->bottom};
            if (!Touches(player, b)) continue;
            if (!OnOpenFloor(sources, room, int32_t(x), int32_t(y)) || !walk.Reaches(int32_t(x), int32_t(y))) continue;
            if (!CollidesAnywhere(sources, room, player)) return true;
        }
    }
    return false;
}

// The tape computer's pieces: its state table exists only in rm_lab, and a run elsewhere ends
// the game at the table lookup.
const std::set<std::string>& ComputerObjects()
{
    static const std::set<std::string> objects = {"obj_run",         "obj_program_tape", "obj_arrow", "obj_button_left",
                                                  "obj_button_right", "obj_button_stop", "obj_reset", "obj_robot",
                                                  "obj_maze_wall",   "obj_maze_key"};
    return objects;
}

// The number each switch's and the kind each reset's instance code gives it, by code number.
const std::map<int32_t, std::string>& InstanceCodeRoles()
{
    static const std::map<int32_t, std::string> roles = {
        {8, "switch 6"},  {9, "switch 4"},  {10, "switch 2"}, {11, "switch 3"},    {12, "switch 1"},
        {13, "switch 5"}, {14, "switch 7"}, {17, "switch 1337"}, {18, "reset state"}, {22, "reset tape"}};
    return roles;
}

// The role an instance's code gives it, or "" when its code gives none.
std::string RoleOf(const datafile::RoomInstance& instance)
{
    for (int32_t code : {instance.preCreateCode, instance.creationCode}) {
        if (code < 0) continue;
        const std::string& name = CodeNames()[code];
        const std::string prefix = "vsl_RoomCC_rm_lab_";
        if (!name.starts_with(prefix) || name.size() == prefix.size() || !std::isdigit(static_cast<unsigned char>(name[prefix.size()]))) continue;
        const auto role = InstanceCodeRoles().find(std::stoi(name.substr(prefix.size())));
        if (role != InstanceCodeRoles().end()) return role->second;
    }
    return "";
}

void CheckLabPieces(const GameSources& sources, const datafile::Room& room, Faults& faults)
{
    for (const char* name : {"obj_program_tape", "obj_run", "obj_robot", "obj_arrow", "obj_maze_key"}) {
        if (CountOf(sources, room, name) != 1) faults.push_back("rm_lab: not one " + std::string(name));
    }
    std::map<std::string, int32_t> roles;
    for (const datafile::RoomInstance& instance : room.instances) {
        const std::string name = NameOf(sources, instance.object);
        if (name == "obj_not_switch" || name == "obj_reset") ++roles[RoleOf(instance)];
    }
    for (const auto& [code, role] : InstanceCodeRoles()) {
        if (roles[role] != 1) faults.push_back("rm_lab: not one " + role);
    }
}

// The robot's maze: the cells of its 16-pixel grid, centred on the robot's start.
struct Maze {
    int32_t originX = 0, originY = 0;  // the top left of the robot's cell
    std::set<std::pair<int32_t, int32_t>> walls{};
    int32_t left = 0, top = 0, right = -1, bottom = -1;  // the walls' cells, inclusive

    std::pair<int32_t, int32_t> CellAt(double x, double y) const
    {
        return {int32_t(std::floor((x - originX) / MazeCell)), int32_t(std::floor((y - originY) / MazeCell))};
    }
    static constexpr int32_t MazeCell = 16;
};

// Facings 0 down, 1 right, 2 up, 3 left, as image_angle / 90; a left turn adds one.
using RobotState = std::tuple<int32_t, int32_t, int32_t>;

// Every (cell, facing) the robot reaches from its start facing down with the turns allowed, and
// the fewest instructions to each. The search stops far outside any maze.
std::map<RobotState, int32_t> RobotReach(const Maze& maze, bool left, bool right)
{
    constexpr int32_t steps[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    constexpr int32_t Far = 64;
    std::map<RobotState, int32_t> seen{{{0, 0, 0}, 0}};
    std::vector<RobotState> open{{0, 0, 0}};
    for (size_t at = 0; at < open.size(); ++at) {
        const auto [x, y, facing] = open[at];
        const int32_t length = seen[open[at]];
        std::vector<RobotState> next;
        if (left) next.emplace_back(x, y, (facing + 1) % 4);
        if (right) next.emplace_back(x, y, (facing + 3) % 4);
        const int32_t nx = x + steps[facing][0], ny = y + steps[facing][1];
        if (!maze.walls.contains({nx, ny}) && std::abs(nx) < Far && std::abs(ny) < Far) next.emplace_back(nx, ny, facing);
        for (const RobotState& state : next) {
            if (!seen.emplace(state, length + 1).second) continue;
            open.push_back(state);
        }
    }
    return seen;
}

// The fewest instructions onto the cell, -1 when none reaches it.
int32_t ShortestTo(const std::map<RobotState, int32_t>& reach, std::pair<int32_t, int32_t> cell)
{
    int32_t shortest = -1;
    for (const auto& [state, length] : reach) {
        if (std::get<0>(state) != cell.first || std::get<1>(state) != cell.second) continue;
        if (shortest < 0 || length < shortest) shortest = length;
    }
    return shortest;
}

void CheckMaze(const GameSources& sources, const datafile::Room& room, Faults& faults)
{
    const auto robot = std::find_if(room.instances.begin(), room.instances.end(),
                                    [&](const auto& i) { return NameOf(sources, i.object) == "obj_robot"; });
    const auto key = std::find_if(room.instances.begin(), room.instances.end(),
                                  [&](const auto& i) { return NameOf(sources, i.object) == "obj_maze_key"; });
    if (robot == room.instances.end() || key == room.instances.end()) return;
    Maze maze{.originX = robot->x - Maze::MazeCell / 2, .originY = robot->y - Maze::MazeCell / 2};
    for (const datafile::RoomInstance& wall : room.instances) {
        if (NameOf(sources, wall.object) != "obj_maze_wall") continue;
        if ((wall.x - maze.originX) % Maze::MazeCell != 0 || (wall.y - maze.originY) % Maze::MazeCell != 0) {
            faults.push_back("rm_lab: the maze wall at " + Place(wall) + " is off the robot's grid");
            continue;
        }
        const auto cell = maze.CellAt(wall.x, wall.y);
        maze.walls.insert(cell);
        maze.left = maze.walls.size() == 1 ? cell.first : std::min(maze.left, cell.first);
        maze.right = maze.walls.size() == 1 ? cell.first : std::max(maze.right, cell.first);
        maze.top = maze.walls.size() == 1 ? cell.second : std::min(maze.top, cell.second);
        maze.bottom = maze.walls.size() == 1 ? cell.second : std::max(maze.bottom, cell.second);
    }
    // The robot's box turns with it: a box within 7 pixels of the origin on every side stays in
    // the cell after any quarter turn, so a wall beside the tested cell never blocks a step.
    const std::optional<Area> body = InstanceArea(sources, robot->object, 0, 0, 1, 1);
    if (!body || body->left < -7 || body->top < -7 || body->right - 1 > 7 || body->bottom - 1 > 7) {
        faults.push_back("rm_lab: the robot's box reaches out of its cell after a quarter turn");
    }
    const std::optional<Area> chip = InstanceArea(sources, key->object, key->x, key->y, key->xscale, key->yscale);
    if (!chip || maze.CellAt(chip->left, chip->top) != maze.CellAt(chip->right - 1, chip->bottom - 1)) {
        return faults.push_back("rm_lab: the key chip's box is not inside one robot cell");
    }
    const auto keyCell = maze.CellAt(chip->left, chip->top);
    const std::map<RobotState, int32_t> reach = RobotReach(maze, true, true);
    const int32_t shortest = ShortestTo(reach, keyCell);
    if (shortest < 0) return faults.push_back("rm_lab: the robot cannot reach the key");
    if (shortest < MazeFewestInstructions || shortest > MazeMostInstructions) {
        faults.push_back("rm_lab: the shortest program to the key has " + std::to_string(shortest) + " instructions, not " +
                         std::to_string(MazeFewestInstructions) + " to " + std::to_string(MazeMostInstructions));
    }
    const int32_t withoutLeft = ShortestTo(RobotReach(maze, false, true), keyCell);
    const int32_t withoutRight = ShortestTo(RobotReach(maze, true, false), keyCell);
    if (withoutLeft >= 0 && withoutLeft <= shortest) faults.push_back("rm_lab: the shortest program to the key needs no left turn");
    if (withoutRight >= 0 && withoutRight <= shortest) faults.push_back("rm_lab: the shortest program to the key needs no right turn");
    const bool escapes = std::any_of(reach.begin(), reach.end(), [&](const auto& entry) {
        const int32_t x = std::get<0>(entry.first), y = std::get<1>(entry.first);
        return x < maze.left || x > maze.right || y < maze.top || y > maze.bottom;
    });
    if (escapes) faults.push_back("rm_lab: the robot can leave its maze");
}

// Every control the player works with E, where it stands.
struct PlacedControl {
    const datafile::RoomInstance* instance;
    Area area;
};

std::vector<PlacedControl> Controls(const GameSources& sources, const datafile::Room& room)
{
    static const std::set<std::string> controls = {"obj_run", "obj_button_left", "obj_button_right",
                                                   "obj_button_stop", "obj_reset", "obj_not_switch"};
    std::vector<PlacedControl> placed;
    for (const datafile::RoomInstance& i : room.instances) {
        if (!controls.contains(NameOf(sources, i.object))) continue;
        const std::optional<Area> area = InstanceArea(sources, i.object, i.x, i.y, i.xscale, i.yscale);
        placed.push_back({&i, area.value_or(Area{0, 0, -1, -1})});
    }
    return placed;
}

// Each control can be touched, and no place touches two: one E press would work both.
void CheckControls(const GameSources& sources, const datafile::Room& room, const Walk& walk, Faults& faults)
{
    const std::vector<PlacedControl> controls = Controls(sources, room);
    for (const PlacedControl& control : controls) {
        if (control.area.right < control.area.left || !Touchable(sources, room, walk, control.area)) {
            faults.push_back(room.name + ": the player cannot touch " + NameOf(sources, control.instance->object) + " at " +
                             Place(*control.instance));
        }
    }
    for (size_t a = 0; a < controls.size(); ++a) {
        for (size_t b = a + 1; b < controls.size(); ++b) {
            if (!TouchableTogether(sources, room, walk, controls[a].area, controls[b].area)) continue;
            faults.push_back(room.name + ": one place touches both " + NameOf(sources, controls[a].instance->object) + " at " +
                             Place(*controls[a].instance) + " and " + NameOf(sources, controls[b].instance->object) + " at " +
                             Place(*controls[b].instance));
        }
    }
}

// The walk of the player's feet box in steps of a few pixels, blocked by the box colliders and by
// the doors, each as the mask of the frame it rests on: the point walk above tests cell centres
// only and would slip past the posts of a door.
constexpr int32_t FeetStep = 4;

struct DoorMask {
    int32_t x, y;
    const Image* frame;
};

struct FeetWalk {
    int32_t columns = 0, rows = 0, startX = 0, startY = 0;
    Area feet{};
    std::vector<bool> seen{};

    // Some place the walk reaches puts the feet box on or beside `area`.
    bool Touches(const Area& area) const
    {
        for (int32_t j = 0; j < rows; ++j) {
            for (int32_t i = 0; i < columns; ++i) {
                if (!seen[size_t(j) * columns + i]) continue;
                const double x = startX + (i - columns / 2) * FeetStep, y = startY + (j - rows / 2) * FeetStep;
                if (gamedata::Touches({x + feet.left, y + feet.top, x + feet.right, y + feet.bottom}, area)) return true;
            }
        }
        return false;
    }
};

bool HitsDoor(const Area& box, const DoorMask& door)
{
    for (int32_t y = std::max(0, int32_t(std::floor(box.top)) - door.y); y < std::min(door.frame->height, int32_t(std::ceil(box.bottom)) - door.y); ++y) {
        for (int32_t x = std::max(0, int32_t(std::floor(box.left)) - door.x); x < std::min(door.frame->width, int32_t(std::ceil(box.right)) - door.x); ++x) {
            if (door.frame->Pixel(x, y)[3] != 0) return true;
        }
    }
    return false;
}

// What stops the player's feet box: the room's border, the colliders and the doors' masks.
struct FeetWalls {
    int32_t width, height;
    std::vector<Area> walls;
    std::vector<DoorMask> doors;

    bool Stop(const Area& box) const
    {
        if (box.left < 0 || box.top < 0 || box.right > width || box.bottom > height) return true;
        return std::any_of(walls.begin(), walls.end(), [&](const Area& wall) { return Overlap(box, wall); }) ||
               std::any_of(doors.begin(), doors.end(), [&](const DoorMask& door) { return HitsDoor(box, door); });
    }
};

FeetWalls WallsOf(const GameSources& sources, const datafile::Room& room, std::vector<DoorMask> doors)
{
    FeetWalls walls{.width = room.width, .height = room.height, .walls = {}, .doors = std::move(doors)};
    for (const datafile::RoomInstance& i : room.instances) {
        if (IsCollider(sources, i.object)) walls.walls.push_back({double(i.x), double(i.y), i.x + ColliderMaskSize * i.xscale, i.y + ColliderMaskSize * i.yscale});
    }
    return walls;
}

FeetWalk WalkFeet(const GameSources& sources, const FeetWalls& walls, int32_t x, int32_t y)
{
    FeetWalk walk{.columns = 2 * walls.width / FeetStep + 1, .rows = 2 * walls.height / FeetStep + 1, .startX = x, .startY = y};
    walk.feet = *InstanceArea(sources, *FindObject(sources, "obj_tripp"), 0, 0, 1, 1);
    walk.seen.resize(size_t(walk.columns) * walk.rows);
    std::vector<std::pair<int32_t, int32_t>> open{{walk.columns / 2, walk.rows / 2}};
    while (!open.empty()) {
        const auto [i, j] = open.back();
        open.pop_back();
        if (i < 0 || j < 0 || i >= walk.columns || j >= walk.rows || walk.seen[size_t(j) * walk.columns + i]) continue;
        const double px = x + (i - walk.columns / 2) * FeetStep, py = y + (j - walk.rows / 2) * FeetStep;
        if (walls.Stop({px + walk.feet.left, py + walk.feet.top, px + walk.feet.right, py + walk.feet.bottom})) continue;
        walk.seen[size_t(j) * walk.columns + i] = true;
        open.insert(open.end(), {{i + 1, j}, {i - 1, j}, {i, j + 1}, {i, j - 1}});
    }
    return walk;
}

FeetWalk WalkFeet(const GameSources& sources, const datafile::Room& room, const std::vector<DoorMask>& doors, int32_t x, int32_t y)
{
    return WalkFeet(sources, WallsOf(sources, room, doors), x, y);
}

// The instance of `object` whose creation code is `code`, or none.
const datafile::RoomInstance* WithCode(const GameSources& sources, const datafile::Room& room, const std::string& object,
                                       const char* code)
{
    const std::optional<uint32_t> index = CodeIndex(code);
    for (const datafile::RoomInstance& instance : room.instances) {
        if (NameOf(sources, instance.object) == object && index && instance.creationCode == int32_t(*index)) return &instance;
    }
    return nullptr;
}

std::optional<Area> AreaOf(const GameSources& sources, const datafile::RoomInstance* instance)
{
    if (instance == nullptr) return std::nullopt;
    return InstanceArea(sources, instance->object, instance->x, instance->y, instance->xscale, instance->yscale);
}

// The doors gate the lab: closed, they keep the player from the computer room's controls and the
// exit; door 1 open lets the player to the controls, and both open to the exit. The "puzzle1" pad
// lies on the walk to door 1, the "puzzle2" pad behind it.
void CheckDoors(const GameSources& sources, const datafile::Room& room, Faults& faults)
{
    const datafile::RoomInstance* first = WithCode(sources, room, "obj_door", "vsl_RoomCC_rm_lab_15_Create");
    const datafile::RoomInstance* second = WithCode(sources, room, "obj_door", "vsl_RoomCC_rm_lab_19_Create");
    const std::optional<int32_t> closedSprite = FindSprite(sources, "spr_door_closed");
    const std::optional<int32_t> openSprite = FindSprite(sources, "spr_door_open");
    const auto player = std::find_if(room.instances.begin(), room.instances.end(),
                                     [&](const datafile::RoomInstance& i) { return NameOf(sources, i.object) == "obj_tripp"; });
    if (!first || !second || !closedSprite || !openSprite || player == room.instances.end() ||
        sources.spriteFrames[*closedSprite].empty() || sources.spriteFrames[*openSprite].empty()) {
        faults.push_back("rm_lab: no two doors of puzzles 1 and 2 with their closed and open sprites");
        return;
    }
    const Image& closed = sources.spriteFrames[*closedSprite].back();
    const Image& open = sources.spriteFrames[*openSprite].back();
    const auto walk = [&](bool firstOpen, bool secondOpen) {
        return WalkFeet(sources, room,
                        {{first->x, first->y, firstOpen ? &open : &closed}, {second->x, second->y, secondOpen ? &open : &closed}},
                        player->x, player->y);
    };
    const datafile::RoomInstance* run = nullptr;
    const datafile::RoomInstance* exit = nullptr;
    for (const datafile::RoomInstance& instance : room.instances) {
        if (NameOf(sources, instance.object) == "obj_run") run = &instance;
        if (NameOf(sources, instance.object) == "obj_next_room") exit = &instance;
    }
    const std::optional<Area> controls = AreaOf(sources, run);
    const std::optional<Area> exitArea = AreaOf(sources, exit);
    const std::optional<Area> pad1 = AreaOf(sources, WithCode(sources, room, "obj_lights_on", "vsl_RoomCC_rm_lab_21_Create"));
    const std::optional<Area> pad2 = AreaOf(sources, WithCode(sources, room, "obj_lights_on", "vsl_RoomCC_rm_lab_20_Create"));
    const auto has = [&](bool rule, const std::string& problem) {
        if (!rule) faults.push_back("rm_lab: " + problem);
    };
    if (!controls || !exitArea) return has(false, "no run button or no exit for the doors' walk");
    const FeetWalk shut = walk(false, false);
    const FeetWalk firstOpen = walk(true, false);
    const FeetWalk bothOpen = walk(true, true);
    has(!shut.Touches(*controls), "with both doors closed the walk reaches the computer room's controls");
    has(!shut.Touches(*exitArea), "with both doors closed the walk reaches the exit");
    has(firstOpen.Touches(*controls), "with door 1 open the walk does not reach the computer room's controls");
    has(!firstOpen.Touches(*exitArea), "with door 1 open and door 2 closed the walk reaches the exit");
    has(bothOpen.Touches(*exitArea), "with both doors open the walk does not reach the exit");
    if (!pad1 || !pad2) return has(false, "a pad has no mask");
    has(shut.Touches(*pad1), "the \"puzzle1\" pad is not on the walk to door 1");
    has(!shut.Touches(*pad2) && firstOpen.Touches(*pad2), "the \"puzzle2\" pad is not reached through door 1 alone");
}

// The pixels of a room that stop something, with running sums for box tests.
class PixelMask {
public:
    PixelMask(int32_t width, int32_t height) : width_(width), height_(height), set_(size_t(width) * height) {}

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

    void Fill(const Area& area, bool value)
    {
        for (int32_t y = std::max(0, int32_t(std::floor(area.top))); y < std::min(height_, int32_t(std::ceil(area.bottom))); ++y) {
            for (int32_t x = std::max(0, int32_t(std::floor(area.left))); x < std::min(width_, int32_t(std::ceil(area.right))); ++x) {
                set_[size_t(y) * width_ + x] = value;
            }
        }
    }

    void Set(int32_t x, int32_t y)
    {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) set_[size_t(y) * width_ + x] = true;
    }

    // Done setting: the sums are taken.
    void Seal()
    {
        sums_.assign(size_t(width_ + 1) * (height_ + 1), 0);
        for (int32_t y = 0; y < height_; ++y) {
            for (int32_t x = 0; x < width_; ++x) {
                sums_[Sum(x + 1, y + 1)] = int32_t(set_[size_t(y) * width_ + x]) + sums_[Sum(x, y + 1)] + sums_[Sum(x + 1, y)] - sums_[Sum(x, y)];
            }
        }
    }

    // Whether a pixel of the box inside the room is set.
    bool Hits(const Area& box) const
    {
        const int32_t left = std::clamp(int32_t(std::floor(box.left)), 0, width_), right = std::clamp(int32_t(std::ceil(box.right)), 0, width_);
        const int32_t top = std::clamp(int32_t(std::floor(box.top)), 0, height_), bottom = std::clamp(int32_t(std::ceil(box.bottom)), 0, height_);
        if (left >= right || top >= bottom) return false;
        return sums_[Sum(right, bottom)] - sums_[Sum(left, bottom)] - sums_[Sum(right, top)] + sums_[Sum(left, top)] > 0;
    }

private:
    size_t Sum(int32_t x, int32_t y) const { return size_t(y) * (width_ + 1) + x; }

    int32_t width_, height_;
    std::vector<bool> set_;
    std::vector<int32_t> sums_{};
};

// Whether a ball stops on instances of the object: box colliders and their children, but not the
// colliders made to let projectiles through (a ball passes wherever it overlaps one), nor the low
// colliders, which balls fly over.
bool StopsBalls(const GameSources& sources, int32_t object)
{
    if (NameOf(sources, object) == "obj_box_collider_allow_projectiles") return false;
    for (int32_t at = object; at >= 0; at = sources.objects[at]->object.parent) {
        if (NameOf(sources, at) == "obj_box_collider") return true;
    }
    return false;
}

// The doors of the room, each resting on the last frame of `sprite`.
std::vector<DoorMask> DoorsAs(const GameSources& sources, const datafile::Room& room, const char* sprite)
{
    std::vector<DoorMask> doors;
    const std::optional<int32_t> index = FindSprite(sources, sprite);
    if (!index || sources.spriteFrames[*index].empty()) return doors;
    for (const datafile::RoomInstance& i : room.instances) {
        if (NameOf(sources, i.object) == "obj_door") doors.push_back({i.x, i.y, &sources.spriteFrames[*index].back()});
    }
    return doors;
}

// What stops a ball: box colliders less the pixels of those that let balls through, and the doors
// closed.
PixelMask BallStops(const GameSources& sources, const datafile::Room& room)
{
    PixelMask stops(room.width, room.height);
    const auto box = [](const datafile::RoomInstance& i) {
        return Area{double(i.x), double(i.y), i.x + ColliderMaskSize * i.xscale, i.y + ColliderMaskSize * i.yscale};
    };
    for (const datafile::RoomInstance& i : room.instances) {
        if (StopsBalls(sources, i.object)) stops.Fill(box(i), true);
    }
    for (const datafile::RoomInstance& i : room.instances) {
        if (NameOf(sources, i.object) == "obj_box_collider_allow_projectiles") stops.Fill(box(i), false);
    }
    for (const DoorMask& door : DoorsAs(sources, room, "spr_door_closed")) {
        for (int32_t y = 0; y < door.frame->height; ++y) {
            for (int32_t x = 0; x < door.frame->width; ++x) {
                if (door.frame->Pixel(x, y)[3] != 0) stops.Set(door.x + x, door.y + y);
            }
        }
    }
    stops.Seal();
    return stops;
}

// The ball's places from which it flies out of the room unstopped: a flood fill over its
// positions from every one whose mask crosses the room's border, through those it is not stopped
// at. Places off the room are outside.
struct Outside {
    int32_t width, height;
    std::vector<bool> reached;

    bool At(double x, double y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height) return true;
        return reached[size_t(y) * width + size_t(x)];
    }
};

Outside OutsideFor(const PixelMask& stops, const Area& ball)
{
    Outside outside{.width = stops.Width(), .height = stops.Height(), .reached = std::vector<bool>(size_t(stops.Width()) * stops.Height())};
    const auto free = [&](int32_t x, int32_t y) { return !stops.Hits({x + ball.left, y + ball.top, x + ball.right, y + ball.bottom}); };
    std::vector<std::pair<int32_t, int32_t>> open;
    for (int32_t y = 0; y < outside.height; ++y) {
        for (int32_t x = 0; x < outside.width; ++x) {
            const bool border = x + ball.left < 0 || y + ball.top < 0 || x + ball.right > outside.width || y + ball.bottom > outside.height;
            if (border) open.push_back({x, y});
        }
    }
    while (!open.empty()) {
        const auto [x, y] = open.back();
        open.pop_back();
        if (x < 0 || y < 0 || x >= outside.width || y >= outside.height) continue;
        const size_t at = size_t(y) * outside.width + x;
        if (outside.reached[at] || !free(x, y)) continue;
        outside.reached[at] = true;
        open.insert(open.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
    }
    return outside;
}

// Where a shot walking in a direction is first tested: made at its offset from the player, then
// moved 20 + 4 pixels by its first draw.
struct Shot {
    const char* direction;
    int32_t dx, dy;      // the walk's direction
    double madeX, madeY;  // where the ball is made, from the player
};

constexpr Shot Shots[] = {{"left", -1, 0, -13, -1}, {"right", 1, 0, 13, -1}, {"up", 0, -1, 1, -15}, {"down", 0, 1, 0, 15}};
constexpr double ShotFirstMove = 20 + 4;

// Every gameplay room is closed for balls: from the arrival no ball flies out, and no shot fired
// while walking into a wall is first tested past it, outside the room.
void CheckBallsStayIn(const GameSources& sources, const datafile::Room& room, const datafile::RoomInstance& arrival, Faults& faults)
{
    const std::optional<int32_t> ballObject = FindObject(sources, "obj_electro_ball");
    const std::optional<Area> ball = ballObject ? InstanceArea(sources, *ballObject, 0, 0, 1, 1) : std::nullopt;
    if (!ball) return faults.push_back("obj_electro_ball has no mask");
    const PixelMask stops = BallStops(sources, room);
    const Outside outside = OutsideFor(stops, *ball);
    if (outside.At(arrival.x, arrival.y)) {
        return faults.push_back(room.name + ": balls fly out of the room from the arrival at " + Place(arrival));
    }
    const FeetWalls walls = WallsOf(sources, room, DoorsAs(sources, room, "spr_door_open"));
    const FeetWalk walk = WalkFeet(sources, walls, arrival.x, arrival.y);
    const Area& feet = walk.feet;
    for (int32_t j = 0; j < walk.rows; ++j) {
        for (int32_t i = 0; i < walk.columns; ++i) {
            if (!walk.seen[size_t(j) * walk.columns + i]) continue;
            for (const Shot& shot : Shots) {
                const int32_t ni = i + shot.dx, nj = j + shot.dy;
                if (ni >= 0 && nj >= 0 && ni < walk.columns && nj < walk.rows && walk.seen[size_t(nj) * walk.columns + ni]) continue;
                // Pressed against what stops the walk, a pixel at a time.
                double x = walk.startX + (i - walk.columns / 2) * FeetStep, y = walk.startY + (j - walk.rows / 2) * FeetStep;
                while (!walls.Stop({x + shot.dx + feet.left, y + shot.dy + feet.top, x + shot.dx + feet.right, y + shot.dy + feet.bottom})) {
                    x += shot.dx;
                    y += shot.dy;
                }
                const double bx = x + shot.madeX + shot.dx * ShotFirstMove, by = y + shot.madeY + shot.dy * ShotFirstMove;
                if (stops.Hits({bx + ball->left, by + ball->top, bx + ball->right, by + ball->bottom}) || !outside.At(bx, by)) continue;
                return faults.push_back(room.name + ": a shot fired walking " + shot.direction + " from (" + std::to_string(int32_t(x)) + ", " +
                                        std::to_string(int32_t(y)) + ") lands outside the room");
            }
        }
    }
}

// The planning grid of the pine-cone enemies, the same in every room.
constexpr Area PlanningArea{50, 45, 1362, 717};
constexpr double EnemyKeepsAway = 200;

// Each pine-cone enemy stands inside the planning area, on floor the player reaches, beyond 200
// pixels from the arrival.
void CheckPineCones(const GameSources& sources, const datafile::Room& room, const Walk& walk, const datafile::RoomInstance& arrival,
                    Faults& faults)
{
    for (const datafile::RoomInstance& enemy : room.instances) {
        if (NameOf(sources, enemy.object) != "obj_ppine") continue;
        const std::string at = room.name + ": the pine-cone enemy at " + Place(enemy);
        if (enemy.x < PlanningArea.left || enemy.y < PlanningArea.top || enemy.x >= PlanningArea.right || enemy.y >= PlanningArea.bottom) {
            faults.push_back(at + " lies outside the planning area");
            continue;
        }
        const std::optional<Area> body = AreaOf(sources, &enemy);
        if (!OnOpenFloor(sources, room, enemy.x, enemy.y) || !walk.Reaches(enemy.x, enemy.y) || !body || CollidesAnywhere(sources, room, *body)) {
            faults.push_back(at + " is not on open floor the player reaches");
        }
        if (std::hypot(enemy.x - arrival.x, enemy.y - arrival.y) <= EnemyKeepsAway) {
            faults.push_back(at + " lies within 200 pixels of the arrival at " + Place(arrival));
        }
    }
}

// No exit lies on the arrival: the player would leave the room in its first step.
void CheckExitAwayFromArrival(const GameSources& sources, const datafile::Room& room, const datafile::RoomInstance& arrival, Faults& faults)
{
    const std::optional<Area> feet = InstanceArea(sources, *FindObject(sources, "obj_tripp"), arrival.x, arrival.y, 1, 1);
    for (const datafile::RoomInstance& exit : room.instances) {
        if (NameOf(sources, exit.object) != "obj_next_room") continue;
        const std::optional<Area> area = AreaOf(sources, &exit);
        if (feet && area && Overlap(*feet, *area)) {
            faults.push_back(room.name + ": the exit at " + Place(exit) + " lies on the arrival at " + Place(arrival));
        }
    }
}

// Each exit lies on open floor that the walk from the room's arrival reaches.
void CheckExits(const GameSources& sources, const datafile::Room& room, const Walk& walk, Faults& faults)
{
    for (const datafile::RoomInstance& exit : room.instances) {
        if (NameOf(sources, exit.object) != "obj_next_room") continue;
        if (!OnOpenFloor(sources, room, exit.x, exit.y) || !walk.Reaches(exit.x, exit.y)) {
            faults.push_back(room.name + ": the exit at " + Place(exit) + " is not open floor the player reaches");
        }
    }
}

void CheckOrder(const GameSources& sources, Faults& faults)
{
    const std::vector<uint32_t>& order = sources.header.roomOrder;
    for (size_t at = 0; at < order.size(); ++at) {
        const RoomSource& source = *sources.rooms[order[at]];
        const datafile::Room& room = source.room;
        if (at + 1 == order.size() && CountOf(sources, room, "obj_next_room") > 0) {
            faults.push_back(room.name + ": the last room of the order has an exit");
        }
        if (!source.gameplay) continue;
        for (const datafile::RoomInstance& point : Arrivals(sources, order, at)) {
            if (!OnOpenFloor(sources, room, point.x, point.y)) {
                faults.push_back(room.name + ": the arrival at " + Place(point) + " is not open floor");
                continue;
            }
            const Walk walk = WalkFrom(sources, room, point.x, point.y);
            if (walk.edge) faults.push_back(room.name + ": the walk from " + Place(point) + " reaches the room's edge");
            CheckExits(sources, room, walk, faults);
            CheckControls(sources, room, walk, faults);
            CheckPineCones(sources, room, walk, point, faults);
            CheckExitAwayFromArrival(sources, room, point, faults);
            CheckBallsStayIn(sources, room, point, faults);
        }
    }
}

// The opening: the order starts with the title and the three intro rooms, each holding one
// obj_cutscene1 where its code starts the room's sequence, a sequence that exists, plays once
// and has a length (the cutscene moves on when it ends).
void CheckOpening(const GameSources& sources, Faults& faults)
{
    struct Start {
        uint32_t room;
        double x;
        double y;
        size_t sequence;
    };
    constexpr Start starts[] = {{0, 512, 384, 2}, {1, 664, 372, 1}, {2, 704, 384, 4}, {3, 512, 384, 0}};
    constexpr uint32_t opening[] = {0, 1, 2, 3};
    const std::vector<uint32_t>& order = sources.header.roomOrder;
    if (order.size() < 4 || !std::equal(order.begin(), order.begin() + 4, opening)) {
        faults.push_back("the order does not start with rooms 0, 1, 2 and 3");
    }
    for (const Start& start : starts) {
        if (start.room >= sources.rooms.size() || !sources.rooms[start.room]) continue;
        const datafile::Room& room = sources.rooms[start.room]->room;
        int32_t placed = 0;
        for (const datafile::RoomInstance& instance : room.instances) {
            if (NameOf(sources, instance.object) == "obj_cutscene1" && instance.x == start.x && instance.y == start.y) ++placed;
        }
        if (CountOf(sources, room, "obj_cutscene1") != 1 || placed != 1) {
            faults.push_back(room.name + ": not one obj_cutscene1 at " + std::to_string(int32_t(start.x)) + "," +
                             std::to_string(int32_t(start.y)));
        }
        const std::string sequence = "sequence " + std::to_string(start.sequence);
        if (start.sequence >= sources.sequences.size() || !sources.sequences[start.sequence]) {
            faults.push_back(room.name + ": " + sequence + " does not exist");
            continue;
        }
        if (sources.sequences[start.sequence]->loopMode != 0) faults.push_back(sequence + " does not play once");
        if (!(sources.sequences[start.sequence]->length > 0)) faults.push_back(sequence + " has no length");
    }
}

// Each sprite an asset layer places shows whole inside its room: the camera stops at the room's
// edges, so a part beyond them is never seen.
void CheckPlacedSprites(const GameSources& sources, const datafile::Room& room, Faults& faults)
{
    for (const datafile::Layer& layer : room.layers) {
        const auto* assets = std::get_if<datafile::LayerAssets>(&layer.content);
        if (assets == nullptr || !assets->sprites) continue;
        for (const datafile::LayerSprite& placed : *assets->sprites) {
            if (placed.sprite < 0 || size_t(placed.sprite) >= sources.sprites.size() || !sources.sprites[placed.sprite]) continue;
            const SpriteSource& sprite = *sources.sprites[placed.sprite];
            const double radians = placed.angle * std::numbers::pi / 180, c = std::cos(radians), s = std::sin(radians);
            bool inside = true;
            const std::pair<int32_t, int32_t> corners[] = {{0, 0}, {sprite.width, 0}, {0, sprite.height}, {sprite.width, sprite.height}};
            for (const auto& [u, v] : corners) {
                const double dx = (u - sprite.originX) * placed.xscale, dy = (v - sprite.originY) * placed.yscale;
                const double x = layer.x + placed.x + dx * c + dy * s, y = layer.y + placed.y - dx * s + dy * c;
                inside = inside && x >= 0 && y >= 0 && x <= room.width && y <= room.height;
            }
            if (!inside) {
                faults.push_back(room.name + ": " + sprite.name + " at (" + std::to_string(placed.x) + ", " + std::to_string(placed.y) +
                                 ") on layer " + layer.name + " reaches beyond the room");
            }
        }
    }
}

void CheckRooms(const GameSources& sources, Faults& faults)
{
    for (size_t index = 0; index < sources.rooms.size(); ++index) {
        if (!sources.rooms[index]) continue;
        const RoomSource& source = *sources.rooms[index];
        const datafile::Room& room = source.room;
        if (room.name == "rm_lab") {
            CheckLab(sources, room, faults);
            CheckLabPieces(sources, room, faults);
            CheckMaze(sources, room, faults);
            CheckDoors(sources, room, faults);
        }
        for (const datafile::RoomInstance& instance : room.instances) {
            if (index == LabRoom || !ComputerObjects().contains(NameOf(sources, instance.object))) continue;
            faults.push_back(room.name + ": " + NameOf(sources, instance.object) + " lies outside rm_lab, the only room with the state table");
        }
        if (source.gameplay) CheckGameplayRoom(sources, room, faults);
        CheckPlacedSprites(sources, room, faults);
        if (index < 4 && !HasLayer(room, "Cutscenes")) faults.push_back(room.name + ": no \"Cutscenes\" layer");
        if (index > 4 && CountOf(sources, room, "obj_cutscene1") > 0) {
            faults.push_back(room.name + ": obj_cutscene1 lies past rm_lab");
        }
        for (const datafile::Layer& layer : room.layers) {
            const bool art = std::holds_alternative<datafile::LayerTilemap>(layer.content) ||
                             std::holds_alternative<datafile::LayerBackground>(layer.content);
            if (art && layer.depth <= 400) {
                faults.push_back(room.name + ": layer " + layer.name + " is not deeper than 400");
            }
        }
    }
}

void CheckObjects(const GameSources& sources, Faults& faults)
{
    for (const std::optional<ObjectSource>& source : sources.objects) {
        if (!source || source->object.visible) continue;
        for (const datafile::ObjectEvent& event : source->object.events) {
            if (event.type == 8) {
                faults.push_back(source->object.name + ": draws but is invisible");
                break;
            }
        }
    }
}

// The dialogue draws the box and the portraits with the sub-image of its own instance.
void CheckSingleFrameSprites(const GameSources& sources, Faults& faults)
{
    for (size_t sprite : {56u, 3u, 9u}) {
        if (sprite >= sources.spriteFrames.size() || sources.spriteFrames[sprite].size() <= 1) continue;
        faults.push_back("sprite " + std::to_string(sprite) + " (" + sources.sprites[sprite]->name + ") has " +
                         std::to_string(sources.spriteFrames[sprite].size()) + " frames, not one");
    }
}

// The tape draws its cells, and parts of them, by their top-left corner.
void CheckTapeCellSprites(const GameSources& sources, Faults& faults)
{
    for (size_t index : {81u, 43u}) {
        if (index >= sources.sprites.size() || !sources.sprites[index]) continue;  // reported as missing
        const SpriteSource& sprite = *sources.sprites[index];
        if (sprite.width == 16 && sprite.height == 16 && sprite.originX == 0 && sprite.originY == 0) continue;
        faults.push_back("sprite " + std::to_string(index) + " (" + sprite.name + ") is not a 16 x 16 cell with its origin at (0, 0)");
    }
}

// The player's hit flash sets the float uniform "utimer" of shader 0.
void CheckShaders(const GameSources& sources, Faults& faults)
{
    if (sources.shaders.empty()) return faults.push_back("shader 0, the hit flash, is missing");
    const datafile::Shader& flash = sources.shaders[0];
    const datafile::GlslLayout layout = datafile::Glsl_ReadLayout(flash.pixel->text, flash.name + ".fsh", false);
    const bool timer = std::any_of(layout.uniforms.begin(), layout.uniforms.end(), [](const datafile::GlslUniform& u) {
        return u.name == "utimer" && u.type == 3 && u.size == 4;
    });
    if (!timer) faults.push_back("shader 0 (" + flash.name + ") has no float uniform utimer");
}

// The sprites and sounds the game's code names by index.
constexpr int32_t CodeNamedSprites[] = {0,  1,  3,  4,  6,  8,  9,  13, 14, 16, 19, 20, 23, 24, 25, 27, 30,
                                        31, 33, 34, 35, 36, 38, 40, 43, 45, 47, 49, 55, 56, 59, 60, 61, 63,
                                        65, 66, 69, 70, 71, 74, 75, 76, 77, 81, 82, 83, 84, 85, 87};
constexpr int32_t CodeNamedSounds[] = {0, 2, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 18, 20, 23, 25, 26, 27, 28, 30, 31};

template <typename T>
bool Holds(const std::vector<std::optional<T>>& slots, int32_t index)
{
    return static_cast<size_t>(index) < slots.size() && slots[index].has_value();
}

// Every sprite a sequence shows, at every key, is a sprite of the game.
void CheckSequenceSprites(const GameSources& sources, Faults& faults)
{
    for (const std::optional<datafile::Sequence>& sequence : sources.sequences) {
        if (!sequence) continue;
        for (const datafile::SequenceTrack& track : sequence->tracks) {
            if (track.type != datafile::SequenceTrackType::Graphic) continue;
            for (const datafile::SequenceKeyframe& key : track.keyframes) {
                const int32_t sprite = key.channels.empty() ? -1 : static_cast<int32_t>(key.channels.front());
                if (!Holds(sources.sprites, sprite)) {
                    faults.push_back(sequence->name + ": track " + track.name + " shows sprite " + std::to_string(sprite) + ", which is missing");
                }
            }
        }
    }
}

void CheckCodeNamedAssets(const GameSources& sources, Faults& faults)
{
    for (int32_t sprite : CodeNamedSprites) {
        if (!Holds(sources.sprites, sprite)) faults.push_back("sprite " + std::to_string(sprite) + ", which the code names, is missing");
    }
    for (int32_t sound : CodeNamedSounds) {
        if (!Holds(sources.sounds, sound) && !Holds(sources.music, sound)) {
            faults.push_back("sound " + std::to_string(sound) + ", which the code names, is missing");
        }
    }
    if (!Holds(sources.fonts, 0)) faults.push_back("font 0, the dialogue's, is missing");
}

}  // namespace

std::vector<std::string> CheckGameRules(const GameSources& sources)
{
    Faults faults;
    CheckCodeUse(sources, faults);
    CheckObjects(sources, faults);
    CheckRooms(sources, faults);
    CheckOrder(sources, faults);
    CheckOpening(sources, faults);
    CheckSequenceSprites(sources, faults);
    CheckShaders(sources, faults);
    CheckSingleFrameSprites(sources, faults);
    CheckTapeCellSprites(sources, faults);
    CheckCodeNamedAssets(sources, faults);
    return faults;
}

}  // namespace gamedata
