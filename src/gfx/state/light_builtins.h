// The scripts' copy of the lights (LightTable): what the draw_light_* builtins define and read
// back, and what a bound user shader receives as its built-in lighting uniforms. The built-in
// lit shader reads the other copy, LightBlock (gfx/state/d3d_light_block.h), which the same
// builtins write. The two start with different ambients: all bits set here, black there.
// Main thread only.
#pragma once

#include "gfx/state/d3d_light_block.h"

#include <cstdint>

struct ScriptLight {
    float enabled;  // 0 or 1
    int32_t kind;   // LightKind
    float direction[4];  // the negated unit direction and 1; zeros for a point light
    float posRange[4];   // x, y, z, range; zeros for a directional light
    float colour[4];     // red, green, blue (bytes x 1/255) and 1
};

struct ScriptLights {
    ScriptLight lights[kLightCount];
    uint32_t ambient;  // stored whole: red in the low byte, alpha in the top byte
    bool lightingOn;
};

extern ScriptLights LightTable;

// Registers the eight light builtins (new runtime only; the 3D module calls it).
void Light_Register();
