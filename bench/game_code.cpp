// The game's compiled code against the same loops in Lua 5.4, embedded here
// (bench/reference/game_fog.lua and game_wrap.lua): one fog step on rm_lab's 88 x 48 grid
// (obj_shroud's Begin step, then the player's shroud_clear_position at (704, 384)), and
// string_wrap of the longest dialogue page at 540 px in font 0. The real game runs in-process on
// the real data.win with its frame phase wrapped: once rm_lab has drawn its first frame, the
// benchmark's paired rounds run inside the frame phase and the run ends. Each benchmark reports
// ns per item on both sides and the ratio Lua time / ours (goals: at least 2 for the fog step, at
// least 10 for the wrap).
// The chase step (against bench/reference/game_chase.lua) runs in rm_outside, entered through the
// lab: the Step events of its three pine-cone enemies, each planning a path on its own grid to a
// player standing behind a hedge and starting it, in microseconds per step (goal: Lua's time / ours
// at least 1).
#include "script/instances/instance.h"
#include "core/runtime/runner_state.h"
#include "script/variables/variable_targets.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "draw/text/text_builtins.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/objects/objects.h"
#include "game/scripts/scripts.h"
#include "motion/planning/grid.h"
#include "rooms/rooms/room.h"
#include "shell/frame/room_change.h"

#include "real_game.h"
#include "support/lua_baseline.h"
#include "support/lua_comparison.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kLongestPage =
    "Orla here. The reactor hall is sealed until the relay panel shows all eight lamps green, "
    "and the switches only work from the floor in front of them. Flip one and watch which lamps change.";

CInstance* FirstOf(int32_t object)
{
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance; instance = instance->depthNext) {
        if (instance->objectIndex == object) return instance;
    }
    return nullptr;
}

template <typename Ours>
void Compare(benchmark::State& state, const char* program, const char* luaFunction, Ours ours)
{
    LuaBaseline lua(program);
    CompareWithLua(state, std::move(ours), LuaSide(lua, luaFunction));
}

void FogStep(benchmark::State& state)
{
    WithTheLabRunning([&state] {
        CInstance* shroud = FirstOf(ObjectIndex_Shroud);
        CInstance* player = FirstOf(ObjectIndex_Player);
        RValue x = RValue_Real(704), y = RValue_Real(384);
        RValue* position[] = {&x, &y};
        Compare(state, "game_fog.lua", "fog_steps", [&] {
            RValue result = RValue_Real(0);
            vsl_Object_obj_shroud_Step_1(shroud, shroud, &result, 0, nullptr);
            vsl_Script_shroud_clear_position(player, player, &result, 2, position);
            RValueFree(&result);
        });
    });
}
BENCHMARK(FogStep)->Iterations(1);

void WrapLongestPage(benchmark::State& state)
{
    WithTheLabRunning([&state] {
        DrawSetFontDirect(0);
        RValue page{}, width = RValue_Real(540);
        RValueInitString(&page, kLongestPage);
        RValue* arguments[] = {&page, &width};
        CInstance* player = FirstOf(ObjectIndex_Player);
        Compare(state, "game_wrap.lua", "wrap_pages", [&] {
            RValue wrapped = RValue_Real(0);
            vsl_Script_string_wrap(player, player, &wrapped, 2, arguments);
            benchmark::DoNotOptimize(wrapped.ptr);
            RValueFree(&wrapped);
        });
        RValueFree(&page);
    });
}
BENCHMARK(WrapLongestPage)->Iterations(1);

constexpr int32_t ObjectIndex_PineCone = 3;
constexpr int32_t GridLeft = 50, GridTop = 45, GridColumns = 82, GridRows = 42, CellSize = 16;

// "h,v": the planning cell of a room position.
std::string Cell(double x, double y)
{
    return std::to_string(int32_t(x - GridLeft) / CellSize) + "," + std::to_string(int32_t(y - GridTop) / CellSize);
}

// The grid's cells row after row, '1' where blocked.
std::string GridText(const CGrid& grid)
{
    std::string text;
    for (int32_t v = 0; v < GridRows; ++v)
        for (int32_t h = 0; h < GridColumns; ++h) text += grid.GetCell(h, v) == GridCellForbidden ? '1' : '0';
    return text;
}

// The player behind the first upright hedge, just past its right side at its middle.
void PutThePlayerBehindAHedge(CInstance* player)
{
    for (CInstance* hedge = CurrentRoom->activeInstances.first; hedge; hedge = hedge->depthNext) {
        if (hedge->objectIndex != ObjectIndex_ColliderLow) continue;
        const float* box = hedge->boundingBox;
        if (box[3] - box[1] <= box[2] - box[0]) continue;
        RValue x = RValue_Real(box[2] + 12), y = RValue_Real((box[1] + box[3]) / 2);
        Variable_SetOnTarget(player->id, var_x.id, ArrayIndex_None, &x);
        Variable_SetOnTarget(player->id, var_y.id, ArrayIndex_None, &y);
        return;
    }
}

void ChaseStep(benchmark::State& state)
{
    WithTheGameRunning([&state] {
        const int32_t lab = Room_FindByName("rm_lab"), outside = Room_FindByName("rm_outside");
        if (CurrentRoomIndex != outside) {
            PendingRoomCode = CurrentRoomIndex == lab ? outside : lab;
            return false;
        }
        CInstance* player = FirstOf(ObjectIndex_Player);
        PutThePlayerBehindAHedge(player);
        std::vector<CInstance*> enemies;
        std::string starts;
        for (CInstance* each = CurrentRoom->activeInstances.first; each; each = each->depthNext) {
            if (each->objectIndex != ObjectIndex_PineCone) continue;
            enemies.push_back(each);
            starts += Cell(each->x, each->y) + ";";
            // Every enemy chases whatever the distance, as one that has seen the player does.
            RValue far = RValue_Real(1e6);
            Variable_SetOnTarget(each->id, var_detect_distance.id, ArrayIndex_None, &far);
        }
        const CGrid* grid = MPGrid_Get(int32_t(RValueToReal(enemies.front()->GetOrAddMapMember(var_mp_grid_id.id))));
        LuaBaseline lua("game_chase.lua", {{"grid", GridText(*grid)}, {"starts", starts}, {"goal", Cell(player->x, player->y)}});
        const auto step = [&enemies] {
            for (CInstance* enemy : enemies) {
                RValue result = RValue_Real(0);
                vsl_Object_obj_ppine_Step_0(enemy, enemy, &result, 0, nullptr);
                RValueFree(&result);
            }
        };
        step();
        int32_t following = 0;
        for (CInstance* enemy : enemies) following += enemy->pathAndTimeline != nullptr && enemy->pathAndTimeline->pathIndex >= 0;
        state.counters["enemies_on_a_path"] = following;
        CompareWithLua(state, step, LuaSide(lua, "chase_steps"));
        state.counters["ours_us_per_step"] = state.counters["ours_ns"] / 1000;
        return true;
    });
}
BENCHMARK(ChaseStep)->Iterations(1);

}  // namespace
