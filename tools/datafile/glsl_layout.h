// What a shader stage's GLSL declares at its top level, laid out as the SHDR lists describe it:
// uniform blocks (name ending _vs<slot> or _ps<slot>) with their std140 member offsets, samplers
// (name ending _s<slot>) and, for a vertex stage, its inputs named by semantic and index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datafile {

struct GlslBlock {
    std::string name;
    int32_t slot;
    int32_t size;  // rounded up to 16
};

// Type codes: 3 float scalar or vector, 2 integer (int, uint, bool), 5 float matrix.
struct GlslUniform {
    std::string name;
    int32_t block, offset, size, type, columns, rows, elements;
};

struct GlslSampler {
    std::string name;  // without its _s<slot>
    int32_t slot;
};

struct GlslInput {
    std::string semantic;
    int32_t index;
};

struct GlslLayout {
    std::vector<GlslBlock> blocks;
    std::vector<GlslUniform> uniforms;
    std::vector<GlslSampler> samplers;
    std::vector<GlslInput> inputs;
};

// Throws std::invalid_argument naming `file` and the line of a declaration it cannot lay out:
// mat2, mat3, doubles, structs, a uniform outside a block, a slot out of range.
GlslLayout Glsl_ReadLayout(const std::string& source, const std::string& file, bool vertexStage);

}  // namespace datafile
