// The script builtins: names of scripts, builtins and methods, and running scripts and builtins by
// id with the arguments the caller keeps, the offsets and counts script_execute_ext takes from its
// array, and fixed-count builtins called with too few arguments.
#include "asset_test_support.h"

#include "core/arrays/array_results.h"
#include "core/errors/script_error.h"
#include "core/methods/script_ref.h"
#include "core/runtime/startup_settings.h"
#include "error_capture.h"
#include "script/code/compiled_calls.h"
#include "script/code/compiled_values.h"
#include "shell/frame/room_change.h"

#include <string>

// Looks up and runs scripts through the script builtins, with ScriptBody standing behind the
// compiled scripts so that a test sees exactly what a call passed on. The body writes its
// arguments as text into received and returns ten times their count, which lets both directions of
// a call be checked. Ids from 100000 name scripts, here "move" and "helper", and small ids name
// entries of the builtin table. The second fixture drives the same path from a create event while
// a game starts.
class ScriptBuiltins : public AssetBuiltinTest {
protected:
    void SetUp() override
    {
        AssetBuiltinTest::SetUp();
        LoadGame(AssetGame());
        // The capture keeps the output of Script_Prepare out of the log. It must be closed before
        // the assertion, which returns from SetUp on failure.
        testing::internal::CaptureStdout();
        const bool prepared = Script_Prepare();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(prepared);
        // Clearing first makes a call without arguments leave received empty, which differs from
        // the "not called" it starts with. Numbers are cut to whole ones, so 5.0 is recorded as
        // "5".
        ScriptBody = [this](RValue* result, int32_t argc, RValue** args) {
            received.clear();
            for (int32_t i = 0; i < argc; ++i) {
                const RValue* value = args[i];
                received.push_back(RValueKind(value) == ValueKind_String ? RValueStringText(value)
                                                                        : std::to_string(int(value->real)));
            }
            *result = RValue_Real(argc * 10);
        };
    }

    // The value put into kept and the one returned refer to the same array, so tests pass it on
    // without freeing it.
    RValue Array123()
    {
        RValue array{};
        CreateArray(&array, 3, 1.0, 2.0, 3.0);
        kept.push_back(array);
        return array;
    }

    std::vector<std::string> received{"not called"};
};

TEST_F(ScriptBuiltins, NamesOfScriptsBuiltinsAndMissingIds)
{
    struct Case {
        double id;
        std::string name;
    };
    // The two scripts have ids 100000 and 100001, so 100002 is past the end and undefined. 99999
    // lies below the script ids yet names no builtin, and gets the different answer "<unknown>".
    for (const Case& c : {Case{100000, "move"}, Case{100001, "helper"}, Case{3, BuiltinFunctions.entries[3].name},
                          Case{99999, "<unknown>"}, Case{-1, "<undefined>"}, Case{100002, "<undefined>"}})
        EXPECT_EQ(Text("script_get_name", {R(c.id)}), c.name) << c.id;
    EXPECT_EQ(Number("script_exists", {R(100001)}), 1);
    EXPECT_EQ(Number("script_exists", {R(1)}), 1) << "an index counts as well as an id";
    EXPECT_EQ(Number("script_exists", {R(100002)}), 0);
}

TEST_F(ScriptBuiltins, AMethodIsNamedAfterTheScriptOfItsFunction)
{
    RValue method{};
    // The method carries only a function; its name is found by matching that function to the
    // script that owns it.
    MakeMethod(&method, OtherCompiledScript, nullptr);
    kept.push_back(method);
    EXPECT_EQ(Text("script_get_name", {method}), "helper");
    EXPECT_STREQ(static_cast<CScriptRef*>(method.object)->name, "helper") << "kept for the next call";
    RValue anonymous{};
    // This function belongs to no script, so the lookup has no name to give and answers undefined,
    // not a text.
    MakeMethod(&anonymous, [](KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) { return result; }, nullptr);
    kept.push_back(anonymous);
    EXPECT_TRUE(IsUndefined(Call("script_get_name", {anonymous})));
}

TEST_F(ScriptBuiltins, ExecuteRunsTheScriptWithTheRemainingArgumentsAndGivesItsResult)
{
    // The script id itself is not passed on, so the body sees no arguments and returns 0 * 10.
    EXPECT_EQ(Number("script_execute", {R(100000)}), 0);
    EXPECT_TRUE(received.empty()) << "called with no arguments";
    const RValue text = String("kept by the caller");
    EXPECT_EQ(Number("script_execute", {R(100000), text, R(5)}), 20);
    EXPECT_EQ(received, (std::vector<std::string>{"kept by the caller", "5"}));
    EXPECT_STREQ(RValueStringText(&text), "kept by the caller");
    EXPECT_EQ(text.text->referenceCount, 1) << "the callee's copy was released, the caller's not";
}

TEST_F(ScriptBuiltins, ExecuteExtTakesTheArrayFromTheOffsetForTheCount)
{
    struct Case {
        std::vector<double> extra;  // offset, then count
        std::vector<std::string> expected;
    };
    // Without extras the whole array is passed, and without a count everything from the offset on:
    // offset 1 gives 2 and 3. An offset equal to the length, 3, is allowed and passes nothing, as
    // does a negative count.
    for (const Case& c : {Case{{}, {"1", "2", "3"}}, Case{{1}, {"2", "3"}}, Case{{1, 1}, {"2"}}, Case{{3}, {}},
                          Case{{0, -4}, {}}}) {
        // Reset for each case, so an empty list proves that the script ran without arguments and
        // was not skipped.
        received = {"not called"};
        std::vector<RValue> args{R(100000), Array123()};
        for (double value : c.extra) args.push_back(R(value));
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        BuiltinFunctions.entries[Builtin_FindIndex("script_execute_ext")].function(result, nullptr, nullptr,
                                                                                   int(args.size()), args.data());
        EXPECT_EQ(received, c.expected) << c.extra.size();
    }
}

TEST_F(ScriptBuiltins, RefusedCallsAreReported)
{
    ErrorsShown shown;
    struct Case {
        const char* builtin;
        std::vector<RValue> args;
        const char* message;
    };
    // 99999 is refused like 100002, although script_get_name answers differently for them. Offset
    // 4 is refused because the array has three elements and only 0 to 3 are accepted. The message
    // about the array counts arguments from 1, so the value 5 is argument 2.
    const Case cases[] = {
        {"script_execute", {}, "script_execute() - wrong number of arguments"},
        {"script_execute", {R(100002)}, "Trying to execute non-existing script."},
        {"script_execute", {R(99999)}, "Trying to execute non-existing script."},
        {"script_execute_ext", {R(100000), Array123(), R(4)}, "array base offset 4 is out of range 0..3"},
        {"script_execute_ext", {R(100000), R(5)}, "script_execute_ext : argument 2 is not an array"},
    };
    for (const Case& c : cases) {
        received = {"not called"};
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        std::vector<RValue> args = c.args;
        const std::string printed = ErrorsOf([&] {
            // The function is called straight from the table, so the scope gives the name of the
            // running builtin for the length of the call.
            BuiltinNameScope scope(c.builtin);
            BuiltinFunctions.entries[Builtin_FindIndex(c.builtin)].function(result, nullptr, nullptr, int(args.size()),
                                                                            args.data());
        });
        EXPECT_TRUE(Mentions(printed, c.message)) << printed;
        // The result was undefined before the call and must stay so, and the script must not have
        // run.
        EXPECT_TRUE(IsUndefined(result)) << c.message;
        EXPECT_EQ(received, std::vector<std::string>{"not called"}) << c.message;
    }
}

// The builtin reads both of its arguments; the missing one is undefined, which its getter
// reports under the builtin's own name.
TEST_F(ScriptBuiltins, AFixedCountBuiltinCalledWithTooFewArgumentsReadsUndefined)
{
    ErrorsShown shown;
    // The index in the builtin table serves directly as the id for script_execute.
    const double ancestor = Builtin_FindIndex("object_is_ancestor");
    RValue result{};
    const std::string printed = ErrorsOf([&] { result = Call("script_execute", {R(ancestor), R(2)}); });
    EXPECT_TRUE(Mentions(printed, "object_is_ancestor")) << printed;
    EXPECT_EQ(Number("script_execute", {R(ancestor), R(2), R(0)}), 1) << "sidekick's parent is hero";
}

// A create event of an instance in the first room, run as the game starts, finds a script by
// name and runs it, through the builtin calls of compiled code, with a string the event keeps.
class ScriptFromCreateEvent : public AssetBuiltinTest {
protected:
    // kept_ is freed only after the game has ended, and before the base fixture is taken down.
    void TearDown() override
    {
        EndGame();
        PersistentCarryOver_Free();
        Startup.running = false;
        RValueFree(&kept_);
        AssetBuiltinTest::TearDown();
    }

    // A member and not a local of the handler, because its text and reference count are read after
    // the event has returned.
    RValue kept_{};
};

TEST_F(ScriptFromCreateEvent, TheCallersStringOutlivesTheScriptRun)
{
    Game game = ObjectGame({Object{.name = "starter", .events = {{EventType_Create, 0, 2}}}});
    // The script is stored under a longer name, but the event finds it as "move".
    game.scripts = {datafile::Script{"vsl_Script_move", 0}};
    // The instance id appears twice, in the room's list and in its instance layer, and the two
    // must match.
    game.rooms[0]->instances = {datafile::RoomInstance{.object = 0, .id = 100001}};
    game.rooms[0]->layers = {datafile::Layer{.name = "Instances", .id = 1, .content = datafile::LayerInstances{{100001}}}};
    LoadGame(game);
    testing::internal::CaptureStdout();
    const bool prepared = Script_Prepare();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(prepared);
    std::string seen;
    double ran = 0;
    ScriptBody = [&](RValue* result, int32_t argc, RValue** args) {
        // Stays empty unless exactly one string arrives, so a wrong count or kind fails the
        // comparison below.
        seen = argc == 1 && RValueKind(args[0]) == ValueKind_String ? RValueStringText(args[0]) : "";
        *result = RValue_Real(42);
    };
    // Slot 2 matches the create event of "starter". The id found by asset_get_index goes unchanged
    // into script_execute as its first argument; the name is no longer needed by then and is freed
    // in between.
    Handlers[2] = [&](CInstance* self, CInstance*) {
        RValue name{};
        RValueSetString(&name, "move");
        RValue* lookup[] = {&name};
        RValue id{};
        CallBuiltinByIndex(self, self, &id, 1, Builtin_FindIndex("asset_get_index"), lookup);
        RValueFree(&name);
        RValueSetString(&kept_, "the caller's");
        RValue* arguments[] = {&id, &kept_};
        RValue result{};
        CallBuiltinByIndex(self, self, &result, 2, Builtin_FindIndex("script_execute"), arguments);
        ran = result.real;
    };
    ObjectLists_Rebuild();
    // The create event runs inside GameStartup, so the handler, the script body and the event
    // lists must be in place before it.
    Startup.running = true;
    testing::internal::CaptureStdout();
    GameStartup();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ran, 42);
    EXPECT_EQ(seen, "the caller's");
    ASSERT_EQ(RValueKind(&kept_), ValueKind_String);
    EXPECT_STREQ(RValueStringText(&kept_), "the caller's");
    // One reference left means the call gave back whatever it took and did not release the
    // caller's own.
    EXPECT_EQ(kept_.text->referenceCount, 1);
}
