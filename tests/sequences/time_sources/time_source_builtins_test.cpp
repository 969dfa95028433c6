// The time module's builtins as scripts call them: argument counts, the refusals on the built-in
// roots, what the getters answer, call_later's invisibility, and the tempo conversions.
#include "time_source_test_support.h"

#include "core/arrays/array_results.h"
#include "sequences/time_sources/time_source_builtins.h"

#include <cmath>
#include <string>

namespace {

// Calls the time module's builtins through the function table, the way a script's call reaches
// them, and checks both their results and their printed text. Call looks a builtin up by name,
// runs it on a list of values and captures what it prints; Number wraps it when a plain number is
// enough. The base fixture supplies the recorder callback, whose invocations collect in Calls(),
// and deletes the sources after each test. Tests can therefore rely on a fresh id sequence and on
// TimeSource_Count starting at zero.
class TimeSourceBuiltins : public TimeSourceTest {
protected:
    void SetUp() override
    {
        TimeSourceTest::SetUp();
        // The lookup keeps the module from being registered again when the builtin table already
        // holds it from an earlier test.
        if (Builtin_FindIndex("time_source_create") < 0) TimeSource_RegisterBuiltins();
    }

    // The builtin's result; `printed` gets what it printed.
    static RValue Call(const char* name, std::vector<RValue> args, std::string* printed = nullptr)
    {
        // Only the function pointer is used from the entry. The index is passed on unchecked, so
        // the name must belong to a registered builtin.
        BuiltinFn function = nullptr;
        const char* found = nullptr;
        int32_t count = 0;
        Function_GetEntry(Builtin_FindIndex(name), &found, &function, &count);
        // Starting from undefined means that a builtin which leaves its result alone is seen to
        // return undefined.
        RValue result = Undefined();
        const ErrorsShown shown;
        // The two null pointers are the instances a script call would pass along. The arguments
        // were taken by value, so they stay alive until the builtin returns.
        const std::string text = ErrorsOf([&] { function(result, nullptr, nullptr, int(args.size()), args.data()); });
        if (printed != nullptr) *printed = text;
        return result;
    }

    // The conversion hides the result's kind: a bool reads as 0 or 1. Tests that care about the
    // kind use Call and inspect the value.
    static double Number(const char* name, std::vector<RValue> args)
    {
        const RValue result = Call(name, std::move(args));
        return RValueToReal(&result);
    }

    static RValue Real(double x) { return RValue_Real(x); }
    static bool IsUndefined(const RValue& value) { return RValueKind(&value) == ValueKind_Undefined; }
};

TEST_F(TimeSourceBuiltins, LeadingArgumentsAreCountedBeforeAnyIsRead)
{
    struct Case {
        const char* name;
        size_t count;
        const char* error;
        bool minusOne;  // else undefined
    };
    // The counts lie outside the accepted ranges: 3 and 8 bracket 4-7, and 2 is just below 3-4.
    // The two creating builtins answer -1 in place of an id, the others undefined.
    const Case cases[] = {
        {"time_source_create", 3, "time_source_create: 4-7 arguments are required", true},
        {"time_source_create", 8, "time_source_create: 4-7 arguments are required", true},
        {"time_source_reconfigure", 3, "time_source_reconfigure: 4-7 arguments are required", false},
        {"time_source_destroy", 0, "time_source_destroy: 1-2 arguments are required", false},
        {"call_later", 2, "call_later: 3-4 arguments are required", true},
        {"call_later", 0, "call_later: 3-4 arguments are required", true},
    };
    for (const Case& c : cases) {
        std::string printed;
        // Every argument is real 0, so the callback is no valid method either; the count must
        // still be the error that gets reported.
        const RValue result = Call(c.name, std::vector<RValue>(c.count, Real(0)), &printed);
        EXPECT_TRUE(Mentions(printed, c.error)) << c.name << " " << c.count << ": " << printed;
        if (c.minusOne) EXPECT_EQ(RValueToReal(&result), -1) << c.name;
        else EXPECT_TRUE(IsUndefined(result)) << c.name;
    }
    // A refused call must not leave a half-made source behind. The built-in roots are not part of
    // this count.
    EXPECT_EQ(TimeSource_Count(), 0);
}

TEST_F(TimeSourceBuiltins, SourcesStartInactiveAndTheRootsRefuseWhatTheyCannotDo)
{
    const double id = Number("time_source_create", {Real(0), Real(1), Real(0), recorder});
    // Created sources get ids from 3 up. 0 and 1 are the roots, and 2 answers like an index
    // without a source.
    EXPECT_GE(id, 3);
    EXPECT_EQ(Number("time_source_get_state", {Real(id)}), 0);
    // Root 0 has no state and so reads as undefined, while root 1 has one and reports 1.
    EXPECT_TRUE(IsUndefined(Call("time_source_get_state", {Real(0)})));
    EXPECT_EQ(Number("time_source_get_state", {Real(1)}), 1);
    EXPECT_TRUE(IsUndefined(Call("time_source_get_reps_remaining", {Real(0)})));

    struct Refusal {
        const char* name;
        double id;
        const char* line;
    };
    // The roots differ: root 0 cannot even be paused because it is stateless, while root 1 refuses
    // only to stop and reset here. The whole text is compared, so an extra message fails too.
    const Refusal refusals[] = {
        {"time_source_pause", 0, "Error: Cannot change the state of a stateless built-in time source\n"},
        {"time_source_start", 2, "Error: Index 2 does not correspond to an existing time source\n"},
        {"time_source_stop", 1, "Error: Cannot stop a built-in time source\n"},
        {"time_source_reset", 1, "Error: Cannot reset a built-in time source\n"},
        {"time_source_get_period", 99, "Error: Index 99 does not correspond to an existing time source\n"},
    };
    for (const Refusal& r : refusals) {
        std::string printed;
        Call(r.name, {Real(r.id)}, &printed);
        EXPECT_EQ(printed, r.line) << r.name;
    }
    std::string printed;
    Call("time_source_reconfigure", {Real(0), Real(1), Real(0), recorder}, &printed);
    // Reconfiguring a root is refused with the same words as resetting it.
    EXPECT_EQ(printed, "Error: Cannot reset a built-in time source\n");
}

TEST_F(TimeSourceBuiltins, GettersReadTheSourceAndForeverReadsAsUndefined)
{
    // The sixth argument is the repetition count, and -1 means without end. The source below
    // leaves it out and gets the default of one.
    const double forever = Number("time_source_create",
        {Real(1), Real(30), Real(1), recorder, ArrayValue(NewArray(0)), Real(-1)});
    const double seconds = Number("time_source_create", {Real(forever), Real(0.25), Real(0), recorder});
    const auto read = [](const char* name, double id) {
        const RValue value = Call(name, {RValue_Real(id)});
        // Undefined becomes NaN so that each getter yields a double. NaN equals nothing, so an
        // unexpected undefined fails the equality checks.
        return RValueKind(&value) == ValueKind_Undefined ? std::nan("") : RValueToReal(&value);
    };
    EXPECT_EQ(read("time_source_get_period", forever), 30);
    EXPECT_EQ(read("time_source_get_units", forever), 1);
    EXPECT_TRUE(std::isnan(read("time_source_get_reps_remaining", forever)));
    EXPECT_EQ(read("time_source_get_reps_remaining", seconds), 1);
    EXPECT_EQ(read("time_source_get_period", seconds), 0.25);
    // The source was never started, so its whole period is still left.
    EXPECT_EQ(read("time_source_get_time_remaining", seconds), 0.25);
    EXPECT_EQ(read("time_source_get_parent", seconds), forever);
    EXPECT_EQ(read("time_source_get_parent", forever), 1);
    EXPECT_TRUE(std::isnan(read("time_source_get_parent", 1))) << "roots have no parent to report";
}

TEST_F(TimeSourceBuiltins, ChildrenAreListedInCreationOrderAndCallLaterStaysHidden)
{
    const double first = Number("time_source_create", {Real(0), Real(1), Real(0), recorder});
    // Created between the two visible sources, so a listing that failed to skip it would show
    // three children with this one in the middle.
    const double later = Number("call_later", {Real(1), Real(1), recorder});
    const double second = Number("time_source_create", {Real(0), Real(1), Real(0), recorder});
    RValue children = Call("time_source_get_children", {Real(0)});
    // An assertion, because the next lines index the elements directly.
    ASSERT_EQ(ArrayValueLength(&children), 2);
    EXPECT_EQ(children.array->elements[0].real, first);
    EXPECT_EQ(children.array->elements[1].real, second);
    const RValue exists = Call("time_source_exists", {Real(later)});
    EXPECT_EQ(RValueKind(&exists), ValueKind_Bool);
    EXPECT_EQ(Number("time_source_exists", {Real(later)}), 0);
    EXPECT_EQ(Number("time_source_exists", {Real(first)}), 1);
    std::string printed;
    Call("time_source_destroy", {Real(later)}, &printed);
    EXPECT_EQ(printed, "Error: Index " + std::to_string(int(later)) + " does not correspond to an existing time source\n");
    // The refused destroy removed nothing, and the count includes the hidden source. Only
    // call_cancel brings it from 3 to 2.
    EXPECT_EQ(TimeSource_Count(), 3);
    Call("call_cancel", {Real(later)});
    EXPECT_EQ(TimeSource_Count(), 2);
}

TEST_F(TimeSourceBuiltins, TheCallbackGetsItsArgumentsInOrder)
{
    RefDynamicArrayOfRValue* arguments = NewArray(3);
    // Only the first element is set; NewArray fills the others with their own index, which gives
    // the expected 7, 1, 2.
    arguments->elements[0] = Real(7);
    const double id = Number("time_source_create",
        {Real(1), Real(1), Real(1), recorder, ArrayValue(arguments)});
    Call("time_source_start", {Real(id)});
    Frame(16000);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0], (std::vector<double>{7, 1, 2}));
}

TEST_F(TimeSourceBuiltins, TempoConversions)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // 60 / 120 = 0.5 in both directions. Zero and negative inputs give infinity, and not a
    // division error or a negative tempo.
    const std::pair<const char*, std::pair<double, double>> cases[] = {
        {"time_bpm_to_seconds", {120, 0.5}}, {"time_seconds_to_bpm", {0.5, 120}},
        {"time_bpm_to_seconds", {0, infinity}}, {"time_seconds_to_bpm", {-2, infinity}},
    };
    for (const auto& [name, io] : cases) {
        EXPECT_EQ(Number(name, {Real(io.first)}), io.second) << name << " " << io.first;
    }
}

}  // namespace
