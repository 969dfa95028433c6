/*
 * Calls the JSON builtins as a script does and compares the exact text they print and the values
 * they build. json_parse and json_stringify work on structs and arrays, json_decode and
 * json_encode on ds maps and lists, where a mark on a number tells a nested container's handle
 * from a plain number. The tests go through printing, containers that hold themselves, keys that
 * print alike, parsing, depth limits and the wrapping of texts that are not objects. The last one
 * walks a map while the runner walks it too.
 */
#include "io/files/file_builtins_fixture.h"

#include "core/arrays/array_value.h"
#include "core/gc/collector_test_support.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/struct_value.h"
#include "core/text/text_buffer.h"
#include "core/values/value_text.h"
#include "error_capture.h"
#include "io/async/http_builtins.h"
#include "io/json/json_conversion.h"
#include "stdlib/containers/ds_kinds.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_teardown.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

class JsonBuiltins : public CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        // Registered once for the whole run; the table of builtins outlives a single test.
        if (Builtin_FindIndex("json_parse") < 0) FileModule_Register();
    }
    void TearDown() override
    {
        // Maps and lists can hold structs and arrays, so they are destroyed before the collector's
        // own teardown.
        Ds_DestroyAll();
        CollectorTest::TearDown();
    }

    // The builtin called as compiled code calls it; the argument is freed after.
    static RValue Call(const char* name, RValue argument)
    {
        const char* entryName;
        BuiltinFn function;
        int32_t count;
        Function_GetEntry(Builtin_FindIndex(name), &entryName, &function, &count);
        RValue result = MakeValue(ValueKind_Undefined);
        CurrentBuiltinName = name;
        function(result, nullptr, nullptr, 1, &argument);
        CurrentBuiltinName = nullptr;
        RValueFree(&argument);
        return result;
    }
    static std::string Stringify(RValue value) { return Text(Call("json_stringify", value)); }
    static std::string Text(RValue result)
    {
        // Takes over the result and frees it. A result that is not a string gives "(none)", which
        // keeps it apart from the empty text json_encode returns for a missing map.
        std::string text = RValueKind(&result) == ValueKind_String && RValueStringText(&result) ? RValueStringText(&result) : "(none)";
        RValueFree(&result);
        return text;
    }
    static int32_t Decode(const std::string& text)
    {
        RValue result = Call("json_decode", MakeString(text.c_str()));
        // The result is the handle of a new map as a number, or -1 when the text is refused.
        return int32_t(result.real);
    }
    // The returned value lies inside the map and is good only as long as the map keeps that pair;
    // a missing map or key gives null.
    static const RValue* Member(int32_t map, const char* key)
    {
        RValue name = MakeString(key);
        const DsMapPair* pair = DsMap_FromIndex(map) ? DsMap_FromIndex(map)->Find(&name) : nullptr;
        RValueFree(&name);
        return pair ? &pair->value : nullptr;
    }
    static RValue Int64(int64_t number) { return RValue{.i64 = number, .flags = 0, .kind = ValueKind_Int64}; }
    // Opens all levels before closing any: "[" and "]" with a depth of 2 give "[[]]".
    static std::string Nested(const char* open, const char* close, int depth)
    {
        std::string text;
        for (int i = 0; i < depth; ++i) text += open;
        for (int i = 0; i < depth; ++i) text += close;
        return text;
    }
};

TEST_F(JsonBuiltins, ValuesPrintAsTheRunnerPrintsThem)
{
    // Reals print with up to 32 significant digits, and with ".0" when they are whole. An Int64
    // from 2147483647 upwards prints like a real, one less prints as a plain integer, and one past
    // 2^53, which a double could not hold exactly, becomes a string of hexadecimal digits between
    // markers. Infinities and NaN have no JSON number, so they print as strings.
    struct Case {
        RValue value;
        const char* text;
    } cases[] = {
        {MakeNumber(5), "5.0"},
        {MakeNumber(0.1), "0.10000000000000000555111512312578"},
        {MakeNumber(1e40), "1.0000000000000000303786028427004e+40"},
        {Int64(2147483647), "2147483647.0"},
        {Int64(2147483646), "2147483646"},
        {Int64((int64_t{1} << 53) + 1), "\"@i64@20000000000001$i64$\""},
        {Int64(-1), "-1"},
        {MakeNumber(std::numeric_limits<double>::infinity()), "\"infinity\""},
        {MakeNumber(-std::numeric_limits<double>::infinity()), "\"-infinity\""},
        {MakeNumber(std::nan("")), "\"nan\""},
        {MakeString("a/b\"\x01\xC3\xA9"), "\"a\\/b\\\"\\u0001\xC3\xA9\""},
        {MakeValue(ValueKind_Undefined), "null"},
        {MakeValue(ValueKind_Ptr), "null"},
        {MakeValue(ValueKind_Vec3), "null"},
    };
    // Stringify frees the value it is given, so each case can be used only once.
    for (Case& c : cases) EXPECT_EQ(Stringify(c.value), c.text) << c.text;
}

TEST_F(JsonBuiltins, ContainersPrintSpacedAndAStructHoldingItselfPrintsNull)
{
    RValue object = Undefined();
    Struct_Create(&object);
    // The struct itself survives the freeing of the argument and is filled and printed again
    // below.
    EXPECT_EQ(Stringify(object), "{ }");
    Struct_AddReal(&object, "a", 1);
    // The struct becomes its own member; the second meeting with it prints null, which ends the
    // recursion.
    Struct_AddValue(&object, "self", &object);
    EXPECT_EQ(Stringify(object), "{ \"a\": 1.0, \"self\": null }");

    const int32_t map = DsMap_Create();
    const int32_t list = DsList_Create();
    RValue key = MakeString("list");
    // The mark in the kind makes this a list inside the map; the number alone would be just a
    // number.
    RValue marked = RValue{.real = double(list), .flags = 0, .kind = ValueKind_Number | DsMark_List};
    DsMap_FromIndex(map)->Add(&key, &marked);
    RValue self = RValue{.real = double(map), .flags = 0, .kind = ValueKind_Number | DsMark_Map};
    RValue one = MakeNumber(1);
    DsList_FromIndex(list)->Add(&one);
    DsList_FromIndex(list)->Add(&self);
    EXPECT_EQ(Text(Call("json_encode", MakeNumber(map))), "{ \"list\": [ 1.0, null ] }") << "a map inside itself prints null";
    // A handle without a map gives an empty text, not "{ }" and not an error.
    EXPECT_EQ(Text(Call("json_encode", MakeNumber(map + 100))), "");
    RValueFree(&key);
}

// A map's keys print as texts: of keys printing the same text the last in the map's walk is kept,
// in its place. Every byte a key or a text can hold, and every kind of value, nested containers,
// structs and arrays among them.
TEST_F(JsonBuiltins, AMapPrintsEveryKindOfKeyAndValue)
{
    const int32_t handle = DsMap_Create();
    const int32_t inner = DsMap_Create();
    const int32_t list = DsList_Create();
    const int32_t gone = DsMap_Create();
    // No map is created after this one in the test, so its handle stays without a map and the
    // entry "gone" prints null.
    DsMap_Destroy(gone);
    std::string bytes;
    // NUL is left out because it would end the C string. The text starts at byte 1, so position
    // 126, used for the expected text, holds byte 127.
    for (int byte = 1; byte < 256; ++byte) bytes += char(byte);
    RValue parsed = Call("json_parse", MakeString("{ \"s\": [1, { \"t\": [ ], \"u\": \"v\" }, [ ] ], \"e\": { } }"));
    RValue innerKey = MakeString("deep");
    // The inner map holds the list and the list will hold the inner map, a circle that can be
    // entered from either side.
    RValue innerValue = RValue{.real = double(list), .flags = 0, .kind = ValueKind_Number | DsMark_List};
    DsMap_FromIndex(inner)->Add(&innerKey, &innerValue);
    for (RValue item : {MakeNumber(2.5), MakeString("x"), RValue{.real = double(inner), .flags = 0, .kind = ValueKind_Number | DsMark_Map}}) {
        DsList_FromIndex(list)->Add(&item);
        RValueFree(&item);
    }
    // Some keys differ in the map but print alike: the number 1 and the text "1", and 0.0 and
    // -0.0. So these eighteen entries print as sixteen members.
    const std::pair<RValue, RValue> entries[] = {
        {MakeNumber(1), MakeString("one")},
        {MakeString(bytes.c_str()), MakeString(bytes.c_str())},
        {MakeString("1"), MakeNumber(2)},
        {MakeNumber(0.0), MakeValue(ValueKind_Undefined)},
        {MakeNumber(-0.0), RValue{.real = 1, .flags = 0, .kind = ValueKind_Bool}},
        {MakeNumber(std::nan("")), MakeNumber(std::nan(""))},
        {MakeNumber(std::numeric_limits<double>::infinity()), MakeNumber(-std::numeric_limits<double>::infinity())},
        {MakeNumber(0.1), MakeNumber(1e300)},
        {Int64(int64_t{1} << 40), Int64(int64_t{1} << 40)},
        {Int64(std::numeric_limits<int64_t>::min()), Int64(std::numeric_limits<int64_t>::max())},
        {MakeString(""), RValue{.i64 = -7, .flags = 0, .kind = ValueKind_Int32}},
        {MakeString("ptr"), MakeValue(ValueKind_Ptr)},
        {MakeString("false"), RValue{.real = 0, .flags = 0, .kind = ValueKind_Bool}},
        {MakeString("inner"), RValue{.real = double(inner), .flags = 0, .kind = ValueKind_Number | DsMark_Map}},
        {MakeString("list"), RValue{.real = double(list), .flags = 0, .kind = ValueKind_Number | DsMark_List}},
        {MakeString("gone"), RValue{.real = double(gone), .flags = 0, .kind = ValueKind_Number | DsMark_Map}},
        {MakeString("self"), RValue{.real = double(handle), .flags = 0, .kind = ValueKind_Number | DsMark_Map}},
        {MakeString("struct"), parsed},
    };
    // The map keeps its own key and value, so both can be freed right after being added. The pair
    // is const, and freeing needs copies that can be changed.
    for (const auto& [key, value] : entries) {
        DsMap_FromIndex(handle)->Add(&key, &value);
        RValue ownedKey = key, ownedValue = value;
        RValueFree(&ownedKey);
        RValueFree(&ownedValue);
    }
    // The bytes below 32, the quote, the backslash and the slash are escaped; the others are as they are.
    const std::string text = std::string("\"") +
        "\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013"
        "\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f !\\\"#$%&'()*+,-.\\/0123456789:;<=>?"
        "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\\\]^_`abcdefghijklmnopqrstuvwxyz{|}~" + bytes.substr(126) + "\"";
    // Members come in the order of the map's walk, not in the order they were added. Where the
    // circle is cut depends on the way in: under "inner" the null stands for the map within the
    // list, under "list" for the list within the map. Infinity and NaN read "inf" and "NaN" as
    // keys, but "infinity" and "nan" as values.
    EXPECT_EQ(Text(Call("json_encode", MakeNumber(handle))),
              "{ \"inner\": { \"deep\": [ 2.5, \"x\", null ] }, \"0.10\": 1.0000000000000000525047602552044e+300, \"1\": 2.0, "
              "\"ptr\": null, \"-9223372036854775808\": \"@i64@7fffffffffffffff$i64$\", " + text + ": " + text +
              ", \"inf\": \"-infinity\", \"NaN\": \"nan\", \"self\": null, \"0\": true, \"gone\": null, \"false\": false, "
              "\"struct\": { \"s\": [ 1.0, { \"t\": [ ], \"u\": \"v\" }, [ ] ], \"e\": { } }, \"1099511627776\": 1099511627776.0, "
              "\"list\": [ 2.5, \"x\", { \"deep\": null } ], \"\": -7 }");
    RValueFree(&innerKey);
}

// Seeded maps whose number keys print with two decimals, beside texts printed the same: each text
// prints once, with the value of the last key of the map's walk printing it, in that key's place.
TEST_F(JsonBuiltins, AMapOfKeysSharingTextsPrintsTheLastOfEachInItsPlace)
{
    std::mt19937 random(7);
    // One key, a few, and far more than the texts there are, so that in the last round nearly
    // every text is shared.
    for (const int32_t count : {1, 40, 5000}) {
        const int32_t handle = DsMap_Create();
        CDS_Map* map = DsMap_FromIndex(handle);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t n = int32_t(random() % 400) - 200;
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", n / 100.0);
            // Dividing by 1000 gives numbers that differ but print alike: 0.012 and 0.01 both
            // print as "0.01". The text keys are written the same way and join them.
            RValue key = random() % 3 == 0 ? MakeString(text) : MakeNumber(n / (random() % 2 == 0 ? 100.0 : 1000.0));
            // Each value is the number of its turn, so the printed member shows which of the
            // sharing keys was kept.
            const RValue value = MakeNumber(i);
            map->Add(&key, &value);
            RValueFree(&key);
        }
        std::vector<std::pair<std::string, std::string>> members;
        // The expectation is built from the map's own walk, so it holds whatever Add does with a
        // key that is already there.
        for (const DsMapNode* node = map->First(); node != nullptr; node = map->After(node)) {
            ScopedTextBuffer key;
            RValueToText(&key.buffer, &node->pair.key);
            members.emplace_back(key.buffer.data, std::to_string(int32_t(node->pair.value.real)) + ".0");
        }
        std::string expected = "{";
        for (size_t i = 0; i < members.size(); ++i) {
            // A member is printed only if no later one has the same text. A walk of A, B, A
            // therefore prints B and then the second A.
            const auto later = std::find_if(members.begin() + ptrdiff_t(i) + 1, members.end(),
                                            [&](const auto& member) { return member.first == members[i].first; });
            // The text is longer than its opening brace once a member is in it, and only then is a
            // comma needed.
            if (later == members.end()) expected += std::string(expected.size() > 1 ? ", " : " ") + "\"" + members[i].first + "\": " + members[i].second;
        }
        expected += " }";
        EXPECT_EQ(Text(Call("json_encode", MakeNumber(handle))), expected) << count << " keys";
        DsMap_Destroy(handle);
    }
}

TEST_F(JsonBuiltins, ParseGivesValuesStructsAndArrays)
{
    ErrorsShown shown;
    RValue parsed = Call("json_parse", MakeString("{ \"n\": null, \"t\": true, \"a\": [1, \"@i64@20000000000001$i64$\"] }"));
    ASSERT_EQ(RValueKind(&parsed), ValueKind_Object);
    EXPECT_STREQ(parsed.object->className, "___struct___");
    // A null in an object becomes a null pointer, not undefined, and true becomes a value whose
    // number is 1.
    EXPECT_EQ(RValueKind(Struct_FindMember(&parsed, "n")), ValueKind_Ptr);
    EXPECT_EQ(Struct_FindMember(&parsed, "t")->real, 1);
    RValue* array = Struct_FindMember(&parsed, "a");
    RValue* big = Array_ElementAddress(array, 1);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(RValueKind(big), ValueKind_Int64);
    // The marked string comes back as the exact integer, one more than 2^53, which would have been
    // lost as a double.
    EXPECT_EQ(big->i64, (int64_t{1} << 53) + 1);
    RValueFree(&parsed);

    // The first has no hexadecimal digits, the second has seventeen where 64 bits hold sixteen,
    // and the third has a blank inside. None is an error; the whole string is kept, markers
    // included.
    for (const char* tail : {"@i64@zz$i64$", "@i64@123456789abcdef01$i64$", "@i64@1 $i64$"}) {
        RValue text = Call("json_parse", MakeString((std::string("\"") + tail + "\"").c_str()));
        EXPECT_EQ(Text(text), tail) << "a bad tail stays a string";
    }
    RValue number = Call("json_parse", MakeString("5"));
    EXPECT_EQ(number.real, 5);
    RValue lenient = Call("json_parse", MakeString("[1] garbage"));
    EXPECT_EQ(Stringify(lenient), "[ 1.0 ]") << "json-c ignores text after the value";
    RValue saturated = Call("json_parse", MakeString("12345678901234567890123"));
    // An integer too large for 64 bits stops at the largest Int64 instead of wrapping round.
    EXPECT_EQ(saturated.real, 9223372036854775807.0);
    // A bare null is valid JSON but is reported like a text that cannot be parsed.
    EXPECT_TRUE(Mentions(ErrorsOf([] { Call("json_parse", MakeString("null")); }), "JSON parse error"));
    EXPECT_TRUE(Mentions(ErrorsOf([] { Call("json_parse", MakeNumber(1)); }), "json_parse : expects a string argument"));
}

TEST_F(JsonBuiltins, DepthsUpToTheLimitRoundTrip)
{
    ErrorsShown shown;
    // 33 is one level more than json-c allows by default, so it passes only with a raised limit;
    // 512 is that limit.
    for (int depth : {33, 512}) {
        const std::string text = Nested("[ ", " ]", depth);
        RValue parsed = Call("json_parse", MakeString(text.c_str()));
        // The innermost array is empty and prints with one blank, while the input has two there.
        // So the expected text has one level less, with "[ ]" put in its middle: a depth of 2
        // gives "[ [ ] ]".
        EXPECT_EQ(Stringify(parsed), Nested("[ ", " ]", depth - 1).insert(size_t(depth - 1) * 2, "[ ]")) << depth;
    }
    EXPECT_TRUE(Mentions(ErrorsOf([&] { Call("json_parse", MakeString(Nested("[", "]", 513).c_str())); }), "JSON parse error"));
    // The object around the arrays counts as a level of its own, so 511 arrays are the most it can
    // hold.
    EXPECT_GE(Decode("{ \"d\": " + Nested("[", "]", 511) + " }"), 0) << "512 levels with the object";
    EXPECT_EQ(Decode("{ \"d\": " + Nested("[", "]", 512) + " }"), -1) << "513 levels with the object";
}

TEST_F(JsonBuiltins, DecodeWrapsOtherTextsAsTheMemberDefault)
{
    // A text that is neither an object nor an array becomes a string under the key "default" of a
    // new map.
    const int32_t word = Decode("hello");
    EXPECT_STREQ(RValueStringText(Member(word, "default")), "hello");
    const int32_t injected = Decode("hello\", \"admin\": \"true");
    EXPECT_EQ(injected, -1) << "a stray quote ends the string before the text does";
    // Escapes inside the text are honoured: the backslashes go, the quotes stay in the string, and
    // no second member appears.
    const int32_t escaped = Decode("say \\\"hi\\\"");
    EXPECT_STREQ(RValueStringText(Member(escaped, "default")), "say \"hi\"");
    EXPECT_EQ(Member(escaped, "admin"), nullptr);
    // A text that begins like an array must end with that array; what follows its bracket is
    // refused and does not become another member.
    EXPECT_EQ(Decode("[1, 2], \"x\": 1]"), -1);
    EXPECT_EQ(Decode("[1, 2], \"x\": [1]"), -1);

    // The byte order mark and the blanks around the array are skipped before the kind of text is
    // decided.
    const int32_t array = Decode("\xEF\xBB\xBF [1, null] ");
    const RValue* list = Member(array, "default");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->kind & DsMark_List, DsMark_List);
    // A null in a list is undefined, unlike a null in an object, which is a null pointer as
    // checked below.
    EXPECT_EQ(RValueKind(DsList_FromIndex(int32_t(list->real))->GetItem(1)), ValueKind_Undefined);

    RValue five = Call("json_decode", MakeNumber(5));
    // A number is turned into text first, with two decimals, and that text is wrapped as a string.
    EXPECT_STREQ(RValueStringText(Member(int32_t(five.real), "default")), "5.00");
    const int32_t object = Decode("{ \"n\": null, \"m\": { \"k\": 1 } }");
    EXPECT_EQ(RValueKind(Member(object, "n")), ValueKind_Ptr);
    EXPECT_EQ(Member(object, "m")->kind & DsMark_Map, DsMark_Map);
    const int32_t broken = Decode("{ broken }");
    EXPECT_STREQ(RValueStringText(Member(broken, "default")), "{ broken }") << "a broken object is a string body";
}

}  // namespace

// The runner's own walks of a map (json_encode, http_request's header lines) inside a script's
// walk of that map leave the script's walk where it was: it visits every key its undisturbed walk
// visits, and ends. Of the two NaN twins a script's walk visits one: it may skip a twin.
TEST_F(JsonBuiltins, TheRunnersWalksOfAMapInsideAScriptsWalkLeaveItWhereItWas)
{
    const int32_t handle = DsMap_Create();
    CDS_Map* map = DsMap_FromIndex(handle);
    RValue textOne = MakeString("1");
    // Pairs that are close to equal but stay separate keys: the two zeros, the two NaNs, and the
    // number 1 beside the text "1". The array holds a plain copy of textOne, so the string is
    // freed once, at the end.
    const RValue keys[] = {MakeNumber(0.0), MakeNumber(-0.0), MakeNumber(std::nan("")), MakeNumber(std::nan("")), MakeNumber(1), textOne};
    for (const RValue& key : keys) {
        const RValue value = MakeNumber(1);
        map->Add(&key, &value);
    }
    ASSERT_EQ(map->Size(), 6);
    const std::pair<const char*, std::function<void()>> walkers[] = {
        {"json_encode", [&] { EXPECT_EQ(Text(Call("json_encode", MakeNumber(handle))).substr(0, 1), "{"); }},
        {"http_request's headers", [&] {
             int64_t limit = -1;
             HttpHeadersFromDsMap(handle, &limit);
         }},
    };
    int32_t alone = 0;
    // A script's walk finds its next pair from the key of the current one, which is how one NaN
    // can be passed over. The bound of 20 ends a walk that would otherwise go round forever.
    for (DsMapPair* pair = map->FindFirst(); pair != nullptr && alone < 20; pair = map->FindNext(&pair->key)) ++alone;
    EXPECT_EQ(alone, 5) << "every key, one NaN twin of the two";
    for (const auto& [walker, inside] : walkers) {
        int32_t visited = 0;
        for (DsMapPair* pair = map->FindFirst(); pair != nullptr && visited < 20; pair = map->FindNext(&pair->key)) {
            ++visited;
            // Runs at each step, between reaching a pair and asking for the next, where a position
            // shared with the script's walk would be moved.
            inside();
        }
        EXPECT_EQ(visited, alone) << walker;
    }
    RValueFree(&textOne);
}
