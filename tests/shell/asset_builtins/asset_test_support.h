// A fixture for the resource module's builtins: a loaded game of builder-made objects, sprites,
// backgrounds, scripts and rooms, whose scripts run compiled test functions, and calls of the
// builtins through the builtin table as compiled code makes them.
#pragma once

#include "shell/objects/object_test_support.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "script/code/compiled_values.h"
#include "script/code/game_link.h"
#include "script/code/script.h"

#include <initializer_list>
#include <string>
#include <vector>

using datafile::Background;
using datafile::Sprite;

// What the compiled script functions of the test games do; empty does nothing.
inline std::function<void(RValue* result, int32_t argc, RValue** args)> ScriptBody;

inline RValue* CompiledScript(KWObjectBase*, KWObjectBase*, RValue* result, int32_t argc, RValue** args)
{
    if (ScriptBody) ScriptBody(result, argc, args);
    return result;
}
inline RValue* OtherCompiledScript(KWObjectBase*, KWObjectBase*, RValue* result, int32_t, RValue**) { return result; }

// Code 0 runs CompiledScript, code 1 OtherCompiledScript; the codes from 2 run the handlers of
// their index, so the test games' events use codes from 2.
inline std::array<LinkFunctionEntry, HandlerCount> AssetTestFunctions = [] {
    std::array<LinkFunctionEntry, HandlerCount> entries = HandlerEntries;
    entries[0] = {"vsl_Script_move", CompiledScript, nullptr};
    entries[1] = {"vsl_Script_helper", OtherCompiledScript, nullptr};
    return entries;
}();

inline bool FillAssetTestFunctions(GameLink* link)
{
    link->functionTable = AssetTestFunctions.data();
    link->functionCount = HandlerCount;
    return false;
}

class AssetBuiltinTest : public ObjectTest {
protected:
    void TearDown() override
    {
        for (RValue& value : kept) RValueFree(&value);
        ScriptBody = nullptr;
        // A game started here posted the audio system's status event; left queued, it would be
        // delivered in a later test and free that test's map of the same handle.
        AsyncEvents_Clear();
        testing::internal::CaptureStdout();
        Script_Free();
        // As at game end: the methods' cache of scripts by function names the freed scripts.
        CompiledValues_Forget();
        testing::internal::GetCapturedStdout();
        ObjectTest::TearDown();
    }

    // Objects "hero" (parent of "sidekick") and "wall"; sprites "hero" and "spr_ball"; the
    // background "bg_sky"; scripts "move" (stored under its compiled name) and "helper"; rooms
    // "rm_min" and "rm_two", the second with two views; the shader "sh_glow" and one named "rm_two".
    static Game AssetGame()
    {
        Game game = ObjectGame({Named("hero"), Named("wall"), Named("sidekick", 0)});
        game.sprites = {Sprite{.name = "hero"}, Sprite{.name = "spr_ball", .width = 8, .height = 6}};
        game.backgrounds = {Background{.name = "bg_sky"}};
        game.scripts = {datafile::Script{"vsl_Script_move", 0}, datafile::Script{"helper", 1}};
        datafile::Room second{.name = "rm_two"};
        second.views = {datafile::RoomView{.enabled = true, .portX = 4, .portY = 5, .portWidth = 300, .portHeight = 200},
                        datafile::RoomView{}};
        game.rooms.push_back(second);
        game.shaders = {datafile::Shader{"sh_glow"}, datafile::Shader{"rm_two"}};
        return game;
    }

    void LoadGame(const Game& game)
    {
        GameLink_SetFill(FillAssetTestFunctions);
        const LoadResult result = Load(game);
        ASSERT_TRUE(result.Succeeded()) << result.output;
    }

    // Calls the builtin as compiled code does, with a result that starts undefined; the result is
    // kept until the test ends.
    RValue Call(const char* name, std::initializer_list<RValue> arguments, KWObjectBase* self = nullptr)
    {
        std::vector<RValue> args(arguments);
        const int32_t index = Builtin_FindIndex(name);
        EXPECT_GE(index, 0) << name;
        if (index < 0) return RValue_Real(-12345);
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        BuiltinNameScope scope(name);
        BuiltinFunctions.entries[index].function(result, self, nullptr, int(args.size()), args.data());
        kept.push_back(result);
        return result;
    }

    double Number(const char* name, std::initializer_list<RValue> arguments)
    {
        const RValue result = Call(name, arguments);
        EXPECT_EQ(RValueKind(&result), ValueKind_Number) << name;
        return result.real;
    }

    std::string Text(const char* name, std::initializer_list<RValue> arguments)
    {
        const RValue result = Call(name, arguments);
        EXPECT_EQ(RValueKind(&result), ValueKind_String) << name;
        return RValueKind(&result) == ValueKind_String ? RValueStringText(&result) : "";
    }

    // A string value that the test keeps until it ends.
    RValue String(const char* text)
    {
        RValue value{};
        RValueSetString(&value, text);
        kept.push_back(value);
        return value;
    }

    static RValue R(double number) { return RValue_Real(number); }
    static bool IsUndefined(const RValue& value) { return RValueKind(&value) == ValueKind_Undefined; }

    std::vector<RValue> kept;
};
