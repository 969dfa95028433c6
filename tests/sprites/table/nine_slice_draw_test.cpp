// Nine-slice drawing on the recording device: the 54 vertices of all-stretch settings, the tiled
// cache's cells (repeat, mirror, single, hidden, modes outside the range, narrow and mirrored
// draws), its reuse and rebuilds, its split into reservations and its cap.
#include "gfx/support/graphics_test_support.h"

#include "gfx/batch/vertex_builder.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/table/nine_slice.h"
#include "sprites/table/sprite_table.h"

#include "error_capture.h"

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// A 24 x 24 sprite of one whole-page frame with insets of 4: a 16 x 16 centre.
class NineSliceDraw : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        GR_SetView2D(0, 0, float(kWidth), float(kHeight), 0);
        MakeSprite(24);
    }

    void TearDown() override
    {
        VertexBuilder_EndFrame();
        // MakeSprite puts its sprite in the table, so after this call sprite_ no longer points to
        // a live object.
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        RecordingGraphics::TearDown();
    }

    // The insets stay 4 whatever the size, so the centre is size - 8 pixels wide: 16 for 24 and 1
    // for 9. Sprite, entry and settings are made anew, and the members point to the latest ones.
    void MakeSprite(int32_t size)
    {
        const std::vector<uint32_t> pixels(size_t(size * size), 0xFFFFFFFF);
        texture_ = GR_Texture_CreateFromData(size, size, reinterpret_cast<const uint8_t*>(pixels.data()),
            uint32_t(pixels.size() * 4));
        const int32_t index = Sprite_CreateEmpty();
        char name[] = "spr_panel";
        Sprite_SetSlot(index, new CSprite(), name);
        sprite_ = Sprite_GetByIndex(index);
        sprite_->width = sprite_->height = size;
        sprite_->frameCount = sprite_->ownedEntryCount = sprite_->entryCount = 1;
        // The entry array and its entry come from new, and this flag marks them as the sprite's
        // own to free.
        sprite_->ownsEntries = true;
        sprite_->entries = new TexturePageEntry*[1];
        const auto s = int16_t(size);
        sprite_->entries[0] = new TexturePageEntry{0, 0, s, s, 0, 0, s, s, s, s, int16_t(texture_)};
        settings_ = new CNineSliceData();
        settings_->left = settings_->top = settings_->right = settings_->bottom = 4;
        settings_->enabled = true;
        sprite_->SetNineSlice(settings_);
    }

    // In the lists used here index 1 is the top edge and index 4 the centre; 0 stretches. The copy
    // does not check the length, so a list must not be longer than tileModes. It does not mark the
    // cache dirty either.
    void Modes(std::initializer_list<int32_t> modes) { std::copy(modes.begin(), modes.end(), settings_->tileModes); }

    // Adds up the first number of each logged draw, because one nine-slice may be split over
    // several. Flushing first brings in what is still batched, and clearing the log makes the next
    // count start at zero.
    uint64_t DrawnVertices()
    {
        VertexBuilder_Flush();
        uint64_t total = 0;
        for (const std::string& line : Lines("Draw ")) {
            unsigned count = 0, start = 0;
            if (std::sscanf(line.c_str(), "Draw %u %u", &count, &start) == 2) total += count;
        }
        ClearLog();
        return total;
    }

    uint64_t Draw(float width, float height, float x = 10, float y = 10, float angle = 0)
    {
        settings_->Draw(x, y, width, height, angle, 0xFFFFFF, 1, 0, sprite_, false);
        return DrawnVertices();
    }

    // Corner i of quad q of the cache: 0 its first vertex, 5 its last.
    NineSlicePoint At(int32_t quad, int32_t vertex) const { return settings_->cache.positions[quad * 6 + vertex]; }
    NineSlicePoint UV(int32_t quad, int32_t vertex) const
    {
        return settings_->cache.textureCoordinates[quad * 6 + vertex];
    }
    // The width of one pixel in texture coordinates: pixel n of the page begins at n times this
    // value.
    float Texel() const { return GR_Texture_Get(texture_, false, false, false, true)->texelWidth; }

    int32_t texture_ = -1;
    CSprite* sprite_ = nullptr;
    CNineSliceData* settings_ = nullptr;
};

}  // namespace

TEST_F(NineSliceDraw, AllStretchWritesTheNineCellsAtAnySize)
{
    // The widths include one below the left inset, one between the insets, a mirrored one and
    // zero. Nine cells of 6 vertices are written each time, even when some have no area, while the
    // tiled path leaves such cells out.
    for (float width : {24.0f, 100.0f, 2.0f, 6.0f, -50.0f, 0.0f}) EXPECT_EQ(Draw(width, 30), 54u) << width;
    EXPECT_EQ(settings_->cache.count, 0) << "the stretch path leaves the cache alone";
}

TEST_F(NineSliceDraw, TiledCellsByMode)
{
    // Stretching gives 9 quads. Three tiles in place of one top edge make 9 - 1 + 3 = 11, and
    // hiding that edge makes 8. The 7 for the centre still counts as one quad, so that case gives
    // 11 as well.
    struct Case {
        const char* what;
        std::vector<int32_t> modes;
        int32_t quads;
    };
    // 48 x 24: the top edge's 40 target pixels take tiles of 16, 16 and 8.
    const Case cases[] = {
        {"repeated top edge", {0, 1, 0, 0, 0}, 11},
        {"mirrored top edge", {0, 2, 0, 0, 0}, 11},
        {"one tile", {0, 3, 0, 0, 0}, 9},
        {"hidden top edge", {0, 4, 0, 0, 0}, 8},
        {"a mode past the range stretches", {0, 1, 0, 0, 7}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Modes({c.modes[0], c.modes[1], c.modes[2], c.modes[3], c.modes[4]});
        // Every case draws at the same size, so only this flag makes the new modes take effect.
        settings_->cache.dirty = true;
        EXPECT_EQ(Draw(48, 24), uint64_t(c.quads) * 6);
        EXPECT_EQ(settings_->cache.count, c.quads * 6);
    }
    Modes({0, 1, 0, 0, 0});
    Draw(48, 24);
    const float texel = Texel();
    // Quad 0 is the corner and quads 1 to 3 are the tiles, which start at 4, 20 and 36.
    for (int32_t tile = 0; tile < 3; ++tile) EXPECT_FLOAT_EQ(At(1 + tile, 0).x, 4.0f + 16.0f * float(tile));
    EXPECT_FLOAT_EQ(At(3, 5).x, 44.0f) << "the last tile is cut at the edge";
    // The top edge begins at pixel 4 of the page, so 8 pixels of it end at pixel 12.
    EXPECT_FLOAT_EQ(UV(3, 5).x, 12 * texel) << "and shows the first 8 pixels";

    Modes({0, 2, 0, 0, 0});
    // A height of 25 instead of 24 forces a rebuild, since Modes leaves the dirty flag alone.
    Draw(48, 25);
    EXPECT_LT(UV(1, 0).x, UV(1, 5).x);
    EXPECT_GT(UV(2, 0).x, UV(2, 5).x) << "the odd tile is mirrored";
    EXPECT_LT(UV(3, 0).x, UV(3, 5).x);
}

TEST_F(NineSliceDraw, NarrowAndMirroredDraws)
{
    Modes({0, 0, 0, 0, 1});
    Draw(2, 24);  // narrower than the left inset: its first two columns only
    // One column of three rows remains; the other two columns have no width and get no quads.
    EXPECT_EQ(settings_->cache.count, 3 * 6);
    EXPECT_FLOAT_EQ(At(0, 5).x, 2.0f);

    Draw(6, 24);  // between the insets: the left inset and the right one's first two columns
    EXPECT_EQ(settings_->cache.count, 6 * 6);
    EXPECT_FLOAT_EQ(At(1, 0).x, 4.0f);
    EXPECT_FLOAT_EQ(At(1, 5).x, 6.0f);
    // The right inset begins at page pixel 24 - 4 = 20. A narrow draw keeps its inner columns and
    // cuts the outer ones.
    EXPECT_FLOAT_EQ(UV(1, 0).x, 20 * Texel());

    Draw(-24, 24);  // mirrored: negative positions, the triangles wound the other way
    // The corner cell runs from the origin to -4 across while y still runs from 0 to 4: a negative
    // width turns the cells over around the draw position.
    EXPECT_FLOAT_EQ(At(0, 2).x, 0.0f);
    EXPECT_FLOAT_EQ(At(0, 2).y, 0.0f);
    EXPECT_FLOAT_EQ(At(0, 0).y, 4.0f);
    EXPECT_FLOAT_EQ(At(0, 1).x, -4.0f);
}

TEST_F(NineSliceDraw, TheCacheIsKeptForPositionAngleAndColourAndBuiltAgainOtherwise)
{
    Modes({1, 1, 1, 1, 1});
    Draw(40, 40);
    settings_->cache.positions[0].x = 999;  // a mark that only a rebuild removes
    // Cached positions are relative to the draw position and hold neither angle nor colour, so
    // these can change from draw to draw without touching the cache.
    Draw(40, 40, 30, 20, 45);
    settings_->Draw(5, 5, 40, 40, 0, 0x00FF00, 0.5f, 0, sprite_, false);
    EXPECT_EQ(settings_->cache.positions[0].x, 999);
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"another width", [this] { Draw(41, 40); }},
        {"another inset", [this] { settings_->left = 5, settings_->cache.dirty = true, Draw(40, 40); }},
        {"another frame", [this] { settings_->cache.frame = 3, Draw(40, 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mark goes back in before each case, because the rebuild in the case before has
        // overwritten it.
        settings_->cache.positions[0].x = 999;
        c.change();
        EXPECT_NE(settings_->cache.positions[0].x, 999);
    }
}

TEST_F(NineSliceDraw, LargeCachesDrawInReservationsOfWholeTrianglesAndStopAtTheCap)
{
    // The 24-pixel sprite goes first; MakeSprite then sets the members to the new sprite and
    // settings.
    Sprite_FreeAll();
    MakeSprite(9);  // a one-pixel centre
    Modes({0, 0, 0, 0, 1});
    // The counter keeps running, so only the difference over the draw says anything.
    const uint32_t before = VertexBuilder_Stats().reservations;
    const uint64_t drawn = Draw(108, 108);  // 100 x 100 centre tiles
    // Equal counts show that no vertex is lost or drawn twice where one reservation ends and the
    // next begins.
    EXPECT_EQ(drawn, uint64_t(settings_->cache.count));
    EXPECT_EQ(settings_->cache.count, (8 + 10000) * 6);
    // 10008 quads are 60048 vertices, and 60048 / 16383 is about 3.7, so at least four
    // reservations are needed.
    EXPECT_GE(VertexBuilder_Stats().reservations - before, 4u) << "no reservation above 16383 vertices";

    // 308 - 8 leaves 300 x 300 = 90000 centre tiles, well over the cap. The build reports the
    // error and stops at 65536 whole quads.
    const std::string printed = ErrorsOf([&] { Draw(308, 308); });
    EXPECT_TRUE(Mentions(printed, "Nine-slice draw needs more than 65536 tiles"));
    EXPECT_EQ(settings_->cache.count, 65536 * 6);
}
