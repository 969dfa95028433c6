// The GLSL source of the batcher's four built-in shader pairs, with the vertex inputs each reads.
// Every vertex shader transforms by the world-view-projection matrix and computes a fog factor;
// the lit normal one also lights the vertex colour; every pixel shader applies the alpha test and
// fog, the textured and normal ones after multiplying in the texel of stage 0. Their uniform
// blocks are the state objects' constant buffers, byte for byte.
#pragma once

#include "gfx/state/input_layout_cache.h"

enum BuiltinShaderPair {
    ShaderPair_Colour,
    ShaderPair_Textured,
    ShaderPair_NormalUnlit,
    ShaderPair_NormalLit,
    ShaderPair_Count,
};

struct BuiltinShaderSource {
    const char* vertex;
    const char* pixel;
    const ShaderInputSemantic* inputs;
    int32_t inputCount;
};

const BuiltinShaderSource& BuiltinShader_Source(BuiltinShaderPair pair);
