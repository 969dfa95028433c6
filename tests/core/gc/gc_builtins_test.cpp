// The collector as scripts drive it: the budget, switching it off with a collection still on
// request, and the statistics of a frame with and without a completed collection.
#include "core/gc/gc_builtins.h"

#include "core/arrays/ref_dynamic_array.h"
#include "core/gc/collector_test_support.h"
#include "core/gc/garbage_collector_state.h"
#include "core/objects/struct_value.h"
#include "core/values/value_copy.h"

namespace {

// The result starts as undefined, so a builtin that writes nothing reads back as undefined. The
// arguments are copied into a vector because the builtin takes them through a pointer that is not
// const.
RValue CallGcBuiltin(BuiltinFn function, std::initializer_list<RValue> arguments = {})
{
    std::vector<RValue> args(arguments);
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    function(result, nullptr, nullptr, int(args.size()), args.data());
    return result;
}

// Reads the member as a real without checking its kind. A missing member gives -1, which no
// expectation here accepts, so a wrong name fails the test.
double StatsMember(RValue& stats, const char* name)
{
    const RValue* member = Struct_FindMember(&stats, name);
    return member != nullptr ? member->real : -1;
}

using GcBuiltins = CollectorTest;

TEST_F(GcBuiltins, TheBudgetIsA64BitIntegerAndNeverNegative)
{
    GcSetTargetFrameTime(100);
    RValue budget = CallGcBuiltin(F_GcGetTargetFrameTime);
    EXPECT_EQ(RValueKind(&budget), ValueKind_Int64);
    EXPECT_EQ(budget.i64, 100);
    // The budget goes in as a real and comes out as an integer: -5 is clamped and reads back as 0.
    CallGcBuiltin(F_GcTargetFrameTime, {RValue_Real(-5)});
    EXPECT_EQ(CallGcBuiltin(F_GcGetTargetFrameTime).i64, 0);
}

TEST_F(GcBuiltins, ADisabledCollectorRunsOnlyTheRequestedCollection)
{
    CallGcBuiltin(F_GcEnable, {RValue_Real(0)});
    EXPECT_EQ(CallGcBuiltin(F_GcIsEnabled).real, 0);
    for (int32_t i = 0; i < 10; ++i) NewStruct();
    GC_Collect(-1);
    RValue idle = CallGcBuiltin(F_GcGetStats);
    EXPECT_EQ(StatsMember(idle, "objects_collected"), 0);
    const double frame = StatsMember(idle, "gc_frame");
    // The request is carried out by the GC_Collect(-1) that follows, although the collector is
    // still disabled.
    CallGcBuiltin(F_GcCollect);
    GC_Collect(-1);
    RValue collected = CallGcBuiltin(F_GcGetStats);
    EXPECT_EQ(StatsMember(collected, "generation_collected"), 3);
    // A lower bound, since other unreachable objects may be freed along with the ten structs.
    EXPECT_GE(StatsMember(collected, "objects_collected"), 10);
    EXPECT_EQ(CallGcBuiltin(F_GcIsEnabled).real, 0) << "still disabled";
    // The request is used up by now, so this step collects nothing but still advances the frame
    // counter.
    GC_Collect(-1);
    RValue after = CallGcBuiltin(F_GcGetStats);
    EXPECT_EQ(StatsMember(after, "objects_touched"), 0) << "no collection completed this frame";
    EXPECT_EQ(StatsMember(after, "generation_collected"), 3) << "kept";
    EXPECT_GT(StatsMember(after, "gc_frame"), frame);
    CallGcBuiltin(F_GcEnable, {RValue_Real(1)});
}

TEST_F(GcBuiltins, TheGenerationCountsAddUpToTheTablesObjects)
{
    for (int32_t i = 0; i < 5; ++i) GcAddRoot(NewStruct());
    // Counted before the builtin is called, because the struct and array it returns take table
    // slots of their own.
    int32_t inTable = 0;
    for (int32_t slot = 0; slot < Gc.table.capacity; ++slot) inTable += Gc.table.objects[slot] != nullptr;
    RValue stats = CallGcBuiltin(F_GcGetStats);
    const RValue* counts = Struct_FindMember(&stats, "num_objects_in_generation");
    ASSERT_NE(counts, nullptr);
    ASSERT_EQ(RValueKind(counts), ValueKind_Array);
    ASSERT_EQ(counts->array->length, 5);
    double sum = 0;
    for (int32_t g = 0; g < 5; ++g) sum += counts->array->elements[g].real;
    EXPECT_EQ(sum, inTable);
    EXPECT_EQ(StatsMember(stats, "num_generations"), 5);
}

}  // namespace
