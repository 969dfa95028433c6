// Plays the game through its keys: each frame the driver holds the keys that walk the player
// along a path it planned over 8-pixel cells, laid out from where the player stands, to a target instance, and presses a key once the
// player's box touches the target's. A cell is open when the player's own collision (place_meeting
// with the walls, props and doors of the collision scripts, with the player's mask) finds nothing
// with the player at its centre. Before that it taps Space while a dialogue is open or the room
// comes before the laboratory, and lets it go once play resumes, so that a later Space is pressed
// afresh. Keys go in through the window layer, so "-record" writes them. The
// planner first keeps to open floor; when that finds no way, it walks through the doors, which
// open as the player comes near when their puzzle is solved. The
// target is found again by its id each frame: one that takes itself away on touch (the gun) ends
// its walk so.
#pragma once

#include "game/lab_probes.h"
#include "game/probe_actions.h"

#include "core/builtins/builtin_function_table.h"
#include "core/runtime/runner_state.h"
#include "script/code/compiled_calls.h"
#include "script/instances/instance_table.h"

#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

class RouteDriver {
public:
    // Walks to `target` and presses `key` there; Done() answers true once the key is up again.
    void Target(CInstance* target, int key = KeyE)
    {
        targetId_ = target != nullptr ? target->id : -1;
        key_ = key;
        path_.clear();
        pressing_ = 0;
        done_ = false;
    }

    bool Done() const { return done_; }

    // Called once after each frame: first brings the player in control, then walks and presses.
    void Drive()
    {
        if (InCutscene()) return Tap(KeySpace);
        ReleaseTap();
        if (done_ || targetId_ < 0) return Hold({});
        if (pressing_ > 0) return FinishPress();
        target_ = Instance_FindById(targetId_);
        if (target_ == nullptr || (target_->flags & InstanceFlags_GoneById) != 0) {
            Hold({});
            done_ = true;
            return;
        }
        CInstance* player = FindInstance(ObjectIndex_Player);
        player->ComputeBoundingBox(false);
        target_->ComputeBoundingBox(false);
        if (Touching(player->boundingBox, target_->boundingBox)) {
            Hold({});
            WinInput_KeyDown(key_, 0, false);
            pressing_ = 1;
            return;
        }
        // A player held still for a while (a door that was planned through but blocks) plans again.
        stalled_ = player->x == lastX_ && player->y == lastY_ ? stalled_ + 1 : 0;
        lastX_ = player->x;
        lastY_ = player->y;
        if (stalled_ > StallFrames) {
            path_.clear();
            stalled_ = 0;
        }
        if (path_.empty() && !Plan(player, false)) Plan(player, true);
        while (!path_.empty() && std::fabs(path_.front().first - player->x) < 1 && std::fabs(path_.front().second - player->y) < 1) {
            path_.pop_front();
        }
        if (path_.empty()) return Hold({});
        const double dx = path_.front().first - player->x, dy = path_.front().second - player->y;
        // One axis at a time: a diagonal step is shorter than a whole pixel on each axis, and
        // the player would leave the cell centres.
        if (std::fabs(dx) >= 1) return Hold({dx > 0 ? KeyRight : KeyLeft});
        Hold({dy > 0 ? KeyDown : KeyUp});
    }

    static constexpr int KeyE = 69;
    static constexpr int KeySpace = 32;

private:
    static constexpr int KeyLeft = 65;  // A, D, W and S: read from the frame's published input
    static constexpr int KeyRight = 68;
    static constexpr int KeyUp = 87;
    static constexpr int KeyDown = 83;
    static constexpr int Cell = 8;
    static constexpr int32_t DoorObject = 27;
    static constexpr int32_t StallFrames = 30;

    // The boxes overlap: then the distance of the player to the target is surely below 1.
    static bool Touching(const float (&a)[4], const float (&b)[4])
    {
        return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
    }

    static bool InCutscene()
    {
        if (CurrentRoomIndex < 4) return true;
        CInstance* dialogue = FindInstance(ObjectIndex_DialogSystem);
        const RValue* visible = dialogue ? MemberOf(dialogue, var_is_visible.id) : nullptr;
        return visible && RValueToBool(visible);
    }

    // Space down one frame, up the next.
    void Tap(int key)
    {
        Hold({});
        if (tapped_) WinInput_KeyUp(key, 0);
        else WinInput_KeyDown(key, 0, false);
        tapped_ = !tapped_;
    }

    void ReleaseTap()
    {
        if (tapped_) WinInput_KeyUp(KeySpace, 0);
        tapped_ = false;
    }

    void FinishPress()
    {
        WinInput_KeyUp(key_, 0);
        pressing_ = 0;
        done_ = true;
    }

    void Hold(const std::set<int>& keys)
    {
        for (int key : {KeyLeft, KeyRight, KeyUp, KeyDown}) {
            const bool wanted = keys.contains(key);
            if (wanted && !held_.contains(key)) WinInput_KeyDown(key, 0, false);
            if (!wanted && held_.contains(key)) WinInput_KeyUp(key, 0);
        }
        held_ = keys;
    }

    // The player's own collision at (x, y), doors left out when `throughDoors`.
    static bool Blocked(CInstance* player, double x, double y, bool throughDoors)
    {
        for (int32_t object : ColliderObjects) {
            if (throughDoors && object == DoorObject) continue;
            RValue arguments[] = {RValue_Real(x), RValue_Real(y), RValue_Real(object)};
            RValue* pointers[] = {&arguments[0], &arguments[1], &arguments[2]};
            RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
            CallBuiltinByIndex(player, player, &result, 3, Builtin_FindIndex("place_meeting"), pointers);
            if (RValueToBool(&result)) return true;
        }
        return false;
    }

    // A breadth-first walk over cell centres from the player's cell to the first cell whose
    // player box touches the target's. The cells are laid out from the player's own place, which
    // its collision already allows, so a player standing close to a collider never has to step onto
    // a blocked centre first. Answers
    // whether it found one.
    bool Plan(CInstance* player, bool throughDoors)
    {
        const float box[4] = {player->boundingBox[0] - player->x, player->boundingBox[1] - player->y,
                              player->boundingBox[2] - player->x, player->boundingBox[3] - player->y};
        using CellAt = std::pair<int32_t, int32_t>;
        const CellAt start{0, 0};
        std::map<CellAt, CellAt> from{{start, start}};
        std::deque<CellAt> open{start};
        const double originX = player->x, originY = player->y;
        const auto centre = [=](const CellAt& c) { return std::pair<double, double>(originX + c.first * Cell, originY + c.second * Cell); };
        while (!open.empty()) {
            const CellAt cell = open.front();
            open.pop_front();
            const auto [x, y] = centre(cell);
            const float at[4] = {float(x + box[0]), float(y + box[1]), float(x + box[2]), float(y + box[3])};
            if (Touching(at, target_->boundingBox)) {
                for (CellAt c = cell; c != start; c = from[c]) path_.push_front(centre(c));
                path_.push_front(centre(start));
                return true;
            }
            for (const CellAt& next : {CellAt{cell.first + 1, cell.second}, CellAt{cell.first - 1, cell.second},
                                      CellAt{cell.first, cell.second + 1}, CellAt{cell.first, cell.second - 1}}) {
                const auto [nx, ny] = centre(next);
                if (from.contains(next) || nx < 0 || ny < 0 || nx >= CurrentRoom->width || ny >= CurrentRoom->height) continue;
                if (Blocked(player, nx, ny, throughDoors)) continue;
                from[next] = cell;
                open.push_back(next);
            }
        }
        return false;
    }

    int32_t targetId_ = -1;
    CInstance* target_ = nullptr;  // found by its id for this frame
    int key_ = KeyE;
    std::deque<std::pair<double, double>> path_;
    std::set<int> held_;
    int pressing_ = 0;
    int32_t stalled_ = 0;
    double lastX_ = 0, lastY_ = 0;
    bool tapped_ = false;
    bool done_ = false;
};

// The maze key chip's object.
inline constexpr int32_t RouteMazeKeyObject = 2;

// The shortest program from the robot, facing down, to the key chip's cell over the wall
// instances, as tape cells: 11 forward, 10 left, 01 right, then the halt 00.
inline std::string ShortestProgram()
{
    std::set<std::pair<int32_t, int32_t>> walls;
    CInstance* robot = FindInstance(ObjectIndex_Robot);
    CInstance* key = FindInstance(RouteMazeKeyObject);
    const auto cellOf = [&](double x, double y) {
        return std::pair<int32_t, int32_t>(int32_t(std::floor((x - robot->x + 8) / 16)), int32_t(std::floor((y - robot->y + 8) / 16)));
    };
    for (CInstance* i = CurrentRoom->activeInstances.first; i; i = i->depthNext)
        if (i->objectIndex == ObjectIndex_MazeWall) walls.insert(cellOf(i->x, i->y));
    const auto goal = cellOf(key->x, key->y);
    using State = std::tuple<int32_t, int32_t, int32_t>;  // cell and facing: 0 down, 1 right, 2 up, 3 left
    constexpr int32_t steps[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    std::map<State, std::pair<State, std::string>> from{{{0, 0, 0}, {{0, 0, 0}, ""}}};
    std::vector<State> open{{0, 0, 0}};
    for (size_t at = 0; at < open.size(); ++at) {
        const auto [x, y, facing] = open[at];
        if (std::pair{x, y} == goal) {
            std::string program = "00";
            for (State s = open[at]; s != State{0, 0, 0}; s = from[s].first) program = from[s].second + program;
            return program;
        }
        const std::pair<State, std::string> moves[] = {{{x, y, (facing + 1) % 4}, "10"},
                                                       {{x, y, (facing + 3) % 4}, "01"},
                                                       {{x + steps[facing][0], y + steps[facing][1], facing}, "11"}};
        for (const auto& [next, code] : moves) {
            if (from.contains(next) || walls.contains({std::get<0>(next), std::get<1>(next)})) continue;
            from[next] = {open[at], code};
            open.push_back(next);
        }
    }
    return "";
}
