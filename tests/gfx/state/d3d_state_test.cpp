// The state block and its device objects on the recording device: which objects a change
// rebuilds, the factor and comparison maps, samplers only for stages with a texture, and the
// constant buffers' bytes.
#include "core/data_image/game_header.h"
#include "gfx/state/d3d_light_block.h"
#include "gfx/support/graphics_test_support.h"

#include <gmock/gmock.h>

#include <cfloat>
#include <cstdio>
#include <cstring>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Checks how state changes travel to the device: RenderStates holds pending values, ApplyDirty
// moves them into StateBlock and sets dirty bits, and D3DState_Apply turns those bits into device
// objects, bindings and constant uploads. Tests watch the far end through the log's creation
// lines, the bound objects and the buffers' bytes, and the middle through D3DState_DirtyWord. Most
// begin with Apply and ClearLog, because the first apply builds everything and would hide what a
// single change causes. StateBlock, LightBlock and NewRuntime are process-wide, so a test that
// writes them directly affects whatever runs later.
class StateObjects : public RecordingGraphics {
protected:
    void TearDown() override
    {
        // The texture goes before the base class shuts the graphics down, while its device still
        // exists. In tests that never call SomeTexture the pointer passed here is null.
        D3DTexture_Free(someTexture_);
        RecordingGraphics::TearDown();
    }

    // A texture to bind to stages, made on first use.
    D3DTexture* SomeTexture()
    {
        if (!someTexture_) someTexture_ = D3DTexture_CreateFilled(1, 1, 0xFFFFFFFF);
        return someTexture_;
    }

    D3DTexture* someTexture_ = nullptr;

    // Applies the pending states as a flush does, then the block as a built-in draw does.
    void Apply()
    {
        // The order matters: D3DState_Apply works from the block and its dirty bits, so a value
        // still pending in RenderStates would miss this draw.
        RenderStates.ApplyDirty();
        D3DState_Apply(true);
    }

    // The bytes of the constant buffer bound to a stage's slot.
    const uint8_t* Constants(bool pixelStage, int slot)
    {
        // The buffer is looked up through the context's current bindings, so a buffer that was
        // filled but never bound gives null here. The tests read pixel slot 0, and vertex slots 0
        // for transforms, 1 for fog and 2 for lights.
        const GpuBindings& bound = GR_D3D_Context->Bindings();
        GpuBuffer* buffer = pixelStage ? bound.pixelConstants[slot] : bound.vertexConstants[slot];
        return buffer ? GpuRecording_BufferBytes(buffer) : nullptr;
    }

    template <typename T>
    T At(const uint8_t* bytes, size_t offset)
    {
        // Copying the bytes out avoids reading a float or an integer through a pointer of the
        // wrong type or alignment.
        T value;
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    }
};

TEST_F(StateObjects, TheFirstApplyBuildsEveryObjectAndConstantBuffer)
{
    // No pending states are applied first: everything counts as dirty from the start, so this call
    // alone builds it all.
    D3DState_Apply(true);
    EXPECT_THAT(Created("CreateBlendState"), ElementsAre("CreateBlendState enable=1 blend=5,6 alpha=5,6 mask=0xf"));
    EXPECT_THAT(
        Created("CreateDepthStencilState"),
        ElementsAre("CreateDepthStencilState depth=0 write=1 func=4 stencil=0 masks=0xff,0xff ops=1,1,1 func=8"));
    EXPECT_THAT(Created("CreateRasterizerState"),
                ElementsAre("CreateRasterizerState fill=0 cull=0 ccw=0 clip=1 scissor=1"));
    // The sizes follow from the contents: 192 is three 64-byte matrices, 16 is four 4-byte fog
    // values, and 528 is 16 bytes of ambient colour plus two sets of eight 32-byte light records.
    EXPECT_THAT(
        Created("CreateBuffer"),
        ElementsAre("CreateBuffer bytes=192 usage=default bind=0x2", "CreateBuffer bytes=16 usage=default bind=0x2",
                    "CreateBuffer bytes=528 usage=default bind=0x2", "CreateBuffer bytes=32 usage=default bind=0x2"));
    std::vector<std::string> samplers = Created("CreateSamplerState");
    // At this point every stage gets a sampler, although the test has bound no texture of its own.
    EXPECT_THAT(samplers, SizeIs(kTextureStages));
    for (const std::string& sampler : samplers)
        EXPECT_EQ(sampler, "CreateSamplerState filter=0x15 address=1,1 bias=0 anisotropy=16 lod=0,16");
    EXPECT_EQ(D3DState_DirtyWord(), 0u);
}

TEST_F(StateObjects, AChangeRebuildsOnlyTheObjectThatDependsOnIt)
{
    // The changes pile up, as nothing is put back between cases, so each value only has to differ
    // from the one in force. The stencil reference rebuilds the depth-stencil object even though
    // it is not part of its description. The last six rows include states that reach no object and
    // two plain indices that create nothing.
    const struct {
        int state;
        int32_t value;
        const char* rebuilt;  // the one creation call expected, or nothing
    } changes[] = {
        {RenderState_SrcBlend, 2, "CreateBlendState"},
        {RenderState_ColourWriteMask, 3, "CreateBlendState"},
        {RenderState_CullMode, 2, "CreateRasterizerState"},
        {RenderState_FillMode, 1, "CreateRasterizerState"},
        {RenderState_DepthFunc, 8, "CreateDepthStencilState"},
        {RenderState_StencilRef, 3, "CreateDepthStencilState"},
        {RenderState_AlphaFunc, 1, nullptr},
        {RenderState_SeparateAlphaBlend, 1, nullptr},
        {3, 9, nullptr},
        {0, 4, nullptr},
    };
    Apply();
    for (const auto& change : changes) {
        ClearLog();
        RenderStates.SetRenderState(change.state, change.value);
        Apply();
        std::vector<std::string> made;
        for (const std::string& line : Log()) {
            // Cutting the line at its first space leaves just the call's name, so the description
            // may vary while any second creation still fails the match.
            if (line.rfind("Create", 0) == 0) made.push_back(line.substr(0, line.find(' ')));
        }
        if (change.rebuilt) {
            EXPECT_THAT(made, ElementsAre(change.rebuilt)) << change.state;
        } else {
            EXPECT_THAT(made, IsEmpty()) << change.state;
            EXPECT_EQ(D3DState_DirtyWord(), 0u);
        }
    }
}

TEST_F(StateObjects, FogColourMarksPixelConstantsAndFogEnableBoth)
{
    Apply();
    RenderStates.SetRenderState(RenderState_FogColour, 0x123456);
    RenderStates.ApplyDirty();
    EXPECT_EQ(D3DState_DirtyWord(), uint32_t(D3DDirty_PixelConstants));
    // This apply clears the pixel constants bit; without it the bit would still be set below and
    // could not be credited to the fog switch.
    D3DState_Apply(true);
    RenderStates.SetRenderState(RenderState_FogEnable, 1);
    RenderStates.ApplyDirty();
    EXPECT_EQ(D3DState_DirtyWord(), uint32_t(D3DDirty_PixelConstants | D3DDirty_FogConstants));
}

TEST_F(StateObjects, FactorsAndComparisonsMapOntoTheDevice)
{
    const struct {
        int32_t factor;
        int colour, alpha;
    } factors[] = {{1, 1, 1},  {2, 2, 2},    {3, 3, 5},    {4, 4, 6},   {5, 5, 5},    {6, 6, 6},
                   {7, 7, 7},  {8, 8, 8},    {9, 9, 7},    {10, 10, 8}, {11, 11, 11}, {12, 1, 1},
                   {13, 1, 1}, {14, 14, 14}, {15, 15, 15}, {0, 1, 1},   {16, 1, 1},   {-3, 1, 1}};
    for (const auto& f : factors) {
        ClearLog();
        for (int state : {RenderState_SrcBlend, RenderState_SrcBlendAlpha})
            RenderStates.SetRenderState(state, f.factor);
        Apply();
        char expected[96];
        std::snprintf(expected, sizeof expected, "CreateBlendState enable=1 blend=%d,6 alpha=%d,6 mask=0xf", f.colour,
                      f.alpha);
        EXPECT_THAT(Created("CreateBlendState"), ElementsAre(expected)) << f.factor;
    }
    const struct {
        int32_t value;
        int comparison, stencilOp;
    } maps[] = {{0, 8, 1}, {1, 1, 1}, {2, 2, 2}, {7, 7, 7}, {8, 8, 8}, {9, 8, 1}, {-1, 8, 1}};
    for (const auto& m : maps) {
        ClearLog();
        RenderStates.SetRenderState(RenderState_DepthFunc, m.value);
        RenderStates.SetRenderState(RenderState_StencilPass, m.value);
        RenderStates.SetRenderState(RenderState_StencilFunc, m.value);
        Apply();
        char expected[128];
        std::snprintf(expected, sizeof expected,
                      "CreateDepthStencilState depth=0 write=1 func=%d stencil=0 masks=0xff,0xff ops=1,1,%d func=%d",
                      m.comparison, m.stencilOp, m.comparison);
        EXPECT_THAT(Created("CreateDepthStencilState"), ElementsAre(expected)) << m.value;
    }
}

TEST_F(StateObjects, StencilMasksKeepTheirLowBytesAndTheReferenceGoesToTheBinding)
{
    RenderStates.SetRenderState(RenderState_StencilEnable, 1);
    // Only the low byte survives: 0x1F0 becomes 0xf0 in the description.
    RenderStates.SetRenderState(RenderState_StencilReadMask, 0x1F0);
    RenderStates.SetRenderState(RenderState_StencilWriteMask, 0x0F);
    RenderStates.SetRenderState(RenderState_StencilRef, 5);
    Apply();
    EXPECT_THAT(
        Created("CreateDepthStencilState"),
        ElementsAre("CreateDepthStencilState depth=0 write=1 func=4 stencil=1 masks=0xf0,0xf ops=1,1,1 func=8"));
    EXPECT_THAT(Lines("OMSetDepthStencilState"), SizeIs(1));
    // The reference travels with the bind call, so it is looked for there and not in the creation
    // line.
    EXPECT_NE(Lines("OMSetDepthStencilState")[0].find("ref=5"), std::string::npos);
}

TEST_F(StateObjects, DepthTestAlsoDrivesDepthWriteOnlyWithoutTheNewRuntime)
{
    for (bool newRuntime : {false, true}) {
        NewRuntime = newRuntime;
        // Depth writing is switched on again for each round, so the first round's result cannot
        // leak into the second. Turning the depth test off then clears it under the old runtime
        // and leaves it true under the new one.
        StateBlock.depthWrite = true;
        D3DState_SetRenderState(RenderState_DepthTest, 0);
        EXPECT_FALSE(StateBlock.depthEnable);
        EXPECT_EQ(StateBlock.depthWrite, newRuntime);
    }
    // The flag is process-wide and would otherwise stay true for later tests.
    NewRuntime = false;
}

TEST_F(StateObjects, ASamplerOfAStageWithoutTextureWaitsUntilOneIsBound)
{
    Apply();
    ClearLog();
    RenderStates.SetSamplerState(5, SamplerState_AddressU, 0);
    Apply();
    EXPECT_THAT(Created("CreateSamplerState"), IsEmpty());
    GR_D3D_SetTexture(5, SomeTexture());
    // No ApplyDirty is needed, since the address mode already reached the block in the apply
    // above; binding the texture is what releases the waiting sampler.
    D3DState_Apply(true);
    EXPECT_THAT(Created("CreateSamplerState"),
                ElementsAre("CreateSamplerState filter=0x15 address=0,1 bias=0 anisotropy=16 lod=0,16"));
    std::vector<std::string> bound = Lines("PSSetSamplers");
    ASSERT_THAT(bound, SizeIs(1));
    // Each bound sampler shows in the log as a # with its serial, so six of them mean one call
    // covering the range up to the changed stage.
    EXPECT_EQ(std::count(bound[0].begin(), bound[0].end(), '#'), 6) << bound[0];  // stages 0 to 5
}

// A texture coming back to a stage keeps the stage's sampler, unless its states changed meanwhile.
TEST_F(StateObjects, ATextureBackOnItsStageRebuildsTheSamplerOnlyForChangedStates)
{
    GR_D3D_SetTexture(0, SomeTexture());
    Apply();
    ClearLog();
    GR_D3D_SetTexture(0, nullptr);
    GR_D3D_SetTexture(0, SomeTexture());
    Apply();
    EXPECT_THAT(Created("CreateSamplerState"), IsEmpty());
    GR_D3D_SetTexture(0, nullptr);
    // The change is made while the stage is empty, so it must be remembered until the texture
    // returns and only then build one new sampler.
    RenderStates.SetSamplerState(0, SamplerState_AddressU, 0);
    Apply();
    GR_D3D_SetTexture(0, SomeTexture());
    Apply();
    EXPECT_THAT(Created("CreateSamplerState"),
                ElementsAre("CreateSamplerState filter=0x15 address=0,1 bias=0 anisotropy=16 lod=0,16"));
}

TEST_F(StateObjects, StagesAndSamplerStatesOutsideTheirRangesChangeNothing)
{
    GR_D3D_SetTexture(0, SomeTexture());
    Apply();
    // The whole block is compared byte for byte afterwards, so a write that slipped past either
    // end of an array inside it would show as well. The refused values sit just outside the
    // ranges, such as stages -1 and 8, and also far outside.
    D3DStateBlock before = StateBlock;
    const int refused[][2] = {{-1, 0}, {8, 0}, {-100, 4}, {0, -1}, {0, 9}, {0, 10}};
    for (const auto& r : refused) D3DState_SetSamplerState(r[0], r[1], 12345);
    for (int index : {-1, 36, 1000}) D3DState_SetRenderState(index, 12345);
    EXPECT_EQ(std::memcmp(&before, &StateBlock, sizeof before), 0);
    EXPECT_EQ(D3DState_DirtyWord(), 0u);
    for (int stage : {-1, 8}) {
        GR_D3D_SetTexture(stage, SomeTexture());
        EXPECT_EQ(GR_D3D_StageTexture(stage), nullptr);
    }
    EXPECT_EQ(D3DState_DirtyWord(), 0u);
}

TEST_F(StateObjects, SamplerFiltersCombineAndMipFilterTwoIsAnisotropic)
{
    GR_D3D_SetTexture(0, SomeTexture());
    const struct {
        int32_t mag, min, mip;
        uint32_t filter;
    } filters[] = {{0, 0, 0, 0x0},  {1, 0, 0, 0x4},  {0, 1, 0, 0x10}, {0, 0, 1, 0x1},
                   {0, 0, 2, 0x55}, {1, 1, 2, 0x55}, {3, 3, 3, 0x0}};
    for (const auto& f : filters) {
        Apply();
        ClearLog();
        RenderStates.SetSamplerState(0, SamplerState_MagFilter, f.mag);
        RenderStates.SetSamplerState(0, SamplerState_MinFilter, f.min);
        RenderStates.SetSamplerState(0, SamplerState_MipFilter, f.mip);
        RenderStates.SetSamplerState(0, SamplerState_MaxAnisotropy, 4);
        Apply();
        // Two cases in a row may ask for one description, which the stage's sampler then keeps.
        const GpuSamplerState* bound = GR_D3D_Context->Bindings().samplers[0];
        ASSERT_NE(bound, nullptr);
        EXPECT_EQ(bound->Desc().filter, f.filter) << f.mag << "," << f.min << "," << f.mip;
    }
}

TEST_F(StateObjects, LowFeatureLevelsHaveNoUpperLevelOfDetail)
{
    GpuRecordingOptions options;
    options.featureLevel = GpuFeatureLevel_9_1;
    StartWith(options);
    D3DState_Apply(true);
    std::vector<std::string> samplers = Created("CreateSamplerState");
    ASSERT_THAT(samplers, SizeIs(kTextureStages));
    char expected[64];
    // The limit is printed with %g to match the log's own format; other devices in these tests
    // show 16 here.
    std::snprintf(expected, sizeof expected, "lod=0,%g", FLT_MAX);
    for (const std::string& sampler : samplers) EXPECT_NE(sampler.find(expected), std::string::npos) << sampler;
}

TEST_F(StateObjects, SaveDirectChangeRestoreComesBackAndRebuildsStateObjectsOnly)
{
    Apply();
    D3DState_Save();
    // Written straight into the block, these changes set no dirty bits. The restore therefore has
    // to mark the state objects itself, or the device could keep objects built from the values in
    // between.
    StateBlock.cullMode = 2;
    StateBlock.blendEnable = false;
    D3DState_Restore();
    EXPECT_EQ(StateBlock.cullMode, 0);
    EXPECT_TRUE(StateBlock.blendEnable);
    EXPECT_EQ(D3DState_DirtyWord(), uint32_t(D3DDirty_StateObjects));
    // Reset is not a return to the start-up state: start-up has blending on with factors 5 and 6
    // and depth off, while this gives factors 2 and 1, blending off and depth on.
    D3DState_Reset();
    EXPECT_EQ(StateBlock.srcBlend, 2);
    EXPECT_EQ(StateBlock.destBlend, 1);
    EXPECT_FALSE(StateBlock.blendEnable);
    EXPECT_TRUE(StateBlock.depthEnable);
    EXPECT_TRUE(StateBlock.lightingEnable);
}

TEST_F(StateObjects, WithoutConstantsTheConstantBitsStayForTheNextBuiltinDraw)
{
    Apply();
    // The blend bit is there to show the split: the apply without constants handles and clears it,
    // but leaves the constant bits standing. Those bits cover all four buffers, hence the four
    // uploads of the next full apply.
    D3DState_MarkDirty(D3DDirty_UserShaderDraw | D3DDirty_Blend);
    ClearLog();
    D3DState_Apply(false);
    EXPECT_THAT(Lines("UpdateSubresource"), IsEmpty());
    EXPECT_EQ(D3DState_DirtyWord(), uint32_t(D3DDirty_UserShaderDraw));
    D3DState_Apply(true);
    EXPECT_THAT(Lines("UpdateSubresource"), SizeIs(4));
    EXPECT_EQ(D3DState_DirtyWord(), 0u);
}

TEST_F(StateObjects, ConstantBuffersHoldTheirDocumentedBytes)
{
    RenderStates.SetRenderState(RenderState_FogEnable, 1);
    RenderStates.SetRenderState(RenderState_FogColour, 0x00FF8000);  // red 0, green 128, blue 255
    RenderStates.SetRenderState(RenderState_FogStart, RenderState_FromFloat(10.0f));
    RenderStates.SetRenderState(RenderState_FogEnd, RenderState_FromFloat(14.0f));
    RenderStates.SetRenderState(RenderState_AlphaTest, 1);
    RenderStates.SetRenderState(RenderState_AlphaRef, 51);
    RenderStates.SetRenderState(RenderState_Lighting, 1);
    // The light is written directly, with no call to mark it. It still reaches the buffer because
    // this test's first apply uploads every constant buffer.
    LightBlock.lights[2] = {LightKind_Point, true, {1.0f, 0.5f, 0.25f, 1.0f}, {3.0f, 4.0f, 5.0f}, 9.0f};
    Matrix world;
    Matrix_BuildTransform(&world, {1, 2, 3}, {0, 0, 0}, {1, 1, 1});
    GR_SetMatrix(MatrixSlot_World, world);
    Apply();
    // The light block is process-wide, so the light is removed for later tests. The checks below
    // are unaffected, as the buffers hold their own copy.
    LightBlock.lights[2] = {};

    const uint8_t* pixel = Constants(true, 0);
    ASSERT_NE(pixel, nullptr);
    EXPECT_EQ(At<int32_t>(pixel, 0), 1);
    EXPECT_FLOAT_EQ(At<float>(pixel, 4), 0.0f);
    EXPECT_FLOAT_EQ(At<float>(pixel, 8), 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(At<float>(pixel, 12), 1.0f);
    EXPECT_EQ(At<int32_t>(pixel, 16), 1);
    // The reference of 51 is stored as a fraction of 255, which is 0.2.
    EXPECT_FLOAT_EQ(At<float>(pixel, 20), 0.2f);

    const uint8_t* fog = Constants(false, 1);
    EXPECT_EQ(At<int32_t>(fog, 0), 1);
    EXPECT_EQ(At<int32_t>(fog, 4), 1);
    EXPECT_EQ(At<float>(fog, 8), 10.0f);
    // The buffer holds the reciprocal of the fog range instead of its end: 1 / (14 - 10) = 0.25.
    EXPECT_EQ(At<float>(fog, 12), 0.25f);

    const uint8_t* lights = Constants(false, 2);
    EXPECT_EQ(At<float>(lights, 12), 1.0f);  // ambient alpha
    // The eight directional records start after the 16 ambient bytes and the eight point records
    // after them, at 16 + 8 * 32 = 272. Light 2 is thus at 336 as a point light and 80 as a
    // directional one. Within a record the position or direction comes first, the range at 12 and
    // the colour at 16.
    const size_t point2 = 272 + 2 * 32, directional2 = 16 + 2 * 32;
    EXPECT_EQ(At<float>(lights, point2 + 0), 3.0f);
    EXPECT_EQ(At<float>(lights, point2 + 12), 9.0f);
    EXPECT_EQ(At<float>(lights, point2 + 20), 0.5f);
    EXPECT_EQ(At<float>(lights, point2 + 28), 1.0f);
    EXPECT_EQ(At<float>(lights, directional2 + 4), 1.0f);  // unused records point up with range 1
    EXPECT_EQ(At<float>(lights, directional2 + 12), 1.0f);
    EXPECT_EQ(At<float>(lights, directional2 + 16), 0.0f);

    const uint8_t* transforms = Constants(false, 0);
    // Each matrix keeps its translation in elements 12 to 14. The three checks take one matrix and
    // one component each, and the world's 1, 2, 3 arrives unchanged in all three.
    EXPECT_EQ(At<float>(transforms, 12 * 4), 1.0f);        // world translation
    EXPECT_EQ(At<float>(transforms, 64 + 13 * 4), 2.0f);   // world-view
    EXPECT_EQ(At<float>(transforms, 128 + 14 * 4), 3.0f);  // world-view-projection
}

TEST_F(StateObjects, AFogRangeOfZeroOrLessHasReciprocalOne)
{
    // End 5 gives a range of 0 and end 4 a range of -1; both must store 1 rather than divide by
    // zero or turn negative.
    for (float end : {5.0f, 4.0f}) {
        RenderStates.SetRenderState(RenderState_FogStart, RenderState_FromFloat(5.0f));
        RenderStates.SetRenderState(RenderState_FogEnd, RenderState_FromFloat(end));
        Apply();
        EXPECT_EQ(At<float>(Constants(false, 1), 12), 1.0f) << end;
    }
}

TEST_F(StateObjects, ReleaseDropsEveryObjectAndMarksEverythingDirty)
{
    GR_D3D_SetTexture(0, SomeTexture());
    Apply();
    ClearLog();
    D3DState_Release();
    EXPECT_EQ(D3DState_DirtyWord(), uint32_t(D3DDirty_All));
    EXPECT_THAT(Lines("Destroy"), IsEmpty());  // the context still holds what it binds
    // Clearing the context drops the last references, and only then are the objects destroyed. The
    // bound texture is not among the 15, because the fixture still owns it until TearDown.
    GR_D3D_Context->ClearState();
    // Blend, depth-stencil, rasterizer, eight samplers and four constant buffers.
    EXPECT_THAT(Lines("Destroy"), SizeIs(15));
}

}  // namespace
