/*
 * Keeps the clip records in a vector whose back is the one in force, and writes them to
 * RenderStates by position: value i of a record or of the saved array belongs to state i of
 * StencilClipStates.
 */
#include "draw/frame/stencil_clip_stack.h"

#include "gfx/state/render_state_manager.h"

StencilClipStack GR_StencilClips;

namespace {

// State 30 gives slot 0 and state 4 gives slot 5; for an unlisted state the -1 makes Set do
// nothing.
int32_t SlotOf(int state)
{
    for (size_t i = 0; i < StencilClipStates.size(); ++i)
        if (StencilClipStates[i] == state) return int32_t(i);
    return -1;
}

}  // namespace

void StencilClipRecord::Set(int state, int32_t value)
{
    const int32_t slot = SlotOf(state);
    if (slot >= 0) values[size_t(slot)] = value;
}

void StencilClipStack::Push(const StencilClipRecord& record)
{
    // Saving has to come before the push and Apply, while the stack is still empty and the states
    // are still the caller's.
    if (records_.empty())
        for (size_t i = 0; i < StencilClipStates.size(); ++i) saved_[i] = RenderStates.GetRenderState(StencilClipStates[i]);
    records_.push_back(record);
    Apply(record);
}

void StencilClipStack::Pop()
{
    // Without this a stray pop would write back values that no push had saved.
    if (records_.empty()) return;
    records_.pop_back();
    if (!records_.empty()) {
        Apply(records_.back());
        return;
    }
    for (size_t i = 0; i < StencilClipStates.size(); ++i) RenderStates.SetRenderState(StencilClipStates[i], saved_[i]);
}

void StencilClipStack::Apply(const StencilClipRecord& record)
{
    for (size_t i = 0; i < StencilClipStates.size(); ++i)
        if (record.values[i] != StencilClip_Unchanged) RenderStates.SetRenderState(StencilClipStates[i], record.values[i]);
}

int32_t StencilClipStack::Saved(int state) const
{
    const int32_t slot = SlotOf(state);
    return slot >= 0 ? saved_[size_t(slot)] : 0;
}
