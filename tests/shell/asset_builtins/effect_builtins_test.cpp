// The effect builtins without an effect to make: the argument-count and FX-value errors with the
// builtins' defaults, an effect name that no description has, and layers that are not found.
#include "asset_test_support.h"

#include "core/arrays/array_results.h"
#include "core/objects/struct_value.h"
#include "error_capture.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/room.h"

#include <string>
#include <vector>

namespace {

// Drives the effect and layer-effect builtins from refused calls up to an effect sitting on a
// room's layer. The first fixture loads the plain test game, which describes no effects, and
// covers error messages, default results and a layer's enabled flag. The derived fixture adds a
// filter description and its shader before loading, so effects can be made, changed, attached and
// removed. Run returns the printed errors together with the result, while Call and Number serve
// where only the value matters.
class EffectBuiltins : public AssetBuiltinTest {
protected:
    void SetUp() override
    {
        AssetBuiltinTest::SetUp();
        LoadGame(AssetGame());
    }

    // The printed errors of the call, and its result.
    std::pair<std::string, RValue> Run(const char* builtin, std::vector<RValue> args)
    {
        // Starts undefined, so a test can tell a builtin that wrote its default from one that
        // wrote nothing.
        RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        const std::string printed = ErrorsOf([&] {
            BuiltinNameScope scope(builtin);
            // The builtin must be registered, since the index found is used unchecked. The effect
            // rows exist only under the new runtime, which the loaded game has.
            BuiltinFunctions.entries[Builtin_FindIndex(builtin)].function(result, nullptr, nullptr, int(args.size()),
                                                                          args.data());
        });
        kept.push_back(result);
        return {printed, result};
    }
};

TEST_F(EffectBuiltins, RefusedArgumentsAreReportedAndGiveTheDefaults)
{
    ErrorsShown shown;
    struct Case {
        const char* builtin;
        std::vector<RValue> args;
        const char* message;
        double result;
    };
    // The default is -1 except for two getters: fx_get_single_layer answers 0 and
    // layer_fx_is_enabled answers 1. The argument count is checked before the FX value:
    // fx_set_parameter with 5 and one more argument complains of the count, and only with four
    // arguments does it complain of the 5.
    const Case cases[] = {
        {"fx_create", {}, "fx_create() - wrong number of arguments", -1},
        {"fx_get_name", {R(5)}, "fx_get_name() - parameter should be an FX object", -1},
        {"fx_get_parameter_names", {R(5)}, "fx_get_parameter_names() - parameter should be an FX object", -1},
        {"fx_get_parameter", {R(5), R(1)}, "fx_get_parameter() - first parameter should be an FX object", -1},
        {"fx_get_parameter", {R(5)}, "fx_get_parameter() - wrong number of arguments", -1},
        {"fx_get_parameters", {R(5)}, "fx_get_parameters() - parameter should be an FX object", -1},
        {"fx_get_single_layer", {R(5)}, "fx_get_single_layer() - parameter should be an FX object", 0},
        {"fx_set_parameter", {R(5), R(1)}, "fx_set_parameter() - wrong number of arguments", -1},
        {"fx_set_parameter", {R(5), R(1), R(2), R(3)}, "fx_set_parameter() - first parameter should be an FX object", -1},
        {"fx_set_parameters", {R(5), R(1)}, "fx_set_parameters() - first parameter should be an FX object", -1},
        {"fx_set_single_layer", {R(5), R(1)}, "fx_set_single_layer() - first parameter should be an FX object", -1},
        {"layer_set_fx", {R(0), R(5)}, "layer_set_fx() - second parameter should be an FX object", -1},
        {"layer_get_fx", {}, "layer_get_fx() - wrong number of arguments", -1},
        {"layer_clear_fx", {}, "layer_clear_fx() - wrong number of arguments", -1},
        {"layer_enable_fx", {R(0)}, "layer_enable_fx() - wrong number of arguments", -1},
        {"layer_fx_is_enabled", {}, "layer_fx_is_enabled() - wrong number of arguments", 1},
    };
    for (const Case& c : cases) {
        const auto [printed, result] = Run(c.builtin, c.args);
        EXPECT_TRUE(Mentions(printed, c.message)) << c.builtin << ": " << printed;
        // Without this check, a result left undefined could pass for the 0 that
        // fx_get_single_layer is expected to give.
        EXPECT_EQ(RValueKind(&result), ValueKind_Number) << c.message;
        EXPECT_EQ(result.real, c.result) << c.message;
    }
}

TEST_F(EffectBuiltins, UnknownEffectsAndMissingLayersAreSilent)
{
    ErrorsShown shown;
    struct Case {
        const char* builtin;
        std::vector<RValue> args;
        double result;
    };
    // Layers are missed both by id and by name. A layer that does not exist still reads as
    // enabled, the same default as for a wrong argument count.
    const Case cases[] = {
        {"fx_create", {String("_no_such_effect")}, -1},
        {"layer_get_fx", {R(987654)}, -1},
        {"layer_get_fx", {String("no_such_layer")}, -1},
        {"layer_clear_fx", {R(987654)}, -1},
        {"layer_enable_fx", {R(987654), R(0)}, -1},
        {"layer_fx_is_enabled", {R(987654)}, 1},
        {"layer_fx_is_enabled", {String("no_such_layer")}, 1},
    };
    for (const Case& c : cases) {
        const auto [printed, result] = Run(c.builtin, c.args);
        EXPECT_EQ(printed, "") << c.builtin;
        EXPECT_EQ(result.real, c.result) << c.builtin;
    }
}

TEST_F(EffectBuiltins, EnablingReadsBackAtOnceAndClearingALayerWithoutEffectIsHarmless)
{
    // The layer builtins look in the current room here, since this test sets no target room.
    CurrentRoom = &room;
    const RoomLayer* layer = LayerCreate(&room, 100, "lay_glow");
    ASSERT_NE(layer, nullptr);
    ErrorsShown shown;
    // The answer is -1 although the call succeeds, so its effect has to be read from the layer
    // itself. The calls switch between the layer's name and its id to cover both forms.
    EXPECT_EQ(Run("layer_enable_fx", {String("lay_glow"), R(0)}).second.real, -1);
    EXPECT_FALSE(layer->effectRequested);
    // What is read back is the request stored on the layer, which changes at once and needs no
    // effect to be present.
    EXPECT_EQ(Run("layer_fx_is_enabled", {R(layer->id)}).second.real, 0) << "read back before the effects step";
    Run("layer_enable_fx", {R(layer->id), R(1)});
    EXPECT_EQ(Run("layer_fx_is_enabled", {String("lay_glow")}).second.real, 1);
    // Switching the flag off and on has not created anything on the layer.
    EXPECT_EQ(layer->proxy, nullptr);
    const auto [printed, result] = Run("layer_clear_fx", {R(layer->id)});
    EXPECT_EQ(printed, "");
    EXPECT_EQ(result.real, -1);
    EXPECT_EQ(Run("layer_get_fx", {R(layer->id)}).second.real, -1);
    // Neither enabling nor clearing enters a layer without an effect in the room's list.
    EXPECT_TRUE(room.effectLayers.empty());
}

// A game with a filter of two parameters (its shader named, never drawn with), whose effects are made, read, set and put on layers.
class FilterBuiltins : public EffectBuiltins {
protected:
    void SetUp() override
    {
        // Calls the grandparent's SetUp, because EffectBuiltins::SetUp would load the plain game,
        // and the description has to be in the game data before the one load.
        AssetBuiltinTest::SetUp();
        Game game = AssetGame();
        game.effectDescriptions = {{"_filter_tint", R"({"name": "_filter_tint", "type": "filter", "parameters": [
            {"name": "g_Strength", "type": "float", "elements": 1, "default": 0.5},
            {"name": "g_Shift", "type": "float", "elements": 1, "default": 2}]})"}};
        // The shader's name is the effect's name followed by "_shader".
        game.shaders.push_back(datafile::Shader{"_filter_tint_shader"});
        LoadGame(game);
    }

    void TearDown() override
    {
        // One test points the layer builtins at room 1. The reset runs while the game is still
        // loaded, as it goes through a builtin, and keeps that choice out of later tests.
        Call("layer_reset_target_room", {});
        EffectBuiltins::TearDown();
    }

    // Makes an effect from the description loaded in SetUp. Call has already put it in kept, so
    // callers must not free it.
    RValue MakeFilter()
    {
        const RValue effect = Call("fx_create", {String("_filter_tint")});
        EXPECT_EQ(RValueKind(&effect), ValueKind_Object);
        return effect;
    }
};

TEST_F(FilterBuiltins, AFiltersParametersAreReadAndSetOneByOneAndAsAStruct)
{
    const RValue effect = MakeFilter();
    EXPECT_EQ(Text("fx_get_name", {effect}), "_filter_tint");
    EXPECT_EQ(ArrayValueLength(&kept.emplace_back(Call("fx_get_parameter_names", {effect}))), 2);
    EXPECT_EQ(Number("fx_get_parameter", {effect, String("g_Strength")}), 0.5);
    Call("fx_set_parameter", {effect, String("g_Strength"), R(3)});
    // The description's default of 0.5 has given way to 3, which the struct round trip below has
    // to preserve.
    EXPECT_EQ(Number("fx_get_parameter", {effect, String("g_Strength")}), 3);

    RValue parameters = Call("fx_get_parameters", {effect});
    ASSERT_EQ(RValueKind(&parameters), ValueKind_Object);
    // An ASSERT, as the next lines dereference the member.
    ASSERT_NE(Struct_FindMember(&parameters, "g_Shift"), nullptr);
    EXPECT_EQ(Struct_FindMember(&parameters, "g_Shift")->real, 2);
    // Edits the struct in place; the new value is then given to the effect by fx_set_parameters,
    // which takes every member of interest from this one struct.
    Struct_FindMember(&parameters, "g_Shift")->real = 9;
    Call("fx_set_parameters", {effect, parameters});
    EXPECT_EQ(Number("fx_get_parameter", {effect, String("g_Shift")}), 9);
    EXPECT_EQ(Number("fx_get_parameter", {effect, String("g_Strength")}), 3) << "the struct's other member as it was";

    EXPECT_EQ(Number("fx_get_single_layer", {effect}), 0);
    Call("fx_set_single_layer", {effect, R(1)});
    EXPECT_EQ(Number("fx_get_single_layer", {effect}), 1);
}

TEST_F(FilterBuiltins, AnEffectGoesOnALayerOfTheTargetRoomAndComesOffAgain)
{
    const RValue effect = MakeFilter();
    // Room 1 is "rm_two". From here on the layer builtins work on it instead of the current room,
    // which is why the list is checked on that room below.
    Call("layer_set_target_room", {R(1)});
    const double layer = Number("layer_create", {R(50), String("lay_tinted")});
    ASSERT_GE(layer, 0);
    Call("layer_set_fx", {String("lay_tinted"), effect});
    // Attached by name and read by id, so both must lead to the same layer.
    const RValue onLayer = Call("layer_get_fx", {R(layer)});
    ASSERT_EQ(RValueKind(&onLayer), ValueKind_Object);
    EXPECT_EQ(Text("fx_get_name", {onLayer}), "_filter_tint");
    const CRoom* target = Room_GetByIndex(1);
    ASSERT_NE(target, nullptr);
    // The room lists the ids of layers that carry an effect: exactly this one, once.
    EXPECT_EQ(target->effectLayers, std::vector<int32_t>{int32_t(layer)});

    ErrorsShown shown;
    EXPECT_EQ(Run("layer_clear_fx", {R(layer)}).first, "");
    // After clearing, the getter gives the number -1 instead of an object, which Number also
    // confirms by kind.
    EXPECT_EQ(Number("layer_get_fx", {R(layer)}), -1);
    EXPECT_TRUE(target->effectLayers.empty());
}

}  // namespace
