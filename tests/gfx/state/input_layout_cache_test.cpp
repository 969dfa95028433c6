// Input layouts matched between formats and a shader's inputs: what each format feeds, and that
// every format is tried once per cache, failures included.
#include "gfx/state/input_layout_cache.h"
#include "gfx/support/graphics_test_support.h"

#include <gmock/gmock.h>

#include <cstring>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kCode[] = "vertex code";
// The elements of a created layout follow the order of these inputs, not that of the vertex
// format, so the expected strings below start with TEXCOORD1.
constexpr ShaderInputSemantic kInputs[] = {
    {VertexUsage_TexCoord, 1}, {VertexUsage_Position, 0}, {VertexUsage_Normal, 0}};

class InputLayouts : public RecordingGraphics {
protected:
    // The cache holds the layouts it created, so they are released before the base class tears
    // down the recording graphics.
    void TearDown() override
    {
        InputLayoutCache_Release(&cache_);
        RecordingGraphics::TearDown();
    }

    GpuInputLayout* Get(int32_t format) { return GR_GetInputLayout(format, &cache_, kInputs, 3, kCode, sizeof kCode); }

    InputLayoutCache cache_ = {};
};

// The textured format has no normal, so that input is left out and the layout is still made. A
// builtin format's texture coordinates feed TEXCOORD1 because that is the index the shader asks
// for.
TEST_F(InputLayouts, ABuiltinFormatFeedsTheInputsItHasWithTheShadersIndices)
{
    ASSERT_NE(Get(VertexFormat_Textured), nullptr);
    EXPECT_THAT(Created("CreateInputLayout"),
                ElementsAre("CreateInputLayout TEXCOORD1:R32G32_Float@0 POSITION0:R32G32B32_Float@12"));
    ASSERT_NE(Get(VertexFormat_Normal), nullptr);
    EXPECT_THAT(Created("CreateInputLayout")[1],
                "CreateInputLayout TEXCOORD1:R32G32_Float@28 POSITION0:R32G32B32_Float@0 NORMAL0:R32G32B32_Float@12");
}

TEST_F(InputLayouts, AScriptFormatMatchesUsageAndIndex)
{
    // Offsets follow from the element sizes: the position takes 12 bytes and the first coordinate
    // pair 8, so the second coordinate, index 1, starts at 20. The shader asks for that one, and
    // the pair at index 0 feeds nothing.
    int32_t format = MakeVertexFormat({{VertexType_Float3, VertexUsage_Position},
                                       {VertexType_Float2, VertexUsage_TexCoord},
                                       {VertexType_Float1, VertexUsage_TexCoord}});
    ASSERT_NE(Get(format), nullptr);
    EXPECT_THAT(Created("CreateInputLayout"),
                ElementsAre("CreateInputLayout TEXCOORD1:R32_Float@20 POSITION0:R32G32B32_Float@0"));
    VertexFormat_Delete(format);
}

TEST_F(InputLayouts, EachFormatIsTriedOnceAndAFailureStaysCached)
{
    GpuInputLayout* first = Get(VertexFormat_Colour);
    int32_t colourOnly = MakeVertexFormat({{VertexType_Colour, VertexUsage_Colour}});
    EXPECT_EQ(Get(colourOnly), nullptr);  // nothing it has feeds these inputs
    EXPECT_EQ(Get(VertexFormat_Colour), first);
    EXPECT_EQ(Get(colourOnly), nullptr);
    EXPECT_THAT(Lines("CreateInputLayout"), testing::SizeIs(1));
    // Both formats have an entry, though one layout was created. The null entry is what stops
    // colourOnly from being tried again.
    EXPECT_EQ(cache_.count, 2);
    VertexFormat_Delete(colourOnly);
}

// A code without a name of its own, such as 99, falls back to TEXCOORD.
TEST(SemanticNames, FollowTheUsageCodes)
{
    EXPECT_STREQ(VertexUsage_SemanticName(VertexUsage_Position), "POSITION");
    EXPECT_STREQ(VertexUsage_SemanticName(VertexUsage_Colour), "COLOR");
    EXPECT_STREQ(VertexUsage_SemanticName(11), "POSITIONT");
    EXPECT_STREQ(VertexUsage_SemanticName(VertexUsage_Sample), "SAMPLE");
    EXPECT_STREQ(VertexUsage_SemanticName(0), "TEXCOORD");
    EXPECT_STREQ(VertexUsage_SemanticName(99), "TEXCOORD");
}

}  // namespace
