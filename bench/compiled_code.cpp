// Compiled game code against the runner: an event function that reads and writes instance
// variables, calls a builtin by index and runs a with over all of 1000 instances; and the read
// and write of a global variable.
#include "core/arrays/array_value.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/code/compiled_calls.h"
#include "core/instances/instance.h"
#include "core/instances/instance_table.h"
#include "core/methods/compiled_frame.h"
#include "core/objects/global_object.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/values/value_operators.h"
#include "core/variables/global_variables.h"
#include "core/variables/with_iterator.h"
#include "rooms/rooms/room.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32_t kInstanceCount = 1000;

RValue Number(double number) { return RValue{.real = number, .flags = 0, .kind = ValueKind_Number}; }

void Add(RValue& result, KWObjectBase*, KWObjectBase*, int32_t, RValue* args)
{
    result = Number(args[0].real + args[1].real);
}

bool GetX(CInstance* self, int32_t, RValue* result)
{
    *result = Number(self->x);
    return true;
}

bool SetX(CInstance* self, int32_t, RValue* value)
{
    self->x = static_cast<float>(value->real);
    return true;
}

struct Game {
    int32_t add;
    int32_t x;
    int32_t hp;
    int32_t hits;
    int32_t score;
    CRoom room;
    std::vector<CInstance*> instances;

    // At the end of the room's active list, which is what with (all) visits.
    void AppendToRoom(CInstance* instance)
    {
        CRoomInstanceList& list = room.activeInstances;
        instance->depthPrevious = list.last;
        (list.last != nullptr ? list.last->depthNext : list.first) = instance;
        list.last = instance;
        ++list.count;
    }

    Game()
    {
        Builtin_Register("bench_add", Add, 2);
        Variable_InitBuiltins();
        Variable_RegisterBuiltin("x", GetX, SetX);
        Variable_MarkInstanceBoundary();
        VarName_InitTables(1, 8);
        add = Function_Count() - 1;
        x = Variable_FindBuiltin("x");
        hp = VarName_FindOrAdd("hp");
        hits = VarName_FindOrAdd("hits");
        score = VarName_FindOrAdd("score");
        CurrentRoom = &room;
        GlobalObject = KWObjectBase::Allocate(8, ValueKind_Unset, ObjectKind_Struct, false);
        const RValue zero = Number(0);
        for (int32_t i = 0; i < kInstanceCount; ++i) {
            CInstance* instance = new CInstance(float(i), 0, 100000 + i, 0, false);
            InstanceIdMap_Add(instance);
            AppendToRoom(instance);
            RValue value = zero;
            Variable_WriteBySlot(instance, hp, ArrayIndex_None, &value);
            Variable_WriteBySlot(instance, hits, ArrayIndex_None, &value);
            instances.push_back(instance);
        }
    }
};

Game& TheGame()
{
    static Game game;
    return game;
}

// hp -= 1; x = bench_add(x, 1); with (all) hits += 1
void Step(KWObjectBase* self, KWObjectBase* other)
{
    const Game& game = TheGame();
    CompiledFrame frame("vsl_Object_obj_bench_Step_0", self);
    CompiledLocals<2> locals;
    frame.SetLine(1);
    const RValue one = Number(1);
    Variable_ReadBySlot(self, game.hp, ArrayIndex_None, locals[0], false, false);
    RValueSubAssign(locals[0], &one);
    Variable_WriteBySlot(self, game.hp, ArrayIndex_None, locals[0]);
    frame.SetLine(2);
    Variable_ReadBySlot(self, game.x, ArrayIndex_None, locals[1], false, false);
    RValue increment = one;
    RValue* args[] = {locals[1], &increment};
    RValue sum = Number(0);
    CallBuiltinByIndex(self, other, &sum, 2, game.add, args);
    Variable_WriteBySlot(self, game.x, ArrayIndex_None, &sum);
    frame.SetLine(3);
    const RValue all = Number(-3);
    WithIterator with;
    if (WithIterator_Begin(&with, &self, &other, &all) > 0) {
        do {
            RValue hits = Number(0);
            Variable_ReadBySlot(self, game.hits, ArrayIndex_None, &hits, false, false);
            RValueAddAssign(&hits, &one);
            Variable_WriteBySlot(self, game.hits, ArrayIndex_None, &hits);
        } while (WithIterator_Next(&with, &self));
    }
    WithIterator_End(&with, &self, &other);
}

void EventWithWithOverAThousandInstances(benchmark::State& state)
{
    CInstance* self = TheGame().instances.front();
    for (auto _ : state) Step(self, self);
    state.SetItemsProcessed(state.iterations() * kInstanceCount);
}
BENCHMARK(EventWithWithOverAThousandInstances);

void GlobalReadAndWrite(benchmark::State& state)
{
    const int32_t score = TheGame().score;
    RValue value = Number(0);
    const RValue one = Number(1);
    Variable_GlobalWrite(score, ArrayIndex_None, &value);
    for (auto _ : state) {
        Variable_GlobalRead(score, ArrayIndex_None, &value, false, false);
        RValueAddAssign(&value, &one);
        Variable_GlobalWrite(score, ArrayIndex_None, &value);
    }
    benchmark::DoNotOptimize(value);
}
BENCHMARK(GlobalReadAndWrite);

}  // namespace
