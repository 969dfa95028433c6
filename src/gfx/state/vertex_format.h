// Vertex formats that scripts define with the vertex_format_* builtins, kept in a table by id
// until a script deletes them or the runner shuts down. The batcher takes strides and input
// elements from them, vertex buffers and shaders match against their elements. Main thread only.
// Invariant: ids are 0x1000000 OR n with n counting ended formats and never reused; a format in
// the table has its input elements built.
#pragma once

#include "platform/gpu/gpu_device.h"

#include <cstdint>

// Set in every script format's id; the batcher's built-in formats (16, 24, 36) never have it.
constexpr int32_t kCustomVertexFormatBit = 0x1000000;

enum VertexElementType : int32_t {
    VertexType_Float1 = 1,
    VertexType_Float2 = 2,
    VertexType_Float3 = 3,
    VertexType_Float4 = 4,
    VertexType_Colour = 5,  // four unsigned normalised bytes
    VertexType_UByte4 = 6,
};

enum VertexUsage : int32_t {
    VertexUsage_Position = 1,
    VertexUsage_Colour = 2,
    VertexUsage_Normal = 3,
    VertexUsage_TexCoord = 4,
    VertexUsage_BlendWeight = 5,
    VertexUsage_BlendIndices = 6,
    VertexUsage_Sample = 14,  // the last usage
};

struct VertexElement {
    int32_t offset;
    int32_t type;
    int32_t usage;
    uint32_t bit;  // 1 << the element's position
};

// One element as the device sees it; the semantic is the usage code.
struct VertexInputElement {
    int32_t usage;
    uint32_t semanticIndex;  // how many earlier elements share the usage
    GpuFormat format;
    uint32_t offset;
};

struct VertexFormat {
    int32_t id;
    int32_t elementCount;
    VertexElement* elements;
    VertexInputElement* inputElements;
    uint32_t elementMask;
    int32_t stride;
    uint32_t usageMask;  // bit (1 << usage) per usage present
};

// Whether a usage mask holds both position and colour, which drawing without a user shader needs.
constexpr bool VertexFormat_HasPositionAndColour(uint32_t usageMask)
{
    constexpr uint32_t kPositionAndColour = (1u << VertexUsage_Position) | (1u << VertexUsage_Colour);
    return (usageMask & kPositionAndColour) == kPositionAndColour;
}

// Bytes of an element type; 0 for an unknown type.
int32_t VertexElement_Size(int32_t type);

VertexFormat* VertexFormat_Find(int32_t id);
// Gives an ended format its id, enters it in the table and builds its input elements.
int32_t VertexFormat_Insert(VertexFormat* format);
// Flushes the batch, then frees the format of that id; an id without a format does nothing.
void VertexFormat_Delete(int32_t id);
void VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, uint32_t bit);
void VertexFormat_BuildInputElements(VertexFormat* format);
void VertexFormat_FreeInputElements(VertexFormat* format);
// At shutdown: flushes the batch and frees every format, the one still being built among them.
void VertexFormat_FreeAll();
// Drops the format between vertex_format_begin and vertex_format_end, if any.
void VertexFormat_AbandonBuilding();
void VertexFormat_Register();
