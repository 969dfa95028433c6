/*
 * Keeps one filter flag for all stages, written by SetDefaults and SetAllStagesFilter and read
 * back by Stage0MagnificationLinear; the other calls have empty bodies.
 */
#include "gfx/render_state_manager.h"

namespace {

bool linearFilter = true;

}  // namespace

void RenderStateManager::SetDefaults()
{
    linearFilter = true;
}

void RenderStateManager::SetRenderState(int, uint32_t) {}

void RenderStateManager::SetAllStagesFilter(bool linear) { linearFilter = linear; }

bool RenderStateManager::Stage0MagnificationLinear() { return linearFilter; }

void RenderStateManager::ApplyAll() {}

void D3DState_MarkAllForRebuild() {}

void D3DState_ReleaseAll() {}
