// The filter pass on the recording device when its surface cannot be made the target (the surface
// stack is full): the layer is left unfiltered and the pass draws nothing itself.
#include "core/gc/garbage_collector.h"
#include "data_file_image.h"
#include "datafile/writer.h"
#include "draw/effects/effect_instances.h"
#include "draw/effects/effects_manager.h"
#include "draw/effects/filter_pass.h"
#include "gfx/state/shaders.h"
#include "gfx/support/graphics_test_support.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"
#include "shell/events/event_context.h"

#include <gtest/gtest.h>

namespace {

// Fills the surface stack on a recording device, runs the filter layer's begin and end, and checks
// that the target, both stack depths and the draw log show no trace of the pass. SetUp loads a
// one-shader game, creates the filter instance and pushes target_ once; each test then pushes it
// up to kSurfaceStackLevels before calling FilterHost_LayerBegin and FilterHost_LayerEnd, in that
// order. CurrentEvent is global, so TearDown puts it back before it drops the stacks, effects,
// surfaces and shaders.
class FullStackFilterPass : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        datafile::Game game = datafile::MinimalGame();
        game.shaders = {datafile::Shader{"_filter_x_shader", 2, {"in_Position"}, datafile::ShaderStageSource{"void main() {}"},
                                         datafile::ShaderStageSource{"void main() {}"}}};
        image_ = datafile::WriteDataFile(game);
        DataImageReader reader(image_.data(), uint32_t(image_.size()), ReaderChunkOf(image_, "SHDR"));
        Shader_LoadChunk(reader);
        EffectInstance* instance = FX_CreateEffectInstance("_filter_x");
        // The host is read through this pointer on the next line, so a failed creation has to end
        // SetUp here.
        ASSERT_NE(instance, nullptr);
        host_ = static_cast<FilterHost*>(instance->host);
        target_ = GR_Surface_Create(16, 16, -1);
        ASSERT_TRUE(Surface_PushTarget(0, target_));
        savedEvent_ = CurrentEvent;
        CurrentEvent.type = 8;
        CurrentEvent.subtype = 0;
    }

    void TearDown() override
    {
        CurrentEvent = savedEvent_;
        Surface_ResetStack();
        RenderTargetStack_Reset();
        FX_EndGame();
        GR_Surface_FreeAll();
        GC_CollectAll();
        Shader_FreeAll();
        RecordingGraphics::TearDown();
    }

    Image image_;
    FilterHost* host_ = nullptr;
    int32_t target_ = -1;
    EventContext savedEvent_;
};

TEST_F(FullStackFilterPass, TheLayerIsLeftUnfilteredAndThePassDrawsNothing)
{
    // Taking a 16 by 16 surface and giving it straight back leaves one in the pool with a known
    // id, which the last check of this test expects to get again.
    const int32_t pooled = FX_AcquireTempSurface(16, 16);
    FX_ReleaseTempSurface(pooled);
    while (Surface_StackDepth() < kSurfaceStackLevels) ASSERT_TRUE(Surface_PushTarget(0, target_));
    const RValue single = RValue_Real(1);
    // This member selects the single-layer path; the other test leaves it unset and so covers the
    // whole-target path.
    KWObjectBase::AddValueMember(host_, "vlAffectsSingleLayerOnly", &single, 0);
    const int surfaceDepth = Surface_StackDepth(), stateDepth = RenderStates.StackDepth();
    // The log is emptied after the pushes, so the "Draw" lines looked for below can come only from
    // the begin and end calls.
    ClearLog();
    FilterHost_LayerBegin(host_, 1);
    EXPECT_EQ(Surface_GetTarget(), target_);  // the layer draws where it would unfiltered
    FilterHost_LayerEnd(host_, 1);
    EXPECT_EQ(host_->surface, -1);
    EXPECT_EQ(Surface_StackDepth(), surfaceDepth);
    EXPECT_EQ(RenderStates.StackDepth(), stateDepth);
    EXPECT_TRUE(Lines("Draw").empty());
    EXPECT_EQ(FX_AcquireTempSurface(16, 16), pooled);  // given back to the pool
}

TEST_F(FullStackFilterPass, AWholeTargetFilterThatCannotTargetItsCopyDrawsNothing)
{
    while (Surface_StackDepth() < kSurfaceStackLevels) ASSERT_TRUE(Surface_PushTarget(0, target_));
    const int surfaceDepth = Surface_StackDepth(), stateDepth = RenderStates.StackDepth();
    ClearLog();
    FilterHost_LayerBegin(host_, 1);
    FilterHost_LayerEnd(host_, 1);
    EXPECT_EQ(Surface_StackDepth(), surfaceDepth);
    EXPECT_EQ(Surface_GetTarget(), target_);
    EXPECT_EQ(RenderStates.StackDepth(), stateDepth);
    EXPECT_TRUE(Lines("Draw").empty());
}

}  // namespace
