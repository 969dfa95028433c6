// The light builtins called as scripts call them, the two light copies they write, and a lit draw
// on OpenGL with a light defined through them.
#include "gfx/batch/render_target_clear.h"
#include "gfx/state/light_builtins.h"
#include "gfx/support/builtin_call_support.h"
#include "gfx/support/gl_graphics_support.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <utility>

namespace {

using ::testing::HasSubstr;

RValue LightNum(double number) { return RValue_Real(number); }

// The builtins write two global copies of the lights, LightTable and LightBlock. Both are saved
// before each test and put back after it, and the saved copies also serve as the reference where
// nothing may change.
class LightBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedTable_ = LightTable;
        savedBlock_ = LightBlock;
    }
    void TearDown() override
    {
        LightTable = savedTable_;
        LightBlock = savedBlock_;
        RenderStates.SetRenderState(RenderState_Lighting, 0);
    }

    ScriptLights savedTable_;
    D3DLightBlock savedBlock_;
};

struct Step {
    const char* name;
    std::vector<RValue> args;
};

struct LightCase {
    const char* title;
    std::vector<Step> steps;
    int light;                     // read back with draw_light_get afterwards
    std::vector<double> expected;  // what it answers
    std::vector<bool> signBits;  // where given, the sign of each number, -0 included
};

TEST_F(LightBuiltins, DefinitionsReadBackThroughTheGetter)
{
    const double red = 4278190335.0, white = 4294967295.0;
    // The seven numbers are enabled, kind (0 directional, 1 point), x, y, z, range and colour. A
    // direction reads back normalised and negated: (3, 0, 4) has length 5 and gives (-0.6, 0,
    // -0.8), and (0, 0, 2) gives (-0, -0, -1). A zero direction stays zero. Directional lights
    // answer 1 as range, and colours gain a full top byte, so 255 becomes 0xFF0000FF. Defining a
    // light again, even as the other kind, keeps its enabled flag.
    const LightCase cases[] = {
        {"direction", {{"draw_light_define_direction", {LightNum(0), LightNum(0), LightNum(0), LightNum(2), LightNum(255)}}}, 0,
         {0, 0, 0, 0, -1, 1, red}, {false, false, true, true, true, false, false}},
        {"enabled after", {{"draw_light_define_direction", {LightNum(0), LightNum(0), LightNum(0), LightNum(2), LightNum(255)}},
                           {"draw_light_enable", {LightNum(0), LightNum(1)}}}, 0,
         {1, 0, 0, 0, -1, 1, red}, {}},
        {"point", {{"draw_light_define_point", {LightNum(7), LightNum(10), LightNum(20), LightNum(30), LightNum(100), LightNum(0xFFFFFF)}}}, 7,
         {0, 1, 10, 20, 30, 100, white}, {}},
        {"zero direction", {{"draw_light_define_direction", {LightNum(1), LightNum(0), LightNum(0), LightNum(0), LightNum(255)}}}, 1,
         {0, 0, 0, 0, 0, 1, red}, {}},
        {"point then directional", {{"draw_light_define_point", {LightNum(2), LightNum(1), LightNum(2), LightNum(3), LightNum(4), LightNum(0)}},
                                    {"draw_light_enable", {LightNum(2), LightNum(1)}},
                                    {"draw_light_define_direction", {LightNum(2), LightNum(3), LightNum(0), LightNum(4), LightNum(0x00FF00)}}}, 2,
         {1, 0, -0.6, 0, -0.8, 1, 4278255360.0}, {}},
    };
    for (const LightCase& c : cases) {
        SCOPED_TRACE(c.title);
        // The table goes back to its saved state at the start of a case, not at the end, so the
        // last case's light 2 can be examined after the loop. LightBlock is not reset and still
        // holds light 1 from the zero direction.
        LightTable = savedTable_;
        for (const Step& step : c.steps) EXPECT_EQ(Builtin(step.name, step.args).console, "") << step.name;
        std::vector<double> got = Doubles(Builtin("draw_light_get", {LightNum(c.light)}).result);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], c.expected[i], 1e-6) << i;
            // EXPECT_NEAR takes -0 and 0 as equal, so the sign needs its own check.
            if (!c.signBits.empty()) {
                EXPECT_EQ(std::signbit(got[i]), c.signBits[i]) << i;
            }
        }
    }
    // The last case's point light became directional: its position and range are gone.
    EXPECT_THAT(LightTable.lights[2].posRange, ::testing::ElementsAre(0.0f, 0.0f, 0.0f, 0.0f));
    // Dividing a zero vector by its length would give NaN here, so normalising has to treat a zero
    // direction separately.
    EXPECT_FALSE(std::isnan(LightBlock.lights[1].vector[0]));
}

TEST_F(LightBuiltins, ABadIndexOrCountIsReportedAndChangesNothing)
{
    const std::pair<Step, const char*> cases[] = {
        {{"draw_light_define_point", {LightNum(8), LightNum(1), LightNum(2), LightNum(3), LightNum(4), LightNum(255)}}, "Light index out of range - must be between 0 and 7 (inclusive)"},
        {{"draw_light_define_direction", {LightNum(-1), LightNum(1), LightNum(0), LightNum(0), LightNum(255)}}, "Light index out of range - must be between 0 and 7 (inclusive)"},
        {{"draw_light_enable", {LightNum(-1), LightNum(1)}}, "Light index out of range - must be between 0 and 7 (inclusive)"},
        {{"draw_light_get", {LightNum(8)}}, "draw_light_get() - light index out of range"},
        {{"draw_light_get", {LightNum(0), LightNum(1)}}, "draw_light_get() - wrong number of arguments - should take light index"},
    };
    for (const auto& [step, message] : cases) {
        Call call = Builtin(step.name, step.args);
        EXPECT_THAT(call.console, HasSubstr(message)) << step.name;
        EXPECT_EQ(RValueKind(&call.result), ValueKind_Undefined);
    }
    EXPECT_EQ(std::memcmp(&LightTable, &savedTable_, sizeof LightTable), 0);
    EXPECT_EQ(std::memcmp(&LightBlock, &savedBlock_, sizeof LightBlock), 0);
    // The function is also called directly, without the builtins' index check in front of it: with
    // 8 or -1 it must leave the block as it was.
    D3DState_EnableLight(8, true);
    D3DState_EnableLight(-1, true);
    EXPECT_EQ(std::memcmp(&LightBlock, &savedBlock_, sizeof LightBlock), 0);
}

TEST_F(LightBuiltins, TheTwoCopiesStartWithDifferentAmbientsUntilOneIsDefined)
{
    // The copies differ until the first definition: the table starts as the word 0xFFFFFFFF, the
    // block as opaque black. Defining an ambient writes both.
    EXPECT_EQ(Builtin("draw_light_get_ambient", {}).result.real, 4294967295.0);
    EXPECT_THAT(LightBlock.ambient, ::testing::ElementsAre(0.0f, 0.0f, 0.0f, 1.0f));
    Builtin("draw_light_define_ambient", {LightNum(0x336699)});
    EXPECT_EQ(Builtin("draw_light_get_ambient", {}).result.real, double(0x336699));
    // The lowest byte is red: 0x336699 gives 0x99, 0x66 and 0x33 as red, green and blue, each over
    // 255, and alpha is 1. The getter returns the word as given, without filling the top byte as
    // draw_light_get does.
    EXPECT_THAT(LightBlock.ambient, ::testing::ElementsAre(0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 1.0f));
    Builtin("draw_light_define_ambient", {LightNum(-1)});
    EXPECT_EQ(Builtin("draw_light_get_ambient", {}).result.real, 4294967295.0);
}

TEST_F(LightBuiltins, TheSwitchReachesRenderState21)
{
    Builtin("draw_set_lighting", {LightNum(1)});
    EXPECT_EQ(Builtin("draw_get_lighting", {}).result.real, 1.0);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_Lighting), 1);
    Builtin("draw_set_lighting", {LightNum(0)});
    EXPECT_EQ(Builtin("draw_get_lighting", {}).result.real, 0.0);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_Lighting), 0);
}

TEST_F(LightBuiltins, EveryColourByteComesBackAsItWent)
{
    for (uint32_t byte = 0; byte < 256; ++byte) {
        // The byte goes into three channels at once, so 256 rounds cover each value in each
        // channel. The top byte is sent as 0 and comes back as 0xFF.
        Builtin("draw_light_define_point", {LightNum(3), LightNum(0), LightNum(0), LightNum(0), LightNum(1), LightNum(byte | byte << 8 | byte << 16)});
        double colour = Doubles(Builtin("draw_light_get", {LightNum(3)}).result).at(6);
        ASSERT_EQ(colour, double(0xFF000000u | byte | byte << 8 | byte << 16)) << byte;
    }
}

// Must match the layout of VertexFormat_Normal byte for byte, since the test fills the batch's
// memory through it: normal at 12, colour at 24, texture coordinates at 28, 36 bytes in all.
struct LightVertex36 {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
    float u, v;
};

class GlLights : public GlGraphicsTest<64, false> {
protected:
    void TearDown() override
    {
        // This fixture writes the starting values out instead of saving them. LightBlock is
        // assigned directly, so the light constants must be marked dirty by hand, or later draws
        // could keep using this test's light.
        LightTable = ScriptLights{{}, 0xFFFFFFFFu, false};
        LightBlock = {{0.0f, 0.0f, 0.0f, 1.0f}, {}};
        D3DState_MarkDirty(D3DDirty_LightConstants);
        GlGraphicsTest::TearDown();
    }
};

TEST_F(GlLights, ALightDefinedByTheBuiltinsLightsTheBuiltInShader)
{
    // The normal pair samples stage 0: a white texel there leaves the lit colour as it is.
    GpuPtr<GpuTexture2D> white;
    GpuPtr<GpuShaderResourceView> whiteView;
    GpuTexture2DDesc desc = {1, 1, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, GpuBind_ShaderResource};
    ASSERT_EQ(GR_D3D_Device->CreateTexture2D(desc, white.Out()), GpuResult_Ok);
    const uint32_t texel = 0xFFFFFFFF;
    ASSERT_EQ(GR_D3D_Context->UpdateSubresource(white, 0, nullptr, &texel, 4), GpuResult_Ok);
    ASSERT_EQ(GR_D3D_Device->CreateShaderResourceView(white, whiteView.Out()), GpuResult_Ok);
    GpuShaderResourceView* view = whiteView;
    GR_D3D_Context->PSSetShaderResources(0, 1, &view);
    Matrix identity;
    Matrix_SetIdentity(&identity);
    // With identity matrices the corners at -1 and 1 cover the whole target, so the middle pixel
    // lies inside the quad.
    GR_SetMatrices(&identity, &identity, &identity);
    GR_Clear(Rgba(0, 0, 0, 255), 1.0f, 0, ClearFlag_Colour);

    Builtin("draw_light_define_ambient", {LightNum(0x333333)});  // 0.2 each
    // The light points along +z and the normals below along -z, so the quad faces it fully, and
    // the length of 5 has no effect.
    Builtin("draw_light_define_direction", {LightNum(0), LightNum(0), LightNum(0), LightNum(5), LightNum(Rgba(128, 64, 0, 0))});
    Builtin("draw_light_enable", {LightNum(0), LightNum(1)});
    Builtin("draw_set_lighting", {LightNum(1)});
    VertexBuilder_Flush();
    auto* quad =
        static_cast<LightVertex36*>(VertexBuilder_Alloc(PrimitiveKind_TriangleStrip, nullptr, VertexFormat_Normal, 4));
    ASSERT_NE(quad, nullptr);
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
        quad[i] = {corners[i][0], corners[i][1], 0.5f, 0, 0, -1, Rgba(255, 255, 255, 255), 0, 0};
    uint32_t lit = At(Pixels(), 32, 32);
    Builtin("draw_set_lighting", {LightNum(0)});
    // Unbinds the view before whiteView and white give up their references at the end of the test.
    GR_D3D_Context->ClearState();
    // White lit by (128, 64, 0) / 255 facing the light, plus an ambient of 0.2.
    const int expected[3] = {179, 115, 51};
    // The ambient 0.2 is 51 of 255, so the channels are 128 + 51 = 179, 64 + 51 = 115 and 0 + 51 =
    // 51. A difference of 2 allows for rounding.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(int((lit >> (8 * channel)) & 0xFF), expected[channel], 2) << channel;
}

}  // namespace
