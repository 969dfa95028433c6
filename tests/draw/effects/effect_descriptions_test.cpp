// Effect descriptions from their JSON texts and from names alone: kinds and shader names,
// parameters with their values, options and the malformed ones left out.
#include "core/objects/global_object.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "data_file_image.h"
#include "datafile/writer.h"
#include "draw/effects/effect_descriptions.h"
#include "error_capture.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

// An absent block gives an empty list, so a comparison with the expected values fails cleanly
// instead of reading through nothing. Only the `real` member is read, so this suits float
// parameters; the tests look at `integer`, `truth` and `text` directly.
std::vector<float> Reals(const EffectValueBlock& block)
{
    std::vector<float> reals;
    if (block)
        for (const EffectValue& value : *block) reals.push_back(value.real);
    return reals;
}

TEST(EffectDescriptions, NamesAloneMakeFiltersOrScriptedEffects)
{
    // The kind follows from the name: the two names with an effect prefix keep their own name as
    // shader name, while `_filter_blur` and the prefixless `sepia` count as filters and get
    // `_shader` appended.
    const struct {
        const char* name;
        int32_t kind;
        const char* shaderName;
    } cases[] = {
        {"effect_glow", EffectKind_Effect, "effect_glow"},
        {"_effect_glow", EffectKind_Effect, "_effect_glow"},
        {"_filter_blur", EffectKind_Filter, "_filter_blur_shader"},
        {"sepia", EffectKind_Filter, "sepia_shader"},
    };
    for (const auto& c : cases) {
        const EffectDescription& description = FX_GetEffectDescription(c.name);
        EXPECT_EQ(description.kind, c.kind) << c.name;
        EXPECT_EQ(description.shaderName, c.shaderName) << c.name;
        // Comparing addresses, not contents, shows that the second lookup hands back the stored
        // description instead of building another, and that the reference taken before it still
        // holds.
        EXPECT_EQ(&FX_GetEffectDescription(c.name), &description) << c.name;
    }
}

TEST(EffectDescriptions, ParametersTakeTheirValuesByTypeAndCount)
{
    // The list mixes the cases that matter: too few values for the count, a plain value where a
    // list is needed, an array of ints, and both spellings of the key, `default` and `defaults`.
    EffectDescription description = FX_ParseDescription(R"({"name": "tint", "displayname": "Tint",
        "type": "filter", "parameters": [
          {"name": "colour", "type": "float", "elements": 4, "defaults": [1, 0.5], "min": [0], "max": 2},
          {"name": "strength", "type": "float", "elements": 1, "default": 2.5},
          {"name": "steps", "type": "int", "elements": 1, "arraysize": 3, "default": [7, 4294967295]},
          {"name": "on", "type": "bool", "elements": 1, "defaults": true},
          {"name": "pattern", "type": "sampler", "elements": 1, "default": "spr_noise", "options": "repeat|filter"}
        ]})");
    EXPECT_EQ(description.name, "tint");
    EXPECT_EQ(description.displayName, "Tint");
    EXPECT_EQ(description.kind, EffectKind_Filter);
    EXPECT_EQ(description.shaderName, "tint_shader");
    ASSERT_EQ(description.parameters.size(), 5u);
    const EffectParameter& colour = description.parameters[0];
    // Two values are given for four elements; the missing ones are filled with 0, and the
    // one-entry `min` is filled up in the same way.
    EXPECT_EQ(Reals(colour.defaults), (std::vector<float>{1, 0.5f, 0, 0}));
    EXPECT_EQ(Reals(colour.min), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_FALSE(colour.max);  // a plain value counts only for a single value
    EXPECT_EQ(Reals(description.parameters[1].defaults), (std::vector<float>{2.5f}));
    const EffectParameter& steps = description.parameters[2];
    ASSERT_TRUE(steps.defaults);
    // One element times an array size of 3 makes three values. Two are given, so the third is 0.
    ASSERT_EQ(steps.defaults->size(), 3u);
    EXPECT_EQ((*steps.defaults)[0].integer, 7);
    // 4294967295 is 2^32 - 1, too large for a signed 32-bit integer; it keeps its bit pattern and
    // reads back as -1.
    EXPECT_EQ((*steps.defaults)[1].integer, -1);
    EXPECT_EQ((*steps.defaults)[2].integer, 0);
    EXPECT_TRUE((*description.parameters[3].defaults)[0].truth);
    const EffectParameter& pattern = description.parameters[4];
    EXPECT_EQ(pattern.type, EffectParameter_Sampler);
    // The description keeps a sampler's default as the text it was given. The options are one
    // text, split at the bar into separate flags.
    EXPECT_EQ((*pattern.defaults)[0].text, "spr_noise");
    EXPECT_TRUE(pattern.repeat);
    EXPECT_TRUE(pattern.filter);
}

TEST(EffectDescriptions, MalformedParametersAreLeftOutWithALine)
{
    // In each list the bad entry stands before the good one, so `kept` can only turn up if parsing
    // goes on after a rejected entry. In the third case the two counts are each modest, but 4
    // times 4097 asks for 16388 values.
    const struct {
        const char* title;
        const char* parameters;
    } cases[] = {
        {"a number", "[3, {\"name\": \"kept\", \"type\": \"float\", \"elements\": 1}]"},
        {"huge elements", "[{\"name\": \"big\", \"type\": \"float\", \"elements\": 99999999999}, "
                          "{\"name\": \"kept\", \"type\": \"float\", \"elements\": 1}]"},
        {"too many values", "[{\"name\": \"big\", \"type\": \"float\", \"elements\": 4, \"arraysize\": 4097}, "
                            "{\"name\": \"kept\", \"type\": \"float\", \"elements\": 1}]"},
        {"negative", "[{\"name\": \"big\", \"type\": \"float\", \"elements\": -1}, "
                     "{\"name\": \"kept\", \"type\": \"float\", \"elements\": 1}]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string text = std::string("{\"name\": \"odd\", \"type\": \"effect\", \"parameters\": ") + c.parameters + "}";
        EffectDescription description;
        std::string console = ErrorsOf([&] { description = FX_ParseDescription(text.c_str()); });
        // The whole output is compared, so exactly one line may be printed for the one bad entry.
        // It names the description, not the parameter.
        EXPECT_EQ(console, "Malformed parameter in filter/effect odd\n");
        ASSERT_EQ(description.parameters.size(), 1u);
        EXPECT_EQ(description.parameters[0].name, "kept");
        EXPECT_EQ(description.kind, EffectKind_Effect);
        EXPECT_EQ(description.shaderName, "odd");
    }
}

// A global variable named after the effect followed by "_info" and holding a text.
void SetGlobal(const char* name, const RValue& value)
{
    // The global object is made once and is not freed here, so later calls and tests in the same
    // process find it in place.
    if (!GlobalObject) GlobalObject_Create(8);
    RValue* cell = GlobalObject->GetOrAddMember(VarName_FindOrAdd(name));
    *cell = value;
    // The test frees its own value right after this call and the lookup still reads the text, so
    // the cell has to hold a share of its own.
    RValueCopy(cell, &value);
}

TEST(EffectDescriptions, AnInfoGlobalsTextDescribesAnEffectWithoutAStoredDescription)
{
    const char* text = R"({"name": "_filter_glow", "type": "filter", "parameters": [
        {"name": "amount", "type": "float", "elements": 1, "default": 3}]})";
    RValue info = RValue_Real(0);
    RValueInitString(&info, text);
    SetGlobal("_filter_glow_info", info);
    RValueFree(&info);
    SetGlobal("_filter_dim_info", RValue_Real(5));  // no text: not a description

    const EffectDescription* glow = nullptr;
    // Nothing is stored under this name yet, so the lookup falls back to the global and prints the
    // text it found, byte for byte. The repeat further down prints nothing, because the first
    // result was kept.
    std::string console = ErrorsOf([&] { glow = &FX_GetEffectDescription("_filter_glow"); });
    EXPECT_EQ(console, std::string("Info string found for filter/effect \"_filter_glow\":\n") + text + "\n");
    ASSERT_EQ(glow->parameters.size(), 1u);
    EXPECT_EQ(Reals(glow->parameters[0].defaults), std::vector<float>{3});
    EXPECT_EQ(glow->shaderName, "_filter_glow_shader");
    EXPECT_EQ(ErrorsOf([&] { FX_GetEffectDescription("_filter_glow"); }), "");  // stored

    const EffectDescription* dim = nullptr;
    // A global holding a number is passed over silently, and the description is then made from the
    // name alone, with no parameters.
    EXPECT_EQ(ErrorsOf([&] { dim = &FX_GetEffectDescription("_filter_dim"); }), "");
    EXPECT_TRUE(dim->parameters.empty());
    EXPECT_EQ(dim->shaderName, "_filter_dim_shader");
}

TEST(EffectDescriptions, TextsThatAreNoObjectGiveEmptyDescriptions)
{
    ErrorsShown shown;
    EffectDescription description;
    // The text breaks off inside a string. Although the name was complete by then, nothing of it
    // is kept.
    std::string console = ErrorsOf([&] { description = FX_ParseDescription(R"({"name": "cut", "type": "fil)"); });
    EXPECT_THAT(console, HasSubstr("JSON parse error"));
    EXPECT_EQ(description.name, "");
    EXPECT_EQ(description.kind, EffectKind_None);
    // This is valid JSON, so there is no parse error to print, but an array is not an object and
    // gives an empty description all the same.
    console = ErrorsOf([&] { description = FX_ParseDescription("[1, 2]"); });
    EXPECT_EQ(console, "");
    EXPECT_EQ(description.kind, EffectKind_None);
}

TEST(EffectDescriptions, TheFedsChunkStoresEachDescriptionUnderItsName)
{
    datafile::Game game = datafile::MinimalGame();
    game.effectDescriptions = {
        {"_filter_wobble", R"({"name": "_filter_wobble", "type": "filter",
                              "parameters": [{"name": "speed", "type": "float", "elements": 1, "default": 3}]})"},
        {"effect_rain", R"({"name": "effect_rain", "type": "effect"})"},
    };
    Image image = datafile::WriteDataFile(game);
    // Validating first tells a fault in the written image apart from a fault in the loader under
    // test.
    std::optional<datafile::DataFileFault> fault = datafile::ValidateDataFile(image);
    ASSERT_FALSE(fault) << fault->Message();
    DataImageReader reader(image.data(), uint32_t(image.size()), ReaderChunkOf(image, "FEDS"));
    FX_LoadChunk(reader);
    const EffectDescription& wobble = FX_GetEffectDescription("_filter_wobble");
    EXPECT_EQ(wobble.shaderName, "_filter_wobble_shader");
    // The name alone would give the same kind and shader name, so the parameter with its default
    // of 3 is the proof that the stored text was used.
    ASSERT_EQ(wobble.parameters.size(), 1u);
    EXPECT_EQ(Reals(wobble.parameters[0].defaults), (std::vector<float>{3}));
    EXPECT_EQ(FX_GetEffectDescription("effect_rain").kind, EffectKind_Effect);

    Image damaged = image;
    // Only the copy is damaged: the second word of the chunk's data is overwritten, and the loader
    // must refuse the value with an exception.
    PutU32(damaged, ChunkOf(damaged, "FEDS").data + 4, 0x10000000u);
    DataImageReader bad(damaged.data(), uint32_t(damaged.size()), ReaderChunkOf(damaged, "FEDS"));
    EXPECT_THROW(FX_LoadChunk(bad), DataFileError);
}

}  // namespace
