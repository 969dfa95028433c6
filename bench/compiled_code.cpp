// Compiled game code against the runner, each workload beside the same logic in Lua 5.4
// (bench/reference/with.lua, step.lua and append.lua, run in this process): an event function that
// reads and writes instance variables, calls a builtin by index and runs a with over all of 1000
// instances; the read, add and write of a global variable; the game-style step of 1000 instances
// run by the tick's step pass; and 10^6 ascending appends to a local array. The game is made as
// the loader makes it: the variables are named in the variable tables, the global has its slot in
// the global object, and the instances are created in the room from an object with a step event.
// Each benchmark reports ns per item on both sides and the ratio Lua time / ours (goals: at least
// 5 for the with, the global and the step).
#include "core/arrays/array_value.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/compiled_frame.h"
#include "core/objects/global_object.h"
#include "core/objects/variable_names.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "core/values/value_operators.h"
#include "rooms/rooms/room.h"
#include "script/code/compiled_calls.h"
#include "script/code/game_link.h"
#include "script/instances/instance.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "script/variables/global_variables.h"
#include "script/variables/with_iterator.h"
#include "shell/events/event_passes.h"
#include "shell/objects/object_lists.h"
#include "shell/variables/instance_variables.h"
#include "stdlib/maths/math_builtins.h"
#include "support/lua_baseline.h"
#include "support/lua_comparison.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int32_t kInstanceCount = 1000;
constexpr int32_t kAppends = 1000000;

RValue Number(double number) { return RValue_Real(number); }

RValue* StepEvent(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**);

LinkFunctionEntry codes[] = {{"vsl_Object_obj_bench_Step_0", StepEvent, nullptr}};

bool FillCodes(GameLink* link)
{
    link->functionTable = codes;
    link->functionCount = 1;
    return false;
}

// The builtin and variable ids the events use, held as compiled code holds its records' ids: in
// globals filled once at load, not behind a call on each event.
struct Ids {
    int32_t max;
    int32_t x;
    int32_t y;
    int32_t hspeed;
    int32_t vspeed;
    int32_t hp;
    int32_t hits;
    int32_t score;
} ids;

struct Game {
    LuaBaseline with{"with.lua"};
    LuaBaseline step{"step.lua"};
    LuaBaseline append{"append.lua"};
    CRoom room;
    std::vector<CInstance*> instances;

    Game()
    {
        for (const LuaBaseline* lua : {&with, &step, &append})
            if (!lua->Error().empty()) std::fprintf(stderr, "%s\n", lua->Error().c_str());
        Math_RegisterNumberBuiltins();
        ids.max = Builtin_FindIndex("max");
        Variable_InitBuiltins(InstanceVariables_Register);
        Variable_Global_Init();
        ids.x = Variable_FindBuiltin("x");
        ids.y = Variable_FindBuiltin("y");
        ids.hspeed = Variable_FindBuiltin("hspeed");
        ids.vspeed = Variable_FindBuiltin("vspeed");
        VarName_InitTables(1, 2);
        ids.score = VarName_AddGlobal("score");
        ids.hp = VarName_Resolve("hp");
        ids.hits = VarName_Resolve("hits");
        GlobalObject_Create(2);
        MakeObjectAndInstances();
    }

    void MakeObjectAndInstances()
    {
        ObjectTable_Init();
        CObjectDef* object = ObjectHash_Find(Object_Add());
        const uint64_t key = EventKey(EventType_Step, 0);
        object->events.Insert(key, Object_NewEvent(0, object->index, key));
        ObjectLists_Rebuild();
        GameLink_SetFill(FillCodes);
        GameLink_Load();
        CurrentRoom = &room;
        for (int32_t i = 0; i < kInstanceCount; ++i) {
            CInstance* instance = room.CreateInstance(float(i + 1), float(i * 2 + 2), object->index);
            for (auto [id, number] : {std::pair{ids.hspeed, 1.5}, {ids.vspeed, -0.5}, {ids.hp, 10.0}, {ids.hits, 0.0}}) {
                RValue value = Number(number);
                Variable_WriteBySlot(instance, id, ArrayIndex_None, &value);
            }
            instances.push_back(instance);
        }
    }
};

Game& TheGame()
{
    static Game game;
    return game;
}

// x += hspeed; y += vspeed; if (x > 640) x = 0; if (y < 0) y = 480; hp = max(0, hp - 0.001)
RValue* StepEvent(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue**)
{
    CompiledFrame frame("vsl_Object_obj_bench_Step_0", self);
    CompiledLocals<2> locals;
    frame.SetLine(1);
    for (auto [position, speed] : {std::pair{ids.x, ids.hspeed}, {ids.y, ids.vspeed}}) {
        Variable_ReadBySlot(self, position, ArrayIndex_None, locals[0], false, false);
        Variable_ReadBySlot(self, speed, ArrayIndex_None, locals[1], false, false);
        RValueAddAssign(locals[0], locals[1]);
        Variable_WriteBySlot(self, position, ArrayIndex_None, locals[0]);
    }
    frame.SetLine(2);
    Variable_ReadBySlot(self, ids.x, ArrayIndex_None, locals[0], false, false);
    if (RValueToReal(locals[0]) > 640) {
        RValue zero = Number(0);
        Variable_WriteBySlot(self, ids.x, ArrayIndex_None, &zero);
    }
    frame.SetLine(3);
    Variable_ReadBySlot(self, ids.y, ArrayIndex_None, locals[0], false, false);
    if (RValueToReal(locals[0]) < 0) {
        RValue bottom = Number(480);
        Variable_WriteBySlot(self, ids.y, ArrayIndex_None, &bottom);
    }
    frame.SetLine(4);
    Variable_ReadBySlot(self, ids.hp, ArrayIndex_None, locals[0], false, false);
    const RValue wear = Number(0.001);
    RValueSubAssign(locals[0], &wear);
    RValue args[] = {Number(0), Number(0)};
    RValueCopyWords(&args[1], locals[0]);
    RValue worn = Number(0);
    CallBuiltinWithArguments(self, other, &worn, ids.max, 2, args);
    Variable_WriteBySlot(self, ids.hp, ArrayIndex_None, &worn);
    return result;
}

// hp -= 1; x = max(x, 1) + 1; with (all) hits += 1
void WithEvent(KWObjectBase* self, KWObjectBase* other)
{
    CompiledFrame frame("vsl_Object_obj_bench_Other_10", self);
    CompiledLocals<2> locals;
    frame.SetLine(1);
    const RValue one = Number(1);
    Variable_ReadBySlot(self, ids.hp, ArrayIndex_None, locals[0], false, false);
    RValueSubAssign(locals[0], &one);
    Variable_WriteBySlot(self, ids.hp, ArrayIndex_None, locals[0]);
    frame.SetLine(2);
    Variable_ReadBySlot(self, ids.x, ArrayIndex_None, locals[1], false, false);
    RValue least = one;
    RValue* args[] = {locals[1], &least};
    RValue larger = Number(0);
    CallBuiltinByIndex(self, other, &larger, 2, ids.max, args);
    RValueAddAssign(&larger, &one);
    Variable_WriteBySlot(self, ids.x, ArrayIndex_None, &larger);
    frame.SetLine(3);
    const RValue all = Number(-3);
    WithIterator with;
    if (WithIterator_Begin(&with, &self, &other, &all) > 0) {
        do {
            RValue hits = Number(0);
            Variable_ReadBySlot(self, ids.hits, ArrayIndex_None, &hits, false, false);
            RValueAddAssign(&hits, &one);
            Variable_WriteBySlot(self, ids.hits, ArrayIndex_None, &hits);
        } while (WithIterator_Next(&with, &self));
    }
    WithIterator_End(&with, &self, &other);
}

void EventWithWithOverAThousandInstances(benchmark::State& state)
{
    Game& game = TheGame();
    CInstance* self = game.instances.front();
    CompareWithLua(state, [self] { WithEvent(self, self); }, LuaSide(game.with, "with_1000"), kInstanceCount);
}
BENCHMARK(EventWithWithOverAThousandInstances)->Iterations(1);

void GlobalReadAndWrite(benchmark::State& state)
{
    Game& game = TheGame();
    RValue value = Number(0);
    const RValue one = Number(1);
    Variable_GlobalWrite(ids.score, ArrayIndex_None, &value);
    CompareWithLua(
        state,
        [&] {
            Variable_GlobalRead(ids.score, ArrayIndex_None, &value, false, false);
            RValueAddAssign(&value, &one);
            Variable_GlobalWrite(ids.score, ArrayIndex_None, &value);
        },
        LuaSide(game.with, "global_add"));
}
BENCHMARK(GlobalReadAndWrite)->Iterations(1);

void GameStyleStep(benchmark::State& state)
{
    CompareWithLua(state, [] { StepEventPass(0); }, LuaSide(TheGame().step, "step"), kInstanceCount);
}
BENCHMARK(GameStyleStep)->Iterations(1);

// var a = []; for (var i = 0; i < 1000000; i++) a[i] = i;
// Each round ends with a full collection, counted on our side: Lua's collector hands the dead
// table's memory back to its heap within Lua's timing, and without ours every round faulted 16 MB
// of fresh pages in (3,900 faults, whose cost on a loaded machine swung the ratio from 0.13 to
// 1.3) while Lua's later rounds faulted none.
void AppendRound(CInstance* self)
{
    {
        CompiledFrame frame("vsl_Script_append", self);
        CompiledLocals<1> locals;
        *locals[0] = RValue{.array = Array_Create(), .flags = 0, .kind = ValueKind_Array};
        for (int32_t i = 0; i < kAppends; ++i) {
            const RValue element = Number(i);
            Array_SetValue(locals[0], &element, self, i);
        }
    }
    GC_CollectAll();
}

void AscendingAppends(benchmark::State& state)
{
    Game& game = TheGame();
    CInstance* self = game.instances.front();
    CompareWithLua(
        state, [self] { AppendRound(self); },
        [&game](int64_t count) {
            double seconds = 0;
            for (int64_t i = 0; i < count; ++i) seconds += game.append.Time("append", kAppends);
            return seconds;
        },
        kAppends);
}
BENCHMARK(AscendingAppends)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
