#include "gfx/state/d3d_light_block.h"

D3DLightBlock LightBlock = {{0.0f, 0.0f, 0.0f, 1.0f}, {}};
