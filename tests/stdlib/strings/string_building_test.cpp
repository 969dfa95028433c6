/*
 * Tests the builtins that build, join, split and walk strings, from small examples up to results
 * too long to exist. The fixture makes strings and arrays that it owns until TearDown, while the
 * results of calls belong to the caller; Text and Pieces copy a result into standard containers
 * and free it. The walking builtin is observed through a registered callback that writes to two
 * globals, which SetUp resets. The split tests add a simple scan as a second opinion, and the last
 * tests watch memory use and the out-of-memory report.
 */
#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_function_table.h"
#include "core/gc/collector_test_support.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "script/code/compiled_calls.h"
#include "script/code/function_lookup.h"
#include "stdlib/maths/maths_module.h"

#include "error_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the recording callback was called with: (character, position) pairs.
std::vector<std::pair<std::string, double>> Recorded;
// A variable the callback overwrites, as a script assigning to the walked text's variable does.
RValue* Overwritten = nullptr;

// Has the signature of a builtin, so it can be registered and then passed to string_foreach by its
// index. The character is copied into a std::string before the variable is overwritten, so the
// record does not depend on a text that may go away.
void F_Record(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc == 2) Recorded.emplace_back(RValueStringText(&args[0]), args[1].real);
    if (Overwritten != nullptr) RValueSetString(Overwritten, "replaced");
}

// Builds on the collector's fixture because the tests make arrays and strings in the runtime's own
// memory.
class StringBuildingTest : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        int32_t index;
        if (!Function_Find("random", &index)) Maths_RegisterBuiltins();
        // The callback stays in the table after the test, so it is registered only the first time.
        if (!Function_Find("test_record_character", &index)) Builtin_Register("test_record_character", F_Record, 2);
        Recorded.clear();
        // Overwritten may still point at a local variable of an earlier test, so it has to be
        // cleared before a callback runs again.
        Overwritten = nullptr;
    }

    void TearDown() override
    {
        // Values are released before the base class takes down what its SetUp prepared, the
        // reverse of the order in which they came about.
        for (RValue& value : held_) RValueFree(&value);
        CollectorTest::TearDown();
    }

    RValue Str(const char* text)
    {
        RValue value{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        RValueInitString(&value, text);
        // held_ keeps the reference and the caller gets a plain copy of the struct, which adds
        // none. The returned value must not be freed by the test.
        held_.push_back(value);
        return value;
    }

    RValue Array(std::vector<RValue> elements)
    {
        RValue array{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        Array_MakeEmpty(&array);
        // The strings passed in remain owned by held_, and the array is added there as well, so a
        // test frees neither.
        for (size_t i = 0; i < elements.size(); ++i) Array_SetValue(&array, &elements[i], nullptr, int32_t(i));
        held_.push_back(array);
        return array;
    }

    // Takes the values by copy to have non-const elements to point at. The result belongs to the
    // caller, who has to free it if it holds a string or an array.
    static RValue Call(const char* name, std::vector<RValue> values)
    {
        std::vector<RValue*> pointers;
        for (RValue& value : values) pointers.push_back(&value);
        int32_t index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        CallBuiltinByIndex(nullptr, nullptr, &result, int32_t(values.size()), index, pointers.data());
        return result;
    }

    static std::string Text(const char* name, std::vector<RValue> values)
    {
        RValue result = Call(name, std::move(values));
        // The characters are copied out before the result is freed. The marker for another kind
        // makes a wrong result fail the comparison with a readable message.
        std::string text = RValueKind(&result) == ValueKind_String ? RValueStringText(&result) : "<not a string>";
        RValueFree(&result);
        return text;
    }

    // The pieces of a split's array result.
    static std::vector<std::string> Pieces(const char* name, std::vector<RValue> values)
    {
        RValue result = Call(name, std::move(values));
        std::vector<std::string> pieces;
        EXPECT_EQ(RValueKind(&result), ValueKind_Array);
        // The kind check above does not stop the function, so a missing array is caught here and
        // yields no pieces.
        for (int32_t i = 0; result.array != nullptr && i < result.array->length; ++i)
            pieces.emplace_back(RValueStringText(&result.array->elements[i]));
        RValueFree(&result);
        return pieces;
    }

    static RValue Number(double number) { return RValue_Real(number); }

    std::vector<RValue> held_;
};

using Texts = std::vector<std::string>;

}  // namespace

TEST_F(StringBuildingTest, PlaceholdersAndConversions)
{
    EXPECT_EQ(Text("string", {Number(5)}), "5");
    // A number with a fraction is written with two decimals, a whole one with none.
    EXPECT_EQ(Text("string", {Number(2.5)}), "2.50");
    EXPECT_EQ(Text("string", {Str("x")}), "x");
    // Placeholder 0 is the first argument after the format. One without an argument stays in the
    // text as written, and {10} is read as ten, not as {1} followed by a 0.
    EXPECT_EQ(Text("string", {Str("{0} and {1}"), Str("a")}), "a and {1}");
    EXPECT_EQ(Text("string", {Str("{0}{0}"), Str("x")}), "xx");
    EXPECT_EQ(Text("string", {Str("{1}"), Str("a"), Str("b")}), "b");
    EXPECT_EQ(Text("string", {Str("{10}"), Str("a"), Str("b")}), "{10}");
    EXPECT_EQ(Text("string", {Str("x={0} y={1}"), Number(3), Str("{0}")}), "x=3 y={0}") << "never scanned again";
    EXPECT_EQ(Text("string_ext", {Str("{0}-{1}"), Array({Number(1), Str("b")})}), "1-b");
    ErrorsShown shown;
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("string_ext", {Number(1), Array({})}); }),
                           "string_ext :: argument 0 is not a string"));
}

TEST_F(StringBuildingTest, NumberFormatWidthsAreBoundedAndNeverCut)
{
    // The second argument is the width of the whole part and the third the number of decimals. The
    // field is 5 + 1 + 2 = 8 characters with the point, so "3.14" gets four spaces.
    EXPECT_EQ(Text("string_format", {Number(3.14159), Number(5), Number(2)}), "    3.14");
    // The field would be 1 + 1 + 1 = 3 characters but the number needs four, and it is written in
    // full.
    EXPECT_EQ(Text("string_format", {Number(-1.5), Number(1), Number(1)}), "-1.5");
    EXPECT_EQ(Text("string_format", {Number(7), Number(0), Number(0)}), "7");
    // Without decimals there is no point to make room for, so the field is 3 wide and gets one
    // space.
    EXPECT_EQ(Text("string_format", {Number(42), Number(3), Number(0)}), " 42");
    EXPECT_EQ(Text("string_format", {Str("as is"), Number(9), Number(9)}), "as is");
    // 1e308 has 309 digits before the point, far more than the width asks for, and all of them
    // must appear.
    const std::string huge = Text("string_format", {Number(1e308), Number(0), Number(0)});
    EXPECT_EQ(huge.size(), 309u);
    EXPECT_EQ(huge.substr(0, 4), "1000");
    // 1,000 for the whole part, one for the point and 1,000 decimals make 2,001.
    const std::string wide = Text("string_format", {Number(1e308), Number(2147483647), Number(2147483647)});
    EXPECT_EQ(wide.size(), 2001u) << "total and decimals capped at 1,000 each, the field padded to them";
    // Negative widths count as 0, which leaves 1.5 rounded to a whole number.
    EXPECT_EQ(Text("string_format", {Number(1.5), Number(-2147483648.0), Number(-5)}), "2");
    EXPECT_EQ(Text("string_format", {Number(std::numeric_limits<double>::infinity()), Number(4), Number(0)}), " inf");
}

TEST_F(StringBuildingTest, JoinAndConcatenateRangesOfArrays)
{
    const RValue abc = Array({Str("a"), Str("b"), Str("c")});
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Text("string_join", {Str(","), Str("a")}), "a");
    EXPECT_EQ(Text("string_join", {Str(",")}), "");
    EXPECT_EQ(Text("string_join", {Str("-"), Number(1), Number(2), Number(3)}), "1-2-3");
    EXPECT_EQ(Text("string_concat", {Str("a"), Number(1)}), "a1");
    struct Range {
        double offset, count;
        const char* expected;
    };
    // A negative offset counts from the end and a negative count walks backwards, so -1, -2 takes
    // "c" and then "b". An offset beyond either end is held at the nearest element: -100 starts at
    // "a", 1e300 at "c". NaN stands for an argument not given, so the offset becomes 0 and the
    // count runs to the end.
    const Range ranges[] = {{-1, -2, "cb"}, {1, 3, "bc"}, {0, 0, ""}, {nan, 2, "ab"}, {0, nan, "abc"},
                            {-inf, 1, "a"}, {inf, -inf, "cba"}, {nan, nan, "abc"}, {-100, 1, "a"}, {1e300, 1, "c"}};
    for (const Range& r : ranges) {
        EXPECT_EQ(Text("string_concat_ext", {abc, Number(r.offset), Number(r.count)}), r.expected) << r.offset << " " << r.count;
        // With an empty delimiter a join equals a concatenation, so both builtins must pick the
        // same range from one row.
        EXPECT_EQ(Text("string_join_ext", {Str(""), abc, Number(r.offset), Number(r.count)}), r.expected);
    }
    EXPECT_EQ(Text("string_concat_ext", {abc, Number(1)}), "bc");
    EXPECT_EQ(Text("string_join_ext", {Str("+"), abc}), "a+b+c");
    EXPECT_EQ(Text("string_concat_ext", {Array({}), Number(nan), Number(nan)}), "");
    ErrorsShown shown;
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("string_concat_ext", {Str("x")}); }),
                           "string_build_ext :: argument 0 is not an array"));
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("string_concat", {}); }),
                           "string_contact :: needs at least 1 argument to operate on"));
}

TEST_F(StringBuildingTest, SplitsCountEveryDelimiterAndKeepTheRest)
{
    const RValue t = Number(1), f = Number(0);
    EXPECT_EQ(Pieces("string_split", {Str("a,,b"), Str(",")}), (Texts{"a", "", "b"}));
    EXPECT_EQ(Pieces("string_split", {Str("a,,b"), Str(","), t}), (Texts{"a", "b"}));
    // The fourth argument limits the number of cuts, not of pieces: one cut leaves "b,c" whole.
    EXPECT_EQ(Pieces("string_split", {Str("a,b,c"), Str(","), f, Number(1)}), (Texts{"a", "b,c"}));
    EXPECT_EQ(Pieces("string_split", {Str(""), Str(",")}), (Texts{""}));
    // An empty text is one empty piece, so removing empty pieces leaves an array of length 0.
    EXPECT_EQ(Pieces("string_split", {Str(""), Str(","), t}), (Texts{}));
    // An empty delimiter matches nowhere and the text comes back in one piece.
    EXPECT_EQ(Pieces("string_split", {Str("abc"), Str("")}), (Texts{"abc"}));
    EXPECT_EQ(Pieces("string_split", {Str("a,b"), Str(","), f, Number(0)}), (Texts{"a,b"}));
    EXPECT_EQ(Pieces("string_split", {Str("\u00e9,\u00e9"), Str(",")}), (Texts{"\u00e9", "\u00e9"}));
    EXPECT_EQ(Pieces("string_split_ext", {Str("a-b_c"), Array({Str("-"), Str("_")})}), (Texts{"a", "b", "c"}));
    EXPECT_EQ(Pieces("string_split_ext", {Str("a-b"), Array({})}), (Texts{"a-b"}));
    EXPECT_EQ(Pieces("string_split_ext", {Str("a--b"), Array({Str("-"), Str("--")})}), (Texts{"a", "", "b"}));
    ErrorsShown shown;
    RValue result{};
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { result = Call("string_split_ext", {Str("a"), Str("-")}); }),
                           "string_split_ext :: argument 1 is not an array"));
    // Even after the report the result is an array, an empty one, so a script that goes on can
    // still take its length.
    EXPECT_EQ(RValueKind(&result), ValueKind_Array);
    EXPECT_EQ(result.array->length, 0);
    RValueFree(&result);
}

// Delimiters whose occurrences overlap, or overlap each other: the scan takes the earliest match
// at a character start, the first listed of those at one place, and goes on after it.
TEST_F(StringBuildingTest, SplitsAtOverlappingDelimitersTakeTheFirstMatchOfTheScan)
{
    const RValue t = Number(1), f = Number(0);
    struct Case {
        const char* text;
        std::vector<const char*> delimiters;  // one for string_split, else string_split_ext's array
        bool removeEmpty;
        // The largest number of cuts; 100 is more than any row can use.
        double most;
        Texts pieces;
    } cases[] = {
        {"aaaa", {"aa"}, false, 100, {"", "", ""}},
        {"aaa", {"aa"}, false, 100, {"", "a"}},
        {"aaaa", {"aa"}, false, 1, {"", "aa"}},
        {"aaaa", {"aa"}, true, 100, {}},
        {"abababa", {"aba"}, false, 100, {"", "b", ""}},
        {"aabaab", {"aab"}, false, 100, {"", "", ""}},
        {"xaaab", {"aab"}, false, 100, {"xa", ""}},
        {"abcd", {"bc"}, false, 100, {"a", "d"}},
        {"abcd", {"bcd", "bc"}, false, 100, {"a", ""}},
        {"abcd", {"bc", "bcd"}, false, 100, {"a", "d"}},
        {"xaabx", {"ab", "aab"}, false, 100, {"x", "x"}},
        {"a-b--c", {"--", "-"}, false, 100, {"a", "b", "c"}},
        {"a-b--c", {"-", "--"}, false, 100, {"a", "b", "", "c"}},
        {"aXbYc", {"", "Y", "X"}, false, 100, {"a", "b", "c"}},
        {"ab", {"abc", "b"}, false, 100, {"a", ""}},
        {"\xC3\xA9\xA9", {"\xA9"}, false, 100, {"\xC3\xA9", ""}},
        {"\xC3\xA9\xC3\xA9", {"\xA9\xC3"}, false, 100, {"\xC3\xA9\xC3\xA9"}},
    };
    for (const Case& row : cases) {
        std::vector<RValue> delimiters;
        for (const char* delimiter : row.delimiters) delimiters.push_back(Str(delimiter));
        // A row with one delimiter goes to string_split and a longer one to string_split_ext, so
        // one table holds both builtins to the same rule.
        const bool several = row.delimiters.size() > 1;
        const RValue second = several ? Array(delimiters) : delimiters[0];
        EXPECT_EQ(Pieces(several ? "string_split_ext" : "string_split", {Str(row.text), second, row.removeEmpty ? t : f,
                                                                         Number(row.most)}),
                  row.pieces)
            << row.text << " at " << row.delimiters.size() << " delimiters, first " << row.delimiters[0];
    }
}

// Every text of up to six letters a and b, split at every delimiter and every pair of delimiters
// of up to three letters, gives the pieces of a scan that tries the delimiters in order at each
// position.
TEST_F(StringBuildingTest, SplitsAgreeWithATryAtEveryPosition)
{
    // The list grows while it is walked, each word adding its two extensions, so it is read by
    // index: an insertion would invalidate iterators. Length 6 gives 1 + 2 + 4 + ... + 64 = 127
    // words, length 3 gives 15.
    const auto Words = [](size_t longest) {
        std::vector<std::string> words{""};
        for (size_t i = 0; i < words.size(); ++i) {
            if (words[i].size() < longest) {
                words.push_back(words[i] + "a");
                words.push_back(words[i] + "b");
            }
        }
        return words;
    };
    // The plain version of the rule, slow but easy to check by eye. It tries the delimiters in
    // their listed order at each position, cuts at the first that fits and goes on behind it.
    const auto Tried = [](const std::string& text, const std::vector<std::string>& delimiters) {
        Texts pieces;
        size_t start = 0;
        for (size_t at = 0; at < text.size();) {
            const auto match = std::find_if(delimiters.begin(), delimiters.end(),
                                            [&](const std::string& d) { return text.compare(at, d.size(), d) == 0; });
            if (match == delimiters.end()) {
                ++at;
                continue;
            }
            pieces.push_back(text.substr(start, at - start));
            at += match->size();
            start = at;
        }
        // The rest is always added, even when empty, so a text that ends in a delimiter ends in an
        // empty piece.
        pieces.push_back(text.substr(start));
        return pieces;
    };
    std::vector<std::string> delimiters = Words(3);
    // Drops the empty word, which comes first. As a delimiter it would match everywhere without
    // moving the scan on, and Tried would never end.
    delimiters.erase(delimiters.begin());
    for (const std::string& text : Words(6)) {
        for (const std::string& first : delimiters) {
            EXPECT_EQ(Pieces("string_split", {Str(text.c_str()), Str(first.c_str())}), Tried(text, {first})) << text << " at " << first;
            for (const std::string& second : delimiters) {
                EXPECT_EQ(Pieces("string_split_ext", {Str(text.c_str()), Array({Str(first.c_str()), Str(second.c_str())})}),
                          Tried(text, {first, second}))
                    << text << " at " << first << ", " << second;
            }
        }
    }
}

// A long run of one letter split at a long run of it that ends in another letter: the text's only
// match is at its end, found in one pass however long the delimiter.
TEST_F(StringBuildingTest, ALongSelfSimilarDelimiterIsFoundAtTheEndOfALongRun)
{
    // Comparing the delimiter afresh at each position would cost up to 2^20 times 2^16 letter
    // comparisons, about 69 billion.
    const size_t textLength = size_t(1) << 20;
    const size_t delimiterLength = size_t(1) << 16;
    const std::string run(textLength, 'a');
    const std::string delimiter = std::string(delimiterLength - 1, 'a') + "b";
    // The delimiter takes the last 65,535 letters a and the b, so the first piece keeps 1,048,576
    // - 65,535 = 983,041 letters.
    EXPECT_EQ(Pieces("string_split", {Str((run + "b").c_str()), Str(delimiter.c_str())}),
              (Texts{std::string(textLength - (delimiterLength - 1), 'a'), ""}));
    // Without the final b the delimiter almost fits at every position and never does, so the text
    // stays whole.
    EXPECT_EQ(Pieces("string_split", {Str(run.c_str()), Str(delimiter.c_str())}), (Texts{run}));
    // The second delimiter has one more a and so starts a place earlier. An earlier match goes
    // before the order of the list, and the first piece is 983,040 letters long.
    EXPECT_EQ(Pieces("string_split_ext", {Str((run + "b").c_str()), Array({Str(delimiter.c_str()), Str(("a" + delimiter).c_str())})}),
              (Texts{std::string(textLength - delimiterLength, 'a'), ""}))
        << "the longer delimiter matches one letter earlier";
}

TEST_F(StringBuildingTest, ForeachWalksItsRangeOnACopyOfTheText)
{
    int32_t record = -1;
    ASSERT_TRUE(Function_Find("test_record_character", &record));
    // A callback can be given as the table index of a builtin, here the recording one.
    const RValue callback = Number(record);
    // Starts at the last character and walks three backwards. Positions are counted from 1 and
    // belong to the text, not to the order of the walk.
    Call("string_foreach", {Str("abc"), callback, Number(-1), Number(-3)});
    EXPECT_EQ(Recorded, (std::vector<std::pair<std::string, double>>{{"c", 3}, {"b", 2}, {"a", 1}}));
    Recorded.clear();
    Call("string_foreach", {Str("abc"), callback, Number(2)});
    EXPECT_EQ(Recorded, (std::vector<std::pair<std::string, double>>{{"b", 2}, {"c", 3}}));
    Recorded.clear();
    // NaN for position and length means the whole text from its start. The two-byte letter is one
    // character, at position 2.
    Call("string_foreach", {Str("a\u00e9"), callback, Number(std::nan("")), Number(std::nan(""))});
    EXPECT_EQ(Recorded, (std::vector<std::pair<std::string, double>>{{"a", 1}, {"\u00e9", 2}}));

    // The callback drops the only reference of the walked text; the walk goes on with its copy.
    Recorded.clear();
    RValue variable{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    RValueInitString(&variable, std::string(40, 'x').c_str());
    Overwritten = &variable;
    RValue method = callback;
    // The builtin gets a pointer to the variable itself, which the fixture's Call would replace
    // with one to a copy. Only then does the callback's assignment reach the argument being
    // walked.
    RValue* arguments[] = {&variable, &method};
    int32_t foreach = -1;
    Function_Find("string_foreach", &foreach);
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CallBuiltinByIndex(nullptr, nullptr, &result, 2, foreach, arguments);
    // One call for each of the 40 letters shows that the walk did not stop or change to "replaced"
    // after the first assignment.
    EXPECT_EQ(Recorded.size(), 40u);
    RValueFree(&variable);
}

// A string near the largest the runtime allows, turned into text inside an array, inserted,
// concatenated or repeated: each result would pass the largest text, so each ends in the
// out-of-memory error and writes nothing past a block. Only the sanitizer build runs it, where a
// write past the text buffer would stop the program; elsewhere the strings would only take memory.
TEST_F(StringBuildingTest, TextsPastTheLongestStringEndInTheOutOfMemoryError)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "two 2 GiB strings are made only where the sanitizer watches the writes";
#else
    ErrorsShown shown;
    AllocationFailuresReported reported;
    // The second length is the largest int32 and the first lies two below it, so even small
    // additions such as an array's punctuation or two inserted letters are tried at the limit.
    for (const double length : {2147483645.0, 2147483647.0}) {
        RValue huge = Call("string_repeat", {Str("x"), Number(length)});
        ASSERT_EQ(SharedText_TextLength(huge.text), static_cast<size_t>(length));
        held_.push_back(huge);
        const RValue inArray = Array({huge});
        struct Case {
            const char* name;
            std::vector<RValue> arguments;
        };
        const Case cases[] = {
            {"string", {inArray}},
            {"string_insert", {inArray, Str("ab"), Number(1)}},
            {"string_insert", {huge, huge, Number(1)}},
            {"string_concat", {inArray}},
            {"string_concat", {huge, huge}},
            {"string_join", {Str(","), huge, huge}},
            {"string_repeat", {huge, Number(2)}},
            {"string_repeat", {inArray, Number(1)}},
        };
        for (const Case& call : cases) {
            // The marker survives if the call never returns a text. The size check below accepts
            // it as well as any other short text, but not a built result.
            std::string text = "untouched";
            const std::string printed = ErrorsOf([&] { text = Text(call.name, call.arguments); });
            EXPECT_TRUE(Mentions(printed, "Memory allocation failed")) << call.name << " of " << length << " bytes: " << printed;
            EXPECT_LT(text.size(), size_t{64}) << call.name;
        }
        RValueFree(&held_.back());
        held_.pop_back();
    }
#endif
}

// Results many times their arguments: a megabyte text replacing each of its own letters, a format
// of thousands of one placeholder, joins and concatenations of one long text given thousands of
// times. Each would pass the longest text, so each is refused, from its sizes alone, before a
// block of its result is taken; a replacement leaves its text as it was, the others give "".
TEST_F(StringBuildingTest, ResultsThatMultiplyTheirArgumentsPastTheLongestTextAreRefusedFirst)
{
    ErrorsShown shown;
    AllocationFailuresReported reported;
    const RValue mega = Call("string_repeat", {Str("w"), Number(1 << 20)});
    held_.push_back(mega);
    const std::string megaText(1 << 20, 'w');
    // The copies all name one record, so the arguments stay near a megabyte while a result would
    // need 4096 times 2^20 bytes, or 4 GiB.
    std::vector<RValue> manyMegas(4096, mega);
    const RValue arrayOfMegas = Array(manyMegas);
    const RValue format = Call("string_repeat", {Str("{0}"), Number(4096)});
    held_.push_back(format);
    struct Case {
        const char* name;
        std::vector<RValue> arguments;
        // A reference, so that the megabyte is not copied for each row; megaText and empty are
        // named variables because they must outlive the table.
        const std::string& unchanged;
    };
    const std::string empty;
    // The megabyte text is the delimiter here: 4,096 short pieces need it 4,095 times.
    std::vector<RValue> joinArguments = {mega};
    joinArguments.insert(joinArguments.end(), 4096, Str("a"));
    std::vector<RValue> concatArguments(4096, mega);
    const Case cases[] = {
        {"string_replace_all", {mega, Str("w"), mega}, megaText},
        {"string", {format, mega}, empty},
        {"string_ext", {format, Array({mega})}, empty},
        {"string_join", joinArguments, empty},
        {"string_join_ext", {Str(","), arrayOfMegas}, empty},
        {"string_concat", concatArguments, empty},
        {"string_concat_ext", {arrayOfMegas}, empty},
    };
    for (const Case& call : cases) {
        std::string text = "untouched";
        // The peak is reset before each row, so it speaks for this call alone and not for a larger
        // one before it.
        MemoryManager_ResetPeak();
        const int64_t before = MemoryManager_GetStats().largeBytes;
        const std::string printed = ErrorsOf([&] { text = Text(call.name, call.arguments); });
        // Large blocks may grow by less than 64 MiB during the call, far below the gigabytes a
        // result would need, so taking the block first and failing later would show.
        EXPECT_LT(MemoryManager_GetStats().largeBytesPeak - before, int64_t{64} << 20) << call.name;
        EXPECT_TRUE(Mentions(printed, "Memory allocation failed")) << call.name << ": " << printed;
        // Compares inside EXPECT_TRUE so that a failure prints the size and not a megabyte of
        // letters.
        EXPECT_TRUE(text == call.unchanged) << call.name << " gave " << text.size() << " bytes";
    }
}

// The same builders just within the longest text write their whole result.
TEST_F(StringBuildingTest, ResultsThatMultiplyTheirArgumentsWithinTheLongestTextAreWrittenWhole)
{
    const RValue kilo = Call("string_repeat", {Str("w"), Number(1024)});
    held_.push_back(kilo);
    const std::string kiloText(1024, 'w');
    const RValue format = Call("string_repeat", {Str("{0}-"), Number(1024)});
    held_.push_back(format);
    std::string formatted;
    // 1,024 times 1,025 bytes, a little over a megabyte and well within the limit.
    for (int i = 0; i < 1024; ++i) formatted += kiloText + "-";
    EXPECT_EQ(Text("string", {format, kilo}), formatted);
    EXPECT_EQ(Text("string_ext", {format, Array({kilo})}), formatted);
    std::string replaced;
    for (int i = 0; i < 1024; ++i) replaced += kiloText;
    // The replacement consists of the letter searched for, so the length of exactly 1,024 times
    // 1,024 also shows that inserted text is not searched again.
    EXPECT_EQ(Text("string_replace_all", {kilo, Str("w"), kilo}), replaced);
    // A join puts the delimiter only between pieces, so it equals the formatted text without its
    // last dash.
    EXPECT_EQ(Text("string_join_ext", {Str("-"), Array(std::vector<RValue>(1024, kilo))}), formatted.substr(0, formatted.size() - 1));
    EXPECT_EQ(Text("string_concat_ext", {Array(std::vector<RValue>(1024, kilo))}), replaced);
}
