// json_parse of an object whose member names are all new to the runner ({"k0":0,"k1":1,...}), as
// a reply from a server or a save brings them: the time per key at 10^5 keys against the time per
// key at 10^4, in paired rounds. Each parse starts from empty name tables, so every member name is
// added, as in a game that meets the text for the first time; the reset, the release of the
// struct and its collection lie outside the timed work.
//
// Three pairs, each reporting "per_key_ratio" (10^5 over 10^4) and the nanoseconds per key of each
// side: JsonParse, the whole builtin (goal: at most 1.5); Conversion, the runner's own part, the
// struct made from an object json-c has already parsed, for the record; Library, json-c's parse
// alone, for the record: its hash table of members outgrows the caches between the two sizes.
#include "core/builtins/builtin_function_table.h"
#include "core/gc/garbage_collector.h"
#include "core/objects/gc_object_container.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/values/value_copy.h"
#include "io/json/json_builtins.h"
#include "io/json/json_conversion.h"

#include "support/paired_counters.h"
#include "support/paired_rounds.h"

#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kFewKeys = 10000;
constexpr int32_t kManyKeys = 100000;

void StartCollector()
{
    GcSetNewObjectGeneration(4);
    KWObjectBase* globalObject = KWObjectBase::Allocate(0, ValueKind_Unset, ObjectKind_Struct, false);
    GCObjectContainer* container = new GCObjectContainer();
    KWObjectBase::AddObjectMember(globalObject, "ObjectContainer", container, 0);
    GcRegisterGlobals(globalObject, container);
    GcSetNewObjectGeneration(0);
}

void StopCollector()
{
    GcReleaseGlobals();
    GC_CollectAll();
    GcWaitAndReset();
    KWObjectBase::FreeRecycledObjects();
}

// The JSON text of an object of `keys` number members "k0", "k1", ...
std::string ObjectOfKeys(int32_t keys)
{
    std::string text = "{";
    for (int32_t i = 0; i < keys; ++i) text += (i > 0 ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

// The text of one side, as a script string and as json-c's parsed object.
struct Side {
    explicit Side(int32_t keys) : keys(keys)
    {
        RValueInitString(&text, ObjectOfKeys(keys).c_str());
        parsed = Json_Parse(RValueStringText(&text), std::strlen(RValueStringText(&text)));
    }
    ~Side()
    {
        json_object_put(parsed);
        RValueFree(&text);
    }
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;

    int32_t keys;
    RValue text = RValue_Real(0);
    json_object* parsed = nullptr;
};

// What one item times, on fresh name tables: the seconds of its work, a struct left in `result`.
enum class Work { JsonParse, Conversion, Library };

double TimeOne(Work work, Side& side, RValue* result)
{
    static BuiltinFn parse = [] {
        const char* name;
        BuiltinFn function;
        int32_t argumentCount;
        Function_GetEntry(Builtin_FindIndex("json_parse"), &name, &function, &argumentCount);
        return function;
    }();
    const double start = CpuSeconds();
    if (work == Work::JsonParse) parse(*result, nullptr, nullptr, 1, &side.text);
    if (work == Work::Conversion) JsonToValue(side.parsed, result);
    if (work == Work::Library) json_object_put(Json_Parse(RValueStringText(&side.text), std::strlen(RValueStringText(&side.text))));
    return CpuSeconds() - start;
}

PairedSide SideOf(Work work, Side& side)
{
    return [work, &side](int64_t count) {
        double seconds = 0;
        for (int64_t i = 0; i < count; ++i) {
            VarName_InitTables(1, 8);
            RValue result = RValue_Real(0);
            seconds += TimeOne(work, side, &result);
            benchmark::DoNotOptimize(result.object);
            RValueFree(&result);
            GC_CollectAll();
        }
        return seconds;
    };
}

std::vector<double> PerKey(const std::vector<double>& seconds, int32_t keys)
{
    std::vector<double> perKey;
    for (const double each : seconds) perKey.push_back(each / keys);
    return perKey;
}

void PerKeyAtTwoSizes(benchmark::State& state, Work work)
{
    JsonBuiltins_Register();
    StartCollector();
    {
        Side few(kFewKeys), many(kManyKeys);
        const PairedTimes times = PairedRoundsOf(state, SideOf(work, many), SideOf(work, few));
        const std::vector<double> manyPerKey = PerKey(times.a, kManyKeys), fewPerKey = PerKey(times.b, kFewKeys);
        ReportSideTime(state, "ns_per_key_at_100000", manyPerKey, 1e9);
        ReportSideTime(state, "ns_per_key_at_10000", fewPerKey, 1e9);
        ReportSpread(state, "per_key_ratio", RatioSpread(manyPerKey, fewPerKey));
    }
    StopCollector();
}

void JsonParse(benchmark::State& state) { PerKeyAtTwoSizes(state, Work::JsonParse); }
void Conversion(benchmark::State& state) { PerKeyAtTwoSizes(state, Work::Conversion); }
void Library(benchmark::State& state) { PerKeyAtTwoSizes(state, Work::Library); }

}  // namespace

BENCHMARK(JsonParse)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Conversion)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Library)->Iterations(1)->Unit(benchmark::kMillisecond);
