// The light data of the built-in lit shader: an ambient colour and eight lights. The light
// builtins write it through the setters below; the state objects upload it into the lighting
// constants before the next draw after a write. Main thread only. Invariant: every setter marks
// the light constants dirty (D3DState_MarkDirty(D3DDirty_LightConstants)), so a draw never uses
// stale lights.
#pragma once

#include <cstdint>

constexpr int kLightCount = 8;

enum LightKind : int32_t { LightKind_Directional = 0, LightKind_Point = 1 };

struct D3DLight {
    int32_t kind;
    bool enabled;
    float colour[4];  // red, green, blue from the colour's bytes / 255, alpha 1
    float vector[3];  // the unit direction (not negated) or the position
    float range;      // point lights only
};

struct D3DLightBlock {
    float ambient[4];
    D3DLight lights[kLightCount];
};

extern D3DLightBlock LightBlock;

// Each does nothing for an index outside 0..7; the colour's top byte is ignored.
void D3DState_SetDirectionalLight(int32_t index, float x, float y, float z, uint32_t colour);
void D3DState_SetPointLight(int32_t index, float x, float y, float z, float range, uint32_t colour);
void D3DState_EnableLight(int32_t index, bool enabled);
void D3DState_SetAmbientLight(uint32_t colour);
