// Struct and method work of compiled game code against the same logic in Lua 5.4, embedded here
// (bench/reference/structs_methods.lua): a struct literal of four members, a call of a bound
// compiled method with one argument that reads a member inherited through two prototypes,
// ToNumber of " 12.5 ", and a throw caught three compiled frames up. Each benchmark reports ns
// per operation on both sides and the ratio Lua time / our time (goals: 1x for the literal, 5x
// for the call and ToNumber; the throw is for the record, beside the same throw in bare C++).
#include "core/arrays/array_value.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/errors/script_exception.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/compiled_frame.h"
#include "core/methods/method_call.h"
#include "core/methods/script_ref.h"
#include "core/objects/gc_object_container.h"
#include "core/objects/global_object.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/text/shared_text.h"
#include "core/values/script_mode_conversion.h"
#include "core/values/value_copy.h"
#include "script/code/compiled_calls.h"
#include "script/code/compiler_hooks.h"

#include "support/lua_baseline.h"
#include "support/lua_comparison.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <utility>

namespace {

RValue Number(double number) { return RValue_Real(number); }

// The member id the method reads, held as compiled code holds its ids: in a global filled once at
// load, not behind a call on each call of the method.
int32_t sharedId = -1;

struct Runtime {
    LuaBaseline lua{"structs_methods.lua"};
    int32_t newObject = -1;
    int32_t throwHook = -1;

    Runtime()
    {
        if (!lua.Error().empty()) std::fprintf(stderr, "%s\n", lua.Error().c_str());
        VarName_InitTables(1, 8);
        CompilerHooks_Register();
        newObject = Builtin_FindIndex("@@NewObject@@");
        throwHook = Builtin_FindIndex("@@throw@@");
        sharedId = VarName_FindOrAdd("shared");
        GcSetNewObjectGeneration(4);
        GlobalObject = KWObjectBase::Allocate(8, ValueKind_Unset, ObjectKind_Struct, false);
        GCObjectContainer* container = new GCObjectContainer();
        KWObjectBase::AddObjectMember(GlobalObject, "ObjectContainer", container, 0);
        GcRegisterGlobals(GlobalObject, container);
        GcSetNewObjectGeneration(0);
        GcStartThread();
    }
};

Runtime& TheRuntime()
{
    static Runtime runtime;
    return runtime;
}

template <typename Ours>
void Compare(benchmark::State& state, const char* luaFunction, Ours ours)
{
    CompareWithLua(state, std::move(ours), LuaSide(TheRuntime().lua, luaFunction));
}

void StructLiteral(benchmark::State& state)
{
    const Runtime& runtime = TheRuntime();
    RValue names[4];
    for (int32_t i = 0; i < 4; ++i) RValueInitString(&names[i], std::string(1, char('a' + i)).c_str());
    RValue one = Number(1), two = Number(2), three = Number(3), four = Number(4);
    RValue* args[] = {&names[0], &one, &names[1], &two, &names[2], &three, &names[3], &four};
    int64_t made = 0;
    Compare(state, "struct_literal", [&] {
        RValue result = Number(0);
        CallBuiltinByIndex(nullptr, nullptr, &result, 8, runtime.newObject, args);
        benchmark::DoNotOptimize(result.object);
        if (++made % 1000 == 0) GC_Collect(-1);
    });
    for (RValue& name : names) RValueFree(&name);
}
BENCHMARK(StructLiteral)->Iterations(1);

// function f(x) { return self.shared + x }
RValue* SharedPlus(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    CompiledFrame frame("vsl_Script_f", self);
    frame.SetLine(1);
    RValue member = Number(0);
    Variable_ReadBySlot(self, sharedId, ArrayIndex_None, &member, false, false);
    *result = Number(member.real + args[0]->real);
    return result;
}

void BoundMethodCall(benchmark::State& state)
{
    KWObjectBase* base = KWObjectBase::Allocate(0, ValueKind_Unset, ObjectKind_Struct, false);
    KWObjectBase::AddRealMember(base, "shared", 1, 7);
    KWObjectBase* middle = KWObjectBase::Allocate(0, ValueKind_Unset, ObjectKind_Struct, false);
    middle->SetPrototype(base);
    KWObjectBase* object = KWObjectBase::Allocate(0, ValueKind_Unset, ObjectKind_Struct, false);
    object->SetPrototype(middle);
    CScriptRef* method = new CScriptRef();
    method->compiledFunction = SharedPlus;
    method->boundSelf = RValue{.object = object, .flags = 0, .kind = ValueKind_Object};
    for (KWObjectBase* root : {base, middle, object, static_cast<KWObjectBase*>(method)}) GcAddRoot(root);
    const RValue methodValue{.object = method, .flags = 0, .kind = ValueKind_Object};
    double sum = 0;
    Compare(state, "method_call", [&] {
        RValue x = Number(sum), result = Number(0);
        RValue* args[] = {&x};
        CallMethod(nullptr, nullptr, &result, 1, &methodValue, args);
        sum = result.real;
    });
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BoundMethodCall)->Iterations(1);

void TextToNumber(benchmark::State& state)
{
    RValue text;
    RValueInitString(&text, " 12.5 ");
    double sum = 0;
    Compare(state, "to_number", [&] {
        RValue out = Number(0);
        ToNumber(&out, &text, false);
        sum += out.real;
    });
    benchmark::DoNotOptimize(sum);
    RValueFree(&text);
}
BENCHMARK(TextToNumber)->Iterations(1);

RValue* Third(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t, RValue** args)
{
    CompiledFrame frame("vsl_Script_third", self);
    CallBuiltinByIndex(self, other, result, 1, TheRuntime().throwHook, args);
    return result;
}

RValue* Second(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args)
{
    CompiledFrame frame("vsl_Script_second", self);
    return Third(self, other, result, argc, args);
}

RValue* First(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args)
{
    CompiledFrame frame("vsl_Script_first", self);
    return Second(self, other, result, argc, args);
}

void ThrowCaughtThreeFramesUp(benchmark::State& state)
{
    double caught = 0;
    Compare(state, "throw_catch", [&] {
        RValue x = Number(caught), result = Number(0);
        RValue* args[] = {&x};
        const ScriptStateAtTry at;
        try {
            CompiledTryScope scope;
            First(nullptr, nullptr, &result, 1, args);
        } catch (KWVSLException& exception) {
            at.Restore();
            caught = exception.value.real + 1;
        }
    });
    benchmark::DoNotOptimize(caught);
}
BENCHMARK(ThrowCaughtThreeFramesUp)->Iterations(1);

// The same throw in bare C++, as the floor of the one above: a value thrown from a function of its
// own, through a call frame with one clean-up (the builtin's name) and three functions with one
// each (their trace frames), caught by the caller; the unwinder crosses the same frames.
struct BareThrown {
    double value;
};

const char* bareName = nullptr;

struct BareCleanUp {
    const char* saved = bareName;
    ~BareCleanUp() { bareName = saved; }
};

[[gnu::noinline]] void BareThrow(double value) { throw BareThrown{value}; }

[[gnu::noinline]] void BareCall(double value)
{
    const BareCleanUp cleanUp;
    bareName = "@@throw@@";
    BareThrow(value);
}

void BareThird(double value)
{
    const BareCleanUp cleanUp;
    bareName = "third";
    BareCall(value);
}

void BareSecond(double value)
{
    const BareCleanUp cleanUp;
    bareName = "second";
    BareThird(value);
}

void BareFirst(double value)
{
    const BareCleanUp cleanUp;
    bareName = "first";
    BareSecond(value);
}

void BareThrowCaughtThreeFramesUp(benchmark::State& state)
{
    double caught = 0;
    Compare(state, "throw_catch", [&] {
        try {
            BareFirst(caught);
        } catch (BareThrown& thrown) {
            caught = thrown.value + 1;
        }
    });
    benchmark::DoNotOptimize(caught);
}
BENCHMARK(BareThrowCaughtThreeFramesUp)->Iterations(1);

}  // namespace
