// Debug lines as the debug console prints them: placeholders, values rendered as scripts see
// them, long texts in pieces, texts that look like formats, the _ext form's refusals, and the
// copy queued for the debugger.
#include "stdlib/debug_output/debug_output.h"

#include "core/arrays/array_value.h"
#include "core/consoles/debug_messages.h"
#include "core/data_image/game_header.h"
#include "core/gc/collector_test_support.h"
#include "core/values/value_copy.h"
#include "core/values/value_test_support.h"

#include "error_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs a builtin with its output captured and returns what it printed. The arguments are taken
// over and freed here, so callers must not use them again. The result starts undefined and must
// still be so afterwards.
std::string Printed(BuiltinFn function, std::vector<RValue> args)
{
    RValue result = MakeValue(ValueKind_Undefined);
    testing::internal::CaptureStdout();
    function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    std::string printed = testing::internal::GetCapturedStdout();
    for (RValue& value : args) RValueFree(&value);
    EXPECT_EQ(RValueKind(&result), ValueKind_Undefined);
    return printed;
}

// The caller owns the returned array; in these tests it is passed on as an argument and freed with
// the others.
RValue NumbersArray(std::initializer_list<double> numbers)
{
    RValue value = ArrayValue(Array_Create());
    int32_t index = 0;
    for (double number : numbers) {
        const RValue element = RValue_Real(number);
        Array_SetValueDirect(value.array, &element, nullptr, index++);
    }
    return value;
}

class DebugOutput : public CollectorTest {
protected:
    void TearDown() override
    {
        // The runtime flag, the game header and the message queue are shared by the whole process,
        // so a test that changes them would otherwise affect the next one. The collector's own
        // teardown comes last.
        NewRuntime = false;
        GameHeader_Reset();
        DebugMessages.clear();
        CollectorTest::TearDown();
    }
};

TEST_F(DebugOutput, LinesAreFilledFromPlaceholdersOrPrintTheValuesText)
{
    struct Case {
        const char* name;
        // A function rather than ready values, because Printed frees its arguments; each case
        // builds its own when it runs.
        std::vector<RValue> (*args)();
        const char* line;
    };
    // With no further arguments a placeholder stays as written. A number with a fraction prints
    // two decimals, so 2.5 gives 2.50. The percent signs must come out unchanged, which they would
    // not if the text itself served as a printf format. A call without arguments prints nothing,
    // not even a line end.
    const Case cases[] = {
        {"placeholders", [] { return std::vector<RValue>{MakeString("hp: {0}/{1}"), RValue_Real(3), RValue_Real(10)}; }, "hp: 3/10\n"},
        {"a placeholder alone", [] { return std::vector<RValue>{MakeString("a{0}")}; }, "a{0}\n"},
        {"a number", [] { return std::vector<RValue>{RValue_Real(2.5)}; }, "2.50\n"},
        {"an array", [] { return std::vector<RValue>{NumbersArray({1, 2})}; }, "[ 1,2 ]\n"},
        {"a text like a format", [] { return std::vector<RValue>{MakeString("%s%n")}; }, "%s%n\n"},
        {"nothing", [] { return std::vector<RValue>{}; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Printed(F_ShowDebugMessage, c.args()), c.line);
    }
    // The _ext form takes its values from the array: element 0 fills {0} and element 1 fills {1}.
    EXPECT_EQ(Printed(F_ShowDebugMessageExt, {MakeString("{0}-{1}"), NumbersArray({1, 2})}), "1-2\n");
}

TEST_F(DebugOutput, LongTextsArePrintedWholeThroughPiecesOfTheConsolesLineSize)
{
    for (size_t length : {size_t(1024), size_t(2500)}) {
        std::string text;
        // The repeating alphabet makes a piece that is lost, doubled or cut short show up as a
        // mismatch.
        for (size_t i = 0; i < length; ++i) text += char('a' + i % 26);
        EXPECT_EQ(Printed(F_ShowDebugMessage, {MakeString(text.c_str())}), text + "\n") << length;
    }
}

TEST_F(DebugOutput, TheExtFormRefusesAFormatThatIsNoTextOrElementsThatAreNoArray)
{
    ErrorsShown shown;
    std::vector<RValue> noFormat{RValue_Real(1), NumbersArray({1})};
    std::vector<RValue> noArray{MakeString("format {0}"), RValue_Real(1)};
    RValue result = MakeValue(ValueKind_Undefined);
    std::string printed = ErrorsOf([&] { F_ShowDebugMessageExt(result, nullptr, nullptr, 2, noFormat.data()); });
    printed += ErrorsOf([&] { F_ShowDebugMessageExt(result, nullptr, nullptr, 2, noArray.data()); });
    for (RValue& value : noFormat) RValueFree(&value);
    for (RValue& value : noArray) RValueFree(&value);
    EXPECT_TRUE(Mentions(printed, "string_build_ext :: argument 0 is not a string")) << printed;
    EXPECT_TRUE(Mentions(printed, "string_build_ext :: argument 1 is not an array")) << printed;
    // The word occurs in the second call's format text, so finding it would mean that the refused
    // line was printed after all.
    EXPECT_FALSE(Mentions(printed, "format")) << "nothing printed";
}

TEST_F(DebugOutput, LinesAreQueuedForTheDebuggerOnlyWhenTheGameAllowsIt)
{
    Printed(F_ShowDebugMessage, {MakeString("before")});
    EXPECT_TRUE(DebugMessages.empty()) << "an older runtime's game";
    NewRuntime = true;
    Printed(F_ShowDebugMessage, {MakeString("hp {0}"), RValue_Real(3)});
    ASSERT_EQ(DebugMessages.size(), 1u);
    EXPECT_EQ(DebugMessages.back().kind, 1);
    // The queued text is the filled line without the line end that the console gets.
    EXPECT_EQ(DebugMessages.back().text, "hp 3");
    LoadedGameHeader.debuggingDisabled = true;
    Printed(F_ShowDebugMessage, {MakeString("after")});
    // The count stays at 1: the line printed after debugging was disabled was not queued.
    EXPECT_EQ(DebugMessages.size(), 1u);
}

}  // namespace
