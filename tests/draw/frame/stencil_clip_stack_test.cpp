// The stencil clip stack: the first push saves the nine clip states, a record changes only the
// states it holds, a pop applies the record below, and the last pop puts the saved states back.
#include "draw/frame/stencil_clip_stack.h"
#include "gfx/state/render_state_manager.h"

#include <gtest/gtest.h>

namespace {

class StencilClips : public ::testing::Test {
protected:
    void SetUp() override { RenderStates.SetDefaults(); }
    void TearDown() override
    {
        while (clips_.Size() > 0) clips_.Pop();
        RenderStates.SetDefaults();
    }

    StencilClipStack clips_;
};

TEST_F(StencilClips, ARecordSetsItsStatesAndLeavesTheOthers)
{
    RenderStates.SetRenderState(RenderState_AlphaRef, 17);
    StencilClipRecord record;
    record.Set(RenderState_StencilRef, 1);
    record.Set(RenderState_StencilFunc, 5);
    record.Set(RenderState_FogEnable, 1);  // not a clip state: ignored
    clips_.Push(record);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_StencilRef), 1);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_StencilFunc), 5);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_AlphaRef), 17);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_FogEnable), 0);
    EXPECT_EQ(clips_.Saved(RenderState_AlphaRef), 17);
    EXPECT_EQ(clips_.Saved(RenderState_FogEnable), 0);
}

TEST_F(StencilClips, PopsApplyTheRecordBelowAndTheLastRestoresTheSavedStates)
{
    RenderStates.SetRenderState(RenderState_ColourWriteMask, 0xF);
    RenderStates.SetRenderState(RenderState_StencilPass, 1);
    StencilClipRecord outer;
    outer.Set(RenderState_StencilEnable, 1);
    outer.Set(RenderState_StencilRef, 1);
    outer.Set(RenderState_ColourWriteMask, 0);
    clips_.Push(outer);
    RenderStates.SetRenderState(RenderState_StencilPass, 7);  // a drawer's own change
    StencilClipRecord inner;
    inner.Set(RenderState_StencilRef, 2);
    clips_.Push(inner);
    EXPECT_EQ(clips_.Saved(RenderState_ColourWriteMask), 0xF) << "only the first push saves";

    clips_.Pop();
    EXPECT_EQ(clips_.Size(), 1);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_StencilRef), 1);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_StencilPass), 7) << "the outer record holds no pass operation";

    clips_.Pop();
    EXPECT_EQ(clips_.Size(), 0);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_StencilEnable), 0);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_StencilRef), 0);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_StencilPass), 1);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_ColourWriteMask), 0xF);
    clips_.Pop();  // an empty stack stays empty
    EXPECT_EQ(clips_.Size(), 0);
}

}  // namespace
