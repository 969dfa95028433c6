// Skeleton drawing on the recording device: the fixture's slots as triangles, blend states left
// untouched with skeleton blend modes off and restored with them on, clipping that drops what lies
// outside its polygon, and a page without a texture drawing nothing.
#include "gfx/support/graphics_test_support.h"

#include "datafile/skeleton_fixture.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/skeletons/skeleton_instance.h"
#include "sprites/skeletons/skeleton_scramble.h"
#include "sprites/skeletons/skeleton_sprite.h"

namespace {

// Checks how a skeleton record becomes triangles by counting vertices, not by looking at pixels.
// SetUp makes a texture from the fixture's page, points entry_ at it and passes the two texts to
// Build; a test then draws through record_ and reads the count with Drawn. The record is given a
// pointer to entry_, so a test can change the page's texture between two draws without building
// the record again.
class SkeletonDraw : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        GR_SetView2D(0, 0, float(kWidth), float(kHeight), 0);
        const datafile::SkeletonFixture fixture = datafile::MakeSkeletonFixture();
        texture_ = GR_Texture_CreateFromData(fixture.pageWidth, fixture.pageHeight, fixture.pagePixels.data(), uint32_t(fixture.pagePixels.size()));
        entry_ = TexturePageEntry{0, 0, 64, 32, 0, 0, 64, 32, 64, 32, int16_t(texture_)};
        Build(fixture.json, fixture.atlas);
    }

    void TearDown() override
    {
        record_.reset();
        VertexBuilder_EndFrame();
        GR_Texture_FreeAll();
        // The flag is global, so leaving it on would change how later tests blend.
        GR_SkeletonBlendModes = false;
        RecordingGraphics::TearDown();
    }

    void Build(const std::string& json, const std::string& atlas)
    {
        // Both texts share one buffer, the atlas directly after the JSON with no terminator
        // between them; only the two sizes say where one ends and the other begins.
        std::string texts = json + atlas;
        // Each text is scrambled by a call of its own that starts at that text's first byte.
        // Scrambling the joined buffer in one call would not be the same thing to rely on.
        Skeleton_ScrambleText(reinterpret_cast<uint8_t*>(texts.data()), json.size());
        Skeleton_ScrambleText(reinterpret_cast<uint8_t*>(texts.data() + json.size()), atlas.size());
        record_ = std::make_unique<CSkeletonSprite>();
        ASSERT_TRUE(record_->InitFromDataPages(reinterpret_cast<const uint8_t*>(texts.data()), uint32_t(json.size()),
            uint32_t(atlas.size()), {SkeletonPageRecord{64, 32, 0, &entry_}}))
            << record_->ErrorText();
    }

    uint64_t Drawn()
    {
        // Vertices still waiting in the batch are not in the log, so they have to be flushed
        // before the count.
        VertexBuilder_Flush();
        const uint64_t total = DrawnVertices();
        ClearLog();
        return total;
    }

    int32_t texture_ = -1;
    TexturePageEntry entry_{};
    std::unique_ptr<CSkeletonSprite> record_;
};

TEST_F(SkeletonDraw, TheFixtureDrawsItsMeshAndRegionSlots)
{
    record_->DrawAnimation(nullptr, nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    EXPECT_EQ(Drawn(), 18u);  // mesh, upper and lower: two triangles each
    entry_.textureId = -1;
    record_->DrawAnimation(nullptr, nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    EXPECT_EQ(Drawn(), 0u);
}

TEST_F(SkeletonDraw, BlendStatesAreUntouchedWithoutBlendModesAndRestoredWithThem)
{
    // Both draws must leave this value in place: the first because it touches no blend state, the
    // second because it puts back what it found.
    RenderStates.SetRenderState(RenderState_DestBlend, 7);
    GR_SkeletonBlendModes = false;
    record_->DrawAnimation(nullptr, nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_DestBlend), 7);
    GR_SkeletonBlendModes = true;
    record_->DrawAnimation(nullptr, nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_DestBlend), 7);
    // The count is dropped on purpose; the call is here to flush the batch and empty the log.
    Drawn();
}

TEST_F(SkeletonDraw, ClippingDropsTrianglesOutsideThePolygon)
{
    std::string json = datafile::MakeSkeletonFixture().json;
    // The clipping slot first in the draw order, its polygon around the regions only.
    json.replace(json.find(R"({"name": "mesh", "bone": "root", "attachment": "skin"},)"), 0,
        R"({"name": "clipfirst", "bone": "root", "attachment": "cut"}, )");
    // A replace of length 0 inserts before the match. If the fixture's wording changes, find gives
    // npos and replace throws std::out_of_range, so the test stops instead of drawing an unclipped
    // skeleton.
    json.replace(json.find(R"("mesh": {"skin")"), 0,
        R"("clipfirst": {"cut": {"type": "clipping", "vertexCount": 4, "vertices": [0,-20, 60,-20, 60,20, 0,20]}}, )");
    Build(json, datafile::MakeSkeletonFixture().atlas);
    record_->DrawAnimation(nullptr, nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1, nullptr);
    const uint64_t clipped = Drawn();
    EXPECT_GT(clipped, 0u);   // the regions stay
    EXPECT_NE(clipped, 18u);  // the mesh at (-40, -40)..(-24, -24) is gone, the regions cut into pieces
    // Cutting a triangle may leave a polygon with more corners, but it has to reach the device as
    // whole triangles again.
    EXPECT_EQ(clipped % 3, 0u);
}

TEST_F(SkeletonDraw, AnInstancesSkeletonDrawsOnlyForItsOwnRecord)
{
    // The instance is built from record_'s pointer and, being local, is destroyed before TearDown
    // resets the record.
    CSkeletonInstance own(record_.get());
    // This pose names neither animation nor skin, so finding "wave" and "blue" below shows that
    // DrawAnimation posed this very instance.
    own.UpdatePose(0, 10, 10, 1, 1, 0, nullptr, nullptr);
    record_->DrawAnimation("wave", "blue", 3, 10, 10, 1, 1, 0, 0xFFFFFF, 1, &own);
    EXPECT_EQ(own.GetTrackAnimationName(0), "wave");
    EXPECT_EQ(own.GetSkinName(), "blue");
    EXPECT_EQ(Drawn(), 18u);
}

}  // namespace
