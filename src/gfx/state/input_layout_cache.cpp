/*
 * Turns a vertex format and a shader's list of inputs into a device input layout, and remembers
 * the outcome per format. GR_GetInputLayout tries the last entry used, then searches the cache,
 * and on a miss has MakeLayout ask MatchInput for one element per shader input. Elements come from
 * the script format's own list or from the built-in table below. The cache owns its layouts until
 * InputLayoutCache_Release, so callers must not release the pointer they get.
 */
#include "gfx/state/input_layout_cache.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/vertex_format.h"

#include <vector>

namespace {

struct BuiltinElement {
    int32_t usage;
    GpuFormat format;
    uint32_t offset;
};

struct BuiltinLayout {
    int32_t format;
    uint32_t count;
    BuiltinElement elements[kBuiltinFormatMaxElements];
};

// Offsets are in bytes, and each format number equals its vertex size: in format 24 the position
// starts at 12 and takes three 4-byte floats, ending at 24. A changed element means changing the
// later offsets too.
constexpr BuiltinLayout kBuiltinLayouts[] = {
    {16, 2, {{VertexUsage_Position, GpuFormat_R32G32B32_Float, 0}, {VertexUsage_Colour, GpuFormat_R8G8B8A8_UNorm, 12}}},
    {24,
     3,
     {{VertexUsage_TexCoord, GpuFormat_R32G32_Float, 0},
      {VertexUsage_Colour, GpuFormat_R8G8B8A8_UNorm, 8},
      {VertexUsage_Position, GpuFormat_R32G32B32_Float, 12}}},
    {36,
     4,
     {{VertexUsage_Position, GpuFormat_R32G32B32_Float, 0},
      {VertexUsage_Normal, GpuFormat_R32G32B32_Float, 12},
      {VertexUsage_Colour, GpuFormat_R8G8B8A8_UNorm, 24},
      {VertexUsage_TexCoord, GpuFormat_R32G32_Float, 28}}},
};

const BuiltinLayout* BuiltinLayoutOf(int32_t format)
{
    for (const BuiltinLayout& layout : kBuiltinLayouts) {
        if (layout.format == format) return &layout;
    }
    return nullptr;
}

// The element of the format feeding one shader input, or false when the format has none.
bool MatchInput(int32_t format, const ShaderInputSemantic& semantic, GpuInputElementDesc* element)
{
    // The bit separates script formats, looked up by id, from the built-in ones; an id found in
    // neither place matches nothing.
    if (format & kCustomVertexFormatBit) {
        const VertexFormat* custom = VertexFormat_Find(format);
        if (!custom || !custom->inputElements) return false;
        for (int32_t i = 0; i < custom->elementCount; ++i) {
            const VertexInputElement& e = custom->inputElements[i];
            if (e.usage == semantic.usage && e.semanticIndex == semantic.index) {
                *element = {VertexUsage_SemanticName(e.usage), semantic.index, e.format, e.offset};
                return true;
            }
        }
        return false;
    }
    const BuiltinLayout* builtin = BuiltinLayoutOf(format);
    if (!builtin) return false;
    for (uint32_t i = 0; i < builtin->count; ++i) {
        const BuiltinElement& e = builtin->elements[i];
        // The semantic index is not compared here: with format 36, inputs TEXCOORD0 and TEXCOORD1
        // both read the coordinate at offset 28, each described under the index the shader asked
        // for.
        if (e.usage == semantic.usage) {
            *element = {VertexUsage_SemanticName(e.usage), semantic.index, e.format, e.offset};
            return true;
        }
    }
    return false;
}

GpuInputLayout* MakeLayout(int32_t format, const ShaderInputSemantic* semantics, int32_t semanticCount,
                           const char* vertexCode, size_t codeLength)
{
    std::vector<GpuInputElementDesc> elements;
    for (int32_t i = 0; i < semanticCount; ++i) {
        GpuInputElementDesc element;
        if (MatchInput(format, semantics[i], &element)) elements.push_back(element);
    }
    // Having no matched input or no device gives null without a message; the console line below is
    // for a layout the device refused.
    if (elements.empty() || !GR_D3D_Device) return nullptr;
    GpuInputLayout* layout = nullptr;
    GpuResult result =
        GR_D3D_Device->CreateInputLayout(elements.data(), uint32_t(elements.size()), vertexCode, codeLength, &layout);
    if (!GpuSucceeded(result)) {
        DebugConsolePrintf(
            "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
    }
    return layout;
}

}  // namespace

const char* VertexUsage_SemanticName(int32_t usage)
{
    // Indexed by usage code, so the order must follow the VertexUsage values. Entry 0 is the
    // fallback for codes outside the range.
    static const char* const names[] = {"TEXCOORD",    "POSITION",     "COLOR", "NORMAL",  "TEXCOORD",
                                        "BLENDWEIGHT", "BLENDINDICES", "PSIZE", "TANGENT", "BINORMAL",
                                        "TESSFACTOR",  "POSITIONT",    "FOG",   "DEPTH",   "SAMPLE"};
    return usage >= VertexUsage_Position && usage <= VertexUsage_Sample ? names[usage] : names[0];
}

// The caller's array needs room for kBuiltinFormatMaxElements; nothing is written for an unknown
// format.
uint32_t BuiltinFormat_InputElements(int32_t format, GpuInputElementDesc* elements)
{
    const BuiltinLayout* builtin = BuiltinLayoutOf(format);
    if (!builtin) return 0;
    for (uint32_t i = 0; i < builtin->count; ++i) {
        const BuiltinElement& e = builtin->elements[i];
        elements[i] = {VertexUsage_SemanticName(e.usage), 0, e.format, e.offset};
    }
    return builtin->count;
}

// Entries are keyed by format alone, so a given cache must be passed the same shader's semantics
// and vertex code on every call.
GpuInputLayout* GR_GetInputLayout(int32_t format, InputLayoutCache* cache, const ShaderInputSemantic* semantics,
                                  int32_t semanticCount, const char* vertexCode, size_t codeLength)
{
    // The count check comes first because a zeroed cache has lastUsed 0 and no entries to read.
    if (cache->lastUsed < cache->count && cache->entries[cache->lastUsed].format == format)
        return cache->entries[cache->lastUsed].layout;
    for (int32_t i = 0; i < cache->count; ++i) {
        if (cache->entries[i].format == format) {
            cache->lastUsed = i;
            return cache->entries[i].layout;
        }
    }
    GpuInputLayout* layout = MakeLayout(format, semantics, semanticCount, vertexCode, codeLength);
    // Growing the array may move it, so a pointer to an entry must not be held across calls.
    MemoryManager_ReallocPtr(cache->entries, sizeof(InputLayoutCacheEntry) * uint64_t(cache->count + 1), __FILE__,
                             __LINE__);
    cache->entries[cache->count] = {format, layout};
    cache->lastUsed = cache->count++;
    return layout;
}

// Formats that failed to match have no layout to release. The cache ends up zeroed, which is its
// valid empty state, so it can be filled again.
void InputLayoutCache_Release(InputLayoutCache* cache)
{
    for (int32_t i = 0; i < cache->count; ++i) {
        if (cache->entries[i].layout) cache->entries[i].layout->Release();
    }
    MemoryManager_Free(cache->entries);
    *cache = {};
}
