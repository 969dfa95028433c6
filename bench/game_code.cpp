// The game's compiled code against the same loops in Lua 5.4, embedded here
// (bench/reference/game_fog.lua and game_wrap.lua): one fog step on rm_lab's 88 x 48 grid
// (obj_shroud's Begin step, then the player's shroud_clear_position at (704, 384)), and
// string_wrap of the longest dialogue page at 540 px in font 0. The real game runs in-process on
// the real data.win with its frame phase wrapped: once rm_lab has drawn its first frame, the
// benchmark's loop runs inside the frame phase and the run ends. Each benchmark reports ns per
// item on both sides and the ratio Lua time / ours (goal: at least 5).
#include "core/code/game_link.h"
#include "core/instances/instance.h"
#include "core/runtime/message_pump.h"
#include "core/runtime/runner_state.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "draw/text/text_builtins.h"
#include "game/link/game_link.h"
#include "game/objects/object_indices.h"
#include "game/objects/objects.h"
#include "game/scripts/scripts.h"
#include "rooms/rooms/room.h"
#include "shell/startup/runner_main.h"
#include "shell/startup/startup.h"
#include "shell/window/main_window.h"

#include "support/lua_baseline.h"
#include "support/lua_comparison.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kIterations = 2000;
constexpr const char* kLongestPage =
    "Orla here. The reactor hall is sealed until the relay panel shows all eight lamps green, "
    "and the switches only work from the floor in front of them. Flip one and watch which lamps change.";

std::function<void()> measurement;

CInstance* FirstOf(int32_t object)
{
    for (CInstance* instance = CurrentRoom->activeInstances.first; instance; instance = instance->depthNext) {
        if (instance->objectIndex == object) return instance;
    }
    return nullptr;
}

// One pass of the main loop. The game opens at its title, so the first pass asks for rm_lab; once
// the lab has run a frame, the pending measurement, then the end of the run.
void MeasuringFrame()
{
    MainLoopPass();
    if (!measurement) return;
    if (FirstOf(ObjectIndex_Shroud) == nullptr) {
        PendingRoomCode = Room_Find("rm_lab");
        return;
    }
    measurement();
    measurement = nullptr;
    PostQuitToMainWindow();
    PumpMessages();
}

// Runs the real game until its first frame has run, hands that moment to `work`, and ends it.
void WithTheLabRunning(std::function<void()> work)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    measurement = std::move(work);
    GameLink_SetFill(Game_FillLink);
    RunnerPhases phases = StartupPhases;
    phases.runFrame = MeasuringFrame;
    std::vector<std::string> arguments = {"zorove", "-game", ZOROVE_GAME_DATA, "-noaudio"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    RunnerMain(int(argv.size()), argv.data(), phases);
}

// Times `ours` over the benchmark's iterations and the Lua function over as many items, and
// reports both sides and their ratio.
void Compare(benchmark::State& state, const char* program, const char* luaFunction, const std::function<void()>& ours)
{
    LuaBaseline lua(program);
    if (!lua.Error().empty()) std::fprintf(stderr, "%s\n", lua.Error().c_str());
    Clock::duration oursTime{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        ours();
        oursTime += Clock::now() - start;
    }
    ReportAgainstLua(state, std::chrono::duration<double>(oursTime).count(), lua.Time(luaFunction, state.iterations()),
                     double(state.iterations()));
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
BENCHMARK(FogStep)->Iterations(kIterations);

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
BENCHMARK(WrapLongestPage)->Iterations(kIterations);

}  // namespace
