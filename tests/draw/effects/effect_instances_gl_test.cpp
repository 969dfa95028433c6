// Effect instances on OpenGL, headless, over an SHDR chunk the builder wrote: a filter named after a
// layer finds its shader, its host's members start at the parameters' defaults, parameters are
// set by name only, the host's methods run through FX_CallMethod, and the collector frees both.
#include "core/gc/garbage_collector.h"
#include "core/methods/method_call.h"
#include "core/objects/struct_value.h"
#include "core/text/shared_text.h"
#include "core/values/value_conversion.h"
#include "data_file_image.h"
#include "datafile/writer.h"
#include "draw/effects/effect_instances.h"
#include "draw/effects/layer_effect_values.h"
#include "gfx/device/graphics_frame.h"
#include "gfx/state/shaders.h"
#include "gfx/support/builtin_call_support.h"
#include "gfx/support/gl_graphics_support.h"

namespace {

// Of the five matrices in the block only the last, index 4, is used to place the vertex.
const char kVertex[] = R"(#version 330 core
layout(std140) uniform Matrices_vs0 { mat4 vl_Matrices[5]; };
in vec2 TEXCOORD0;
in vec4 COLOR0;
in vec3 POSITION0;
out vec2 uv;
void main() { gl_Position = vl_Matrices[4] * vec4(POSITION0, 1.0); uv = TEXCOORD0; }
)";

// The shader declares `tint` and `vl_pTime` but neither `strength` nor `vl_vTime`; the tests rely
// on both the hits and the misses. Multiplying the time by 0.0 reads the uniform without changing
// the colour.
const char kPixel[] = R"(#version 330 core
layout(std140) uniform Filter_ps0 { vec4 tint; float vl_pTime; };
uniform sampler2D gm_BaseTexture_s0;
in vec2 uv;
out vec4 result;
void main() { result = texture(gm_BaseTexture_s0, uv) * tint + vec4(vl_pTime * 0.0); }
)";

// Each test starts with one loaded filter shader and a clock it sets by hand, but with no
// description stored by the fixture: a test stores its own under `_filter_x` before creating an
// instance.
class GlEffectInstances : public GlGraphicsTest<32, true> {
protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        datafile::Game game = datafile::MinimalGame();
        // The name is what a filter called `_filter_x` derives for its shader, and it is the only
        // link between the two.
        game.shaders = {datafile::Shader{"_filter_x_shader", 2, {"in_Position"}, datafile::ShaderStageSource{kVertex},
                                         datafile::ShaderStageSource{kPixel}}};
        image_ = datafile::WriteDataFile(game);
        DataImageReader reader(image_.data(), uint32_t(image_.size()), ReaderChunkOf(image_, "SHDR"));
        Shader_LoadChunk(reader);
        // With the test's clock in place, the time a filter counts depends only on the values the
        // test assigns.
        GR_Frame_SetClock({TestClock::Now, TestClock::Sleep});
    }
    void TearDown() override
    {
        // The collector goes first because a filter host points to its shader; the shaders are
        // freed only once no host is left, and the base fixture closes down last.
        GC_CollectAll();
        Shader_FreeAll();
        GlGraphicsTest::TearDown();
    }

    static double Member(KWObjectBase* host, const char* name)
    {
        // A missing member reads as -999, which no test expects, so it can't be mistaken for a
        // real value such as the -1 of a sprite that wasn't found.
        RValue* member = host->FindMemberByName(name);
        return member ? RValueToReal(member) : -999.0;
    }

    Image image_;
};

TEST_F(GlEffectInstances, AFilterNamedAfterALayerRunsItsShaderWithTheDefaultsAsMembers)
{
    FX_StoreDescription("_filter_x", FX_ParseDescription(R"({"name": "_filter_x", "type": "filter", "parameters": [
        {"name": "tint", "type": "float", "elements": 4, "defaults": [1, 0.5]},
        {"name": "strength", "type": "float", "elements": 1, "default": 2.5},
        {"name": "pattern", "type": "sampler", "elements": 1, "default": "no_such_sprite"}]})"));
    EffectInstance* instance = FX_CreateEffectInstance("_filter_x");
    ASSERT_NE(instance, nullptr);
    // The value is wrapped by hand: it starts as a number, then gets the object pointer and the
    // matching kind, and both must be set for it to count as an object.
    RValue value = RValue_Real(0);
    value.object = instance;
    value.kind = ValueKind_Object;
    EXPECT_EQ(FX_GetEffectInstance(&value), instance);
    KWObjectBase* host = FX_GetFilterHost(&value);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->objectKind, ObjectKind_FilterHost);
    auto* filter = static_cast<FilterHost*>(host);
    EXPECT_STREQ(filter->shader->name, "_filter_x_shader");
    // An index of 0 or more means that the shader has the uniform, and -1 that it does not. A
    // missing uniform does not stop the instance from being created.
    EXPECT_GE(filter->uniforms[FilterUniform_PTime], 0);
    EXPECT_EQ(filter->uniforms[FilterUniform_VTime], -1);
    EXPECT_GE(filter->parameterUniforms[0], 0);
    EXPECT_EQ(filter->parameterUniforms[1], -1);  // strength: not in the shader

    EXPECT_EQ(Numbers(*host->FindMemberByName("tint")), (std::vector<float>{1, 0.5f, 0, 0}));
    EXPECT_EQ(Member(host, "strength"), 2.5);
    // The default names a sprite that doesn't exist, so the member is present and holds -1.
    EXPECT_EQ(Member(host, "pattern"), -1.0);
    EXPECT_EQ(Member(host, "vlAffectsSingleLayerOnly"), 0.0);

    const RValue three = RValue_Real(3);
    // An undeclared name is refused and must leave no member behind on the host.
    EXPECT_FALSE(FX_SetParameter(instance, "speed", &three));
    EXPECT_EQ(host->FindMemberByName("speed"), nullptr);
    EXPECT_TRUE(FX_SetParameter(instance, "strength", &three));
    EXPECT_EQ(Member(host, "strength"), 3.0);

    // The first step only sets the starting point, whatever the clock shows; the second adds
    // 5250000 - 5000000 = 250000.
    TestClock::now = 5000000;
    FX_CallMethod(host, "step", 0, nullptr);
    TestClock::now = 5250000;
    FX_CallMethod(host, "step", 0, nullptr);
    EXPECT_EQ(filter->elapsed, 250000);
    // An unknown method name has to be ignored; the check is that the call returns normally.
    FX_CallMethod(host, "no_such_method", 0, nullptr);
}

TEST_F(GlEffectInstances, ParametersAreReadAsAStructAsNamesAndOneByOne)
{
    FX_StoreDescription("_filter_x", FX_ParseDescription(R"({"name": "_filter_x", "type": "filter", "parameters": [
        {"name": "tint", "type": "float", "elements": 4, "defaults": [1, 0.5]},
        {"name": "strength", "type": "float", "elements": 1, "default": 2.5},
        {"name": "pattern", "type": "sampler", "elements": 1}]})"));
    EffectInstance* instance = FX_CreateEffectInstance("_filter_x");
    ASSERT_NE(instance, nullptr);

    RValue names = RValue_Real(0);
    FX_GetParameterNames(instance, &names);
    // The number in `names` is replaced by an array that the test must free. Its entries follow
    // the order of declaration, so index 2 is `pattern`.
    ASSERT_EQ(RValueKind(&names), ValueKind_Array);
    ASSERT_EQ(names.array->length, 3);
    EXPECT_STREQ(RValueStringText(&names.array->elements[2]), "pattern");
    RValueFree(&names);

    KWObjectBase* parameters = FX_GetParameters(instance);
    ASSERT_NE(parameters, nullptr);
    EXPECT_STREQ(parameters->className, "EffectParameterObject");
    EXPECT_STREQ(parameters->prototype->className, "[[EffectParameterObject]]");
    EXPECT_EQ(Member(parameters, "strength"), 2.5);
    EXPECT_EQ(Numbers(*parameters->FindMemberByName("tint")), (std::vector<float>{1, 0.5f, 0, 0}));
    // A sampler without a default still has its member in the struct, but the value is undefined.
    EXPECT_EQ(RValueKind(parameters->FindMemberByName("pattern")), ValueKind_Undefined);
    RValue text = RValue_Real(0);
    CallMethodIfCallable(parameters, &text, parameters->prototype->FindMemberByName("toString"), 0, nullptr);
    // Whole numbers are written without decimals and fractions with two, so 0.5 becomes 0.50.
    EXPECT_NE(std::string(RValueStringText(&text)).find("[ 1,0.50,0,0 ], "), std::string::npos) << RValueStringText(&text);
    RValueFree(&text);

    RValue changes = RValue_Real(0);
    Struct_Create(&changes);
    Struct_AddReal(&changes, "strength", 4);
    // One known and one unknown name: the call still succeeds, sets the known one and adds nothing
    // to the host for the other.
    Struct_AddReal(&changes, "speed", 9);
    EXPECT_TRUE(FX_SetParameters(instance, changes.object));
    EXPECT_FALSE(FX_SetParameters(instance, nullptr));
    EXPECT_EQ(Member(instance->host, "strength"), 4.0);
    EXPECT_FALSE(instance->host->HasMember("speed"));

    // An undeclared name gives null, whereas reading a declared but unset parameter makes its
    // member. That is why the lookups of host members come after this pair.
    EXPECT_EQ(FX_GetParameterValue(instance, "speed"), nullptr);
    EXPECT_NE(FX_GetParameterValue(instance, "pattern"), nullptr);  // made, unset, when absent
    ASSERT_NE(FX_GetHostMember(instance, "vlAffectsSingleLayerOnly"), nullptr);
    EXPECT_EQ(FX_GetHostMember(instance, "pattern"), nullptr);  // made, but not set
    EXPECT_EQ(FX_GetHostMember(instance, "speed"), nullptr);

    // Storing under the same name again replaces the description for instances created from now
    // on. Without parameters there is no struct to return, and the caller's value is left as it
    // was, here 7.
    FX_StoreDescription("_filter_x", FX_ParseDescription(R"({"name": "_filter_x", "type": "filter"})"));
    EffectInstance* bare = FX_CreateEffectInstance("_filter_x");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(FX_GetParameters(bare), nullptr);
    RValue unchanged = RValue_Real(7);
    FX_GetParameterNames(bare, &unchanged);
    EXPECT_EQ(unchanged.real, 7.0);
}

TEST_F(GlEffectInstances, NoInstanceWithoutAShaderOrForAScriptedEffect)
{
    // Three separate reasons for null: no shader called `_filter_missing_shader` is loaded, the
    // second name describes a scripted effect, and the third is no name at all.
    EXPECT_EQ(FX_CreateEffectInstance("_filter_missing"), nullptr);
    EXPECT_EQ(FX_CreateEffectInstance("effect_rain"), nullptr);
    EXPECT_EQ(FX_CreateEffectInstance(nullptr), nullptr);
    const RValue number = RValue_Real(22);
    EXPECT_EQ(FX_GetEffectInstance(&number), nullptr);
    EXPECT_EQ(FX_GetFilterHost(&number), nullptr);
}

}  // namespace
