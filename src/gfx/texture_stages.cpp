/*
 * Remembers which texture each stage holds and flags a stage's sampler when an empty stage gains
 * one.
 */
#include "gfx/texture_stages.h"

#include "gfx/d3d_state.h"

namespace {

D3DTexture* StageTextures[kTextureStages];

bool IsStage(int stage) { return stage >= 0 && stage < kTextureStages; }

}  // namespace

void GR_D3D_SetTexture(int stage, D3DTexture* texture)
{
    if (!IsStage(stage) || StageTextures[stage] == texture) return;
    // Tested before the store, while the old texture is still visible; swapping textures or
    // unbinding marks nothing.
    if (!StageTextures[stage]) D3DState_MarkDirty(D3DDirty_Sampler(stage));
    StageTextures[stage] = texture;
}

D3DTexture* GR_D3D_StageTexture(int stage) { return IsStage(stage) ? StageTextures[stage] : nullptr; }
