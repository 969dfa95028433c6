// The textures bound to the eight pixel-shader stages, as far as the state objects and the batch
// need them: which record each stage holds, and binding one. Textures themselves (their device
// resources, the white stage texture) live with the texture code. Main thread only. Invariant: a
// stage that goes from nothing to a texture gets its sampler rebuilt before the next draw.
#pragma once

struct D3DTexture;

// Stages 0 to 7 (anything else is ignored); null unbinds.
void GR_D3D_SetTexture(int stage, D3DTexture* texture);
// Null when the stage holds nothing a caller bound, or the stage is outside 0 to 7.
D3DTexture* GR_D3D_StageTexture(int stage);
