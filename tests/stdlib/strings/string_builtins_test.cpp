/*
 * Drives the string builtins the way compiled code does: a name is looked up, the arguments become
 * RValues, and CallBuiltinByIndex writes the result. Text and Number sit on top of Call, check the
 * kind of the result and hand back a plain C++ value, so most tests are tables of calls with
 * expected answers. Positions in those tables count characters from 1, while the builtins that
 * have byte in their name count bytes. The later tests cover refused input, repeat counts near the
 * integer limits, and searches over a megabyte that must stay linear.
 */
#include "core/builtins/builtin_function_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "stdlib/maths/maths_module.h"

#include "error_capture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

namespace {

using Argument = std::variant<const char*, double>;

class StringBuiltinsTest : public testing::Test {
protected:
    // The function table outlives a single test, so finding "random" is taken as the sign that
    // registration has already run. The index itself is not used here.
    void SetUp() override
    {
        int32_t index;
        if (!Function_Find("random", &index)) Maths_RegisterBuiltins();
    }

    // Calls the builtin as compiled code does; texts become string values for the call.
    static RValue Call(const char* name, const std::vector<Argument>& arguments)
    {
        // This vector owns the argument values for the length of the call; the builtin only gets
        // pointers into it.
        std::vector<RValue> values;
        for (const Argument& argument : arguments) {
            RValue value{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
            // A text argument is turned into a string value that has to be freed after the call,
            // while a number needs no storage of its own.
            if (const char* const* text = std::get_if<const char*>(&argument)) RValueInitString(&value, *text);
            else value = RValue_Real(std::get<double>(argument));
            values.push_back(value);
        }
        // The pointers are collected in a second loop because push_back may move the elements of
        // values, which would leave earlier addresses dangling.
        std::vector<RValue*> pointers;
        for (RValue& value : values) pointers.push_back(&value);
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        CallBuiltinByIndex(nullptr, nullptr, &result, int32_t(values.size()), index, pointers.data());
        // The arguments are released here, but the result is not: it passes to the caller, which
        // must free it if it holds a string.
        for (RValue& value : values) RValueFree(&value);
        return result;
    }

    // Copies the string result into a std::string before freeing it, so callers have nothing to
    // release. A result of another kind fails the check and comes back as "", which keeps
    // RValueStringText away from values that hold no text.
    static std::string Text(const char* name, const std::vector<Argument>& arguments)
    {
        RValue result = Call(name, arguments);
        EXPECT_EQ(RValueKind(&result), ValueKind_String) << name;
        std::string text = RValueKind(&result) == ValueKind_String ? RValueStringText(&result) : "";
        RValueFree(&result);
        return text;
    }

    // Accepts a Bool as well as a Number because both are read from the same field, with true
    // reading as 1. Neither kind holds a string, so the result is not freed.
    static double Number(const char* name, const std::vector<Argument>& arguments)
    {
        const RValue result = Call(name, arguments);
        EXPECT_TRUE(result.kind == ValueKind_Number || result.kind == ValueKind_Bool) << name;
        return result.real;
    }
};

// The expected text is a C string, so it ends at its first NUL and cannot describe a result with a
// zero byte inside.
struct TextCase {
    const char* name;
    std::vector<Argument> arguments;
    const char* expected;
};

// Expected values are compared exactly, without a tolerance, which suits results that are whole
// numbers.
struct NumberCase {
    const char* name;
    std::vector<Argument> arguments;
    double expected;
};

}  // namespace

// Out-of-range positions are not treated alike. string_copy moves a start of -5 up to 1 and gives
// "he", string_delete at 0 leaves the text alone, and string_insert puts the text in front for -3
// and at the end for 10. In string_replace_all "aaa" becomes "ba": the leftmost "aa" is used up
// and the single "a" left over cannot match.
TEST_F(StringBuiltinsTest, TextResults)
{
    // Numbers are written as doubles, hence 0x1F600 * 1.0, because the variant does not take an
    // int where that would narrow. The pair U+023A and U+2C65 takes two and three bytes in UTF-8,
    // so changing case can change the byte length of a text.
    const TextCase cases[] = {
        {"string_char_at", {"abc", 0.0}, "a"}, {"string_char_at", {"abc", 4.0}, ""}, {"string_char_at", {"abc", 9.0}, ""},
        {"string_char_at", {"a\u00e9c", 2.0}, "\u00e9"},
        {"string_copy", {"hello", 2.0, 3.0}, "ell"}, {"string_copy", {"hello", 4.0, 10.0}, "lo"},
        {"string_copy", {"hello", 9.0, 2.0}, ""}, {"string_copy", {"hello", -5.0, 2.0}, "he"},
        {"string_copy", {"hello", 2.0, -1.0}, ""},
        // Positions past runs of eight ASCII bytes and more, with wider characters among them.
        {"string_char_at", {"abcdefghij\u00e9klmnopqr\u20acs", 11.0}, "\u00e9"},
        {"string_char_at", {"abcdefghij\u00e9klmnopqr\u20acs", 20.0}, "\u20ac"},
        {"string_char_at", {"abcdefghij\u00e9klmnopqr\u20acs", 21.0}, "s"},
        {"string_char_at", {"abcdefghij\u00e9klmnopqr\u20acs", 22.0}, ""},
        {"string_copy", {"abcdefghij\u00e9klmnopqr\u20acs", 9.0, 12.0}, "ij\u00e9klmnopqr\u20ac"},
        {"string_copy", {"abcdefghijklmnopq", 1.0, 16.0}, "abcdefghijklmnop"},
        {"string_copy", {"abcdefghijklmnopq", 9.0, 40.0}, "ijklmnopq"},
        {"string_delete", {"hello", 2.0, 2.0}, "hlo"}, {"string_delete", {"hello", 0.0, 2.0}, "hello"},
        {"string_delete", {"hello", 4.0, 9.0}, "hel"}, {"string_delete", {"hello", 9.0, 1.0}, "hello"},
        {"string_insert", {"XY", "abc", 2.0}, "aXYbc"}, {"string_insert", {"XY", "abc", 10.0}, "abcXY"},
        {"string_insert", {"XY", "abc", -3.0}, "XYabc"},
        {"string_replace_all", {"aaa", "aa", "b"}, "ba"}, {"string_replace", {"abab", "b", ""}, "aab"},
        {"string_replace_all", {"abc", "", "x"}, "abc"}, {"string_replace_all", {"a.b.c", ".", "--"}, "a--b--c"},
        {"string_repeat", {"ab", 3.0}, "ababab"}, {"string_repeat", {"ab", 0.0}, ""},
        {"string_digits", {"a1\u00e92"}, "12"}, {"string_letters", {"a\u00e9"}, "a"},
        {"string_lettersdigits", {"a-1 \u00e9Z"}, "a1Z"},
        {"string_hash_to_newline", {"a#b"}, "a\r\nb"}, {"string_hash_to_newline", {"a\\#b"}, "a#b"},
        {"string_trim", {"\u3000 mid dle\t"}, "mid dle"}, {"string_trim", {" \t\u3000"}, ""},
        {"string_trim_start", {"  x "}, "x "}, {"string_trim_end", {"  x "}, "  x"},
        {"chr", {233.0}, "\u00e9"}, {"chr", {0x1F600 * 1.0}, "\U0001F600"}, {"chr", {0.0}, ""}, {"ansi_char", {0.0}, ""},
        {"string_upper", {"\u00e9a\u03c3"}, "\u00c9A\u03a3"}, {"string_lower", {"\u00c9A"}, "\u00e9a"},
        {"string_lower", {"\u023a"}, "\u2c65"}, {"string_upper", {"\u2c65"}, "\u023a"},
        {"string_upper", {"\U0001F600x"}, "\U0001F600X"}, {"string_lower", {"\U00010400"}, "\U00010400"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(Text(c.name, c.arguments), c.expected) << c.name;
    EXPECT_EQ(Text("ansi_char", {200.0}), "\xC8") << "not encoded";
}

// Argument order differs: string_pos takes the searched-for text first, string_starts_with and
// string_ends_with take it second. string_ord_at answers 0 one past the end and -1 beyond that,
// and string_byte_at clamps, so position 9 of "abc" reads the last byte, 99. For string_pos_ext a
// start of 0 counts as 1, but -1 finds nothing.
TEST_F(StringBuiltinsTest, NumberResults)
{
    const NumberCase cases[] = {
        {"string_length", {""}, 0}, {"string_length", {"\u00e9\u20ac"}, 2}, {"string_byte_length", {"\u00e9\u20ac"}, 5},
        {"string_length", {123.0}, 3}, {"string_length", {"abcdefg\u00e9hijklmn\U0001F600opqrstu\u20ac"}, 24}, {"ord", {""}, 0}, {"ord", {"\u20acx"}, 0x20AC},
        {"string_ord_at", {"ab", 3.0}, 0}, {"string_ord_at", {"ab", 4.0}, -1}, {"string_ord_at", {"ab", -1.0}, 'a'},
        {"string_pos", {"lo", "hello"}, 4}, {"string_pos", {"", "abc"}, 1}, {"string_pos", {"abcd", "abc"}, 0},
        {"string_pos", {"\u20ac", "a\u00e9\u20ac"}, 3},
        {"string_pos_ext", {"l", "hello", 4.0}, 4}, {"string_pos_ext", {"h", "hello", 2.0}, 0},
        {"string_pos_ext", {"x", "abc", 3.0}, 0}, {"string_pos_ext", {"a", "abc", -1.0}, 0},
        {"string_pos_ext", {"a", "abc", 0.0}, 1},
        {"string_last_pos", {"l", "hello"}, 4}, {"string_last_pos", {"", "abc"}, 3}, {"string_last_pos", {"a", ""}, 0},
        {"string_last_pos", {"\u00e9", "\u00e9x\u00e9"}, 3},
        {"string_last_pos_ext", {"l", "hello", 3.0}, 3}, {"string_last_pos_ext", {"c", "abc", 10.0}, 3},
        {"string_last_pos_ext", {"a", "abc", 0.0}, 0}, {"string_last_pos_ext", {"a", "abc", -2.0}, 0},
        {"string_count", {"aa", "aaaa"}, 3}, {"string_count", {"", "abc"}, 3},
        {"string_byte_at", {"abc", 0.0}, 97}, {"string_byte_at", {"abc", 9.0}, 99}, {"string_byte_at", {"", 1.0}, 0},
        {"string_starts_with", {"abc", ""}, 1}, {"string_starts_with", {"ab", "abc"}, 0},
        {"string_ends_with", {"a", "abc"}, 0}, {"string_ends_with", {"abc", "bc"}, 1},
    };
    for (const NumberCase& c : cases) EXPECT_EQ(Number(c.name, c.arguments), c.expected) << c.name;
}

// Valid positions for "abc" are 1 to 3, so 4 shows the error and returns the text unchanged. The
// new byte is cut to its low eight bits: 65 + 256 = 321 is stored as 65, the letter A.
TEST_F(StringBuiltinsTest, SetByteAtRefusesPositionsOutsideTheText)
{
    ErrorsShown shown;
    std::string text;
    // The lambda stores the result outside itself, so one call yields both the error message and
    // the returned text.
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { text = Text("string_set_byte_at", {"abc", 4.0, 65.0}); }),
                           "string_set_byte_at : index beyond end of string"));
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(Text("string_set_byte_at", {"abc", 2.0, 65.0 + 256}), "aAc");
    EXPECT_EQ(Text("string_set_byte_at", {"abc", 2.0, 0.0}), "a") << "a byte of 0 ends the text";
}

// Four bytes repeated 2147483647 times would be 8589934588 bytes. The call must report an error
// and still return a string, because Text checks the kind.
TEST_F(StringBuiltinsTest, ARepeatPastTheLongestTextIsRefused)
{
    ErrorsShown shown;
    AllocationFailuresReported reported;
    // Starting from "x" shows that the empty text really came from the call and was not just left
    // over.
    std::string text = "x";
    EXPECT_FALSE(ErrorsOf([&] { text = Text("string_repeat", {"abcd", 2147483647.0}); }).empty());
    EXPECT_EQ(text, "");
}

// Counts near 2^31 end at once: a text without bytes repeats to nothing, and a short text is
// written by doubling, never byte by byte.
TEST_F(StringBuiltinsTest, ARepeatOfAHostileCountEndsAtOnce)
{
    // The counts lie on both sides of the 32-bit signed limits: 2147483648 and 4294967295 do not
    // fit an int32_t, and -2147483648 is its lowest value.
    for (const double count : {2147483647.0, 2147483648.0, -2147483648.0, 4294967295.0})
        EXPECT_EQ(Text("string_repeat", {"", count}), "") << count;
    // Five copies are not a power of two, so doubling has to finish with a shorter piece: 3, 6,
    // 12, then 15 bytes.
    EXPECT_EQ(Text("string_repeat", {"abc", 5.0}), "abcabcabcabcabc");
    EXPECT_EQ(Text("string_repeat", {"abc", 1.0}), "abc");
    EXPECT_EQ(Text("string_repeat", {"ab", 0.0}), "");
    EXPECT_EQ(Text("string_repeat", {"x", double(1 << 20)}).size(), size_t{1} << 20);
}

// Matches are counted, found and replaced at character starts only, overlapping ones counted and
// replaced left to right without overlap, with wider characters around them.
TEST_F(StringBuiltinsTest, SearchesAgreeOnOverlapsAndCharacterStarts)
{
    const NumberCase numbers[] = {
        {"string_count", {"aba", "abababa"}, 3}, {"string_count", {"\u00e9", "\u00e9a\u00e9\u00e9"}, 3},
        {"string_count", {"\xA9", "a\u00e9"}, 0}, {"string_count", {"", "\u00e9\u20ac"}, 2},
        {"string_count", {"abc", "ab"}, 0},
        {"string_pos", {"\xA9", "a\u00e9\xA9"}, 3}, {"string_pos", {"aab", "aaab"}, 2},
        {"string_pos_ext", {"\u20ac", "\u20ac\u00e9\u20ac", 2.0}, 3},
        {"string_last_pos", {"aa", "aaaa"}, 3}, {"string_last_pos", {"\xA9", "a\u00e9"}, 0},
        {"string_last_pos", {"\u00e9", "\u00e9\u20ac\u00e9\u20ac"}, 3}, {"string_last_pos", {"abcd", "abc"}, 0},
        {"string_last_pos_ext", {"aa", "aaaa", 2.0}, 2}, {"string_last_pos_ext", {"\u20ac", "\u20ac\u00e9\u20ac", 2.0}, 1},
        {"string_last_pos_ext", {"", "abc", 10.0}, 4}, {"string_last_pos_ext", {"bc", "abc", 10.0}, 2},
    };
    for (const NumberCase& c : numbers) EXPECT_EQ(Number(c.name, c.arguments), c.expected) << c.name;
    // Replacing goes on after the end of a match: in "ababa" the first "aba" becomes x and only
    // "ba" is left, giving "xba". string_replace changes the first match only.
    const TextCase texts[] = {
        {"string_replace_all", {"aaaa", "aa", "b"}, "bb"}, {"string_replace_all", {"ababa", "aba", "x"}, "xba"},
        {"string_replace_all", {"\u00e9a\u00e9", "\u00e9", "e"}, "eae"}, {"string_replace_all", {"a\u00e9", "\xA9", "x"}, "a\u00e9"},
        {"string_replace", {"xaabaab", "aab", "-"}, "x-aab"},
    };
    for (const TextCase& c : texts) EXPECT_EQ(Text(c.name, c.arguments), c.expected) << c.name;
}

// A megabyte of one letter searched for itself, for half of itself, and for half of itself with
// another letter at an end: each search is one pass over the text, where a compare at every start
// took minutes.
TEST_F(StringBuiltinsTest, SearchesOfAMegabyteForLongSelfSimilarTextsTakeOnePass)
{
    const size_t size = size_t{1} << 20;
    // The case tables keep bare pointers from c_str(), so these strings must stay alive and
    // unchanged until the last call.
    const std::string text(size, 'a'), half(size / 2, 'a');
    // The odd letter stands at one end, so a compare running towards it matches 524288 letters
    // before it fails, and would do so again at the next start.
    const std::string halfThenB = half + "b", bThenHalf = "b" + half;
    // With 1048576 letters and a half of 524288, the matches start at 1 to 524289, so this one
    // number is both the count and the last position.
    const double halfMatches = double(size - half.size() + 1);
    const NumberCase numbers[] = {
        {"string_count", {text.c_str(), text.c_str()}, 1}, {"string_pos", {text.c_str(), text.c_str()}, 1},
        {"string_last_pos", {text.c_str(), text.c_str()}, 1},
        {"string_last_pos_ext", {text.c_str(), text.c_str(), double(size)}, 1},
        {"string_count", {half.c_str(), text.c_str()}, halfMatches},
        {"string_last_pos", {half.c_str(), text.c_str()}, halfMatches},
        {"string_last_pos_ext", {half.c_str(), text.c_str(), double(size)}, halfMatches},
        {"string_pos_ext", {half.c_str(), text.c_str(), 2.0}, 2},
        {"string_count", {halfThenB.c_str(), text.c_str()}, 0}, {"string_pos", {halfThenB.c_str(), text.c_str()}, 0},
        {"string_last_pos", {bThenHalf.c_str(), text.c_str()}, 0},
    };
    for (const NumberCase& c : numbers) EXPECT_EQ(Number(c.name, c.arguments), c.expected) << c.name;
    // The text is exactly two halves, so two replacements leave "bb". The next call finds no match
    // and must return the text at full length.
    EXPECT_EQ(Text("string_replace_all", {text.c_str(), half.c_str(), "b"}), "bb");
    EXPECT_EQ(Text("string_replace_all", {text.c_str(), halfThenB.c_str(), "b"}).size(), size);
    EXPECT_EQ(Text("string_replace", {text.c_str(), text.c_str(), ""}), "");
}
