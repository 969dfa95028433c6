/*
 * Lays out vertex formats and keeps the ended ones in a hash table by id, with the last lookup
 * cached. A format gains its elements first; VertexFormat_Insert then gives it an id and derives
 * the input elements from the finished list. Removal flushes the batch before freeing, since
 * pending vertices may still depend on the format.
 */
#include "gfx/state/vertex_format.h"

#include "core/collections/chained_hash_map.h"
#include "core/memory/memory_manager.h"
#include "gfx/batch/vertex_builder.h"

namespace {

constexpr int32_t kTableBuckets = 128;

CHash<VertexFormat>* Formats = nullptr;
VertexFormat* Cached = nullptr;  // the format the last lookup found
int32_t EndedCount = 0;

CHash<VertexFormat>& FormatTable()
{
    // Made on first use, and again after VertexFormat_FreeAll has set it to null.
    if (!Formats) Formats = new CHash<VertexFormat>(kTableBuckets);
    return *Formats;
}

void FreeFormat(VertexFormat* format)
{
    VertexFormat_FreeInputElements(format);
    MemoryManager_Free(format->elements);
    MemoryManager_Free(format);
}

GpuFormat InputFormatOf(int32_t type)
{
    switch (type) {
    case VertexType_Float1: return GpuFormat_R32_Float;
    case VertexType_Float2: return GpuFormat_R32G32_Float;
    case VertexType_Float3: return GpuFormat_R32G32B32_Float;
    case VertexType_Colour: return GpuFormat_R8G8B8A8_UNorm;
    case VertexType_UByte4: return GpuFormat_R8G8B8A8_UInt;
    // Float4 is handled here together with unknown types.
    default: return GpuFormat_R32G32B32A32_Float;
    }
}

}  // namespace

int32_t VertexElement_Size(int32_t type)
{
    switch (type) {
    case VertexType_Float1: return 4;
    case VertexType_Float2: return 8;
    case VertexType_Float3: return 12;
    case VertexType_Float4: return 16;
    case VertexType_Colour:
    case VertexType_UByte4: return 4;
    default: return 0;
    }
}

VertexFormat* VertexFormat_Find(int32_t id)
{
    // The cached pointer is followed to compare ids, so VertexFormat_Delete must clear it before
    // the format it points to is freed.
    if (Cached && Cached->id == id) return Cached;
    Cached = FormatTable().Find(id);
    return Cached;
}

void VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, uint32_t bit)
{
    int32_t index = format->elementCount++;
    MemoryManager_ReallocPtr(format->elements, sizeof(VertexElement) * uint64_t(format->elementCount), __FILE__,
                             __LINE__);
    // Elements are packed without padding: Float2, Colour, Float2 get offsets 0, 8 and 12, and the
    // stride ends at 20.
    int32_t offset = 0;
    for (int32_t i = 0; i < index; ++i) offset += VertexElement_Size(format->elements[i].type);
    format->elements[index] = {offset, type, usage, bit};
    format->elementMask |= bit;
    format->stride = offset + VertexElement_Size(type);
    // Position (1) sets bit value 2 and colour (2) sets 4, giving a mask of 6. The & 31 keeps the
    // shift within the 32-bit mask.
    format->usageMask |= 1u << (usage & 31);
}

void VertexFormat_BuildInputElements(VertexFormat* format)
{
    VertexFormat_FreeInputElements(format);
    if (format->elementCount == 0) return;
    format->inputElements =
        static_cast<VertexInputElement*>(MM_Alloc(sizeof(VertexInputElement) * uint64_t(format->elementCount), true));
    for (int32_t i = 0; i < format->elementCount; ++i) {
        const VertexElement& element = format->elements[i];
        // Counts earlier elements of the same usage: usages 1, 4, 4 get semantic indices 0, 0 and
        // 1.
        uint32_t earlier = 0;
        for (int32_t j = 0; j < i; ++j) earlier += format->elements[j].usage == element.usage ? 1 : 0;
        format->inputElements[i] = {element.usage, earlier, InputFormatOf(element.type), uint32_t(element.offset)};
    }
}

void VertexFormat_FreeInputElements(VertexFormat* format)
{
    MemoryManager_Free(format->inputElements);
    format->inputElements = nullptr;
}

int32_t VertexFormat_Insert(VertexFormat* format)
{
    // The first ids are 0x1000000 and 0x1000001. Deleting a format does not lower the count, so an
    // old id cannot come to mean a new format.
    format->id = kCustomVertexFormatBit | EndedCount++;
    FormatTable().Add(format->id, format);
    VertexFormat_BuildInputElements(format);
    return format->id;
}

void VertexFormat_Delete(int32_t id)
{
    VertexBuilder_Flush();
    VertexFormat* format = FormatTable().Find(id);
    if (!format) return;
    if (Cached == format) Cached = nullptr;
    FormatTable().Remove(id);
    FreeFormat(format);
}

void VertexFormat_FreeAll()
{
    VertexBuilder_Flush();
    // The format being built is not in the table, and it can exist before any table does, so it is
    // dropped ahead of the null check.
    VertexFormat_AbandonBuilding();
    if (!Formats) return;
    // The mask is the last bucket's index, hence <=. Only the nodes' values are freed in the loop,
    // so node->next stays readable until the table is deleted.
    for (int32_t b = 0; b <= Formats->mask; ++b) {
        for (auto* node = Formats->buckets[b].first; node; node = node->next) FreeFormat(node->value);
    }
    delete Formats;
    Formats = nullptr;
    Cached = nullptr;
}
