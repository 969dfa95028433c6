// Extension packages asked by name and native functions of the test library defined, called and
// freed as scripts do, with every refusal of external_define.
#include "script/extensions/extension_builtins.h"

#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "script/extensions/extension_test_support.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Calls the extension builtins directly with script values and checks both the results and the
// console text. Each test builds its arguments as new values and hands them to the call helper,
// which frees them once the builtin returns, so a text argument serves a single call. Before each
// test the fixture loads one package with an option and one without. Refused definitions share a
// helper that checks for -1 and returns what was printed. The last test depends on its order:
// define, call, free the library, then call again with the old id.
RValue ExtensionText(const char* text)
{
    RValue value{};
    RValueInitString(&value, text);
    return value;
}

// Owns the arguments it is given and frees them after the call, while the result passes to the
// caller. The result starts as undefined, so a builtin that writes nothing is seen as undefined.
RValue CallExtensionBuiltin(BuiltinFn function, std::vector<RValue> args)
{
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    function(result, nullptr, nullptr, int(args.size()), args.data());
    for (RValue& value : args) RValueFree(&value);
    return result;
}

// external_define's arguments: library, function, convention 0, the result type, the count and
// the types.
std::vector<RValue> Definition(const char* function, int32_t resultType, std::vector<int32_t> types)
{
    // The count comes from the list itself: types {1, 0, 1} give eight arguments, the fifth being
    // 3. In these types 1 is a text and 0 a number.
    std::vector<RValue> args{ExtensionText(TestLibrary), ExtensionText(function), Number(0), Number(resultType), Number(double(types.size()))};
    for (int32_t type : types) args.push_back(Number(type));
    return args;
}

class ExtensionBuiltins : public ExtensionTest {
protected:
    void SetUp() override
    {
        ExtensionPackage tools{.sourceTag = "Tools", .name = "Tools"};
        // The value is held encoded and type 1 makes it a number, so the first test reads 3.
        tools.options = {ExtensionOption{"speed", "Mw==", 1}};
        ExtensionPackage bare{.sourceTag = "Bare", .name = "Bare"};
        Load({tools, bare});
    }

    // Checks the -1 here, so a definition that succeeds fails the test whatever was printed.
    std::string Refusal(std::vector<RValue> args)
    {
        ErrorsShown shown;
        RValue result{};
        const std::string printed = ErrorsOf([&] { result = CallExtensionBuiltin(F_ExternalDefine, std::move(args)); });
        EXPECT_EQ(result.real, -1);
        return printed;
    }
};

TEST_F(ExtensionBuiltins, PackagesAnswerTheirOptionsAndUnknownOnesUndefined)
{
    EXPECT_EQ(CallExtensionBuiltin(F_ExtensionExists, {ExtensionText("Tools")}).real, 1);
    // Package names are matched by case.
    EXPECT_EQ(CallExtensionBuiltin(F_ExtensionExists, {ExtensionText("tools")}).real, 0);
    const RValue count = CallExtensionBuiltin(F_ExtensionGetOptionCount, {ExtensionText("Tools")});
    EXPECT_EQ(RValueKind(&count), ValueKind_Int64);
    EXPECT_EQ(count.i64, 1);
    // A known package without options counts 0, which keeps it apart from an unknown one, whose
    // answer is undefined.
    const RValue none = CallExtensionBuiltin(F_ExtensionGetOptionCount, {ExtensionText("Bare")});
    EXPECT_EQ(RValueKind(&none), ValueKind_Int64);
    EXPECT_EQ(none.i64, 0);
    for (BuiltinFn function : {F_ExtensionGetOptionCount, F_ExtensionGetOptionNames, F_ExtensionGetOptions}) {
        const RValue unknown = CallExtensionBuiltin(function, {ExtensionText("Missing")});
        EXPECT_EQ(RValueKind(&unknown), ValueKind_Undefined);
    }
    EXPECT_EQ(CallExtensionBuiltin(F_ExtensionGetOptionValue, {ExtensionText("Tools"), ExtensionText("speed")}).real, 3);
    ErrorsShown shown;
    const std::string printed = ErrorsOf([] { CallExtensionBuiltin(F_ExtensionGetOptionValue, {ExtensionText("Tools")}); });
    EXPECT_TRUE(Mentions(printed, "extension_get_option_value() - requires two arguments to be passed in")) << printed;
}

TEST_F(ExtensionBuiltins, ExternalDefineRefusesWrongCountsAndTextsBeyondFourArguments)
{
    // With no types the list has five entries; dropping the count leaves four, too few to define
    // anything.
    std::vector<RValue> four = Definition("ext_add", 0, {});
    four.pop_back();
    EXPECT_TRUE(Mentions(Refusal(four), "Wrong number of arguments to external_define()"));
    // Five arguments with one text among them break the text rule; the seventeen numbers below
    // contain no text, so they reach the limit of 16 instead.
    EXPECT_TRUE(Mentions(Refusal(Definition("ext_sum6", 0, {0, 0, 1, 0, 0})),
                         "DLL functions with more than 4 arguments cannot have string arguments"));
    EXPECT_TRUE(Mentions(Refusal(Definition("ext_sum6", 0, std::vector<int32_t>(17, 0))),
                         "DLL functions can have at most 16 arguments"));
    EXPECT_TRUE(Mentions(Refusal(Definition("no_such_function", 0, {0})), "Error defining an external function."));
}

TEST_F(ExtensionBuiltins, ADefinedFunctionTakesNumbersAndTextsUntilItsLibraryIsFreed)
{
    const RValue id = CallExtensionBuiltin(F_ExternalDefine, Definition("ext_join", 1, {1, 0, 1}));
    ASSERT_GE(id.real, 0);
    RValue joined = CallExtensionBuiltin(F_ExternalCall, {id, ExtensionText("a"), Number(-1.5), ExtensionText("b")});
    ASSERT_EQ(RValueKind(&joined), ValueKind_String);
    EXPECT_STREQ(RValueStringText(&joined), "a|-1.5|b");
    RValueFree(&joined);
    // An id of -1, which a refused definition returns, can be passed on and answers -1.
    EXPECT_EQ(CallExtensionBuiltin(F_ExternalCall, {Number(-1), Number(2)}).real, -1);
    CallExtensionBuiltin(F_ExternalFree, {ExtensionText(TestLibrary)});
    // The old id is still accepted after the library is freed, but answers 0 instead of calling
    // into it.
    EXPECT_EQ(CallExtensionBuiltin(F_ExternalCall, {id, ExtensionText("a"), Number(1), ExtensionText("b")}).real, 0);
}

}  // namespace
