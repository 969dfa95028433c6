// string_wrap as the dialogue box calls it: breaks after the last blank that fits and words wider
// than the line left whole. The table's runs point the script's measuring record at a builtin that
// gives every character 10 px, so its cases do not hang on a font's metrics; one case measures
// with font 0 of the real data file.
#include "game/probe_actions.h"
#include "game/game_run.h"
#include "game/probe_values.h"

#include "core/builtins/builtin_function_table.h"
#include "core/objects/global_object.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "draw/text/text_builtins.h"
#include "game/link/records.h"
#include "game/scripts/scripts.h"
#include "script/code/compiled_calls.h"

#include <cstring>
#include <string>

namespace {

constexpr double CharacterWidth = 10;

void TenPerCharacter(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const char* text = RValueStringText(&args[0]);
    result = RValue_Real(CharacterWidth * double(text ? std::strlen(text) : 0));
}

// The wrapped text with its line feeds shown as "|".
std::string Wrapped(const char* text, double width)
{
    RValue arguments[] = {{}, RValue_Real(width)};
    RValueInitString(&arguments[0], text);
    RValue* pointers[] = {&arguments[0], &arguments[1]};
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    vsl_Script_string_wrap(GlobalObject, GlobalObject, &result, 2, pointers);
    std::string wrapped = ValueText(&result);
    for (char& c : wrapped)
        if (c == '\n') c = '|';
    RValueFree(&arguments[0]);
    RValueFree(&result);
    return wrapped;
}

TEST_F(GameRun, StringWrapBreaksAfterTheLastBlankThatFits)
{
    struct Case {
        const char* text;
        int32_t fittingCharacters;
        const char* wrapped;
    };
    static constexpr Case cases[] = {
        {"ab cd ef", 6, "ab cd |ef"},          // the first two words and the blank fit exactly
        {"aa bb cc dd", 6, "aa bb |cc dd"},    // the rest fits on the second line
        {"a b c d e", 4, "a b |c d |e"},       // every line as full as it can be
        {"abcdefghij", 2, "abcdefghij"},       // a page without blanks is never broken
        {"abcdefgh ij", 3, "abcdefgh |ij"},    // a word wider than the line stays whole
        {"ab cd", 5, "ab cd"},                 // a text that fits is kept
        {"", 5, ""},
    };
    const auto values = RunGame([](int32_t, std::ostream& lines) {
        RedirectBuiltin(fn_string_width, "test_ten_per_character", TenPerCharacter, 1);
        for (const Case& c : cases) lines << "[" << c.text << "]=" << Wrapped(c.text, c.fittingCharacters * CharacterWidth) << "\n";
        return false;
    });
    for (const Case& c : cases) EXPECT_EQ(values.at(std::string("[") + c.text + "]"), c.wrapped) << c.text;
}

// Three words where the first two and the blank after them fit font 0's width exactly and one more
// letter does not: the break keeps the blank before the line feed.
TEST_F(GameRun, StringWrapMeasuresWithFontZero)
{
    const auto values = RunGame([](int32_t, std::ostream& lines) {
        DrawSetFontDirect(0);
        RValue prefix{};
        RValueInitString(&prefix, "Power has ");
        RValue* arguments[] = {&prefix};
        RValue width{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        CallBuiltinByIndex(GlobalObject, GlobalObject, &width, 1, Builtin_FindIndex("string_width"), arguments);
        RValueFree(&prefix);
        lines << "wrapped=" << Wrapped("Power has been", width.real) << "\n";
        lines << "narrower=" << Wrapped("Power has been", width.real - 1) << "\n";
        return false;
    });
    EXPECT_EQ(values.at("wrapped"), "Power has |been");
    EXPECT_EQ(values.at("narrower"), "Power |has been");
}

}  // namespace
