// Bytecode on the VM against the same workloads in Lua 5.4, embedded here and read from
// bench/reference/vm_*.lua: fib(32) by a script calling itself by function id (also with its
// argument kept in a local, so that every call makes a locals object), a loop of 10^7 iterations
// with a real accumulator, 10^6 elements of a local array written in ascending order and summed,
// and 10^5 appends of one character, the last also as a plain C++ loop (its floor). The bytecode
// is written as a compiler would write it (typed instructions where types are known; locals named
// and their ids patched as the loader patches them). Each benchmark reports both sides' seconds
// and the ratio Lua / VM from paired rounds (goal: at least 1.5 for each, at least 1 for the calls
// with a local).
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/gc/garbage_collector.h"
#include "core/objects/gc_object_container.h"
#include "core/objects/global_object.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "datafile/bytecode_assembler.h"
#include "script/code/code.h"
#include "script/code/script.h"
#include "script/variables/global_variables.h"
#include "script/vm/vm_run.h"
#include "support/lua_baseline.h"
#include "support/paired_counters.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* FibScript =
    "push.v arg 0 0\npush.d 2\nset.d.v lt\nbf rec\npush.v arg 0 0\nret.v\nrec:\n"
    "push.v arg 0 0\npush.d 1\nsub.d.v\ncall.i fib 1\npush.v arg 0 0\npush.d 2\nsub.d.v\ncall.i fib 1\nadd.v.v\nret.v";
constexpr const char* FibMain = "push.d 32\nconv.d.v\ncall.i fib 1\nret.v";

// The same with the argument kept in a local, so that every call makes its locals object.
constexpr const char* FibLocalsScript =
    "push.v arg 0 0\npop.v.v local.n\npush.v local.n\npush.d 2\nset.d.v lt\nbf rec\npush.v local.n\nret.v\nrec:\n"
    "push.v local.n\npush.d 1\nsub.d.v\ncall.i fibl 1\npush.v local.n\npush.d 2\nsub.d.v\ncall.i fibl 1\nadd.v.v\nret.v";
constexpr const char* FibLocalsMain = "push.d 32\nconv.d.v\ncall.i fibl 1\nret.v";

constexpr const char* Loop =
    "push.d 0\npop.v.d local.sum\npush.d 0\npop.v.d local.i\ntop:\npush.v local.i\npush.d 10000000\nset.d.v lt\nbf end\n"
    "push.v local.sum\npush.v local.i\npush.d 0.5\nmul.d.v\nadd.v.v\npop.v.v local.sum\n"
    "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb top\nend:\npush.v local.sum\nret.v";

// The element count arrives as argument 0.
constexpr const char* FillAndSum =
    "push.d 0\npop.v.d local.i\nfill:\npush.v local.i\npush.v arg 0 0\nset.v.v lt\nbf summed\n"
    "push.v local.i\npush.d 2\nmul.d.v\npush.v local.i\nconv.v.i\npop.v.v local.a index\n"
    "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb fill\nsummed:\n"
    "push.d 0\npop.v.d local.s\npush.d 0\npop.v.d local.i\nsum:\npush.v local.i\npush.v arg 0 0\nset.v.v lt\nbf end\n"
    "push.v local.s\npush.v local.i\nconv.v.i\npush.v local.a index\nadd.v.v\npop.v.v local.s\n"
    "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb sum\nend:\npush.v local.s\nret.v";

// The two string constants arrive as arguments 0 ("") and 1 ("x").
constexpr const char* Append =
    "push.v arg 0 0\npop.v.v local.s\npush.d 1\npop.v.d local.i\ntop:\npush.v local.i\npush.d 100000\nset.d.v le\nbf end\n"
    "push.v local.s\npush.v arg 1 0\nadd.v.v\npop.v.v local.s\n"
    "push.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\nb top\nend:\npush.v local.s\nret.v";

struct Runtime {
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<std::unique_ptr<CCode>> codes;
    CScript fib;
    CScript fibLocals;
    CScript* table[2] = {&fib, &fibLocals};
    char fibName[4] = "fib";
    char fibLocalsName[5] = "fibl";
    char* names[2] = {fibName, fibLocalsName};

    Runtime()
    {
        Variable_InitBuiltins();
        Variable_Global_Init();
        VarName_InitTables(1, 8);
        GcSetNewObjectGeneration(4);
        GlobalObject = KWObjectBase::Allocate(8, ValueKind_Unset, ObjectKind_Struct, false);
        GCObjectContainer* container = new GCObjectContainer();
        KWObjectBase::AddObjectMember(GlobalObject, "ObjectContainer", container, 0);
        GcRegisterGlobals(GlobalObject, container);
        GcSetNewObjectGeneration(0);
        fib.name = fibName;
        fibLocals.name = fibLocalsName;
        scripts = table;
        scriptNames = names;
        scriptCount = 2;
        blocks.reserve(8);
        fib.code = Code(FibScript, 1, 4).release();
        fibLocals.code = Code(FibLocalsScript, 1, 0).release();
    }

    // The names resolved and patched as the loader does; flag 4: no locals object of its own.
    std::unique_ptr<CCode> Code(const char* text, int32_t declared, int32_t flags)
    {
        datafile::AssembledCode assembled = datafile::AssembleBytecode(text);
        for (const datafile::AssembledName& variable : assembled.variables) {
            uint32_t word;
            std::memcpy(&word, assembled.bytes.data() + variable.offset + 4, 4);
            word = (word & 0xF8000000u) | static_cast<uint32_t>(VarName_FindOrAdd(variable.name.c_str()));
            std::memcpy(assembled.bytes.data() + variable.offset + 4, &word, 4);
        }
        for (const datafile::AssembledName& function : assembled.functions) {
            const int32_t id = Script_FindByName(function.name.c_str());
            std::memcpy(assembled.bytes.data() + function.offset, &id, 4);
        }
        blocks.push_back(std::move(assembled.bytes));
        auto code = std::make_unique<CCode>(0x7FFFFFF0, 0);
        code->code = new VMBuffer();
        code->code->bytes = blocks.back().data();
        code->code->size = static_cast<int32_t>(blocks.back().size());
        code->argumentCount = declared;
        code->localsCount = 4;
        code->flags = flags;
        code->name = "bench";
        return code;
    }
};

Runtime& TheRuntime()
{
    static Runtime runtime;
    return runtime;
}

// Seconds per run of our side (named `side`) and of Lua's, and the ratio Lua / ours with its spread.
void Report(benchmark::State& state, const std::string& side, const PairedTimes& times)
{
    ReportSideTime(state, side + "_s", times.a, 1);
    ReportSideTime(state, "lua_s", times.b, 1);
    ReportSpread(state, "lua_over_" + side, RatioSpread(times.b, times.a));
}

// Runs of the bytecode against runs of the reference program's run(argument), in paired rounds.
// The collector runs after every run of the bytecode, untimed, as the frame loop runs it between
// frames: the VM's arrays are freed only by the collector, and without it every run would take
// fresh pages for what the run before left behind.
void Compare(benchmark::State& state, const char* luaFile, int64_t luaArgument, CCode* code, std::vector<RValue> args)
{
    LuaBaseline lua{luaFile};
    if (!lua.Error().empty()) std::fprintf(stderr, "%s\n", lua.Error().c_str());
    const PairedSide vm = [&](int64_t count) {
        double seconds = 0;
        for (int64_t run = 0; run < count; ++run) {
            std::vector<RValue> copies(args.size());
            for (size_t i = 0; i < args.size(); ++i) {
                copies[i] = args[i];
                RValueCopy(&copies[i], &args[i]);
            }
            RValue result = RValue_Real(0);
            const double start = CpuSeconds();
            VM_Exec(code, nullptr, nullptr, &result, nullptr, static_cast<int32_t>(copies.size()), copies.data());
            seconds += CpuSeconds() - start;
            RValueFree(&result);
            for (RValue& copy : copies) RValueFree(&copy);
            GC_CollectAll();
        }
        return seconds;
    };
    const PairedSide luaRuns = [&](int64_t count) {
        double seconds = 0;
        for (int64_t run = 0; run < count; ++run) seconds += lua.Time("run", luaArgument);
        return seconds;
    };
    const PairedTimes times = PairedRoundsOf(state, vm, luaRuns);
    for (RValue& arg : args) RValueFree(&arg);
    Report(state, "vm", times);
}

void Fib(benchmark::State& state)
{
    static std::unique_ptr<CCode> main = TheRuntime().Code(FibMain, 0, 4);
    Compare(state, "vm_fib.lua", 32, main.get(), {});
}
BENCHMARK(Fib)->Iterations(1)->Unit(benchmark::kSecond);

void FibWithLocals(benchmark::State& state)
{
    static std::unique_ptr<CCode> main = TheRuntime().Code(FibLocalsMain, 0, 4);
    Compare(state, "vm_fib.lua", 32, main.get(), {});
}
BENCHMARK(FibWithLocals)->Iterations(1)->Unit(benchmark::kSecond);

void RealLoop(benchmark::State& state)
{
    static std::unique_ptr<CCode> loop = TheRuntime().Code(Loop, 0, 0);
    Compare(state, "vm_loop.lua", 10000000, loop.get(), {});
}
BENCHMARK(RealLoop)->Iterations(1)->Unit(benchmark::kSecond);

void ArrayFill(benchmark::State& state)
{
    static std::unique_ptr<CCode> fill = TheRuntime().Code(FillAndSum, 1, 0);
    Compare(state, "vm_array.lua", 1000000, fill.get(), {RValue_Real(1000000)});
}
BENCHMARK(ArrayFill)->Iterations(1)->Unit(benchmark::kSecond);

void StringAppend(benchmark::State& state)
{
    static std::unique_ptr<CCode> append = TheRuntime().Code(Append, 2, 0);
    RValue empty, x;
    RValueInitString(&empty, "");
    RValueInitString(&x, "x");
    Compare(state, "vm_string.lua", 100000, append.get(), {empty, x});
}
BENCHMARK(StringAppend)->Iterations(1)->Unit(benchmark::kSecond);

// The appends as a plain C++ loop, the floor of the one above: every step allocates the longer
// string, copies the old one and the character into it and frees the old one, as a concatenation
// of immutable strings must. Copying dominates both, so what lies between them is the VM's own work.
size_t BareAppends(int32_t count)
{
    size_t length = 0;
    char* text = static_cast<char*>(std::malloc(1));
    text[0] = '\0';
    for (int32_t i = 0; i < count; ++i) {
        char* longer = static_cast<char*>(std::malloc(length + 2));
        std::memcpy(longer, text, length);
        std::memcpy(longer + length, "x", 2);
        std::free(text);
        text = longer;
        ++length;
    }
    benchmark::DoNotOptimize(text);
    std::free(text);
    return length;
}

void BareStringAppend(benchmark::State& state)
{
    LuaBaseline lua{"vm_string.lua"};
    const PairedTimes times = PairedRoundsOf(
        state,
        Timed([](int64_t count) {
            for (int64_t run = 0; run < count; ++run) benchmark::DoNotOptimize(BareAppends(100000));
        }),
        [&](int64_t count) {
            double seconds = 0;
            for (int64_t run = 0; run < count; ++run) seconds += lua.Time("run", 100000);
            return seconds;
        });
    Report(state, "bare", times);
}
BENCHMARK(BareStringAppend)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
