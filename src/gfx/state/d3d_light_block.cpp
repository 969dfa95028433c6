/*
 * Stores the ambient colour and the light table in LightBlock and marks the light constants dirty
 * after each accepted write. Both light setters go through DefineLight, which rejects a bad index
 * before anything is touched.
 */
#include "gfx/state/d3d_light_block.h"

#include "gfx/state/d3d_state.h"

D3DLightBlock LightBlock = {{0.0f, 0.0f, 0.0f, 1.0f}, {}};

namespace {

D3DLight* LightAt(int32_t index) { return index >= 0 && index < kLightCount ? &LightBlock.lights[index] : nullptr; }

void SplitColour(uint32_t colour, float out[4])
{
    // The lowest byte is red: 0x0000FF80 gives red 128 / 255, about 0.502, green 1 and blue 0.
    for (int channel = 0; channel < 3; ++channel) out[channel] = float((colour >> (8 * channel)) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

// A directional light keeps the range it had; only a point light has one.
D3DLight* DefineLight(int32_t index, LightKind kind, float x, float y, float z, uint32_t colour)
{
    D3DLight* light = LightAt(index);
    if (!light) return nullptr;
    // The enabled flag is left alone, so defining a light does not switch it on.
    light->kind = kind;
    SplitColour(colour, light->colour);
    light->vector[0] = x, light->vector[1] = y, light->vector[2] = z;
    D3DState_MarkDirty(D3DDirty_LightConstants);
    return light;
}

}  // namespace

void D3DState_SetDirectionalLight(int32_t index, float x, float y, float z, uint32_t colour)
{
    DefineLight(index, LightKind_Directional, x, y, z, colour);
}

void D3DState_SetPointLight(int32_t index, float x, float y, float z, float range, uint32_t colour)
{
    // DefineLight returns null for a bad index, and the range is then not written.
    if (D3DLight* light = DefineLight(index, LightKind_Point, x, y, z, colour)) light->range = range;
}

void D3DState_EnableLight(int32_t index, bool enabled)
{
    D3DLight* light = LightAt(index);
    if (!light) return;
    light->enabled = enabled;
    D3DState_MarkDirty(D3DDirty_LightConstants);
}

void D3DState_SetAmbientLight(uint32_t colour)
{
    SplitColour(colour, LightBlock.ambient);
    D3DState_MarkDirty(D3DDirty_LightConstants);
}
