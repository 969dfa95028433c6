// The light data of the built-in lit shader: an ambient colour and eight lights. The light
// builtins write it; the state objects upload it into the lighting constants before the next
// draw after a write. Main thread only. Invariant: whoever writes it marks the light constants
// dirty (D3DState_MarkDirty(D3DDirty_LightConstants)), so a draw never uses stale lights.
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
