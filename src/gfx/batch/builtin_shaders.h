// The GLSL source of the batcher's built-in shader pairs, with the vertex inputs each reads.
// Every vertex shader transforms by the world-view-projection matrix and computes a fog factor;
// the lit normal one also lights the vertex colour. Each pair has two pixel shaders: the full one
// applies the alpha test and fog, the plain one (for draws with both off) neither; the textured
// and normal ones multiply in the texel of stage 0. Their uniform blocks are the state objects'
// constant buffers, byte for byte, except the pixel shift of the edge variants: the colour and
// textured vertex shaders again, for points and lines, moved half a pixel down and right in
// window space by a shift the batch gives them.
#pragma once

#include "gfx/state/input_layout_cache.h"

enum BuiltinShaderPair {
    ShaderPair_Colour,
    ShaderPair_Textured,
    ShaderPair_NormalUnlit,
    ShaderPair_NormalLit,
    ShaderPair_ColourEdges,    // points and lines: shifted onto pixel centres
    ShaderPair_TexturedEdges,
    ShaderPair_Count,
};

struct BuiltinShaderSource {
    const char* vertex;
    const char* pixel;
    const char* plainPixel;  // the pixel shader without alpha test and fog, for draws with both off
    const ShaderInputSemantic* inputs;
    int32_t inputCount;
};

const BuiltinShaderSource& BuiltinShader_Source(BuiltinShaderPair pair);
