// Textures of the built primitive as scripts name them: a data-file font's texture-page entry
// handed out by font_get_texture maps u, v within the entry; texture ids keep theirs; anything
// else is refused.
#include "draw/shapes/primitive_builtins.h"
#include "draw/text/text_builtins.h"
#include "gfx/support/graphics_test_support.h"
#include "gfx/textures/texture_table.h"

#include "draw/registered_builtin.h"
#include "draw/text/font_test_support.h"
#include "error_capture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

RValue TexNum(double number) { return RValue_Real(number); }

RValue CallPrimitive(const char* name, std::vector<RValue> args)
{
    // Both modules are registered on the first call only: the primitive builtins, and the text
    // ones that hold font_get_texture.
    static const bool registered = (Primitives_RegisterBuiltins(), Text_RegisterBuiltins(), true);
    (void)registered;
    int32_t count = 0;
    BuiltinFn function = RegisteredBuiltin(name, &count);
    // An expectation rather than an assertion, because an assertion cannot return from a function
    // that gives back a value.
    EXPECT_EQ(count, int32_t(args.size())) << name;
    return CallBuiltinFunction(function, args);
}

class PrimitiveTextures : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        datafile::Game game = GameWithFonts({HandMadeFont()});
        // The entry covers 16 x 8 pixels at (8, 4) of a 32 x 16 page. That is u from 8 / 32 = 0.25
        // to 24 / 32 = 0.75 and v from 4 / 16 = 0.25 to 12 / 16 = 0.75.
        game.texturePageEntries = {{.sourceX = 8, .sourceY = 4, .sourceWidth = 16, .sourceHeight = 8,
            .targetWidth = 16, .targetHeight = 8, .boundingWidth = 16, .boundingHeight = 8}};
        LoadFontGame(game);
        // Four bytes a pixel, all opaque white. The temporary vector lives until the end of this
        // statement, so its pointer holds during the call.
        page_ = GR_Texture_CreateFromData(32, 16, std::vector<uint8_t>(32 * 16 * 4, 0xFF).data(), 32 * 16 * 4);
    }

    void TearDown() override
    {
        VertexBuilder_EndFrame();
        Font_InitTable();
        GameData_Free();
        GR_Texture_FreeAll();
        RecordingGraphics::TearDown();
    }

    // The u, v of the vertices of a triangle built on `texture` with u, v (0, 0), (1, 0), (0, 1).
    std::vector<std::pair<float, float>> MappedCorners(const RValue& texture)
    {
        CallPrimitive("draw_primitive_begin_texture", {TexNum(PrimitiveKind_TriangleList), texture});
        // The same fractions serve as texture coordinates and, times 10, as positions, so the
        // triangle has an area and its corners come back in this order.
        for (auto [u, v] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}})
            CallPrimitive("draw_vertex_texture", {TexNum(u * 10), TexNum(v * 10), TexNum(u), TexNum(v)});
        CallPrimitive("draw_primitive_end", {});
        // The triangle is still in the batch after its end; the flush sends it and leaves its
        // buffer bound for the reads below.
        VertexBuilder_Flush();
        const GpuBindings& bound = GR_D3D_Context->Bindings();
        std::vector<std::pair<float, float>> corners;
        for (uint32_t i = 0; i < 3; ++i) {
            float uv[2];
            // A vertex takes 24 bytes and begins with u and v, so the first 8 bytes are all that
            // is needed.
            std::memcpy(uv, GpuRecording_BufferBytes(bound.vertexBuffer) + bound.vertexOffset + i * 24, sizeof uv);
            corners.emplace_back(uv[0], uv[1]);
        }
        return corners;
    }

    int32_t page_ = -1;
};

using Corners = std::vector<std::pair<float, float>>;

TEST_F(PrimitiveTextures, AFontsEntryFromFontGetTextureMapsUvsWithinTheEntry)
{
    ASSERT_EQ(page_, 0);  // the id the entry names
    const RValue texture = CallPrimitive("font_get_texture", {TexNum(0)});
    // The entry comes back as a pointer rather than a number, which is how the primitive can tell
    // it from a texture id.
    ASSERT_EQ(RValueKind(&texture), ValueKind_Ptr);
    // A coordinate of 1 lands on the entry's far edge, 0.25 + 1 * 0.5 = 0.75, not on the page's.
    EXPECT_EQ(MappedCorners(texture), (Corners{{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}}));
}

TEST_F(PrimitiveTextures, ATextureIdKeepsItsUvs)
{
    // A plain id stands for the whole page, so 0 and 1 stay its edges.
    EXPECT_EQ(MappedCorners(TexNum(page_)), (Corners{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}));
}

TEST_F(PrimitiveTextures, ValuesThatNameNoTextureAreRefused)
{
    // Readable memory that is no entry of the loaded game: being a pointer is not enough for a
    // value to be accepted.
    uint8_t notAnEntry[22] = {};
    struct Case {
        const char* what;
        RValue texture;
        bool refused;
    } cases[] = {
        {"none", TexNum(-1), false},
        {"a texture id", TexNum(page_), false},
        {"a number past every texture", TexNum(16385), true},
        {"a pointer to no entry", RValue{.ptr = notAnEntry, .flags = 0, .kind = ValueKind_Ptr}, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorsShown shown;
        const std::string reported =
            ErrorsOf([&] { CallPrimitive("draw_primitive_begin_texture", {TexNum(PrimitiveKind_TriangleList), c.texture}); });
        // Compared in both directions, so an accepted value must not show the error either; -1 is
        // accepted as no texture.
        EXPECT_EQ(ShowsError(reported, "Illegal texture supplied."), c.refused) << reported;
    }
}

TEST_F(PrimitiveTextures, FontGetTextureGivesAFontWithoutAnEntryItsTextureIdAndRefusesMissingFonts)
{
    // This font is built by hand with a texture id but no texture-page entry, so the builtin has
    // only the id to give.
    auto* font = new CFontVL();
    font->textureId = page_;
    font->valid = true;
    const int32_t index = Font_Append(font);
    const RValue texture = CallPrimitive("font_get_texture", {TexNum(index)});
    EXPECT_EQ(RValueKind(&texture), ValueKind_Number);
    EXPECT_EQ(texture.real, double(page_));
    ErrorsShown shown;
    // The font was just appended at index, so index + 1 is the first place with no font.
    const std::string reported = ErrorsOf([&] { CallPrimitive("font_get_texture", {TexNum(index + 1)}); });
    EXPECT_TRUE(ShowsError(reported, "trying to get texture from non-existing font")) << reported;
}

}  // namespace
