// ds_grid_width and ds_grid_height as game code calls them: answered inline while the record is
// bound to the registered builtin, and always as a call of the builtin through the record answers.
#include "game/grid_calls.h"

#include "core/builtins/builtin_function_table.h"
#include "core/text/shared_text.h"
#include "stdlib/containers/ds_builtins.h"
#include "stdlib/containers/ds_teardown.h"

#include "error_capture.h"
#include "value_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Compares two routes to a grid's size: the inline functions under test and a plain call of the
// same builtin. Both routes run with the same record and handle, and their result kind, number and
// printed errors must match, so the called route supplies the expected answer. A few fixed sizes
// are checked as well, because two routes that were wrong in the same way would still agree. The
// builtin table and the grids outlive a single test, so each test has to leave the table's entries
// as it found them.
class GridCallsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Runs before each test, but the builtins are registered only while the lookup still gives
        // a negative index.
        if (Builtin_FindIndex("ds_grid_create") < 0) Ds_RegisterBuiltins();
    }
    void TearDown() override { Ds_DestroyAll(); }

    static LinkRecord Bound(const char* name)
    {
        // The record takes the table index first, then is bound to the entry in place at that
        // moment, so a test that replaces the builtin must call this beforehand.
        LinkRecord record{name, Builtin_FindIndex(name)};
        CompiledBuiltin_Bind(&record);
        return record;
    }
};

using SizeCall = RValue* (*)(KWObjectBase*, KWObjectBase*, RValue*, const LinkRecord&, const RValue&);

RValue* CallThroughRecord(KWObjectBase* self, KWObjectBase* other, RValue* result, const LinkRecord& record,
                          const RValue& handle)
{
    // Gives the ordinary call the SizeCall signature, so that both routes can go through the same
    // helper.
    return CallCompiledBuiltin(self, other, result, record, handle);
}

// What a call leaves in a result that held a text before it, and what it printed.
struct Answer {
    uint32_t kind;
    // Read from the real field whatever the kind is, so it means a size only when the kind is a
    // number.
    double number;
    std::string printed;
};

Answer Answered(SizeCall call, const LinkRecord& record, const RValue& handle)
{
    RValue result = Typed(ValueKind_Undefined);
    // Starting from a string makes a call that leaves the result untouched visible in the kind.
    RValueInitString(&result, "before");
    const std::string printed = ErrorsOf([&] { call(nullptr, nullptr, &result, record, handle); });
    // The fields are copied out before the result is freed.
    Answer answer{result.kind, result.real, printed};
    RValueFree(&result);
    return answer;
}

// Seven is neither side of the 3 by 5 grid used below, so this answer can only come from the
// replacement.
void StubReturningSeven(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(7); }

}  // namespace

TEST_F(GridCallsTest, EveryHandleIsAnsweredAsTheBuiltinCalledThroughTheRecordAnswersIt)
{
    ErrorsShown shown;
    // The sides differ, so a width answered as a height would show.
    const int32_t grid = DsGrid_Create(3, 5);
    const int32_t freed = DsGrid_Create(1, 1);
    DsGrid_Destroy(freed);
    RValue digits = Typed(ValueKind_Undefined);
    RValueInitString(&digits, "0");
    const RValue handles[] = {Real(grid), Real(grid + 0.75), Real(freed),  Real(-1),
                              Real(NAN),  RValue_Int64(grid), digits, Typed(ValueKind_Undefined)};
    const struct {
        LinkRecord record;
        SizeCall call;
    } sides[] = {{Bound("ds_grid_width"), CallDsGridWidth}, {Bound("ds_grid_height"), CallDsGridHeight}};
    for (const auto& side : sides) {
        for (const RValue& handle : handles) {
            const Answer inlined = Answered(side.call, side.record, handle);
            const Answer called = Answered(CallThroughRecord, side.record, handle);
            SCOPED_TRACE(std::string(side.record.name) + " of a " + RValueKindName(&handle));
            EXPECT_EQ(inlined.kind, called.kind);
            EXPECT_EQ(inlined.number, called.number);
            EXPECT_EQ(inlined.printed, called.printed);
        }
    }
    // Agreement alone would not prove the numbers, so the live grid's real sides are checked too.
    EXPECT_EQ(Answered(CallDsGridWidth, sides[0].record, Real(grid)).number, 3);
    EXPECT_EQ(Answered(CallDsGridHeight, sides[1].record, Real(grid)).number, 5);
    EXPECT_TRUE(Mentions(Answered(CallDsGridHeight, sides[1].record, Real(freed)).printed,
                         "Data structure with index does not exist."));
    RValueFree(&digits);
}

TEST_F(GridCallsTest, AReplacedOrUnboundEntryIsCalledInsteadOfAnswered)
{
    const RValue handle = Real(DsGrid_Create(3, 5));
    const LinkRecord bound = Bound("ds_grid_height");
    // Has the name and index but is never bound, so it has to reach the builtin through the table.
    const LinkRecord unbound{"ds_grid_height", Builtin_FindIndex("ds_grid_height")};
    EXPECT_EQ(Answered(CallDsGridHeight, unbound, handle).number, 5);
    // The record was bound before this replacement, yet must now give 7: the binding has to be
    // checked at each call, not just once.
    Function_Replace("ds_grid_height", StubReturningSeven);
    EXPECT_EQ(Answered(CallDsGridHeight, bound, handle).number, 7);
    EXPECT_EQ(Answered(CallDsGridHeight, unbound, handle).number, 7);
    // Puts the original function back for later tests; the bound record then answers 5 again
    // without being bound anew.
    Function_Replace("ds_grid_height", F_DsGridHeight);
    EXPECT_EQ(Answered(CallDsGridHeight, bound, handle).number, 5);
}

TEST_F(GridCallsTest, ALoopsTestAgainstTheSizeAnswersAsTheComparisonWithTheCalledSize)
{
    using LoopTest = bool (*)(const RValue*, KWObjectBase*, KWObjectBase*, RValue*, const LinkRecord&, const RValue&);
    ErrorsShown shown;
    const int32_t grid = DsGrid_Create(3, 5);
    const RValue handles[] = {Real(grid), Real(-1), Typed(ValueKind_Undefined)};
    // Values below, between and equal to the sides: against width 3 only 2 is less, while against
    // height 5 the values 2, 3 and 4.5 are, and 5 is not.
    const RValue counters[] = {Real(2), Real(3), Real(4.5), Real(5), Typed(ValueKind_Undefined)};
    const struct {
        LinkRecord record;
        LoopTest test;
    } sides[] = {{Bound("ds_grid_width"), LessThanDsGridWidth}, {Bound("ds_grid_height"), LessThanDsGridHeight}};
    for (const auto& side : sides) {
        for (const RValue& handle : handles) {
            for (const RValue& counter : counters) {
                // Both sizes start from the same value, so they can be compared even if a call
                // writes nothing.
                RValue inlinedSize = Real(0), calledSize = Real(0);
                bool inlined = false, called = false;
                const std::string inlinedPrinted = ErrorsOf(
                    [&] { inlined = side.test(&counter, nullptr, nullptr, &inlinedSize, side.record, handle); });
                const std::string calledPrinted = ErrorsOf(
                    [&] { called = Less(&counter, CallThroughRecord(nullptr, nullptr, &calledSize, side.record, handle)); });
                SCOPED_TRACE(std::string(side.record.name) + " of a " + RValueKindName(&handle) + " against a " +
                             RValueKindName(&counter));
                EXPECT_EQ(inlined, called);
                EXPECT_EQ(inlinedSize.kind, calledSize.kind);
                EXPECT_EQ(inlinedSize.real, calledSize.real);
                EXPECT_EQ(inlinedPrinted, calledPrinted);
            }
        }
    }
    RValue size = Real(0);
    const RValue three = Real(3);
    EXPECT_FALSE(LessThanDsGridWidth(&three, nullptr, nullptr, &size, sides[0].record, Real(grid)));
    EXPECT_TRUE(LessThanDsGridHeight(&three, nullptr, nullptr, &size, sides[1].record, Real(grid)));
    // Both calls above share this variable, so it holds what the later one, for the height, wrote:
    // the test also hands back the size it compared with.
    EXPECT_EQ(size.real, 5);
}
