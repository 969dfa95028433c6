// The shader builtins on OpenGL, headless, over an SHDR chunk the builder wrote: selecting and
// resetting shaders, uniform values seen in the pixels, the array, matrix and buffer-fed setters,
// sampler stages and texel sizes.
#include "core/streams/buffer_table.h"
#include "data_file_image.h"
#include "datafile/writer.h"
#include "gfx/state/shaders.h"
#include "gfx/support/builtin_call_support.h"
#include "gfx/support/gl_graphics_support.h"
#include "gfx/textures/texture_table.h"

#include <gmock/gmock.h>

#include <cstring>

namespace {

RValue ShaderNum(double number) { return RValue_Real(number); }

// The position goes through the fifth matrix of the block. The digits ending the block, input and
// sampler names are read by the loader: "second_s1" further down is looked up as "second" and
// answers stage 1.
const char kVertex[] = R"(#version 330 core
layout(std140) uniform Matrices_vs0 { mat4 vl_Matrices[5]; };
in vec2 TEXCOORD0;
in vec4 COLOR0;
in vec3 POSITION0;
out vec2 uv;
void main()
{
    gl_Position = vl_Matrices[4] * vec4(POSITION0, 1.0);
    uv = TEXCOORD0;
}
)";

// m enters with weight zero, so the pixel is colour alone, while the block still holds a
// two-matrix array (32 floats) for the matrix test to fill.
const char kUniformColour[] = R"(#version 330 core
layout(std140) uniform Colour_ps0 { vec4 colour; mat4 m[2]; };
out vec4 result;
void main() { result = colour + vec4(m[1][0][0] * 0.0); }
)";

const char kTwoStages[] = R"(#version 330 core
uniform sampler2D first_s0;
uniform sampler2D second_s1;
in vec2 uv;
out vec4 result;
void main() { result = texture(first_s0, uv) + texture(second_s1, uv); }
)";

// Both test shaders share the vertex stage and differ in the pixel stage. Kind 2 stores matrices
// as given; kind 1 would transpose them.
datafile::Shader Pair(const char* name, const char* pixel)
{
    return {name, 2, {"in_Position"}, datafile::ShaderStageSource{kVertex}, datafile::ShaderStageSource{pixel}};
}

// SetUp writes a data file holding the two shaders into memory and loads its SHDR chunk, which
// leaves uniform_colour at index 0 and two_stages at index 1. The tests then go through Builtin as
// a script would, and look at the bound shader, its uniform bytes or the pixels for the effect.
class GlShaderBuiltins : public GlGraphicsTest<32, true> {
protected:
    void SetUp() override
    {
        // Loading the chunk compiles the stages, so the graphics must be up before it.
        GlGraphicsTest::SetUp();
        RegisterModules();
        datafile::Game game = datafile::MinimalGame();
        game.shaders = {Pair("uniform_colour", kUniformColour), Pair("two_stages", kTwoStages)};
        image_ = datafile::WriteDataFile(game);
        DataImageReader reader(image_.data(), uint32_t(image_.size()), ReaderChunkOf(image_, "SHDR"));
        Shader_LoadChunk(reader);
        ASSERT_EQ(ShaderTable.size(), 2u);
    }

    void TearDown() override
    {
        for (RValue& text : texts_) RValueFree(&text);
        // Deselects first, so that BoundShader does not outlive the table freed on the next line.
        Builtin("shader_reset", {ShaderNum(0)});
        Shader_FreeAll();
        GlGraphicsTest::TearDown();
    }

    // Two triangles covering 0 to 32 both ways. No texture is needed, since the colour shader
    // reads neither the texture nor the vertex colour.
    static void Quad()
    {
        auto* v = static_cast<TexturedVertex*>(
            VertexBuilder_Alloc(PrimitiveKind_TriangleList, nullptr, VertexFormat_Textured, 6));
        // A failed ASSERT leaves only this helper; the test that called it runs on.
        ASSERT_NE(v, nullptr);
        const float corners[6][2] = {{0, 0}, {32, 0}, {0, 32}, {32, 0}, {32, 32}, {0, 32}};
        for (int i = 0; i < 6; ++i) v[i] = {0.5f, 0.5f, 0xFFFFFFFF, corners[i][0], corners[i][1], 0};
    }

    // The bytes of a uniform of the bound shader.
    const uint8_t* UniformBytes(const char* name)
    {
        // A name the shader lacks gives null. Otherwise the pointer goes to the shader's live
        // storage, so a later setter call changes what it shows.
        int32_t index = Shader_GetUniformIndex(BoundShader, name);
        return index < 0 ? nullptr : Shader_Native(BoundShader)->uniforms[size_t(index)].data;
    }

    // Asks shader 0 whichever shader is selected; an unknown name gives -1.
    double Uniform(const char* name)
    {
        return Builtin("shader_get_uniform", {ShaderNum(0), RValueOfText(name)}).result.real;
    }

    // A string value the fixture frees at the end of the test.
    RValue RValueOfText(const char* text)
    {
        RValue value = Undefined();
        RValueInitString(&value, text);
        texts_.push_back(value);
        return value;
    }

    // Kept as a member because the loaded shaders' names point into these bytes, which must last
    // until Shader_FreeAll.
    Image image_;
    std::vector<RValue> texts_;
};

TEST_F(GlShaderBuiltins, SelectingAndResettingTheShader)
{
    // -1 stands for no shader and is accepted without a message, unlike 2 below, which is one past
    // the last of the two entries.
    EXPECT_EQ(Builtin("shader_set", {ShaderNum(-1)}).console, "");
    EXPECT_EQ(Builtin("shader_current", {}).result.real, -1.0);
    EXPECT_THAT(Builtin("shader_set", {ShaderNum(2)}).console, ::testing::HasSubstr("Illegal shader handle"));
    Builtin("shader_set", {ShaderNum(1)});
    EXPECT_EQ(Builtin("shader_current", {}).result.real, 1.0);
    EXPECT_EQ(BoundShader, ShaderTable[1]);
    Builtin("shader_reset", {ShaderNum(0)});
    EXPECT_EQ(Builtin("shader_current", {}).result.real, -1.0);
    EXPECT_EQ(BoundShader, nullptr);
    Call name = Builtin("shader_get_name", {ShaderNum(1)});
    EXPECT_STREQ(RValueStringText(&name.result), "two_stages");
    // The name comes back as a string value that the test itself has to free.
    RValueFree(&name.result);
    EXPECT_EQ(Builtin("shader_is_compiled", {ShaderNum(0)}).result.real, 1.0);
    EXPECT_EQ(Builtin("shaders_are_supported", {}).result.real, 1.0);
}

TEST_F(GlShaderBuiltins, AUniformColourShowsInThePixels)
{
    Builtin("shader_set", {ShaderNum(0)});
    double colour = Uniform("colour");
    ASSERT_GE(colour, 0.0);
    EXPECT_EQ(Uniform("missing"), -1.0);
    // colour holds four floats. The fifth value, 9, is dropped without a message and must not
    // reach the matrix stored behind it.
    EXPECT_EQ(Builtin("shader_set_uniform_f", {ShaderNum(colour), ShaderNum(0), ShaderNum(1), ShaderNum(0), ShaderNum(1), ShaderNum(9)}).console, "");
    Quad();
    EXPECT_EQ(At(Pixels(), 16, 16), Rgba(0, 255, 0, 255));
}

TEST_F(GlShaderBuiltins, MatrixArraysWriteWholeMatricesOnly)
{
    Builtin("shader_set", {ShaderNum(0)});
    double m = Uniform("m");
    // Twenty floats are one matrix of 16 and four left over. The four must not start a second
    // matrix, so floats 16 to 31 of m keep their initial zeros.
    std::vector<float> twenty(20);
    for (int i = 0; i < 20; ++i) twenty[size_t(i)] = float(i + 1);
    EXPECT_EQ(Builtin("shader_set_uniform_matrix_array", {ShaderNum(m), Array(twenty)}).console, "");
    const uint8_t* bytes = UniformBytes("m");
    float written[32];
    std::memcpy(written, bytes, sizeof written);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(written[i], float(i + 1)) << i;
    for (int i = 16; i < 32; ++i) EXPECT_EQ(written[i], 0.0f) << i;
    // Fifteen floats do not fill even one matrix, which is an error and not a partial write.
    std::string console = Builtin("shader_set_uniform_matrix_array", {ShaderNum(m), Array(std::vector<float>(15, 1.0f))}).console;
    EXPECT_TRUE(ShowsError(console, "Illegal array count")) << console;
    // The array setter wants an array where a plain number is given.
    console = Builtin("shader_set_uniform_f_array", {ShaderNum(m), ShaderNum(1)}).console;
    EXPECT_TRUE(ShowsError(console, "Illegal argument type")) << console;
}

TEST_F(GlShaderBuiltins, BufferFedFloatsStayInsideTheBuffer)
{
    Builtin("shader_set", {ShaderNum(0)});
    double colour = Uniform("colour");
    int32_t buffer = Buffer_Create(16, BufferKind_Fixed, 1);
    const float values[4] = {0.5f, 0.25f, 0.75f, 1.0f};
    std::memcpy(Buffer_Get(buffer)->data, values, 16);
    // Three floats from byte 4 end at 4 + 3 * 4 = 16, exactly the buffer's size, so this is the
    // largest read allowed from there.
    EXPECT_EQ(Builtin("shader_set_uniform_f_buffer", {ShaderNum(colour), ShaderNum(buffer), ShaderNum(4), ShaderNum(3)}).console, "");
    float written[3];
    std::memcpy(written, UniformBytes("colour"), sizeof written);
    EXPECT_EQ(written[0], 0.25f);
    EXPECT_EQ(written[1], 0.75f);
    EXPECT_EQ(written[2], 1.0f);
    // Four floats would end at byte 20. 1073741825 is 2^30 + 1, whose byte count 2^32 + 4 wraps to
    // 4 in 32 bits and would then seem to fit, so the check must not multiply in 32 bits.
    for (double count : {4.0, 1073741825.0}) {
        std::string console = Builtin("shader_set_uniform_f_buffer", {ShaderNum(colour), ShaderNum(buffer), ShaderNum(4), ShaderNum(count)}).console;
        EXPECT_THAT(console, ::testing::HasSubstr("Trying to read outside of the buffer.")) << count;
    }
    Buffer_Free(buffer);
}

TEST_F(GlShaderBuiltins, TexturesGoToSamplerStagesAndReportTheirTexelSize)
{
    // The sides are powers of two, so the texel sizes 1/256 = 0.00390625 and 1/16 = 0.0625 are
    // exact and can be compared with EXPECT_EQ.
    int32_t texture = GR_Texture_CreateFromNative(D3DTexture_CreateFilled(256, 16, 0xFF0000FF), 256, 16);
    ASSERT_GE(texture, 0);
    Builtin("shader_set", {ShaderNum(1)});
    EXPECT_EQ(Builtin("shader_get_sampler_index", {ShaderNum(1), RValueOfText("second")}).result.real, 1.0);
    Builtin("texture_set_stage", {ShaderNum(1), ShaderNum(texture)});
    EXPECT_EQ(GR_D3D_StageTexture(1), GR_Texture_GetEntry(texture)->native);
    EXPECT_EQ(Builtin("texture_get_texel_width", {ShaderNum(texture)}).result.real, 0.00390625);
    EXPECT_EQ(Builtin("texture_get_texel_height", {ShaderNum(texture)}).result.real, 0.0625);
    // No texture counts as one texel across, so a script that divides by the size still gets a
    // usable number.
    EXPECT_EQ(Builtin("texture_get_texel_width", {ShaderNum(-1)}).result.real, 1.0);
    // -1 empties the stage, which also keeps it from pointing at the texture freed below.
    Builtin("texture_set_stage", {ShaderNum(1), ShaderNum(-1)});
    EXPECT_EQ(GR_D3D_StageTexture(1), nullptr);
    GR_Texture_Free(texture);
}

}  // namespace
