// Drawing particle systems on the recording device: a shape's quad and one replaced by a data-file
// image, where a system's drawing stops, and that normal blending is back after an additive type
// however the drawing ended.
#include "datafile/writer.h"

#include "core/data_image/data_image_reader.h"
#include "draw/particles/particle_draw.h"
#include "draw/particles/particles.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/support/graphics_test_support.h"
#include "gfx/textures/embedded_images.h"
#include "gfx/textures/texture_table.h"

#include "data_file_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Gives each test one system and one type on the recording device. Tests add particles, change
// their fields directly, draw, and then read back the vertices that reached the device.
class ParticleDraw : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        Particles_Init();
        system = ParticleSystem_Create();
        type = ParticleType_Create();
        // The states are applied and pending vertices flushed before the log is cleared, so
        // nothing drawn during the setup counts towards a test's vertices.
        D3DState_Apply(true);
        VertexBuilder_Flush();
        ClearLog();
    }
    void TearDown() override
    {
        // Torn down in the reverse order of the setup, so the particles are gone before the
        // graphics under them.
        Particles_Shutdown();
        RecordingGraphics::TearDown();
    }

    // Adds one particle at (10, 10) and returns it for the test to adjust. The reference points
    // into the system's own list, so it should not be used after another Add, which may move the
    // particles.
    Particle& Add(int32_t life)
    {
        ParticleSystem_CreateParticles(system, 10, 10, type, 1);
        Particle& p = ParticleSystem_Get(system)->particles.back();
        p.life = life;
        return p;
    }

    // Vertices the device drew for the system.
    size_t DrawnVertices()
    {
        // Vertices may still wait in the builder after the system is drawn; the flush sends them
        // to the device, where the base class counts them.
        ParticleSystem_DrawNow(system);
        VertexBuilder_Flush();
        return RecordingGraphics::DrawnVertices();
    }

    // Mirrors the drawn vertex byte for byte, 24 bytes with the texture coordinates first, because
    // Drawn copies raw device bytes into it. The order of the fields must not change.
    struct Textured {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };

    // The vertex `i` of the last draw, in the order drawn.
    Textured Drawn(uint32_t i) const
    {
        const std::vector<uint8_t> bytes = LastDrawnBytes(sizeof(Textured));
        Textured vertex{};
        // An index past the last draw gives a vertex of zeros instead of reading beyond the bytes.
        if ((i + 1) * sizeof vertex <= bytes.size()) std::memcpy(&vertex, bytes.data() + i * sizeof vertex, sizeof vertex);
        return vertex;
    }

    int32_t system = -1;
    int32_t type = -1;
};

TEST_F(ParticleDraw, AShapeIsACentredQuadWithItsColourAndAlpha)
{
    Particle& p = Add(10);
    p.x = 10.7f;
    p.y = 20.2f;
    p.size = 0.5f;
    p.colour = 0x123456;
    p.alpha = 0.5f;
    ParticleSystem_Get(system)->x = 100;
    ASSERT_EQ(DrawnVertices(), 6u);
    // The fractions of the position are dropped and the system's offset is added: 10.7 becomes 10
    // + 100 = 110, and 20.2 becomes 20. A shape is 64 wide at size 1, so size 0.5 reaches 16 to
    // each side, from 94 to 126 across and from 4 to 36 down. The two triangles share the corners
    // at the top left and bottom right.
    const float corners[6][4] = {{94, 4, 0, 0}, {126, 4, 1, 0}, {126, 36, 1, 1}, {126, 36, 1, 1}, {94, 36, 0, 1}, {94, 4, 0, 0}};
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Textured v = Drawn(i);
        EXPECT_FLOAT_EQ(v.x, corners[i][0]);
        EXPECT_FLOAT_EQ(v.y, corners[i][1]);
        EXPECT_EQ(v.u, corners[i][2]);
        EXPECT_EQ(v.v, corners[i][3]);
        // The alpha goes in the top byte, 0.5 * 255 = 127.5 cut to 127, or 0x7F, above the
        // unchanged colour.
        EXPECT_EQ(v.colour, 0x7F123456u);
    }
}

// The star replaced by a 32 x 24 image at (16, 0) of a 64 x 64 texture: the image's quad around
// the particle, with the image's place on the texture.
TEST_F(ParticleDraw, AReplacedShapeDrawsTheDataFilesImage)
{
    // The texture table is emptied first so that the texture made next gets id 0, the one the page
    // entry draws from.
    GR_Texture_FreeAll();
    const std::vector<uint8_t> pixels(64 * 64 * 4, 0xFF);
    ASSERT_EQ(GR_Texture_CreateFromData(64, 64, pixels.data(), uint32_t(pixels.size())), 0) << "the entry's texture";
    datafile::Game game = datafile::MinimalGame();
    const uint8_t header[] = {'R', 'A', 'W', ' ', 64, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> raw(sizeof header + pixels.size());
    std::copy(std::begin(header), std::end(header), raw.begin());
    std::copy(pixels.begin(), pixels.end(), raw.begin() + sizeof header);
    game.texturePages.push_back({.width = 64, .height = 64, .data = std::move(raw)});
    game.texturePageEntries.push_back({.sourceX = 16, .sourceWidth = 32, .sourceHeight = 24, .targetWidth = 32,
        .targetHeight = 24, .boundingWidth = 32, .boundingHeight = 24});
    game.embeddedImages = {{"pt_shape_star", 0}};
    Image image = datafile::WriteDataFile(game);
    DataImageReader reader(image.data(), uint32_t(image.size()), ReaderChunkOf(image, "EMBI"));
    EmbeddedImage_LoadChunk(reader);
    // Matches shapes against the embedded images already loaded, so it has to follow the chunk's
    // loading.
    Particles_FindShapeImages();
    ParticleType_Get(type)->shape = 4;
    Particle& p = Add(10);
    p.x = 40;
    p.y = 50;
    p.colour = 0x123456;
    ASSERT_EQ(DrawnVertices(), 6u);
    // The quad starts 32 left of and above the particle, at (40 - 32, 50 - 32) = (8, 18), and
    // spans the image's own 32 x 24 pixels, to (40, 42). On the 64 x 64 texture the image runs
    // from 16 / 64 = 0.25 to 48 / 64 = 0.75 across and from 0 to 24 / 64 = 0.375 down.
    const float corners[4][4] = {{8, 18, 0.25f, 0}, {40, 18, 0.75f, 0}, {40, 42, 0.75f, 0.375f}, {8, 42, 0.25f, 0.375f}};
    for (uint32_t i = 0; i < 6; ++i) {
        const Textured v = Drawn(i);
        // Vertices are matched by position, so the test does not depend on the order in which this
        // quad's corners are sent. The coordinates are whole numbers, which floats compare
        // exactly.
        const auto corner = std::find_if(std::begin(corners), std::end(corners),
            [&](const float(&c)[4]) { return c[0] == v.x && c[1] == v.y; });
        ASSERT_NE(corner, std::end(corners)) << "vertex " << i << " at " << v.x << ", " << v.y;
        EXPECT_FLOAT_EQ(v.u, (*corner)[2]);
        EXPECT_FLOAT_EQ(v.v, (*corner)[3]);
        EXPECT_EQ(v.colour & 0xFFFFFF, 0x123456u);
    }
    // The search is repeated with no images loaded so that shape 4 does not stay replaced for
    // later tests.
    EmbeddedImage_Clear();
    Particles_FindShapeImages();
    GR_Texture_FreeAll();
}

TEST_F(ParticleDraw, TheDrawOrderDecidesWhichParticleEndsOnTop)
{
    Add(10).x = 1;
    Add(10).x = 2;
    for (const bool oldToNew : {true, false}) {
        ClearLog();
        ParticleSystem_Get(system)->oldToNew = oldToNew;
        ASSERT_EQ(DrawnVertices(), 12u);
        const float lastDrawn = oldToNew ? 2 : 1;
        // Only the bytes of the last draw are at hand, and it may hold one quad or both. Counting
        // six vertices back from its end finds the last quad's first corner either way.
        const uint32_t lastDrawCount = uint32_t(LastDrawnBytes(sizeof(Textured)).size() / sizeof(Textured));
        EXPECT_FLOAT_EQ(Drawn(lastDrawCount - 6).x, lastDrawn - 32) << oldToNew;  // the last quad's top left
    }
}

TEST_F(ParticleDraw, EachParticleIsOneQuadOfTwoTriangles)
{
    Add(10);
    Add(10);
    EXPECT_EQ(DrawnVertices(), 12u);
}

struct StopCase {
    const char* name;
    int32_t shape;
    int32_t secondLife;
};

class ParticleDrawStops : public ParticleDraw, public testing::WithParamInterface<StopCase> {};

// The three particles share one type, so a bad shape stops the drawing at the first of them and
// nothing is drawn. With shape 0 the first particle draws its 6 vertices, the second has no life
// left, and the third is not reached although it could draw.
TEST_P(ParticleDrawStops, AtTheFirstParticleThatCannotDrawAndLeavesNormalBlending)
{
    ParticleType_Get(type)->additive = true;
    Add(10);
    Add(GetParam().secondLife);
    Add(10);
    ParticleType_Get(type)->shape = GetParam().shape;
    const size_t expected = GetParam().shape == 0 ? 6 : 0;
    EXPECT_EQ(DrawnVertices(), expected);
    // Checked in the cases with no vertices too: the destination blend has to be back at 6 even
    // when the drawing stopped at once.
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_DestBlend), 6) << GetParam().name;
}

// Tests are named by index because the case names contain spaces, which test names may not.
INSTANTIATE_TEST_SUITE_P(Stops, ParticleDrawStops,
    testing::Values(StopCase{"life 0", 0, 0}, StopCase{"negative shape", -1, 10}, StopCase{"shape past 13", 14, 10}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::to_string(info.index); });

// The search is strict, so the depth below 5 is -3 and not 5 again, and -1e9 answers that nothing
// lies below. A system with automatic drawing off is passed over, which leaves nothing below 5
// once the second one is switched off.
TEST_F(ParticleDraw, TheLegacyDrawFindsSystemsByDepth)
{
    ParticleSystem_Get(system)->depth = 5;
    const int32_t second = ParticleSystem_Create();
    ParticleSystem_Get(second)->depth = -3;
    EXPECT_EQ(ParticleSystems_MaxDepth(), 5);
    EXPECT_EQ(ParticleSystems_NextDepthBelow(5), -3);
    EXPECT_EQ(ParticleSystems_NextDepthBelow(-3), -1e9f);
    ParticleSystem_Get(second)->autoDraw = false;
    EXPECT_EQ(ParticleSystems_NextDepthBelow(5), -1e9f);
}

}  // namespace
