// Input layouts matched between a vertex format and a shader's vertex inputs, cached per shader
// by format: the batcher keeps one cache per built-in shader pair for script formats, user
// shaders one each. Main thread only. Invariant: a format is tried once per cache; a failed match
// is cached as null and not tried again.
#pragma once

#include "platform/gpu/gpu_device.h"

#include <cstddef>
#include <cstdint>

// A vertex input of a shader: its usage code (1 position, 2 colour, 3 normal, 4 texture
// coordinate, ...) and semantic index.
struct ShaderInputSemantic {
    int32_t usage;
    uint32_t index;
};

struct InputLayoutCacheEntry {
    int32_t format;
    GpuInputLayout* layout;  // null when the format could not be matched
};

struct InputLayoutCache {
    InputLayoutCacheEntry* entries;
    int32_t count;
    int32_t lastUsed;
};

// The semantic name of a usage code ("POSITION", "COLOR", ...); "TEXCOORD" for an unknown code.
const char* VertexUsage_SemanticName(int32_t usage);

// The elements of a built-in 2D format (16, 24 or 36), all with semantic index 0; 0 elements for
// any other format. At most kBuiltinFormatMaxElements.
constexpr uint32_t kBuiltinFormatMaxElements = 4;
uint32_t BuiltinFormat_InputElements(int32_t format, GpuInputElementDesc* elements);

// The layout feeding the shader's inputs, in their order, from the format's elements: for each
// input the format's element of the same usage (script formats: and semantic index); inputs the
// format lacks are left out. Made against the vertex code on first use.
GpuInputLayout* GR_GetInputLayout(int32_t format, InputLayoutCache* cache, const ShaderInputSemantic* semantics,
                                  int32_t semanticCount, const char* vertexCode, size_t codeLength);
void InputLayoutCache_Release(InputLayoutCache* cache);
