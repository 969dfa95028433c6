// The filter pass on OpenGL, headless, with a builder-written filter shader that inverts colour:
// whole-target and single-layer modes in the pixels of a bound target surface, what a pass gives
// back, an unbalanced push inside the layer, the built-in uniforms and the parameters.
#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/gc/garbage_collector.h"
#include "data_file_image.h"
#include "datafile/writer.h"
#include "draw/effects/effect_instances.h"
#include "draw/effects/effects_manager.h"
#include "draw/effects/filter_pass.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/shaders.h"
#include "gfx/support/gl_graphics_support.h"
#include "gfx/textures/bitmap.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"
#include "shell/events/event_context.h"
#include "sprites/table/sprite_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

namespace {

// The colours form two pairs under inversion, red with cyan and blue with yellow, so a pixel tells
// whether it was filtered.
const uint32_t kRed = Rgba(255, 0, 0, 255), kBlue = Rgba(0, 0, 255, 255);
const uint32_t kCyan = Rgba(0, 255, 255, 255), kYellow = Rgba(255, 255, 0, 255);

const char kFilterVertex[] = R"(#version 330 core
layout(std140) uniform Matrices_vs0 { mat4 vl_Matrices[5]; };
in vec2 TEXCOORD0;
in vec4 COLOR0;
in vec3 POSITION0;
out vec2 uv;
void main() { gl_Position = vl_Matrices[4] * vec4(POSITION0, 1.0); uv = TEXCOORD0; }
)";

// Colour inverted and premultiplied by alpha; every uniform is read so that none is dropped.
const char kFilterPixel[] = R"(#version 330 core
layout(std140) uniform Filter_ps0 {
    vec4 tint; vec2 vl_pSurfaceDimensions; vec2 vl_pSurfaceTexelSize; vec2 vl_pCamOffset; vec2 patternDimensions;
    float vl_vTime; float vl_pPreMultiplyAlpha; float strength; int steps;
};
uniform sampler2D vl_BaseTexture_s0;
uniform sampler2D pattern_s1;
in vec2 uv;
out vec4 result;
void main()
{
    vec4 c = texture(vl_BaseTexture_s0, uv);
    float unused = tint.x + vl_pSurfaceDimensions.x + vl_pSurfaceTexelSize.x + vl_pCamOffset.x + patternDimensions.x +
                   vl_vTime + vl_pPreMultiplyAlpha + strength + float(steps) + texture(pattern_s1, uv).x;
    result = vec4((1.0 - c.rgb) * c.a, c.a) + vec4(unused * 0.0);
}
)";

// The order counts: the tests use a parameter's position as its index into the host's uniform
// lists, from 0 for `tint` to 4 for `noise`. The shader has no sampler for `noise`, on purpose.
const char kDescription[] = R"({"name": "_filter_invert", "type": "filter", "parameters": [
    {"name": "tint", "type": "float", "elements": 4, "defaults": [1, 0.5]},
    {"name": "strength", "type": "float", "elements": 1, "default": 0.25},
    {"name": "steps", "type": "int", "elements": 1, "default": 3},
    {"name": "pattern", "type": "sampler", "elements": 1, "options": "repeat|filter"},
    {"name": "noise", "type": "sampler", "elements": 1}]})";

// The edge of the layer's red square. The tests probe at 4, well inside it, and at 28, well
// outside.
constexpr int32_t kHalf = 16;

// A window-sized target surface bound on slot 0 over the device's own target, as the room draw
// binds the application surface, with the filter's instance and the normal draw event running.
class GlFilterPass : public GlGraphicsTest<32, true> {
protected:
    // The shader has to be loaded and the description stored before the instance is created, since
    // creation looks both up by name. The target is bound and cleared last, so each test starts on
    // plain blue.
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        datafile::Game game = datafile::MinimalGame();
        game.shaders = {datafile::Shader{"_filter_invert_shader", 2, {"in_Position"}, datafile::ShaderStageSource{kFilterVertex},
                                         datafile::ShaderStageSource{kFilterPixel}}};
        image_ = datafile::WriteDataFile(game);
        DataImageReader reader(image_.data(), uint32_t(image_.size()), ReaderChunkOf(image_, "SHDR"));
        Shader_LoadChunk(reader);
        FX_StoreDescription("_filter_invert", FX_ParseDescription(kDescription));
        instance_ = FX_CreateEffectInstance("_filter_invert");
        ASSERT_NE(instance_, nullptr);
        host_ = static_cast<FilterHost*>(instance_->host);
        // This stands in for the device's own target, so that there is something beneath `target_`
        // when the surface stack is emptied.
        screen_ = D3DTexture_CreateRenderTarget(kSize, kSize);
        RenderTargetStack_SetTarget(0, screen_);
        GR_SetViewport(0, 0, kSize, kSize);
        target_ = GR_Surface_Create(kSize, kSize, -1);
        ASSERT_TRUE(Surface_PushTarget(0, target_));
        GR_Clear(kBlue, 1.0f, 0, ClearFlag_Colour);
        // The current event is global, so it is saved before being changed and put back in
        // TearDown; other tests would otherwise inherit a running draw event. The pass does its
        // work only while this event is the normal draw.
        savedEvent_ = CurrentEvent;
        CurrentEvent.type = 8;
        CurrentEvent.subtype = 0;
    }

    void TearDown() override
    {
        // The order matters here. Surfaces are popped before they are freed, because one that a
        // stack level still saves can't be. `screen_` is freed after the target stack is reset,
        // and the shader is unbound and the hosts collected before the shaders go.
        CurrentEvent = savedEvent_;
        while (Surface_StackDepth() > 0) Surface_PopTarget();
        FX_EndGame();
        GR_Surface_FreeAll();
        Surface_ResetStack();
        RenderTargetStack_Reset();
        D3DTexture_Free(screen_);
        GR_Texture_FreeAll();
        GC_CollectAll();
        // Setting the pending shader changes nothing by itself; applying it is what unbinds the
        // filter's shader before it is freed.
        Shader_SetPending(nullptr);
        Shader_Apply();
        Shader_FreeAll();
        GlGraphicsTest::TearDown();
    }

    void SetSingleLayer(bool single)
    {
        // The mode is a member of the host and not one of the description's parameters, so it is
        // written directly, not through FX_SetParameter. Calling this again switches the mode
        // back.
        const RValue value = RValue_Real(single ? 1 : 0);
        KWObjectBase::AddValueMember(host_, "vlAffectsSingleLayerOnly", &value, 0);
    }

    // An opaque red top-left quarter in the bound target's own view: the layer's drawing.
    static void DrawLayer()
    {
        // Two triangles make up the square from (0, 0) to (16, 16).
        ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleList, {{0, 0, 0, kRed}, {kHalf, 0, 0, kRed}, {0, kHalf, 0, kRed},
                                                             {kHalf, 0, 0, kRed}, {kHalf, kHalf, 0, kRed}, {0, kHalf, 0, kRed}}));
    }

    // One balanced pass: what is drawn between begin and end is the layer. The number 3 identifies
    // the layer and comes back in the message about levels left on the stacks.
    void RunPass()
    {
        FilterHost_LayerBegin(host_, 3);
        DrawLayer();
        FilterHost_LayerEnd(host_, 3);
    }

    // Pixel (x, y) of a surface through its read-back.
    static uint32_t SurfacePixel(int32_t id, int32_t x, int32_t y)
    {
        // Only one pixel is read back, so the first four bytes of the first row are all of it. A
        // failed read-back gives 0, the same value as a fully transparent black pixel.
        std::unique_ptr<TBitmap> bitmap(GR_Surface_ReadToBitmap(id, x, y, 1, 1));
        if (!bitmap) return 0;
        uint8_t* rows = nullptr;
        int32_t stride = 0;
        bitmap->Lock(0, &rows, &stride);
        uint32_t pixel = 0;
        std::memcpy(&pixel, rows, 4);
        return pixel;
    }

    // The CPU copy of a uniform of the filter's shader.
    std::vector<float> Uniform(int32_t index, int32_t floats) const
    {
        // A missing uniform has index -1, which turns into a huge number as size_t. `at` then
        // throws, so the test fails instead of reading foreign memory.
        const ShaderUniform& uniform = Shader_Native(host_->shader)->uniforms.at(size_t(index));
        std::vector<float> values(static_cast<size_t>(floats));
        // The bytes are copied unconverted, so an integer uniform arrives as a float with the
        // integer's bit pattern and must be copied back out the same way.
        std::memcpy(values.data(), uniform.data, size_t(floats) * 4);
        return values;
    }

    Image image_;
    EffectInstance* instance_ = nullptr;
    FilterHost* host_ = nullptr;
    D3DTexture* screen_ = nullptr;
    int32_t target_ = -1;
    EventContext savedEvent_;
};

TEST_F(GlFilterPass, WholeTargetModeReplacesTheTargetWithItsFilteredPicture)
{
    // The mode is not set here because a new host starts with the member at 0, which means the
    // whole target. The blue that was there before the layer is therefore inverted along with the
    // red.
    RunPass();
    EXPECT_EQ(SurfacePixel(target_, 4, 4), kCyan);  // the red quarter, inverted
    EXPECT_EQ(SurfacePixel(target_, 28, 4), kYellow);
    EXPECT_EQ(SurfacePixel(target_, 4, 28), kYellow);  // not flipped upside down
    EXPECT_EQ(SurfacePixel(target_, 28, 28), kYellow);
}

TEST_F(GlFilterPass, SingleLayerModeFiltersOnlyTheLayerAndBlendsItOverTheTarget)
{
    SetSingleLayer(true);
    // In this mode begin puts a surface of the filter's own on top of the stack, so the layer
    // never touches the target directly.
    FilterHost_LayerBegin(host_, 3);
    EXPECT_NE(Surface_GetTarget(), target_);
    EXPECT_EQ(SurfacePixel(Surface_GetTarget(), 20, 20), 0u);  // cleared to nothing
    DrawLayer();
    FilterHost_LayerEnd(host_, 3);
    // Opaque red comes out as (1 - 1, 1 - 0, 1 - 0) times 1, which is cyan. Where the layer drew
    // nothing alpha is 0, the shader's output is 0 as well, and the blend leaves the blue as it
    // was.
    EXPECT_EQ(SurfacePixel(target_, 4, 4), kCyan);
    EXPECT_EQ(SurfacePixel(target_, 28, 4), kBlue);  // beneath the layer: not filtered
    EXPECT_EQ(SurfacePixel(target_, 4, 28), kBlue);
    // The surface has been handed back and the host no longer refers to it.
    EXPECT_EQ(host_->surface, -1);
}

TEST_F(GlFilterPass, APassGivesBackStatesMatricesDepthSurfaceStackAndShader)
{
    for (const bool single : {false, true}) {
        SetSingleLayer(single);
        // The states are given definite values first, so a pass that changes one for its own
        // drawing and forgets to restore it is caught. The snapshot below covers the whole table,
        // not just these three.
        RenderStates.SetRenderState(RenderState_BlendEnable, 1);
        RenderStates.SetRenderState(RenderState_CullMode, 2);
        RenderStates.SetRenderState(RenderState_DepthTest, 1);
        GR_DrawDepth = 7.0f;
        std::array<int32_t, kRenderStateCount> states{};
        for (int i = 0; i < kRenderStateCount; ++i) states[size_t(i)] = RenderStates.GetRenderState(i);
        const Matrix world = GR_GetMatrix(MatrixSlot_World), view = GR_GetMatrix(MatrixSlot_View);
        const Matrix projection = GR_GetMatrix(MatrixSlot_Projection);
        const int surfaceDepth = Surface_StackDepth(), stateDepth = RenderStates.StackDepth();
        Shader* bound = BoundShader;

        RunPass();

        for (int i = 0; i < kRenderStateCount; ++i) EXPECT_EQ(RenderStates.GetRenderState(i), states[size_t(i)]) << i;
        const Matrix afterWorld = GR_GetMatrix(MatrixSlot_World), afterView = GR_GetMatrix(MatrixSlot_View);
        const Matrix afterProjection = GR_GetMatrix(MatrixSlot_Projection);
        // The matrices are compared byte for byte: they have to be put back as they were, not
        // worked out again with rounding.
        EXPECT_EQ(std::memcmp(&world, &afterWorld, sizeof world), 0);
        EXPECT_EQ(std::memcmp(&view, &afterView, sizeof view), 0);
        EXPECT_EQ(std::memcmp(&projection, &afterProjection, sizeof projection), 0);
        EXPECT_EQ(GR_DrawDepth, 7.0f);
        EXPECT_EQ(Surface_StackDepth(), surfaceDepth);
        EXPECT_EQ(Surface_GetTarget(), target_);
        EXPECT_EQ(RenderStates.StackDepth(), stateDepth);
        EXPECT_EQ(BoundShader, bound);
        // The pending shader is checked as well as the bound one; if it were left on the filter,
        // the next draw after the pass would use it.
        EXPECT_EQ(PendingShader, bound);
    }
}

// The report of a shader that failed unwinds out of the pass, which gives back what it took first.
TEST_F(GlFilterPass, AFilterWhoseShaderFailedReportsItAndGivesBackWhatThePassTook)
{
    // The shader compiled properly; marking it by hand gives the state of a failed one along with
    // a known error text.
    host_->shader->failed = true;
    host_->shader->errorText = "broken filter";
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "single layer" : "whole target");
        SetSingleLayer(single);
        const int surfaceDepth = Surface_StackDepth(), stateDepth = RenderStates.StackDepth();
        GR_DrawDepth = 7.0f;
        // With this flag set the report leaves as an exception, which is what makes the pass
        // unwind. It is cleared again at once so that it stays limited to this one pass.
        ScriptErrors.throwing = true;
        // Begin stands outside the expected throw: the failed shader is reported only when the
        // layer ends.
        FilterHost_LayerBegin(host_, 3);
        EXPECT_THROW(FilterHost_LayerEnd(host_, 3), KWVSLException);
        ScriptErrors.throwing = false;
        EXPECT_EQ(Surface_StackDepth(), surfaceDepth);
        EXPECT_EQ(Surface_GetTarget(), target_);
        EXPECT_EQ(RenderStates.StackDepth(), stateDepth);
        EXPECT_EQ(GR_DrawDepth, 7.0f);
        EXPECT_EQ(PendingShader, nullptr);
    }
    host_->shader->failed = false;
}

TEST_F(GlFilterPass, PlainBlendingIsMadePremultipliedForTheLayerAndOtherBlendingIsLeftAlone)
{
    SetSingleLayer(true);
    GR_SetBlendMode(0);
    FilterHost_LayerBegin(host_, 3);
    // The layer's surface needs its alpha blended apart from its colour, since its content is
    // blended over the target afterwards. The change lasts only until the layer ends, as the check
    // after LayerEnd shows.
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_SeparateAlphaBlend), 1);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_SrcBlendAlpha), 8);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_DestBlendAlpha), 2);
    FilterHost_LayerEnd(host_, 3);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_SeparateAlphaBlend), 0);

    GR_SetBlendMode(1);  // additive
    // The factor is read after the mode is set, so the check during the layer compares against
    // additive blending itself.
    const int32_t source = RenderStates.GetRenderState(RenderState_SrcBlend);
    FilterHost_LayerBegin(host_, 3);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_SeparateAlphaBlend), 0);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_SrcBlend), source);
    FilterHost_LayerEnd(host_, 3);
}

TEST_F(GlFilterPass, LevelsTheLayerLeftPushedArePoppedBeforeTheFilterRuns)
{
    const int32_t script = GR_Surface_Create(kSize, kSize, -1);
    // Of the two passes only the first inverts the target, from blue to yellow. In the second
    // nothing is drawn into the filter's surface, so the yellow is still there for the check after
    // the loop.
    for (const bool single : {false, true}) {
        SetSingleLayer(single);
        const int surfaceDepth = Surface_StackDepth(), stateDepth = RenderStates.StackDepth();
        FilterHost_LayerBegin(host_, 3);
        // One extra surface and one extra state level are left behind, as by a script that forgot
        // to pop them. End has to remove both, say so on standard output, and only then filter.
        ASSERT_TRUE(Surface_PushTarget(0, script));
        RenderStates.PushState();
        testing::internal::CaptureStdout();
        FilterHost_LayerEnd(host_, 3);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("Layer 3 left"), std::string::npos);
        EXPECT_EQ(Surface_StackDepth(), surfaceDepth);
        EXPECT_EQ(Surface_GetTarget(), target_);
        EXPECT_EQ(RenderStates.StackDepth(), stateDepth);
    }
    // The whole-target pass filtered the target, not the script's surface.
    EXPECT_EQ(SurfacePixel(target_, 28, 28), kYellow);
    // Nothing was drawn into this surface, so any other value would mean that the pass had taken
    // it for its target.
    EXPECT_EQ(SurfacePixel(script, 28, 28), 0u);
}

TEST_F(GlFilterPass, ALayerThatPoppedTheFiltersSurfaceIsLeftUnfilteredWithTheStacksGivenBack)
{
    SetSingleLayer(true);
    const int surfaceDepth = Surface_StackDepth(), stateDepth = RenderStates.StackDepth();
    FilterHost_LayerBegin(host_, 3);
    // This removes the filter's own surface from the stack, so the drawing that follows lands in
    // `target_`. End must notice this, release the surface all the same, and not pop a level that
    // isn't its own.
    ASSERT_TRUE(Surface_PopTarget());
    DrawLayer();
    testing::internal::CaptureStdout();
    FilterHost_LayerEnd(host_, 3);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Layer 3 left"), std::string::npos);
    EXPECT_EQ(Surface_StackDepth(), surfaceDepth);
    EXPECT_EQ(Surface_GetTarget(), target_);
    EXPECT_EQ(RenderStates.StackDepth(), stateDepth);
    EXPECT_EQ(host_->surface, -1);
    EXPECT_EQ(SurfacePixel(target_, 4, 4), kRed);  // drawn straight into the target, unfiltered
}

TEST_F(GlFilterPass, OutsideTheNormalDrawEventNothingHappens)
{
    // Begin and end run in different modes so that each would leave a trace if it acted: a
    // single-layer begin would change the bound target, and a whole-target end would turn the blue
    // into yellow.
    for (const int32_t subtype : {64, 72}) {
        CurrentEvent.subtype = subtype;
        SetSingleLayer(true);
        FilterHost_LayerBegin(host_, 3);
        EXPECT_EQ(Surface_GetTarget(), target_);
        SetSingleLayer(false);
        FilterHost_LayerEnd(host_, 3);
        EXPECT_EQ(SurfacePixel(target_, 28, 28), kBlue);
    }
}

TEST_F(GlFilterPass, BuiltInUniformsAndParametersReachTheShader)
{
    // Width and height differ from each other and from the window, so swapped sides or a size
    // taken from the wrong target would show. The texel size is one over each side: 1 / 640 =
    // 0.0015625.
    const int32_t wide = GR_Surface_Create(640, 360, -1);
    ASSERT_TRUE(Surface_PushTarget(0, wide));
    // Elapsed time is counted in microseconds and reaches the shader in seconds, so 1500000
    // becomes 1.5.
    host_->elapsed = 1500000;
    const int32_t sprite = Sprite_CreateEmpty();
    const RValue pattern = RValue_Real(sprite);
    ASSERT_TRUE(FX_SetParameter(instance_, "pattern", &pattern));
    ASSERT_TRUE(FX_SetParameter(instance_, "noise", &pattern));  // a sampler the shader lacks

    for (const bool single : {false, true}) {
        SetSingleLayer(single);
        RunPass();
        const int32_t* u = host_->uniforms;
        EXPECT_EQ(Uniform(u[FilterUniform_VTime], 1), std::vector<float>{1.5f});
        EXPECT_EQ(Uniform(u[FilterUniform_SurfaceDimensions], 2), (std::vector<float>{640, 360}));
        EXPECT_EQ(Uniform(u[FilterUniform_SurfaceTexelSize], 2), (std::vector<float>{0.0015625f, 1.0f / 360.0f}));
        EXPECT_EQ(Uniform(u[FilterUniform_CamOffset], 2), (std::vector<float>{0, 0}));  // no active camera
        // Only the single-layer pass asks the shader to premultiply, as only its result is blended
        // over the target.
        EXPECT_EQ(Uniform(u[FilterUniform_PreMultiplyAlpha], 1), std::vector<float>{single ? 1.0f : 0.0f});
    }
    const std::vector<int32_t>& p = host_->parameterUniforms;
    EXPECT_EQ(Uniform(p[0], 4), (std::vector<float>{1, 0.5f, 0, 0}));
    EXPECT_EQ(Uniform(p[1], 1), std::vector<float>{0.25f});
    int32_t steps = 0;
    // Uniform returned the integer's bits inside a float; copying them back gives 3, whereas a
    // numeric conversion would give 0.
    std::memcpy(&steps, Uniform(p[2], 1).data(), 4);
    EXPECT_EQ(steps, 3);
    // The dimension uniforms share the parameters' indices, so entry 3 belongs to `pattern`. The
    // empty sprite gives a size of 1 by 1.
    EXPECT_EQ(Uniform(host_->dimensionUniforms[3], 2), (std::vector<float>{1, 1}));
    // For a sampler the entry is a texture stage, and -1 again means that the shader has none, as
    // with `noise`.
    const int32_t stage = p[3];
    ASSERT_GE(stage, 0);
    EXPECT_EQ(p[4], -1);
    // The fixture's TearDown does not clear the sprite table, so the test removes its own sprite.
    Sprite_Delete(sprite);
}

}  // namespace
