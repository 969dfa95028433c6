// The render-state manager: pending and applied values with their dirty masks, the state stack,
// and the guards of every index at both ends.
#include "gfx/state/d3d_state.h"
#include "gfx/state/render_state_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Drives a RenderStateManager through changes, applies, pushes and pops, and checks its values and
// dirty masks after them. SetUp loads the defaults and applies them, so each fixture test starts
// clean, with pending and applied values equal. A set changes the pending value, and its dirty bit
// stays on only while that differs from the applied one. Push saves pending values and pop
// restores them, again marking what differs from the applied state. The blend mode test works on
// the global RenderStates instead.
class RenderStateManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        states_ = std::make_unique<RenderStateManager>();
        states_->SetDefaults();
        states_->ApplyDirty();
    }

    // The action is a plain function pointer, so a lambda passed here can't capture anything and
    // gets the manager as its argument. Only output printed during the action is returned.
    std::string Console(void (*action)(RenderStateManager&))
    {
        testing::internal::CaptureStdout();
        action(*states_);
        return testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<RenderStateManager> states_;
};

TEST_F(RenderStateManagerTest, DefaultsAreTheTablesValuesAndAllDirty)
{
    // Uses its own manager because the fixture's has already been applied. Without an apply, every
    // setting still counts as dirty.
    RenderStateManager fresh;
    fresh.SetDefaults();
    EXPECT_NE(fresh.AnyDirty(), 0u);
    // There are 36 render states, one bit each. The samplers need 8 stages x 10 states = 80 bits,
    // which fill the first 64-bit word and the low 16 bits of the second.
    EXPECT_EQ(fresh.RenderDirtyMask(), (uint64_t{1} << 36) - 1);
    EXPECT_EQ(fresh.SamplerDirtyMask(0), ~uint64_t{0});
    EXPECT_EQ(fresh.SamplerDirtyMask(1), 0xFFFFu);
    // Float settings are kept as their bit pattern in an int32_t, so entry 18 is compared through
    // RenderState_FromFloat.
    const struct {
        int index;
        int32_t value;
    } renderDefaults[] = {{1, 0},  {2, 3},   {4, 1},  {6, 5},   {7, 6},
                          {9, 4},  {11, 5},  {12, 1}, {16, 1},  {18, RenderState_FromFloat(1.0f)},
                          {23, 3}, {24, 15}, {29, 8}, {31, -1}, {32, -1},
                          {34, 5}, {35, 6}};
    for (const auto& entry : renderDefaults) EXPECT_EQ(fresh.GetRenderState(entry.index), entry.value) << entry.index;
    for (int stage = 0; stage < kTextureStages; ++stage) {
        EXPECT_EQ(fresh.GetSamplerState(stage, SamplerState_MagFilter), 1);
        EXPECT_EQ(RenderState_ToFloat(fresh.GetSamplerState(stage, SamplerState_MaxMip)), 16.0f);
        EXPECT_EQ(fresh.GetSamplerState(stage, SamplerState_MaxAnisotropy), 16);
        EXPECT_EQ(fresh.GetSamplerState(stage, SamplerState_MipUse), 2);
    }
}

TEST_F(RenderStateManagerTest, ApplyingMakesEverythingClean)
{
    EXPECT_EQ(states_->AnyDirty(), 0u);
    EXPECT_EQ(states_->RenderDirtyMask(), 0u);
    EXPECT_EQ(states_->SamplerDirtyMask(0) | states_->SamplerDirtyMask(1), 0u);
}

// Dirty means different from the applied value, not merely written. The applied BlendEnable is 1,
// so writing 0 sets bit 12 and writing 1 again clears it.
TEST_F(RenderStateManagerTest, ASettingUndoneBeforeTheFlushLeavesNothingDirty)
{
    states_->SetRenderState(RenderState_BlendEnable, 0);
    EXPECT_EQ(states_->RenderDirtyMask(), uint64_t{1} << 12);
    EXPECT_NE(states_->AnyDirty(), 0u);
    states_->SetRenderState(RenderState_BlendEnable, 1);
    EXPECT_EQ(states_->RenderDirtyMask(), 0u);
    EXPECT_EQ(states_->AnyDirty(), 0u);
}

TEST_F(RenderStateManagerTest, SamplerBitsAreStageTimesTenPlusState)
{
    // MipFilter is state 4, so its bit is 3 x 10 + 4 = 34. The next one is 7 x 10 + 9 = 79, which
    // lands in the second word at 79 - 64 = 15.
    states_->SetSamplerState(3, SamplerState_MipFilter, 2);
    states_->SetSamplerState(7, SamplerState_MipUse, 0);  // k = 79, in the high half
    EXPECT_EQ(states_->SamplerDirtyMask(0), uint64_t{1} << 34);
    EXPECT_EQ(states_->SamplerDirtyMask(1), uint64_t{1} << 15);
    states_->SetSamplerState(3, SamplerState_MipFilter, 1);  // back to the applied value
    EXPECT_EQ(states_->SamplerDirtyMask(0), 0u);
    // Undoing the stage 3 change must not disturb the other word, where the stage 7 change is
    // still waiting.
    EXPECT_EQ(states_->SamplerDirtyMask(1), uint64_t{1} << 15);
    EXPECT_EQ(states_->AnyDirty(), 1u);
}

TEST_F(RenderStateManagerTest, IndicesOutsideTheirRangesAreIgnoredAtBothEnds)
{
    for (int index : {-1, -36, 36, 1000}) {
        states_->SetRenderState(index, 7);
        EXPECT_EQ(states_->GetRenderState(index), 0) << index;
    }
    // Stage and state have to be checked separately. The pair {0, 10} would compute to 10, which
    // is a real slot belonging to stage 1, state 0.
    const int stages[][2] = {{-1, 0}, {8, 0}, {0, -1}, {0, 10}, {-8, 9}, {1, 100}};
    for (const auto& pair : stages) {
        states_->SetSamplerState(pair[0], pair[1], 7);
        EXPECT_EQ(states_->GetSamplerState(pair[0], pair[1]), 0);
        EXPECT_EQ(states_->GetAppliedSamplerState(pair[0], pair[1]), 0);
    }
    EXPECT_EQ(states_->AnyDirty(), 0u);
    // Peeking on an empty stack also returns 0, so an entry is pushed first to make sure the index
    // check is what gives the answer.
    states_->PushState();
    for (int index : {-1, 36}) EXPECT_EQ(states_->PeekPrevState(index), 0);
    states_->PopState();
}

TEST_F(RenderStateManagerTest, AppliedValuesFollowOnlyAtTheApply)
{
    // The default is 1. The set changes only the pending value, and the applied one keeps the 1
    // until ApplyDirty.
    states_->SetSamplerState(2, SamplerState_AddressU, 0);
    EXPECT_EQ(states_->GetSamplerState(2, SamplerState_AddressU), 0);
    EXPECT_EQ(states_->GetAppliedSamplerState(2, SamplerState_AddressU), 1);
    states_->ApplyDirty();
    EXPECT_EQ(states_->GetAppliedSamplerState(2, SamplerState_AddressU), 0);
}

TEST_F(RenderStateManagerTest, TheStackHoldsThirtyOnePushesAndSaysWhenItOverflowsOrUnderflows)
{
    for (int i = 0; i < 31; ++i) {
        // Each push saves a different number, so entry i holds i and a wrong entry is recognised
        // by its value.
        states_->SetRenderState(RenderState_AlphaRef, i);
        states_->PushState();
    }
    EXPECT_EQ(states_->StackDepth(), 31);
    states_->SetRenderState(RenderState_AlphaRef, 99);
    // A push on a full stack prints its message and saves nothing: the depth stays at 31 and the
    // last entry still holds 30, not 99.
    EXPECT_EQ(Console([](RenderStateManager& s) { s.PushState(); }), "GPU state stack has run out of space\n");
    EXPECT_EQ(states_->StackDepth(), 31);
    EXPECT_EQ(states_->PeekPrevState(RenderState_AlphaRef), 30);
    states_->PopState();
    EXPECT_EQ(states_->GetRenderState(RenderState_AlphaRef), 30);
    for (int i = 0; i < 30; ++i) states_->PopState();
    EXPECT_EQ(states_->StackDepth(), 0);
    EXPECT_EQ(states_->GetRenderState(RenderState_AlphaRef), 0);
    states_->SetRenderState(RenderState_AlphaRef, 5);
    // A pop at depth 0 prints its message but still restores entry 0, so the pending 5 goes back
    // to the 0 saved by the first push.
    EXPECT_EQ(Console([](RenderStateManager& s) { s.PopState(); }),
              "Attempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(states_->StackDepth(), 0);
    EXPECT_EQ(states_->GetRenderState(RenderState_AlphaRef), 0);  // entry 0 restored again
}

TEST_F(RenderStateManagerTest, PopRestoresSamplersAndMarksOnlyWhatDiffersFromApplied)
{
    states_->PushState();
    states_->SetSamplerState(5, SamplerState_MinFilter, 0);
    states_->SetRenderState(RenderState_CullMode, 2);
    // Applying between push and pop makes the changed values the applied ones. The pop then
    // restores the old pending values, and just these two settings differ and need applying again.
    states_->ApplyDirty();
    states_->PopState();
    EXPECT_EQ(states_->GetSamplerState(5, SamplerState_MinFilter), 1);
    EXPECT_EQ(states_->GetRenderState(RenderState_CullMode), 0);
    EXPECT_EQ(states_->RenderDirtyMask(), uint64_t{1} << RenderState_CullMode);
    // MinFilter is state 1, so stage 5 uses bit 51. Comparing the whole word also shows that no
    // other sampler setting in it was marked.
    EXPECT_EQ(states_->SamplerDirtyMask(0), uint64_t{1} << (5 * 10 + 1));
}

TEST_F(RenderStateManagerTest, PeekReadsTheLastPushedEntryAndNothingOnAnEmptyStack)
{
    // An empty stack gives 0 and a message. The inner check sits inside the lambda because
    // Console() returns only the captured text.
    EXPECT_EQ(Console([](RenderStateManager& s) { EXPECT_EQ(s.PeekPrevState(RenderState_SrcBlend), 0); }),
              "RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
    states_->SetRenderState(RenderState_SrcBlend, 2);
    states_->PushState();
    states_->SetRenderState(RenderState_SrcBlend, 9);
    // Peek reads the saved 2 and not the pending 9.
    EXPECT_EQ(states_->PeekPrevState(RenderState_SrcBlend), 2);
    states_->PopState();
}

TEST_F(RenderStateManagerTest, AllStagesFilterSetsMagnificationAndMinificationOfEveryStage)
{
    states_->SetAllStagesFilter(false);
    for (int stage = 0; stage < kTextureStages; ++stage) {
        EXPECT_EQ(states_->GetSamplerState(stage, SamplerState_MagFilter), 0);
        EXPECT_EQ(states_->GetSamplerState(stage, SamplerState_MinFilter), 0);
        // The mip filter keeps its default of 1, because the call changes only the other two
        // filters.
        EXPECT_EQ(states_->GetSamplerState(stage, SamplerState_MipFilter), 1);
    }
}

TEST(BlendMode, SetsColourAndAlphaFactorsAndLeavesSeparateAlphaAlone)
{
    const struct {
        int mode;
        int32_t source, destination;
    } modes[] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {4, 5, 6}, {-1, 5, 6}};
    RenderStates.SetDefaults();
    // Set before the loop so that a mode change that cleared it would show in the check after the
    // loop.
    RenderStates.SetRenderState(RenderState_SeparateAlphaBlend, 1);
    for (const auto& m : modes) {
        GR_SetBlendMode(m.mode);
        EXPECT_EQ(RenderStates.GetRenderState(RenderState_SrcBlend), m.source) << m.mode;
        EXPECT_EQ(RenderStates.GetRenderState(RenderState_DestBlend), m.destination) << m.mode;
        EXPECT_EQ(RenderStates.GetRenderState(RenderState_SrcBlendAlpha), m.source) << m.mode;
        EXPECT_EQ(RenderStates.GetRenderState(RenderState_DestBlendAlpha), m.destination) << m.mode;
    }
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_SeparateAlphaBlend), 1);
    GR_SetLightingEnable(1);
    EXPECT_EQ(RenderStates.GetRenderState(RenderState_Lighting), 1);
    // RenderStates is global, so the defaults are put back for whichever test uses it next.
    RenderStates.SetDefaults();
}

TEST_F(RenderStateManagerTest, ApplyHandsValuesToTheStateBlockInAscendingOrder)
{
    // The two float settings go in as bit patterns and must come out of the state block as floats
    // again, while the stencil reference is passed on as an integer. The sampler value has to
    // arrive under its own stage, 6.
    states_->SetRenderState(RenderState_FogStart, RenderState_FromFloat(2.5f));
    states_->SetRenderState(RenderState_StencilRef, 7);
    states_->SetSamplerState(6, SamplerState_MipBias, RenderState_FromFloat(-1.0f));
    states_->ApplyDirty();
    EXPECT_EQ(StateBlock.fogStart, 2.5f);
    EXPECT_EQ(StateBlock.stencilRef, 7);
    EXPECT_EQ(StateBlock.mipBias[6], -1.0f);
}

}  // namespace
