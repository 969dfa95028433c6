// The asset tags: the TAGS chunk of a builder-made game (a record naming a copied text, a repeated
// key, script keys by id), the tag builtins' run-time changes and queries, a game without TAGS,
// keys that would alias other assets, and the builtins' argument errors and list messages.
#include "asset_test_support.h"

#include "core/arrays/array_results.h"
#include "core/arrays/ref_dynamic_array.h"
#include "error_capture.h"
#include "shell/asset_builtins/asset_lookup.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using datafile::AssetTags;
using datafile::TagKey;

// The tests run on two games: TaggedGame carries a TAGS chunk, while the plain AssetGame has its
// tags added at run time. Texts builds script arrays for the arguments; Strings and Numbers turn
// returned arrays into standard containers for comparison.
class TagBuiltins : public AssetBuiltinTest {
protected:
    // Objects hero 0, wall 1, sidekick 2; sprites hero 0, spr_ball 1; scripts move 100000, helper 100001.
    static Game TaggedGame()
    {
        Game game = AssetGame();
        datafile::Tags tags{.tags = {"enemy", "boss", "a", "b"}};
        // TagKey takes the type first and the index second, the reverse of the builtins' argument
        // order. The types used here are 0 for objects, 1 for sprites and 6 for scripts. Key (0,
        // 1) appears twice on purpose, and "flying" is given only as a copied text.
        tags.assets = {
            AssetTags{.key = TagKey(1, 1), .tags = {"enemy"}},
            AssetTags{.key = TagKey(0, 0), .tags = {"enemy", "boss", "enemy"}},
            AssetTags{.key = TagKey(6, 100000), .tags = {"boss"}},
            AssetTags{.key = TagKey(1, 0), .copiedTags = {"boss", "flying"}},
            AssetTags{.key = TagKey(0, 1), .tags = {"a"}},
            AssetTags{.key = TagKey(0, 1), .tags = {"b"}},
        };
        game.tags = tags;
        return game;
    }

    // An array of the texts; with none, an empty array as a script's [] makes it, without element
    // storage.
    RValue Texts(std::initializer_list<const char*> texts)
    {
        RValue array{};
        CreateArray(&array, 0);
        for (const char* text : texts) {
            RValue element{};
            RValueSetString(&element, text);
            ArrayAppend(&array, &element);
            // The local element is released after each append, so the array has to hold the text
            // by itself from here on.
            RValueFree(&element);
        }
        // RValue is a plain aggregate, so the returned value shares its array with the entry in
        // kept. Callers must not free it themselves.
        kept.push_back(array);
        return array;
    }

    std::vector<std::string> Strings(const RValue& array)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < ArrayValueLength(&array); ++i) {
            const RValue* element = &array.array->elements[i];
            // An element that is not a string is written out as a number, such as 1.000000, so a
            // wrong kind shows up in the failed comparison.
            out.push_back(RValueKind(element) == ValueKind_String ? RValueStringText(element) : std::to_string(element->real));
        }
        return out;
    }

    std::multiset<double> Numbers(const RValue& array)
    {
        // A multiset ignores the order of the results but still counts duplicates, so an asset
        // listed twice fails the comparison.
        std::multiset<double> out;
        for (int32_t i = 0; i < ArrayValueLength(&array); ++i) out.insert(array.array->elements[i].real);
        return out;
    }
};

TEST_F(TagBuiltins, TheChunksTagsAreReadByText)
{
    LoadGame(TaggedGame());
    struct Case {
        RValue asset;
        const char* tag;
        // Without a value the builtin gets two arguments and must find the type from the asset's
        // name. A numeric asset carries no type, so those cases give one.
        std::optional<double> type;
        double has;
    };
    const Case cases[] = {
        {String("spr_ball"), "enemy", std::nullopt, 1},
        {String("hero"), "boss", std::nullopt, 1},  // the object: objects come first
        {R(0), "boss", 1, 1},                       // the sprite's record named a copy of "boss"
        {R(0), "flying", 1, 1},                     // a copied text the tag list lacks
        {R(1), "a", 0, 0},                          // the later record of the key replaced it
        {R(1), "b", 0, 1},
        {String("move"), "boss", std::nullopt, 1},  // scripts are keyed by id
        {R(100000), "boss", 6, 1},
        {R(1), "boss", 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args{c.asset, String(c.tag)};
        if (c.type) args.push_back(R(*c.type));
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        // The number of arguments varies by case, which a fixed braced list cannot express, so the
        // table entry is called directly with a vector's data.
        BuiltinFunctions.entries[Builtin_FindIndex("asset_has_tags")].function(result, nullptr, nullptr, int(args.size()),
                                                                               args.data());
        EXPECT_EQ(result.real, c.has) << c.tag << " " << (c.type ? *c.type : -1);
    }
    EXPECT_EQ(Strings(Call("asset_get_tags", {String("hero")})), (std::vector<std::string>{"enemy", "boss"}))
        << "a tag repeated within a record is kept once";
    EXPECT_EQ(Numbers(Call("tag_get_asset_ids", {String("enemy"), R(1)})), (std::multiset<double>{1}));
    // Type -1 asks for every type: object 0 and sprite 1 both carry "enemy". The returned ids do
    // not say which type they belong to.
    EXPECT_EQ(Numbers(Call("tag_get_asset_ids", {String("enemy"), R(-1)})), (std::multiset<double>{0, 1}));
    const std::vector<std::string> names = Strings(Call("tag_get_assets", {String("boss")}));
    // "hero" is expected twice, once for the object and once for the sprite of that name. The
    // third holder of "boss" is script 100000.
    EXPECT_EQ(std::multiset<std::string>(names.begin(), names.end()),
              (std::multiset<std::string>{"hero", "hero", Asset_GetName(100000, AssetType_Script)}));
}

TEST_F(TagBuiltins, RunTimeChangesFollowTheTagLists)
{
    LoadGame(AssetGame());
    const RValue wall = String("wall");
    // The result tells whether anything was added: the first call adds "a" once and gives 1, the
    // same call again finds nothing new and gives 0.
    EXPECT_EQ(Number("asset_add_tags", {wall, Texts({"a", "a"})}), 1);
    EXPECT_EQ(Number("asset_add_tags", {wall, Texts({"a", "a"})}), 0);
    EXPECT_EQ(Number("asset_add_tags", {wall, String("")}), 0) << "an empty text is no tag";
    EXPECT_EQ(Number("asset_add_tags", {wall, Texts({"b", "c"})}), 1);
    struct Case {
        const char* builtin;
        RValue asset;
        RValue tags;
        double expected;
    };
    const RValue hero = String("hero");
    Number("asset_add_tags", {String("never"), String("x")});
    // An empty list separates the two queries. Having all of no tags is true for wall, which has a
    // tag list, but false for hero, which has none; having any of no tags is false for both.
    const Case cases[] = {
        {"asset_has_tags", wall, Texts({}), 1},
        {"asset_has_any_tag", wall, Texts({}), 0},
        {"asset_has_tags", hero, Texts({}), 0},
        {"asset_has_any_tag", hero, Texts({}), 0},
        {"asset_has_tags", wall, Texts({"a", "never given"}), 0},
        {"asset_has_any_tag", wall, Texts({"a", "never given"}), 1},
        {"asset_has_tags", wall, Texts({"a", "c"}), 1},
        {"asset_has_tags", wall, Texts({"a", "x"}), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Number(c.builtin, {c.asset, c.tags}), c.expected) << c.builtin << " " << ArrayValueLength(&c.tags);
    EXPECT_EQ(Number("asset_remove_tags", {wall, String("a")}), 1);
    // The comparison is order-sensitive. The tags were added as a, b, c, and after "a" is removed
    // the last one, "c", stands in its place, so removal does not keep the order.
    EXPECT_EQ(Strings(Call("asset_get_tags", {wall})), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(Number("asset_remove_tags", {wall, String("a")}), 0);
    EXPECT_EQ(Number("asset_clear_tags", {hero}), 0) << "never had tags";
    EXPECT_EQ(Number("asset_clear_tags", {wall}), 1);
    EXPECT_EQ(Number("asset_has_any_tag", {wall, Texts({"b", "c"})}), 0);
    // Index 1 with type 0 is wall again. Clearing gives 1 for a key that has a list, even an empty
    // one, whereas hero, which never had a list, gave 0 above.
    EXPECT_EQ(Number("asset_clear_tags", {R(1), R(0)}), 1) << "the cleared list stays";
    // A script is tagged here by id and type, then looked up by name alone, so both routes must
    // lead to the same key.
    EXPECT_EQ(Number("asset_add_tags", {R(100001), String("s"), R(6)}), 1);
    EXPECT_EQ(Number("asset_has_tags", {String("helper"), String("s")}), 1) << "by name and by id one key";
}

TEST_F(TagBuiltins, AGameWithoutTagsAnswersEveryDefault)
{
    LoadGame(AssetGame());
    const RValue hero = String("hero");
    EXPECT_EQ(Number("asset_has_tags", {hero, String("a")}), 0);
    EXPECT_EQ(Number("asset_has_any_tag", {hero, String("a")}), 0);
    EXPECT_EQ(Number("asset_remove_tags", {hero, String("a")}), 0);
    EXPECT_EQ(Number("asset_clear_tags", {hero}), 0);
    // emplace_back returns a reference to the stored value, which gives ArrayValueLength an
    // address to read and leaves the array in kept.
    EXPECT_EQ(ArrayValueLength(&kept.emplace_back(Call("asset_get_tags", {hero}))), 0);
    EXPECT_EQ(ArrayValueLength(&kept.emplace_back(Call("tag_get_asset_ids", {String("a"), R(-1)}))), 0);
    EXPECT_EQ(ArrayValueLength(&kept.emplace_back(Call("tag_get_assets", {String("a")}))), 0);
}

TEST_F(TagBuiltins, AnotherVersionOfTheChunkLeavesNoTags)
{
    Game game = TaggedGame();
    // The game still holds all its tag records; only the version number differs from the expected
    // 1.
    game.tags->version = 2;
    GameLink_SetFill(FillAssetTestFunctions);
    // Load is called directly because the test needs the printed output as well as the outcome. An
    // unknown version is reported, yet the load must still succeed.
    const LoadResult result = Load(game);
    ASSERT_TRUE(result.Succeeded()) << result.output;
    EXPECT_TRUE(Mentions(result.output, "unknown TAGS_VERSION:2 expected:1\n")) << result.output;
    // The file gave spr_ball the tag "enemy", so 0 here shows that the chunk's records were
    // dropped. The add that follows must work all the same.
    EXPECT_EQ(Number("asset_has_tags", {String("spr_ball"), String("enemy")}), 0);
    EXPECT_EQ(Number("asset_add_tags", {String("spr_ball"), String("enemy")}), 1) << "the maps exist";
}

TEST_F(TagBuiltins, KeysThatWouldAliasAnotherAssetAreRefused)
{
    LoadGame(AssetGame());
    struct Case {
        double index;
        double type;
    };
    // 16777217 is 2^24 + 1, which cut to 24 bits becomes 1, and 257 cut to eight bits becomes 1
    // too. Either would then name sprite 1, which is checked after the loop. The other cases are a
    // negative index, a negative type and type 13.
    for (const Case& c : {Case{16777217, 1}, Case{-1, 1}, Case{1, 257}, Case{1, 13}, Case{1, -1}}) {
        EXPECT_EQ(Number("asset_add_tags", {R(c.index), String("t"), R(c.type)}), 0) << c.index << " " << c.type;
    }
    EXPECT_EQ(Number("asset_has_tags", {R(1), String("t"), R(1)}), 0) << "sprite 1 took no tag";
    EXPECT_EQ(Number("asset_add_tags", {String("no such asset"), String("t")}), 0);
    // This is the accepted edge: 16777215 is 2^24 - 1, the largest 24-bit index, and type 12 is
    // just below the refused 13. Reading the id back shows that it was stored uncut.
    EXPECT_EQ(Number("asset_add_tags", {R(16777215), String("t"), R(12)}), 1);
    EXPECT_EQ(Numbers(Call("tag_get_asset_ids", {String("t"), R(12)})), (std::multiset<double>{16777215}));
}

TEST_F(TagBuiltins, ArgumentErrorsAndListMessages)
{
    LoadGame(AssetGame());
    ErrorsShown shown;
    struct Case {
        const char* builtin;
        std::vector<RValue> args;
        const char* message;
    };
    // An asset given by number needs a type argument, one given by name does not, which is why the
    // cases about tag lists use "hero". The texts are matched as printed: those for asset_has_tags
    // say asset_has_tag, and so does the list message of asset_has_any_tag.
    const Case cases[] = {
        {"asset_add_tags", {R(3), String("a")}, "asset_add_tags() - asset type argument is required"},
        {"asset_add_tags", {R(3)}, "asset_add_tags() - wrong number of arguments"},
        {"asset_remove_tags", {R(3), String("a")}, "asset_remove_tags() - asset type argument is required"},
        {"asset_has_tags", {R(3), String("a"), R(1), R(1)}, "asset_has_tag() - wrong number of arguments"},
        {"asset_has_tags", {R(3), String("a")}, "asset_has_tag() - asset type argument is required"},
        {"asset_has_any_tag", {R(3), String("a")}, "asset_has_any_tag() - asset type argument is required"},
        {"asset_clear_tags", {R(3)}, "asset_clear_tags() - asset type argument is required"},
        {"asset_get_tags", {R(3)}, "asset_get_tags() - asset type argument is required"},
        {"asset_get_tags", {}, "asset_get_tags() - wrong number of arguments"},
        {"tag_get_asset_ids", {String("a")}, "tag_get_asset_ids() - wrong number of arguments"},
        {"tag_get_assets", {}, "tag_get_assets() - wrong number of arguments"},
        {"asset_add_tags", {String("hero"), R(4)}, "asset_add_tags: parameter 2 should be string or array of strings\n"},
        {"asset_has_any_tag", {String("hero"), R(4)}, "asset_has_tag: parameter 2 should be string or array of strings\n"},
        {"tag_get_assets", {R(4)}, "tag_get_assets: parameter 1 should be string or array of strings\n"},
    };
    for (const Case& c : cases) {
        // The cases are const, while the builtin takes a pointer to arguments it may change, so
        // each call works on a copy.
        std::vector<RValue> args = c.args;
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        const std::string printed = ErrorsOf([&] {
            // The scope covers just this call and ends with the lambda, before the next builtin's
            // name is set.
            BuiltinNameScope scope(c.builtin);
            BuiltinFunctions.entries[Builtin_FindIndex(c.builtin)].function(result, nullptr, nullptr, int(args.size()),
                                                                            args.data());
        });
        EXPECT_TRUE(Mentions(printed, c.message)) << c.builtin << ": " << printed;
        const bool isArray = RValueKind(&result) == ValueKind_Array;
        // After an error the script still gets a usable answer: an empty array from the builtins
        // that return lists, 0 from the others.
        EXPECT_TRUE(isArray ? ArrayValueLength(&result) == 0 : result.real == 0) << c.message;
        kept.push_back(result);
    }
}

}  // namespace
