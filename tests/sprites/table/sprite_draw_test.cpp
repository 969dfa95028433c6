// Sprite drawing on the recording device: which frame a subimage or an instance's image_index
// draws, the view cull, the nine-slice refusals and the numbered console lines of a missing
// texture.
#include "gfx/support/graphics_test_support.h"

#include "core/runtime/profiler.h"
#include "gfx/state/draw_state.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "script/instances/instance.h"
#include "sequences/playback/sequence_manager.h"
#include "sprites/table/nine_slice.h"
#include "sprites/table/sprite_sequence.h"
#include "sprites/table/sprite_table.h"

#include "error_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The fixture puts one sprite with four blank frames into the table and draws it on a device that
// logs vertices, so tests judge a draw by vertex count, vertex bytes or console text. TextureOnly
// decides which frame is able to draw, Printed runs a draw with the console captured, and
// DrawnVertices flushes the batch and empties the log. Draws are batched, so a measurement has to
// flush first, and the log has to be cleared before the next one or the counts would add up.
class SpriteDraw : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        // The view starts at (0, 0) and covers kWidth x kHeight, so the cull tests can place
        // sprites relative to kWidth.
        GR_SetView2D(0, 0, float(kWidth), float(kHeight), 0);
        const int32_t index = Sprite_CreateEmpty();
        char name[] = "spr_test";
        Sprite_SetSlot(index, new CSprite(), name);
        // Fetched after Sprite_SetSlot, because that call puts a new object in the slot made by
        // Sprite_CreateEmpty.
        sprite_ = Sprite_GetByIndex(index);
        FourFrames();
    }

    // Four 4 x 4 frames of entries without a texture, and a 4 x 4 texture for them.
    void FourFrames()
    {
        const uint32_t pixels[16] = {};
        // One texture serves all the frames. Its pixels are all zero, since the tests look at
        // vertices and not at colours.
        texture_ = GR_Texture_CreateFromData(4, 4, reinterpret_cast<const uint8_t*>(pixels), sizeof pixels);
        sprite_->width = sprite_->height = 4;
        sprite_->frameCount = sprite_->ownedEntryCount = sprite_->entryCount = 4;
        // Called once the width and height are set, because the radius is worked out from the
        // sprite's size.
        sprite_->ComputeRadius();
        sprite_->ownsEntries = true;
        sprite_->entries = new TexturePageEntry*[4];
        // The last value is the texture id. At -1 a frame has nothing to draw until TextureOnly
        // gives it the texture.
        for (int32_t i = 0; i < 4; ++i) sprite_->entries[i] = new TexturePageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, -1};
    }

    void TearDown() override
    {
        // The frame's batch is ended while the sprites and textures it may refer to still exist.
        VertexBuilder_EndFrame();
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        // This switch is global and the cull test sets it, so it is put back for the tests that
        // follow.
        GR_CullingOff = false;
        RecordingGraphics::TearDown();
    }

    // Only frame `frame` has a texture (-1: none has).
    void TextureOnly(int32_t frame)
    {
        // With a single drawable frame, vertices appear only if the draw chose that frame, which
        // is how a test learns the choice.
        for (int32_t i = 0; i < 4; ++i) sprite_->entries[i]->textureId = int16_t(i == frame ? texture_ : -1);
    }

    // Frames that are whole textures, none of them there.
    void MissingFrameTextures()
    {
        // The entries go first, so that the sprite's frames come from textureIds alone and the
        // draws take their other route. FourFrames would be needed to get the entries back.
        sprite_->FreeEntries();
        sprite_->textureCount = 4;
        sprite_->textureIds = new int32_t[4]{-1, -1, -1, -1};
    }

    // Hides the base class's count. The flush brings in vertices still waiting in the batch, and
    // clearing the log makes the next count start from zero.
    uint64_t DrawnVertices()
    {
        VertexBuilder_Flush();
        const uint64_t total = RecordingGraphics::DrawnVertices();
        ClearLog();
        return total;
    }

    // What the draw printed on the console; its vertices go to `drawn`.
    std::string Printed(const std::function<void()>& draw, uint64_t* drawn = nullptr)
    {
        testing::internal::CaptureStdout();
        draw();
        // Counted while the console is still captured, so anything printed during the flush is
        // part of the text too.
        const uint64_t vertices = DrawnVertices();
        if (drawn != nullptr) *drawn = vertices;
        return testing::internal::GetCapturedStdout();
    }

    int32_t texture_ = -1;
    CSprite* sprite_ = nullptr;
};

}  // namespace

TEST_F(SpriteDraw, SubimagesChooseTheirFrameByFloorOrTruncation)
{
    enum Form { Full, Simple, Instance, InstanceSimple };
    // With four frames a negative number wraps round, so -1 is frame 3. Draw takes the floor,
    // making -0.5 into -1 and so frame 3, while the simple and instance forms truncate it to 0.
    // For DrawInstanceSimple, -1.5 truncates to -1 and gives frame 3, where the floor, -2, would
    // give 2. Huge and infinite values end at frame 0. With a sequence, a negative subimage draws
    // nothing, but a negative image_index still wraps.
    struct Case {
        const char* name;
        Form form;
        double subimage;
        bool sequence;
        int32_t frame;  // -1: nothing drawn
    } cases[] = {
        {"DrawMinusOne", Full, -1, false, 3}, {"DrawMinusHalf", Full, -0.5, false, 3}, {"DrawTwoPointSeven", Full, 2.7, false, 2},
        {"DrawHuge", Full, 1e20, false, 0}, {"DrawInfinite", Full, INFINITY, false, 0}, {"SimpleMinusOne", Simple, -1, false, 3},
        {"SimpleMinusHalf", Simple, -0.5, false, 0}, {"SimpleTwoPointSeven", Simple, 2.7, false, 2},
        {"DrawNegativeWithSequence", Full, -1, true, -1}, {"SimpleNegativeWithSequence", Simple, -0.5, true, -1},
        {"InstanceMinusHalf", Instance, -0.5, false, 0}, {"InstanceTwoPointSeven", Instance, 2.7, false, 2},
        {"InstanceHuge", Instance, 1e20, false, 0}, {"InstanceNegativeWithSequence", Instance, -1, true, 3},
        {"InstanceSimpleMinusOne", InstanceSimple, -1, false, 3},
        {"InstanceSimpleNegativeWithSequence", InstanceSimple, -1.5, true, 3},
    };
    auto* instance = new CInstance(10, 10, 100001, -1, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sprite_->sequence = c.sequence ? new CSequence() : nullptr;
        // Set for every case, though only the two instance forms take their frame from it.
        instance->imageIndex = float(c.subimage);
        // Each case is drawn four times, with a different frame textured each time, so that
        // exactly one frame can be the match.
        for (int32_t textured = 0; textured < 4; ++textured) {
            TextureOnly(textured);
            uint64_t drawn = 0;
            const std::string printed = Printed([&] {
                switch (c.form) {
                case Full: return sprite_->Draw(c.subimage, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
                case Simple: return sprite_->DrawSimple(c.subimage, 10, 10);
                case Instance: return sprite_->DrawInstance(instance);
                case InstanceSimple: return sprite_->DrawInstanceSimple(instance);
                }
            }, &drawn);
            // One frame is a quad of two triangles, 6 vertices.
            EXPECT_EQ(drawn, textured == c.frame ? 6u : 0u) << textured;
            // There are three outcomes. The expected frame draws in silence, another frame draws
            // nothing and prints the missing-texture line, and a case of -1 neither draws nor
            // prints. DrawMinusHalf, for example, prints with frames 0, 1 and 2 textured and draws
            // with frame 3.
            EXPECT_EQ(printed.empty(), c.frame < 0 || textured == c.frame) << printed;
        }
        if (sprite_->sequence != nullptr) SpriteSequence_Release(sprite_->sequence);
        // Cleared after the release, so that freeing the sprite in TearDown does not meet a
        // sequence already let go.
        sprite_->sequence = nullptr;
    }
    instance->Free(false);
}

TEST_F(SpriteDraw, SpritesOutsideTheViewAreCulledUnlessCullingIsOff)
{
    TextureOnly(0);
    // The cull goes by a radius that grows with the scale. The frame's diagonal, about 5.7, is
    // more than a distance of 5 but less than 50; at scale 10 it is about 57 and passes 50 as
    // well. A scale of 1e30 still fits a float but its square does not, and such a sprite has to
    // be drawn, not culled.
    struct Case {
        const char* name;
        float x, y, scale;
        bool cullingOff;
        bool drawn;
    } cases[] = {
        {"Inside", 10, 10, 1, false, true},
        {"RadiusReachingIn", float(kWidth) + 5, 10, 1, false, true},
        {"WhollyOutside", float(kWidth) + 50, 10, 1, false, false},
        {"ScaledIntoTheView", float(kWidth) + 50, 10, 10, false, true},
        {"OutsideWithCullingOff", float(kWidth) + 50, 10, 1, true, true},
        {"InfiniteScale", 1e30f, 10, 1e30f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GR_CullingOff = c.cullingOff;
        uint64_t drawn = 0;
        // The text must be empty for culled sprites too: a cull is silent, unlike a missing
        // texture.
        EXPECT_EQ(Printed([&] { sprite_->Draw(0, c.x, c.y, c.scale, c.scale, 0, 0xFFFFFF, 1); }, &drawn), "");
        EXPECT_EQ(drawn > 0, c.drawn);
    }
}

TEST_F(SpriteDraw, NineSliceSpritesRefuseThePartGeneralTiledAndCornerForms)
{
    TextureOnly(0);
    sprite_->SetNineSlice(new CNineSliceData());
    sprite_->nineSlice->enabled = true;
    const uint32_t colours[4] = {};
    const float corners[8] = {0, 0, 4, 0, 4, 4, 0, 4};
    const std::function<void()> refused[] = {
        [&] { sprite_->DrawPart(0, 0, 0, 2, 2, 10, 10, 1, 1, 0xFFFFFF, 1); },
        [&] { sprite_->DrawGeneral(0, 0, 0, 2, 2, 10, 10, 1, 1, 0, colours, 1); },
        [&] { sprite_->DrawTiled(0, 10, 10, 1, 1, true, false, 0, 0, 64, 32, 0xFFFFFF, 1); },
        [&] { sprite_->DrawPos(0, corners, 0xFFFFFF, 1); },
    };
    // Each refusal is checked twice over: the error must be reported, and not one vertex may have
    // been sent before it.
    ErrorsShown shown;
    for (const auto& draw : refused) {
        EXPECT_TRUE(Mentions(ErrorsOf(draw), "nine-slice drawing enabled"));
        EXPECT_EQ(DrawnVertices(), 0u);
    }
    uint64_t drawn = 0;
    EXPECT_EQ(Printed([&] { sprite_->DrawStretched(0, 10, 10, 20, 8, 0xFFFFFF, 1); }, &drawn), "");
    // Nine cells of 6 vertices each make 54.
    EXPECT_EQ(drawn, 54u);  // the nine cells
    // A target of zero width is no error: nothing is drawn and nothing is printed.
    EXPECT_EQ(Printed([&] { sprite_->DrawStretched(0, 10, 10, 0, 8, 0xFFFFFF, 1); }, &drawn), "");
    EXPECT_EQ(drawn, 0u);
}

TEST_F(SpriteDraw, AMissingTexturePrintsTheFormsNumberedLine)
{
    auto* instance = new CInstance(10, 10, 100001, -1, false);
    const uint32_t colours[4] = {};
    const float corners[8] = {0, 0, 4, 0, 4, 4, 0, 4};
    // The two texts are the line for frames given by entries and the line for frames given by
    // texture ids. The number tells which form and which kind of frame failed. Draw prints no
    // number for either kind, and DrawPos prints nothing at all for texture ids, hence its empty
    // text.
    struct Case {
        const char* name;
        std::function<void(CSprite&)> draw;
        const char* withEntries;
        const char* withTextures;
    } cases[] = {
        {"Draw", [](CSprite& s) { s.Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1); }, "sprite spr_test\n", "sprite spr_test\n"},
        {"DrawPos", [&](CSprite& s) { s.DrawPos(0, corners, 0xFFFFFF, 1); }, "sprite (5) spr_test\n", ""},
        {"DrawSimple", [](CSprite& s) { s.DrawSimple(0, 10, 10); }, "sprite (7) spr_test\n", "sprite (6) spr_test\n"},
        {"DrawInstance", [&](CSprite& s) { s.DrawInstance(instance); }, "sprite (3) spr_test\n", "sprite (4) spr_test\n"},
        {"DrawInstanceSimple", [&](CSprite& s) { s.DrawInstanceSimple(instance); }, "sprite (9) spr_test\n",
            "sprite (8) spr_test\n"},
        {"DrawStretched", [](CSprite& s) { s.DrawStretched(0, 10, 10, 8, 8, 0xFFFFFF, 1); }, "sprite (10) spr_test\n", "sprite (11) spr_test\n"},
        {"DrawPart", [](CSprite& s) { s.DrawPart(0, 0, 0, 2, 2, 10, 10, 1, 1, 0xFFFFFF, 1); }, "sprite (12) spr_test\n", "sprite (13) spr_test\n"},
        {"DrawGeneral", [&](CSprite& s) { s.DrawGeneral(0, 0, 0, 2, 2, 10, 10, 1, 1, 0, colours, 1); }, "sprite (14) spr_test\n",
            "sprite (15) spr_test\n"},
        {"DrawTiled", [](CSprite& s) { s.DrawTiled(0, 10, 10, 1, 1, true, false, 0, 0, 64, 32, 0xFFFFFF, 1); }, "sprite (16) spr_test\n",
            "sprite (17) spr_test\n"},
    };
    TextureOnly(-1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole output is compared, newline included, so a second line or a repeated one would
        // fail as well.
        EXPECT_EQ(Printed([&] { c.draw(*sprite_); }), std::string("Error attempting to draw ") + c.withEntries);
    }
    // The entry cases have to run first, because this frees the entries they use.
    MissingFrameTextures();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string printed = Printed([&] { c.draw(*sprite_); });
        // An empty expected text means no output at all, not the common prefix on its own.
        EXPECT_EQ(printed, *c.withTextures == '\0' ? "" : std::string("Error attempting to draw ") + c.withTextures);
    }
    instance->Free(false);
}

// While the profiler runs, the full forms are timed as one section and the simple forms as
// another, drawn or culled; the other forms are not timed.
TEST_F(SpriteDraw, TheProfilerTimesTheFullAndTheSimpleFormsAsSectionsOfTheirOwn)
{
    auto* instance = new CInstance(10, 10, 100001, -1, false);
    struct Case {
        const char* name;
        std::function<void(CSprite&)> draw;
        int32_t section;  // -1: none
    } cases[] = {
        {"Draw", [](CSprite& s) { s.Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1); }, ProfileSection_SpriteDraw},
        {"DrawCulled", [](CSprite& s) { s.Draw(0, -1000, 10, 1, 1, 0, 0xFFFFFF, 1); }, ProfileSection_SpriteDraw},
        {"DrawInstance", [&](CSprite& s) { s.DrawInstance(instance); }, ProfileSection_SpriteDraw},
        {"DrawSimple", [](CSprite& s) { s.DrawSimple(0, 10, 10); }, ProfileSection_SpriteDrawSimple},
        {"DrawInstanceSimple", [&](CSprite& s) { s.DrawInstanceSimple(instance); }, ProfileSection_SpriteDrawSimple},
        {"DrawStretched", [](CSprite& s) { s.DrawStretched(0, 10, 10, 8, 8, 0xFFFFFF, 1); }, -1},
    };
    TextureOnly(0);
    // A node's key has its kind in the top four bits and the id in the 28 below, so shifting right
    // by 28 gives back the kind for the filter further down.
    const auto key = [](int32_t id) { return uint32_t(ProfileKind_Section) << 28 | uint32_t(id); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The profiler is started and freed for each case, so calls counted in one do not show up
        // in the next.
        Profiler::Init("unused.txt", 0, false);
        Profiler::FrameBegin();
        // Drawn twice, so that the expected count of 2 shows both calls gathered in one node, not
        // a node for each.
        c.draw(*sprite_);
        c.draw(*sprite_);
        Profiler::FrameEnd();
        std::vector<std::pair<uint32_t, int64_t>> sections;
        for (const ProfileNode& node : Profiler::State().nodes) {
            if (node.key >> 28 == ProfileKind_Section) sections.emplace_back(node.key, node.calls);
        }
        Profiler::Free();
        // The whole list is compared, so a case with no section of its own also fails if any other
        // section was recorded.
        const std::vector<std::pair<uint32_t, int64_t>> expected =
            c.section < 0 ? std::vector<std::pair<uint32_t, int64_t>>{} : std::vector<std::pair<uint32_t, int64_t>>{{key(c.section), 2}};
        EXPECT_EQ(sections, expected);
    }
    // The loop leaves its vertices in the batch, so they are sent here, before the test ends.
    VertexBuilder_Flush();
    instance->Free(false);
}

// A sprite keeps each frame's entry in floats between draws: whatever replaces the entry, its
// rectangle or its texture after a draw, the next draw is the entry's as it stands.
TEST_F(SpriteDraw, AFrameDrawnAfterItsEntryOrTextureChangedDrawsTheChange)
{
    const uint32_t pixels[64] = {};
    // Each change is one that a remembered copy could miss: new values at the same address, a new
    // entry with the old texture id, a texture of another size under an unchanged rectangle, and
    // frames replaced altogether.
    struct Case {
        const char* name;
        std::function<void(CSprite&)> change;
    } cases[] = {
        {"EntryEditedInPlace", [](CSprite& s) { *s.entries[0] = {1, 1, 2, 3, 1, 1, 2, 3, 4, 4, s.entries[0]->textureId}; }},
        {"EntrySwapped",
            [](CSprite& s) {
                // The id is saved before the delete, so only the rectangle differs. The new entry
                // may even land at the address of the old one, so comparing pointers would not be
                // enough to notice the swap.
                const int16_t id = s.entries[0]->textureId;
                delete s.entries[0];
                s.entries[0] = new TexturePageEntry{2, 0, 2, 4, 2, 0, 2, 4, 4, 4, id};
            }},
        {"TextureMadeAgainLarger",
            [&](CSprite& s) {
                // The entry's rectangle stays 4 pixels wide, but that is now half of an 8-pixel
                // texture where it was the whole of a 4-pixel one.
                GR_Texture_Free(s.entries[0]->textureId);
                s.entries[0]->textureId = int16_t(GR_Texture_CreateFromData(8, 8, reinterpret_cast<const uint8_t*>(pixels), sizeof pixels));
            }},
        {"FramesLoadedAnew", [&](CSprite& s) { s.LoadFromPixels(pixels, 8, 8, 2, false, false, false, 1, 1, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the sprite changed, so its frames are dropped and built again
        // before each case.
        sprite_->Free();
        FourFrames();
        TextureOnly(0);
        const auto drawn = [&](const std::function<void()>& draw) {
            draw();
            // Without the flush the draw would still be waiting in the batch and its bytes would
            // not be in the log.
            VertexBuilder_Flush();
            std::vector<uint8_t> bytes = LastDrawnBytes(VertexFormat_Textured);
            ClearLog();
            return bytes;
        };
        const auto spriteDraw = [&] { sprite_->Draw(0, 10, 20, 2, 3, 0, 0xFFFFFF, 1); };
        // This first draw matters beyond its bytes: it makes the sprite take its copy of the
        // entry, which the change then puts out of date.
        const std::vector<uint8_t> before = drawn(spriteDraw);
        c.change(*sprite_);
        const std::vector<uint8_t> after = drawn(spriteDraw);
        // The reference is drawn straight from the entry with the same position, scale and colour,
        // so it does not pass through what the sprite remembers.
        const std::vector<uint8_t> entry = drawn([&] {
            GR_TPE_Draw(sprite_->entries[0], float(sprite_->originX), float(sprite_->originY), 10, 20, 2, 3, 0, 0xFFFFFF, 1);
        });
        // Two empty results would compare as equal, so the reference must contain something.
        ASSERT_FALSE(entry.empty());
        // If the change did not alter the vertices, a stale copy would match the reference too and
        // the last check would prove nothing.
        EXPECT_NE(after, before);
        EXPECT_EQ(after, entry);
    }
}
