// Shader assets on OpenGL, headless, from SHDR chunks the builder wrote: a user pair drawing a
// tinted texture beside the built-in shaders, failed stages and their error texts, uniform writes,
// input layouts, device re-creation, damaged chunks, and the builder's std140 offsets against GL's.
#include "data_file_image.h"
#include "datafile/writer.h"
#include "error_capture.h"
#include "gfx/state/shaders.h"
#include "gfx/support/gl_graphics_support.h"
#include "platform/gpu/gpu_device_gl.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

using ::testing::HasSubstr;

// Vertex stage of every pair in this file. It reads texture coordinates, so a vertex format
// without them cannot feed it; the input layout test relies on that.
const char kShaderVertex[] = R"(#version 330 core
layout(std140) uniform Matrices_vs0 { mat4 vl_Matrices[5]; };
in vec2 TEXCOORD0;
in vec4 COLOR0;
in vec3 POSITION0;
out vec2 uv;
out vec4 colour;
void main()
{
    gl_Position = vl_Matrices[4] * vec4(POSITION0, 1.0);
    uv = TEXCOORD0;
    colour = COLOR0;
}
)";

// The pixel block sits at slot 0, which the built-in shaders' pixel constants also use.
const char kTintPixel[] = R"(#version 330 core
layout(std140) uniform Tint_ps0 { vec4 tint; vec2 pairs[3]; mat4 m; vec4 after; };
uniform sampler2D vl_BaseTexture_s0;
in vec2 uv;
in vec4 colour;
out vec4 result;
void main() { result = texture(vl_BaseTexture_s0, uv) * colour * tint + vec4(pairs[2], 0.0, 0.0) * m[0][0]; }
)";

// The undeclared name "missing" turns up in the compiler's log, which is how the failure test
// recognises this error.
const char kNotCompiling[] = "#version 330 core\nout vec4 result;\nvoid main() { result = missing; }\n";
// The vertex stage writes uv as a vec2.
const char kNotLinking[] = "#version 330 core\nin vec3 uv;\nout vec4 result;\nvoid main() { result = vec4(uv, 1.0); }\n";

// Kind 2 is the default; "transposed" passes 1 to get the same sources with matrices stored the
// other way round.
datafile::Shader ShaderPair(const char* name, const char* pixel, int32_t kind = 2)
{
    return {name, kind, {"in_Position"}, datafile::ShaderStageSource{kShaderVertex}, datafile::ShaderStageSource{pixel}};
}

// SetUp only writes and validates the image. Each test calls Load itself, so it can first patch
// bytes in image_ or load another image. After a load, a test selects a shader with
// Shader_SetPending and Shader_Apply, and then reads or writes uniforms through the shader's
// native record.
class GlShaders : public GlGraphicsTest<32, true> {
protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        datafile::Game game = datafile::MinimalGame();
        // tinted must stay first, since the tests that patch bytes look for it at item 0. "broken"
        // carries an error text in place of a source, and "empty" has no stage at all.
        game.shaders = {ShaderPair("tinted", kTintPixel),
                        datafile::Shader{"broken", 2, {}, datafile::ShaderStageSource{"compile message", true}, {}},
                        datafile::Shader{"empty", 2, {}, {}, {}},
                        ShaderPair("nocompile", kNotCompiling),
                        ShaderPair("nolink", kNotLinking),
                        ShaderPair("transposed", kTintPixel, 1)};
        image_ = datafile::WriteDataFile(game);
        // Checked before any test patches the image, so a load that fails later does so because of
        // the patch.
        std::optional<datafile::DataFileFault> fault = datafile::ValidateDataFile(image_);
        ASSERT_FALSE(fault) << fault->Message();
    }

    void TearDown() override
    {
        // The shaders go while the graphics are still up, before the base class takes them down.
        Shader_FreeAll();
        GlGraphicsTest::TearDown();
    }

    // The load's console, or its failure message.
    std::string Load(Image& image)
    {
        DataImageReader reader(image.data(), uint32_t(image.size()), ReaderChunkOf(image, "SHDR"));
        testing::internal::CaptureStdout();
        try {
            Shader_LoadChunk(reader);
        } catch (const DataFileError& error) {
            // The capture has to end on this path too: Google Test allows one stdout capture at a
            // time, and the next CaptureStdout would abort.
            testing::internal::GetCapturedStdout();
            // Tests tell a refused chunk from a loaded one by this prefix.
            return "failed: " + error.message;
        }
        return testing::internal::GetCapturedStdout();
    }

    // Only for names the loaded chunk contains, because the search result is used as an index
    // without a check.
    Shader* Named(const char* name) { return ShaderTable[size_t(Shader_FindByName(name))]; }

    // A strip 32 high from left to right. Every corner samples the middle of the texture, so a
    // texture of one colour gives a flat strip.
    static void Quad(D3DTexture* texture, float left, float right, uint32_t colour)
    {
        auto* v = static_cast<TexturedVertex*>(
            VertexBuilder_Alloc(PrimitiveKind_TriangleList, texture, VertexFormat_Textured, 6));
        ASSERT_NE(v, nullptr);
        const float corners[6][2] = {{left, 0}, {right, 0}, {left, 32}, {right, 0}, {right, 32}, {left, 32}};
        for (int i = 0; i < 6; ++i) v[i] = {0.5f, 0.5f, colour, corners[i][0], corners[i][1], 0};
    }

    Image image_;
};

TEST_F(GlShaders, AUserPairDrawsATintedTextureAndTheBuiltInShadersStillDraw)
{
    Load(image_);
    Shader* tinted = Named("tinted");
    ASSERT_FALSE(tinted->failed) << tinted->errorText;
    // The slot comes from the pixel stage's vl_BaseTexture_s0.
    EXPECT_EQ(tinted->baseTextureSlot, 0);
    EXPECT_GE(tinted->matrices, 0);
    D3DTexture* white = D3DTexture_CreateFilled(4, 4, 0xFFFFFFFF);
    // Setting the pending shader only records the choice; Shader_Apply binds it. The uniform
    // setters take no shader and write to the bound one, so they come after Apply.
    Shader_SetPending(tinted);
    Shader_Apply();
    const float tint[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    ASSERT_TRUE(Shader_SetUniformF(Shader_GetUniformIndex(tinted, "tint"), 4, tint));
    Quad(white, 0, 16, 0xFFFFFFFF);
    // Draws the first strip while the tinted shader is still bound; the second strip needs the
    // built-in one.
    VertexBuilder_Flush();
    Shader_SetPending(nullptr);
    Shader_Apply();
    Quad(white, 16, 32, Rgba(0, 255, 0, 255));
    // The second strip has not been flushed by hand, so the texture is freed only after this
    // read-back has drawn it.
    std::vector<uint32_t> pixels = Pixels();
    D3DTexture_Free(white);
    // White times the tint: 0.5 * 255 = 127.5 rounds to 128 and 0.25 * 255 = 63.75 to 64. m was
    // never set and is zero, so the pairs term adds nothing.
    EXPECT_EQ(At(pixels, 4, 10), Rgba(255, 128, 64, 255));
    // Pure green shows that the tint left in pixel slot 0 does not leak into the built-in shader,
    // which uses the same slot.
    EXPECT_EQ(At(pixels, 24, 10), Rgba(0, 255, 0, 255));
}

// A slot outside the table and an emptied slot name no shader, and have no name.
TEST_F(GlShaders, ASlotNamesAShaderOnlyInsideTheTableAndWhenFilled)
{
    Load(image_);
    const int32_t tinted = Shader_FindByName("tinted");
    EXPECT_EQ(Shader_GetByIndex(tinted), Named("tinted"));
    EXPECT_TRUE(Shader_Exists(tinted));
    // The size before the push is the index of the null entry, and one more is the first index
    // past the table.
    const int32_t emptied = int32_t(ShaderTable.size());
    ShaderTable.push_back(nullptr);
    for (int32_t index : {-1, emptied, emptied + 1, INT32_MIN}) {
        EXPECT_EQ(Shader_GetByIndex(index), nullptr) << index;
        EXPECT_FALSE(Shader_Exists(index)) << index;
        EXPECT_STREQ(Shader_GetName(index), "<undefined>") << index;
    }
}

// The game's own hit flash, from the data file the build writes: it compiles on this driver and
// turns the sprite white for the first 8 steps after a hit, then every other 8.
TEST_F(GlShaders, TheGamesHitFlashWhitensEveryOtherEightSteps)
{
    std::ifstream file(ZOROVE_GAME_DATA, std::ios::binary);
    Image game{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(game.empty()) << ZOROVE_GAME_DATA;
    Load(game);
    Shader* flash = ShaderTable[0];
    ASSERT_STREQ(flash->name, "sh_hit_flash");
    ASSERT_FALSE(flash->failed) << flash->errorText;
    const int32_t timer = Shader_GetUniformIndex(flash, "utimer");
    ASSERT_GE(timer, 0);
    D3DTexture* texture = D3DTexture_CreateFilled(4, 4, Rgba(128, 64, 32, 255));
    // Steps 7 and 8 lie on either side of the first change, 16 begins the second white stretch and
    // 31 ends the stretch after it.
    const float steps[] = {0, 7, 8, 16, 31};
    Shader_SetPending(flash);
    for (int i = 0; i < 5; ++i) {
        Shader_Apply();
        ASSERT_TRUE(Shader_SetUniformF(timer, 1, &steps[i]));
        Quad(texture, float(i) * 6, float(i) * 6 + 6, 0xFFFFFFFF);
        // Each strip is drawn before the next timer value is written, since a batch is drawn with
        // the uniforms of the moment it is flushed.
        VertexBuilder_Flush();
    }
    Shader_SetPending(nullptr);
    Shader_Apply();
    std::vector<uint32_t> pixels = Pixels();
    D3DTexture_Free(texture);
    const uint32_t white = Rgba(255, 255, 255, 255), sprite = Rgba(128, 64, 32, 255);
    // White where step / 8 is even: the steps give 0, 0, 1, 2 and 3.
    const uint32_t expected[] = {white, white, sprite, white, sprite};
    // Samples the middle column of each strip, six pixels wide: x = 3, 9, 15, 21 and 27.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(At(pixels, i * 6 + 3, 10), expected[i]) << "utimer " << steps[i];
    Shader_FreeAll();  // its names point into this test's copy of the file
}

TEST_F(GlShaders, StagesThatFailKeepTheirReasons)
{
    // A shader that fails does not fail the load. It stays in the table with its reason, so the
    // indexes of the others do not shift.
    std::string console = Load(image_);
    const struct {
        const char* name;
        const char* text;
        // 0 is the vertex stage and 1 the pixel stage. A pair whose stages compile but do not link
        // is put down to the pixel stage.
        uint8_t stage;
    } cases[] = {
        {"broken", "compile message", 0},
        {"empty", "Invalid shader", 0},
        {"nocompile", "missing", 1},
        {"nolink", "link", 1},
    };
    for (const auto& c : cases) {
        Shader* shader = Named(c.name);
        EXPECT_TRUE(shader->failed) << c.name;
        EXPECT_THAT(shader->errorText, HasSubstr(c.text)) << c.name;
        EXPECT_EQ(shader->failingStage, c.stage) << c.name;
        // A failed shader has no native record, so code that looks up its uniforms must get -1 and
        // never follow the null.
        EXPECT_EQ(Shader_Native(shader), nullptr) << c.name;
        EXPECT_EQ(Shader_GetUniformIndex(shader, "tint"), -1) << c.name;
    }
    EXPECT_THAT(console, HasSubstr("Invalid shader (is it marked as incompatible type for this target?) \"empty\""));
    // The stored reason is shown when the shader is applied, not when it is made pending.
    // failingStage 0 becomes "Vertex Shader" in the report.
    Shader_SetPending(Named("broken"));
    std::string report = ErrorsOf([] {
        ErrorsShown shown;
        Shader_Apply();
    });
    EXPECT_THAT(report, HasSubstr("FATAL ERROR in Vertex Shader compilation\n\nShaderName: broken\n\n\ncompile message"));
}

TEST_F(GlShaders, ShortVectorArraysTakeWholeElementsSixteenBytesApart)
{
    Load(image_);
    Shader_SetPending(Named("tinted"));
    Shader_Apply();
    D3DShader* native = Shader_Native(BoundShader);
    int32_t index = Shader_GetUniformIndex(BoundShader, "pairs");
    ASSERT_GE(index, 0);
    ShaderUniform& pairs = native->uniforms[size_t(index)];
    // Elements start 16 bytes apart and the last one has no padding: 2 * 16 + 8 = 40.
    EXPECT_EQ(pairs.size, 40);
    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Values go to floats 0, 1, 4, 5, 8 and 9, and the gaps stay untouched. Five values fill two
    // elements and the first half of the third. Eight are more than the six that fit, and one is
    // less than a single vec2; in both cases nothing is written.
    const struct {
        int32_t count;
        std::vector<float> written;  // the 40 bytes as 10 floats
        const char* console;
    } cases[] = {
        {6, {1, 2, 0, 0, 3, 4, 0, 0, 5, 6}, ""},
        {5, {1, 2, 0, 0, 3, 4, 0, 0, 5, 0}, ""},
        {8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Trying to set too much data for shader uniform pairs..."},
        {1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Trying to set too little data for shader uniform pairs..."},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that padding and rejected writes show up as zeros.
        std::memset(pairs.data, 0, 40);
        testing::internal::CaptureStdout();
        Shader_SetUniformFArray(index, c.count, values);
        std::string console = testing::internal::GetCapturedStdout();
        std::vector<float> written(10);
        std::memcpy(written.data(), pairs.data, 40);
        EXPECT_EQ(written, c.written) << c.count;
        EXPECT_THAT(console, HasSubstr(c.console)) << c.count;
    }
}

TEST_F(GlShaders, ScalarsTakeAtMostFourValues)
{
    Load(image_);
    Shader_SetPending(Named("tinted"));
    Shader_Apply();
    int32_t index = Shader_GetUniformIndex(BoundShader, "tint");
    ShaderUniform& tint = Shader_Native(BoundShader)->uniforms[size_t(index)];
    uint8_t next[16];
    std::memcpy(next, tint.data + 16, 16);  // the first element of pairs
    const float values[6] = {1, 2, 3, 4, 5, 6};
    // Surplus values are ignored and the call still succeeds: four floats are written, and the 16
    // bytes of the next uniform stay as they were.
    EXPECT_TRUE(Shader_SetUniformF(index, 6, values));
    EXPECT_EQ(std::memcmp(tint.data, values, 16), 0);
    EXPECT_EQ(std::memcmp(tint.data + 16, next, 16), 0);
    // The values are converted, not copied bit for bit: 1.0f is stored as the 32-bit integer 1.
    EXPECT_TRUE(Shader_SetUniformI(index, 6, values));
    const int32_t integers[4] = {1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(tint.data, integers, 16), 0);
    EXPECT_EQ(std::memcmp(tint.data + 16, next, 16), 0);
    EXPECT_FALSE(Shader_SetUniformF(-1, 1, values));
    // The uniform count is the first index past the list, and is refused like -1.
    EXPECT_FALSE(Shader_SetUniformF(int32_t(Shader_Native(BoundShader)->uniforms.size()), 1, values));
}

TEST_F(GlShaders, AUniformPastItsBufferIsLeftOutAtLoad)
{
    const uint32_t chunk = ChunkOf(image_, "SHDR").data;
    // The entry holds the position of its vertex stage at byte 32 and of its pixel stage at byte
    // 36.
    const uint32_t pixel = GetU32(image_, ItemOf(image_, chunk, 0) + 36);
    // Unlike the stage's own position, the position of its uniform list counts from the start of
    // the stage.
    const uint32_t uniforms = pixel + GetU32(image_, pixel + 32);
    PutU32(image_, uniforms + 8, 1000);  // tint's offset, far past the buffer's size
    std::string console = Load(image_);
    EXPECT_THAT(console, HasSubstr("Shader uniform tint lies outside its constant buffer; it is left out"));
    Shader* tinted = Named("tinted");
    // Only the bad uniform is lost. The shader still works, and its other uniforms can be found by
    // name.
    EXPECT_FALSE(tinted->failed);
    EXPECT_EQ(Shader_GetUniformIndex(tinted, "tint"), -1);
    EXPECT_GE(Shader_GetUniformIndex(tinted, "pairs"), 0);
}

TEST_F(GlShaders, AMatrixChangeWhileBoundRewritesVlMatrices)
{
    Load(image_);
    Shader_SetPending(Named("tinted"));
    Shader_Apply();
    Matrix world;
    Matrix_SetIdentity(&world);
    world.m[12] = 7.0f;
    // No Shader_Apply follows: setting a matrix must by itself refresh the uniform data of the
    // shader already bound.
    GR_SetMatrix(MatrixSlot_World, world);
    const ShaderUniform& matrices = Shader_Native(BoundShader)->uniforms[size_t(BoundShader->matrices)];
    // vl_Matrices is indexed by matrix slot with 64 bytes each. The world matrix and the product
    // that depends on it must both be new.
    EXPECT_EQ(std::memcmp(matrices.data + 64 * MatrixSlot_World, world.m, 64), 0);
    Matrix product = GR_GetMatrix(MatrixSlot_WorldViewProjection);
    EXPECT_EQ(std::memcmp(matrices.data + 64 * MatrixSlot_WorldViewProjection, product.m, 64), 0);
}

TEST_F(GlShaders, KindOneTakesMatricesTransposedAndNeverMoreThanItHolds)
{
    Load(image_);
    // All 32 values differ, so a swapped element or a second matrix written by mistake would show.
    float given[32];
    for (int i = 0; i < 32; ++i) given[i] = float(i + 1);
    for (const char* name : {"tinted", "transposed"}) {
        Shader_SetPending(Named(name));
        Shader_Apply();
        int32_t index = Shader_GetUniformIndex(BoundShader, "m");
        ShaderUniform& m = Shader_Native(BoundShader)->uniforms[size_t(index)];
        // m is a single matrix, so the 16 bytes behind it belong to the uniform "after", and
        // writing the second given matrix would overwrite them.
        uint8_t after[16];
        std::memcpy(after, m.data + 64, 16);
        Shader_SetUniformMatrixArray(index, 2, given);  // two given, one held
        float written[16];
        std::memcpy(written, m.data, 64);
        // For r = 0 and c = 1, kind 1 must hold given[4] = 5 and kind 2 given[1] = 2.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(written[r * 4 + c], BoundShader->kind == 1 ? given[c * 4 + r] : given[r * 4 + c]) << name;
        EXPECT_EQ(std::memcmp(after, m.data + 64, 16), 0) << name;  // the bytes past the uniform
    }
}

TEST_F(GlShaders, OneLayoutPerFormatAndAFailedFormatIsNotRetried)
{
    Load(image_);
    D3DShader* native = Shader_Native(Named("tinted"));
    GpuInputLayout* layout = D3DShader_GetInputLayout(native, VertexFormat_Textured);
    ASSERT_NE(layout, nullptr);
    // The same pointer again means that the layout was kept and not built a second time.
    EXPECT_EQ(D3DShader_GetInputLayout(native, VertexFormat_Textured), layout);
    testing::internal::CaptureStdout();
    EXPECT_EQ(D3DShader_GetInputLayout(native, VertexFormat_Colour), nullptr);  // no texture coordinates
    EXPECT_EQ(D3DShader_GetInputLayout(native, VertexFormat_Colour), nullptr);
    testing::internal::GetCapturedStdout();
    // One entry for the textured format and one for the failed colour format. The failure is
    // remembered too, so a draw in that format does not try again each time.
    EXPECT_EQ(native->layouts.count, 2);
}

TEST_F(GlShaders, ADeviceReCreationKeepsHandlesAndValues)
{
    Load(image_);
    Shader* tinted = Named("tinted");
    Shader_SetPending(tinted);
    Shader_Apply();
    int32_t index = Shader_GetUniformIndex(tinted, "tint");
    const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    Shader_SetUniformF(index, 4, tint);
    // Drops the driver's objects but keeps the native record with its uniform list and values,
    // which is why the record can still be read on the next line.
    D3DShader_ReleaseAll();
    EXPECT_EQ(Shader_Native(tinted)->vertexShader, nullptr);
    D3DShader_RecreateAll();
    D3DShader* native = Shader_Native(tinted);
    ASSERT_NE(native->vertexShader, nullptr);
    // Scripts hold on to uniform indexes, so an index fetched before the device was lost must
    // still name the same uniform.
    EXPECT_EQ(Shader_GetUniformIndex(tinted, "tint"), index);
    EXPECT_EQ(std::memcmp(native->uniforms[size_t(index)].data, tint, 16), 0);
    // The new driver buffer does not have the old values yet; the dirty mark gets them uploaded.
    EXPECT_TRUE(native->buffers[size_t(native->uniforms[size_t(index)].buffer)].dirty);
}

TEST_F(GlShaders, DamagedChunksFailTheLoadWithTheReadersMessage)
{
    // The chunk's data begins with the shader count, which the second case overwrites.
    const uint32_t chunk = ChunkOf(image_, "SHDR").data;
    const uint32_t entry = ItemOf(image_, chunk, 0);
    const uint32_t stage = GetU32(image_, entry + 32);
    // Each case replaces one 32-bit word. The first sends the uniform list's position past the
    // image, and the third makes a list count -1 when read as signed. The last uses its own value,
    // worked out in the loop, in place of the 0 given here.
    const struct {
        const char* title;
        uint32_t at, value;
        bool unterminatedTail;
        const char* message;
    } cases[] = {
        {"stage list past the image", stage + 32, 0x7FFFFFF0u, false, "uniforms"},
        {"shader count too large", chunk, 0x10000000u, false, "shader count"},
        {"negative list count", stage + 8, 0xFFFFFFFFu, false, "uniforms"},
        {"name without terminator", stage + GetU32(image_, stage + 32), 0, true, "uniform name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh copy for each case, so that the damage does not add up.
        Image damaged = image_;
        if (c.unterminatedTail) {
            damaged.back() = 'x';
            // Points the first uniform's name, counted from the stage, at the image's last byte.
            // That byte is now 'x', so the name runs to the end without a terminating zero.
            PutU32(damaged, c.at, uint32_t(damaged.size() - 1 - stage));
        } else {
            PutU32(damaged, c.at, c.value);
        }
        std::string result = Load(damaged);
        EXPECT_THAT(result, HasSubstr("failed: "));
        EXPECT_THAT(result, HasSubstr(c.message));
    }
}

// The builder's std140 offsets, strides and block sizes as GL lays out the same block.
TEST_F(GlShaders, TheBuildersLayoutIsGLsOwn)
{
    // Scalars, vectors of two to four parts, matrices and arrays follow one another so that
    // std140's padding comes into play, and "last" shows whether the end of the final matrix array
    // is right.
    const char pixel[] = R"(#version 330 core
layout(std140) uniform Every_ps1 {
    float f; vec2 v2; vec3 v3; vec4 v4; int i; ivec2 i2; ivec3 i3; uint u; uvec4 u4; bool b; bvec3 b3;
    mat4 m; float fa[3]; vec2 v2a[3]; vec3 v3a[2]; ivec4 i4a[2]; mat4 ma[2]; float last;
};
out vec4 result;
void main()
{
    result = vec4(f + v2.x + v3.x + v4.x + float(i + i2.x + i3.x) + float(u + u4.x) + float(b) + float(b3.x)
        + m[0][0] + fa[2] + v2a[2].x + v3a[1].x + float(i4a[1].x) + ma[1][0][0] + last);
}
)";
    datafile::Game game = datafile::MinimalGame();
    game.shaders = {ShaderPair("every", pixel)};
    Image image = datafile::WriteDataFile(game);
    ASSERT_EQ(Load(image).find("failed"), std::string::npos);
    Shader* shader = ShaderTable[0];
    ASSERT_FALSE(shader->failed) << shader->errorText;
    D3DShader* native = Shader_Native(shader);
    // A second program built straight from the same sources, so that the answers come from GL and
    // not from the loader under test.
    GLuint program = glCreateProgram();
    GLuint vertex = GlShader_Compile(GL_VERTEX_SHADER, kShaderVertex, std::strlen(kShaderVertex), nullptr, 0);
    GLuint fragment = GlShader_Compile(GL_FRAGMENT_SHADER, pixel, std::strlen(pixel), nullptr, 0);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLuint block = glGetUniformBlockIndex(program, "Every_ps1");
    GLint size = 0;
    glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    EXPECT_EQ(native->buffers.back().size, size);
    for (const ShaderUniform& u : native->uniforms) {
        // The last buffer is the pixel block. Uniforms of other buffers, such as the vertex
        // stage's matrices, are not part of Every_ps1.
        if (u.buffer != int32_t(native->buffers.size()) - 1) continue;
        // GL lists an array in a block under the name of its first element, as in "fa[0]";
        // elements is zero for a uniform that is not an array.
        std::string name = u.elements ? u.name + "[0]" : u.name;
        const char* names[1] = {name.c_str()};
        GLuint index = GL_INVALID_INDEX;
        glGetUniformIndices(program, 1, names, &index);
        ASSERT_NE(index, GL_INVALID_INDEX) << name;
        GLint offset = -1, stride = -1;
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &stride);
        EXPECT_EQ(u.offset, offset) << name;
        if (u.elements) {
            // All elements but the last take a full stride, and the last only its own bytes: fa
            // gives 16 * 2 + 4 = 36, v3a 16 + 12 = 28 and ma 64 + 64 = 128.
            EXPECT_EQ(u.size, stride * (u.elements - 1) + (u.columns * u.rows == 16 ? 64 : 4 * u.columns)) << name;
        }
    }
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

}  // namespace
