// Vertex buffers drawn on OpenGL, headless: a frozen buffer draws the pixels its batched copy
// draws, and a textured buffer samples a texture named by its id or by a texture-page entry.
#include "core/data_image/game_data.h"
#include "gfx/state/vertex_buffers.h"
#include "gfx/support/builtin_call_support.h"
#include "gfx/support/gl_graphics_support.h"
#include "gfx/textures/texture_table.h"

#include <array>
#include <cstring>

namespace {

// Draws triangles through the vertex_* builtins on an OpenGL target and judges them by the pixels
// read back. The fixture's Format and Triangle record the handles they make, and TearDown deletes
// the buffers, then the formats, before the graphics go down. The first test holds a batched draw
// against a frozen one. The second submits white triangles with different texture references, so
// that red or white in the result tells whether the red texture was sampled.
RValue GlBufferNum(double number) { return RValue_Real(number); }

class GlVertexBuffers : public GlGraphicsTest<32, true> {
protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        RegisterModules();
    }
    void TearDown() override
    {
        for (int32_t index : buffers_) VertexBuffer_Delete(index);
        for (int32_t format : formats_) VertexFormat_Delete(format);
        GlGraphicsTest::TearDown();
    }

    int32_t Format(std::initializer_list<std::pair<int32_t, int32_t>> elements)
    {
        formats_.push_back(MakeVertexFormat(elements));
        return formats_.back();
    }

    // One triangle covering the left half of the target, in a format of position, colour and,
    // with `textured`, texture coordinates (all at the texture's centre).
    int32_t Triangle(int32_t format, uint32_t colour, bool textured)
    {
        auto index = int32_t(Builtin("vertex_create_buffer", {}).result.real);
        buffers_.push_back(index);
        Builtin("vertex_begin", {GlBufferNum(index), GlBufferNum(format)});
        // A point is inside while x/16 + y/32 stays below 1, so pixel (2, 2) is well covered
        // (about 0.23) and (30, 30) lies far outside; the tests probe these two.
        const float corners[3][2] = {{0, 0}, {16, 0}, {0, 32}};
        for (const auto& corner : corners) {
            Builtin("vertex_position", {GlBufferNum(index), GlBufferNum(corner[0]), GlBufferNum(corner[1])});
            Builtin("vertex_colour", {GlBufferNum(index), GlBufferNum(colour), GlBufferNum(1)});
            if (textured) Builtin("vertex_texcoord", {GlBufferNum(index), GlBufferNum(0.5), GlBufferNum(0.5)});
        }
        Builtin("vertex_end", {GlBufferNum(index)});
        return index;
    }

    std::vector<int32_t> buffers_, formats_;
};

TEST_F(GlVertexBuffers, AFrozenBufferDrawsThePixelsOfItsBatchedCopy)
{
    int32_t format = Format({{VertexType_Float2, VertexUsage_Position}, {VertexType_Colour, VertexUsage_Colour}});
    int32_t dynamic = Triangle(format, 0x00FF00, false);
    Builtin("vertex_submit", {GlBufferNum(dynamic), GlBufferNum(PrimitiveKind_TriangleList), GlBufferNum(-1)});
    const std::vector<uint32_t> batched = Pixels();
    EXPECT_EQ(At(batched, 2, 2), Rgba(0, 255, 0, 255));
    EXPECT_EQ(At(batched, 30, 30), 0u);

    const float clear[4] = {0, 0, 0, 0};
    // The target still holds the first triangle, so without this clear the comparison would pass
    // even if the frozen buffer drew nothing.
    GR_D3D_Context->ClearRenderTargetView(graphics_.targetView, clear);
    int32_t frozen = Triangle(format, 0x00FF00, false);
    // Asserted because a buffer that did not freeze would go through the batch again, and the
    // comparison would prove nothing.
    ASSERT_EQ(Builtin("vertex_freeze", {GlBufferNum(frozen)}).result.real, 0.0);
    Builtin("vertex_submit", {GlBufferNum(frozen), GlBufferNum(PrimitiveKind_TriangleList), GlBufferNum(-1)});
    EXPECT_EQ(Pixels(), batched);
}

TEST_F(GlVertexBuffers, ATexturedBufferSamplesTheTextureItNames)
{
    int32_t format = Format({{VertexType_Float2, VertexUsage_Position}, {VertexType_Colour, VertexUsage_Colour},
                             {VertexType_Float2, VertexUsage_TexCoord}});
    int32_t texture = GR_Texture_CreateFromNative(D3DTexture_CreateFilled(4, 4, Rgba(255, 0, 0, 255)), 4, 4);
    ASSERT_GE(texture, 0);
    // A texture-page entry as the game data holds it, its texture id at +20.
    std::array<uint8_t, 22> entry = {};
    // Just the low byte is written and the byte at +21 stays 0, so this entry can name ids up to
    // 255.
    entry[20] = uint8_t(texture);
    // GameData is global and is about to point into a local array, so it has to be put back before
    // the test returns. The assertion that can leave early stands above this line for that reason.
    const GameDataState saved = GameData;
    GameData.image = entry.data();
    GameData.size = uint32_t(entry.size());
    // One entry at offset 0 of the image, which makes entry.data() the address of an entry.
    GameData.texturePageEntries = {0};
    RValue pageEntry = Undefined();
    pageEntry.ptr = entry.data();
    pageEntry.kind = ValueKind_Ptr;

    const std::pair<const char*, RValue> references[] = {{"texture id", GlBufferNum(texture)}, {"page entry", pageEntry}};
    for (const auto& [title, reference] : references) {
        SCOPED_TRACE(title);
        const float clear[4] = {0, 0, 0, 0};
        GR_D3D_Context->ClearRenderTargetView(graphics_.targetView, clear);
        int32_t index = Triangle(format, 0xFFFFFF, true);
        Builtin("vertex_submit", {GlBufferNum(index), GlBufferNum(PrimitiveKind_TriangleList), reference});
        EXPECT_EQ(At(Pixels(), 2, 2), Rgba(255, 0, 0, 255));
    }
    const float clear[4] = {0, 0, 0, 0};
    GR_D3D_Context->ClearRenderTargetView(graphics_.targetView, clear);
    // The copy keeps the pointer kind, so the address alone decides. One byte past the start
    // matches no entry, and the white vertex colour comes out unchanged.
    RValue stranger = pageEntry;
    stranger.ptr = entry.data() + 1;  // not the start of an entry: drawn untextured
    Builtin("vertex_submit", {GlBufferNum(Triangle(format, 0xFFFFFF, true)), GlBufferNum(PrimitiveKind_TriangleList), stranger});
    EXPECT_EQ(At(Pixels(), 2, 2), Rgba(255, 255, 255, 255));
    GameData = saved;
    GR_Texture_Free(texture);
}

}  // namespace
