// The fixture skeleton drawn for real on OpenGL, headless, its pixels read back: the red upper and
// blue lower region slots and the green mesh where the pose puts them, turned by the draw angle;
// additive and multiply slots with skeleton blend modes on; a slot cut by a clipping polygon; and
// a premultiplied record.
#include "gfx/support/gl_graphics_support.h"
#include "sprites/pixel_colours.h"

#include "datafile/skeleton_fixture.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/state/draw_state.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/skeletons/skeleton_scramble.h"
#include "sprites/skeletons/skeleton_sprite.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

class GlSkeleton : public GlGraphicsTest<128, true> {
protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        const datafile::SkeletonFixture fixture = datafile::MakeSkeletonFixture();
        texture_ = GR_Texture_CreateFromData(fixture.pageWidth, fixture.pageHeight, fixture.pagePixels.data(), uint32_t(fixture.pagePixels.size()));
        entry_ = TexturePageEntry{0, 0, 64, 32, 0, 0, 64, 32, 64, 32, int16_t(texture_)};
        Build(fixture.json, fixture.atlas);
        GR_Clear(0xFF000000u, 1.0f, 0, ClearFlag_Colour);
    }

    void TearDown() override
    {
        record_.reset();
        VertexBuilder_EndFrame();
        GR_Texture_FreeAll();
        GR_SkeletonBlendModes = false;
        GlGraphicsTest::TearDown();
    }

    void Build(const std::string& json, const std::string& atlas)
    {
        std::string texts = json + atlas;
        Skeleton_ScrambleText(reinterpret_cast<uint8_t*>(texts.data()), json.size());
        Skeleton_ScrambleText(reinterpret_cast<uint8_t*>(texts.data() + json.size()), atlas.size());
        record_ = std::make_unique<CSkeletonSprite>();
        ASSERT_TRUE(record_->InitFromDataPages(reinterpret_cast<const uint8_t*>(texts.data()), uint32_t(json.size()),
            uint32_t(atlas.size()), {SkeletonPageRecord{64, 32, 0, &entry_}}))
            << record_->ErrorText();
    }

    void Draw(float angle = 0) { record_->DrawAnimation(nullptr, nullptr, 0, 64, 64, 1, 1, angle, 0xFFFFFF, 1, nullptr); }

    // The fixture with `from` replaced by `to` in its JSON (or its atlas).
    void Rebuild(const std::string& from, const std::string& to, bool inAtlas = false)
    {
        datafile::SkeletonFixture fixture = datafile::MakeSkeletonFixture();
        std::string& text = inAtlas ? fixture.atlas : fixture.json;
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        Build(fixture.json, fixture.atlas);
    }

    int32_t texture_ = -1;
    TexturePageEntry entry_{};
    std::unique_ptr<CSkeletonSprite> record_;
};

uint32_t Channel(uint32_t pixel, int shift) { return pixel >> shift & 0xFF; }

// Each channel within two steps of the expected one.
testing::AssertionResult NearChannels(uint32_t actual, uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int(Channel(actual, shift)) - int(Channel(expected, shift))) > 2)
            return testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
    return testing::AssertionSuccess();
}

TEST_F(GlSkeleton, SlotsDrawWhereThePosePutsThemAndTurnWithTheAngle)
{
    // At (64, 64) unturned: the upper region 2..18 along the bone, the lower one 22..38, both 16
    // high about the bone; the mesh's (-40, -40)..(-24, -24) lies below the root, room y growing down.
    const struct {
        float angle;
        uint32_t x, y, colour;
    } cases[] = {
        {0, 74, 64, Red}, {0, 94, 64, Blue}, {0, 32, 96, Green}, {0, 64, 64, Black}, {0, 84, 64, Black}, {0, 32, 32, Black},
        // A quarter turn anticlockwise on screen: the arm points up, the mesh lies to the lower right.
        {90, 64, 54, Red}, {90, 64, 34, Blue}, {90, 96, 96, Green}, {90, 74, 64, Black}, {90, 32, 96, Black},
    };
    for (const float angle : {0.0f, 90.0f}) {
        GR_Clear(Black, 1.0f, 0, ClearFlag_Colour);
        Draw(angle);
        const std::vector<uint32_t> pixels = Pixels();
        for (const auto& probe : cases) {
            if (probe.angle == angle) {
                EXPECT_TRUE(NearChannels(At(pixels, probe.x, probe.y), probe.colour)) << angle << " at " << probe.x << "," << probe.y;
            }
        }
    }
}

TEST_F(GlSkeleton, AdditiveAndMultiplySlotsBlendWithBlendModesOn)
{
    const uint32_t Grey = 0xFF404040u;
    const struct {
        const char* blend;  // the lower slot's mode
        bool modes;
        uint32_t lower;
    } cases[] = {
        {"\"blend\": 1", false, Blue},        // modes off: every slot draws normally
        {"\"blend\": 1", true, 0xFFFF4040u},  // additive: grey plus blue
        {"\"blend\": 2", true, 0xFF400000u},  // multiply: grey times blue
    };
    for (const auto& run : cases) {
        Rebuild("\"blend\": 1", run.blend);
        GR_SkeletonBlendModes = run.modes;
        GR_Clear(Grey, 1.0f, 0, ClearFlag_Colour);
        Draw();
        const std::vector<uint32_t> pixels = Pixels();
        EXPECT_TRUE(NearChannels(At(pixels, 94, 64), run.lower)) << run.blend << " modes " << run.modes;
        EXPECT_TRUE(NearChannels(At(pixels, 74, 64), Red)) << "the normal slot beside it";
        EXPECT_TRUE(NearChannels(At(pixels, 10, 10), Grey));
    }
}

TEST_F(GlSkeleton, AClippingPolygonCutsTheSlotsAfterIt)
{
    // A clipping slot first in the draw order whose polygon covers the upper region's first half.
    datafile::SkeletonFixture fixture = datafile::MakeSkeletonFixture();
    fixture.json.replace(fixture.json.find(R"({"name": "mesh", "bone": "root", "attachment": "skin"},)"), 0,
        R"({"name": "clipfirst", "bone": "root", "attachment": "cut"}, )");
    fixture.json.replace(fixture.json.find(R"("mesh": {"skin")"), 0,
        R"("clipfirst": {"cut": {"type": "clipping", "vertexCount": 4, "vertices": [0,-20, 10,-20, 10,20, 0,20]}}, )");
    Build(fixture.json, fixture.atlas);
    Draw();
    const std::vector<uint32_t> pixels = Pixels();
    EXPECT_TRUE(NearChannels(At(pixels, 70, 64), Red));
    EXPECT_TRUE(NearChannels(At(pixels, 78, 64), Black)) << "the upper region past the polygon";
    EXPECT_TRUE(NearChannels(At(pixels, 94, 64), Black)) << "the lower region outside it";
    EXPECT_TRUE(NearChannels(At(pixels, 32, 96), Black)) << "the mesh outside it";
}

TEST_F(GlSkeleton, APremultipliedRecordTakesItsColourAsAlreadyWeighted)
{
    GR_SkeletonBlendModes = true;
    for (const bool pma : {false, true}) {
        Rebuild("pma: false", pma ? "pma: true" : "pma: false", true);
        ASSERT_EQ(record_->IsPremultiplied(), pma);
        GR_Clear(Black, 1.0f, 0, ClearFlag_Colour);
        record_->DrawAnimation(nullptr, nullptr, 0, 64, 64, 1, 1, 0, 0xFFFFFF, 0.5f, nullptr);
        const uint32_t upper = At(Pixels(), 74, 64);
        // Source factor one for a premultiplied record, source alpha for others.
        EXPECT_NEAR(int(Channel(upper, 0)), pma ? 255 : 128, 2) << pma;
    }
}

}  // namespace
