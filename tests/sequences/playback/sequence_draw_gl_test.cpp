// Sequences drawn for real on OpenGL: a clip mask's subject shows only where every enclosing mask
// has alpha above 0, and the stencil is left as it was found, so the same drawing twice gives the
// same pixels; a nine-slice sprite scaled by its track keeps its corners at their own size; a
// graphic track covers exactly its rectangle, moved once by the layer's offset; the frame a key
// shows follows the head or an image index track; and an invisible track keeps its node.
#include "gfx/support/gl_graphics_support.h"
#include "gfx/support/texel_sprite.h"
#include "sequences/playback/sequence_playback_support.h"

#include "gfx/batch/render_target_clear.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/textures/texture_table.h"
#include "sequences/model/track_keys.h"
#include "sequences/playback/sequence_draw.h"
#include "sequences/playback/sequence_evaluation.h"
#include "sprites/table/nine_slice.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t Black = 0xFF000000u;
constexpr uint32_t Red = 0xFF0000FFu;
constexpr uint32_t Green = 0xFF00FF00u;
constexpr uint32_t Blue = 0xFFFF0000u;
constexpr uint32_t Yellow = 0xFF00FFFFu;
constexpr uint32_t White = 0xFFFFFFFFu;
constexpr uint32_t Clear = 0x00FFFFFFu;

// The playback fixture's sequences, tables and collector, kept by the drawing fixture.
struct Playback : SequencePlayback {
    void TestBody() override {}
    using SequencePlayback::AddChild;
    using SequencePlayback::AddKey;
    using SequencePlayback::AddTrack;
    using SequencePlayback::dirty;
    using SequencePlayback::NewSequence;
    using SequencePlayback::Play;
    using SequencePlayback::RealTrack;
    using SequencePlayback::SetUp;
    using SequencePlayback::TearDown;
    using SequencePlayback::view;
};

class SequenceDrawGl : public GlGraphicsTest<32, true> {
protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        playback.SetUp();
    }

    void TearDown() override
    {
        VertexBuilder_EndFrame();
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        playback.TearDown();
        GlGraphicsTest::TearDown();
    }

    // A 4 x 4 sprite of these texels, rows top first; its index.
    static int32_t MakeSprite(const std::vector<uint32_t>& texels) { return TestSprite_FromTexels(4, texels); }

    // A graphic track showing the sprite at (x, y), scaled.
    static CSequenceBaseTrack* Graphic(int32_t sprite, float x, float y, float scale)
    {
        CSequenceBaseTrack* track = Track_Create(TrackType_Graphic);
        auto* key = new CGraphicTrackKey;
        key->spriteIndex = sprite;
        Playback::AddKey(track->GetKeyframeStore(), 0, 60, key);
        Playback::AddChild(track, Playback::RealTrack(SequenceParameter_Position, {{0, {x, y}}}));
        Playback::AddChild(track, Playback::RealTrack(SequenceParameter_Scale, {{0, {scale, scale}}}));
        return track;
    }

    // A clip mask cutting `subject` to `mask`.
    static CSequenceBaseTrack* Clip(CSequenceBaseTrack* mask, CSequenceBaseTrack* subject)
    {
        CSequenceBaseTrack* clip = Track_Create(TrackType_ClipMask);
        CSequenceBaseTrack* maskHalf = Track_Create(TrackType_ClipMaskMask);
        CSequenceBaseTrack* subjectHalf = Track_Create(TrackType_ClipMaskSubject);
        Playback::AddChild(maskHalf, mask);
        Playback::AddChild(subjectHalf, subject);
        Playback::AddChild(clip, subjectHalf);
        Playback::AddChild(clip, maskHalf);
        return clip;
    }

    struct Probe {
        uint32_t x, y, colour;
        const char* where;
    };
    static void ExpectPixels(const std::vector<uint32_t>& pixels, std::initializer_list<Probe> probes)
    {
        for (const Probe& probe : probes) EXPECT_EQ(At(pixels, probe.x, probe.y), probe.colour) << probe.where;
    }

    // Evaluates the element with its head at `head` (the update moves it one frame), and draws it.
    std::vector<uint32_t> DrawAt(CSequenceInstance* instance, float head)
    {
        instance->headPosition = head - 1;
        playback.view.dirty = &playback.dirty;
        CSequenceManager::UpdateElement(playback.view, false);
        return DrawOnce();
    }

    std::vector<uint32_t> DrawOnce()
    {
        GR_Clear(Black, 1.0f, 0, ClearFlag_Colour);
        SequenceDraw_Element(playback.view);
        return Pixels();
    }

    Playback playback;
};

}  // namespace

TEST_F(SequenceDrawGl, NestedMasksShowTheSubjectOnlyWhereBothHaveAlpha)
{
    // The outer mask covers 0..16; the inner one 4..20, its top-left 2 x 2 texels (4..12) clear.
    std::vector<uint32_t> inner(16, White);
    inner[0] = inner[1] = inner[4] = inner[5] = Clear;
    const int32_t outerMask = MakeSprite(std::vector<uint32_t>(16, White));
    const int32_t innerMask = MakeSprite(inner);
    const int32_t red = MakeSprite(std::vector<uint32_t>(16, Red));
    CSequence* sequence = playback.NewSequence(60, 0);
    Playback::AddTrack(sequence,
        Clip(Graphic(outerMask, 0, 0, 4), Clip(Graphic(innerMask, 4, 4, 4), Graphic(red, 0, 0, 8))));
    playback.Play(sequence);
    playback.view.dirty = &playback.dirty;
    CSequenceManager::UpdateElement(playback.view, false);
    GR_Clear(Black, 1.0f, 0, ClearFlag_Colour | ClearFlag_DepthStencil);

    const std::vector<uint32_t> first = DrawOnce();
    ExpectPixels(first, {{14, 14, Red, "inside both masks"}, {14, 6, Red, "beside the clear texels"},
                            {7, 7, Black, "under the inner mask's clear texels"}, {2, 2, Black, "outside the inner mask"},
                            {18, 18, Black, "outside the outer mask"}, {14, 1, Black, "above the inner mask"},
                            {28, 28, Black, "outside both"}});
    EXPECT_EQ(SequenceClipMaskDepth, 0);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_StencilEnable), 0) << "the stencil is switched off again";
    EXPECT_EQ(DrawOnce(), first) << "the stencil was left as it was found";
}

TEST_F(SequenceDrawGl, ANineSliceSpriteScaledByItsTrackKeepsItsCorners)
{
    // Red corners, green edges and a blue centre, sliced one texel in from each side.
    std::vector<uint32_t> texels(16, Green);
    texels[0] = texels[3] = texels[12] = texels[15] = Red;
    texels[5] = texels[6] = texels[9] = texels[10] = Blue;
    const int32_t sliced = MakeSprite(texels);
    auto* settings = new CNineSliceData;
    settings->left = settings->top = settings->right = settings->bottom = 1;
    settings->enabled = true;
    Sprite_GetByIndex(sliced)->SetNineSlice(settings);
    CSequence* sequence = playback.NewSequence(60, 0);
    Playback::AddTrack(sequence, Graphic(sliced, 4, 4, 4));
    playback.Play(sequence);
    playback.view.dirty = &playback.dirty;
    CSequenceManager::UpdateElement(playback.view, false);
    RenderStates.SetAllStagesFilter(false);

    ExpectPixels(DrawOnce(), {{4, 4, Red, "top-left corner, one pixel"}, {19, 19, Red, "bottom-right corner"},
                                 {5, 4, Green, "top edge, right after the corner"}, {12, 4, Green, "top edge"},
                                 {4, 12, Green, "left edge"}, {5, 5, Blue, "centre, right after the corner"},
                                 {18, 18, Blue, "centre, before the far corner"}, {20, 20, Black, "outside"}});
}

// The layer's offset moves the drawing once: the root transform carries it, and no drawer adds it
// again.
TEST_F(SequenceDrawGl, AGraphicTrackCoversItsRectangleMovedOnceByTheLayerOffset)
{
    const int32_t red = MakeSprite(std::vector<uint32_t>(16, Red));
    CSequence* sequence = playback.NewSequence(60, 0);
    Playback::AddTrack(sequence, Graphic(red, 6, 2, 2));
    playback.Play(sequence);
    playback.view.layerOffsetX = 4;
    playback.view.layerOffsetY = 4;
    playback.view.dirty = &playback.dirty;
    CSequenceManager::UpdateElement(playback.view, false);
    RenderStates.SetAllStagesFilter(false);

    const std::vector<uint32_t> pixels = DrawOnce();
    int32_t wrong = 0;
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            const bool within = x >= 10 && x < 18 && y >= 6 && y < 14;
            wrong += At(pixels, x, y) != (within ? Red : Black) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0) << "the 8 x 8 square at (10, 6) and nothing else";
}

TEST_F(SequenceDrawGl, TheFrameAKeyShowsFollowsTheHeadOrAnImageIndexTrack)
{
    const std::vector<uint32_t> colours{Red, Green, Blue, White, Yellow};
    std::vector<std::vector<uint32_t>> frames;
    for (uint32_t colour : colours) frames.emplace_back(16, colour);
    const int32_t fourFrames = TestSprite_FromFrames(4, {frames.begin(), frames.begin() + 4});
    CSprite* sprite = Sprite_GetByIndex(fourFrames);
    sprite->playbackSpeed = 1;
    sprite->playbackSpeedType = 1;
    CSequence* sequence = playback.NewSequence(60, 0);
    CSequenceBaseTrack* track = Graphic(fourFrames, 8, 8, 1);
    track->GetKeyframeStore()->keyframes[0]->frame = 10;
    Playback::AddTrack(sequence, track);
    CSequenceInstance* instance = playback.Play(sequence);
    for (const auto& [head, frame] : {std::pair{10.0f, 0}, {13.0f, 3}, {14.0f, 0}})
        EXPECT_EQ(At(DrawAt(instance, head), 9, 9), colours[size_t(frame)]) << "head " << head;

    const int32_t fiveFrames = TestSprite_FromFrames(4, frames);
    CSequence* indexed = playback.NewSequence(60, 0);
    CSequenceBaseTrack* shown = Graphic(fiveFrames, 8, 8, 1);
    CSequenceBaseTrack* index = Playback::RealTrack(SequenceParameter_ImageIndex, {{0, {7.9f}}, {30, {-2}}}, 0);
    Playback::AddChild(shown, index);
    Playback::AddTrack(indexed, shown);
    CSequenceManager::FreeInstance(instance);
    instance = playback.Play(indexed);
    EXPECT_EQ(At(DrawAt(instance, 5), 9, 9), Yellow) << "7.9 of 5 frames shows the last";
    EXPECT_EQ(At(DrawAt(instance, 35), 9, 9), Red) << "-2 shows the first";
}

TEST_F(SequenceDrawGl, AnInvisibleTrackKeepsItsNodeForTheTracksAfterIt)
{
    const int32_t red = MakeSprite(std::vector<uint32_t>(16, Red));
    const int32_t green = MakeSprite(std::vector<uint32_t>(16, Green));
    CSequence* sequence = playback.NewSequence(60, 0);
    CSequenceBaseTrack* hidden = Graphic(red, 0, 0, 1);
    hidden->SetTag(new TrackTag(TrackTag_Invisible));
    Playback::AddTrack(sequence, Graphic(green, 16, 16, 1));
    Playback::AddTrack(sequence, hidden);  // first in the list
    CSequenceInstance* instance = playback.Play(sequence);
    const std::vector<uint32_t> pixels = DrawAt(instance, 1);
    ExpectPixels(pixels, {{1, 1, Black, "the invisible track"}, {17, 17, Green, "the next track, at its own place"}});
}
