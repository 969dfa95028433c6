// The one vertex batch every primitive goes through. Callers reserve vertices of a primitive kind,
// texture and vertex format and write them; consecutive reservations that agree (and no pending
// state change) join one draw. Reserved vertices lie in a ring of dynamic vertex buffers, mapped
// from a batch's first reservation to its flush (a fan lies in memory and is copied at the flush
// as the triangle list it stands for); a flush draws the batch with the built-in shader pair that
// fits its format, then hands pending render states to the state block. Quads go in as four
// vertices and are drawn through one static index buffer. A batch that outgrows its ring buffer is
// drawn and continues in another; a batch starts where the last frame's largest batch, with its
// continuations, fits whole, so a frame like the last one splits none. At each frame's end the ring
// gives back buffers beyond what the last frames needed, and the batch's memory shrinks likewise.
// Main thread only.
// Invariants: a batch has room for count x stride bytes; a ring buffer is rewritten from its start
// only in a later frame than its last use; at a frame's end the ring holds at most
// VertexBuilder_RingBudget of the largest need of the last kVertexRingNeedFrames frames, a frame's
// need being the bytes it drew from the ring plus its largest single reservation.
#pragma once

#include "gfx/state/render_state_manager.h"
#include "gfx/state/vertex_format.h"
#include "platform/gpu/gpu_device.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

struct D3DTexture;
struct VertexGpuBuffer;

enum PrimitiveKind {
    PrimitiveKind_PointList = 1,
    PrimitiveKind_LineList = 2,
    PrimitiveKind_LineStrip = 3,
    PrimitiveKind_TriangleList = 4,
    PrimitiveKind_TriangleStrip = 5,
    PrimitiveKind_TriangleFan = 6,  // drawn as a triangle list
};

// The built-in 2D formats, named by their strides:
//   16: position x, y, z; colour 0xAABBGGRR
//   24: texture u, v; colour; position x, y, z
//   36: position; normal x, y, z; colour; texture u, v
enum BuiltinVertexFormat : int32_t {
    VertexFormat_Colour = 16,
    VertexFormat_Textured = 24,
    VertexFormat_Normal = 36,
};

// The vertices of formats 16 and 24 as the drawing code writes them into reserved memory.
struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(ColourVertex) == VertexFormat_Colour);

struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(TexturedVertex) == VertexFormat_Textured);

// Eight bytes of reserved vertices, two 32-bit values, written past the caches where the processor
// can: a frame's quads are more than the caches keep, and a plain store first reads in each line it
// fills. The batch orders these writes before its buffer goes back to the device.
[[gnu::always_inline]] inline void VertexBuilder_StreamPair(void* at, uint32_t low, uint32_t high)
{
#if defined(__x86_64__)
    _mm_stream_si64(static_cast<long long*>(at), static_cast<long long>(uint64_t(high) << 32 | low));
#else
    const uint32_t pair[2] = {low, high};
    std::memcpy(at, pair, sizeof pair);
#endif
}

// The smallest ring buffer, and the size above which a vertex-buffer copy is split.
constexpr uint32_t kVertexRingBufferBytes = 589824;
// The frames, about a second's worth, whose needs bound what the ring and the batch's memory keep.
constexpr int kVertexRingNeedFrames = 60;

// Bytes per vertex of a built-in or script format; 0, with the console line "Invalid vertex
// format: 0x%x", for an unknown format or a script format without elements.
uint32_t VertexBuilder_FormatStride(int32_t format);

// Memory for count vertices, to be written (never read: it may be a mapped buffer) before the next
// reservation or flush; null, with nothing reserved, for an unknown or empty format, an unknown
// kind or a negative count: the caller then skips its draw.
void* VertexBuilder_Alloc(int kind, D3DTexture* texture, int32_t format, int32_t count);

struct VertexRingNode;

// Vertices go straight into the mapped ring buffer they are drawn from, which stays mapped from
// the batch's first reservation to its flush. A fan, whose triangle list differs from what the
// caller writes, and a batch no ring buffer could take are written into memory and copied at the
// flush. Fans append to one another: each keeps its first vertex's place, and the flush turns each
// into its own triangles, so a grid of filled rectangles is one draw, not one per rectangle.
// Seen outside the builder by the quad reservation's inline part alone.
struct VertexBuilderBatch {
    int kind = -1;  // -1: no batch
    D3DTexture* texture = nullptr;
    int32_t format = 0;
    uint32_t stride = 0;
    uint32_t count = 0;
    bool noAppend = true;
    uint8_t* vertices = nullptr;  // the batch's first vertex: in its node's mapping or in memory
    uint32_t capacityVertices = 0;
    VertexRingNode* node = nullptr;  // the mapped node; null while the batch is in memory
    uint8_t* memory = nullptr;
    size_t capacityBytes = 0;
    std::vector<uint32_t> fanStarts;
    int baseStage = 0;
    uint64_t runBytes = 0;  // ring bytes drawn by this batch and by the batches it continues
    uint32_t draws = 0;
    uint32_t reservations = 0;
};
extern VertexBuilderBatch VertexBuilder_Batch;

// The batch kind of quads reserved by VertexBuilder_AllocQuads; no primitive kind a caller names.
constexpr int VertexBuilder_QuadKind = PrimitiveKind_TriangleFan + 1;

// Whether vertices of the kind, texture and format join the open batch as it stands.
inline bool VertexBuilder_JoinsOpenBatch(int kind, const D3DTexture* texture, int32_t format)
{
    const VertexBuilderBatch& batch = VertexBuilder_Batch;
    return texture == batch.texture && kind == batch.kind && format == batch.format && RenderStates.AnyDirty() == 0 &&
           !batch.noAppend;
}

// VertexBuilder_AllocQuads whole, the open batch's checks and any flush and new batch included.
void* VertexBuilder_AllocQuadsFull(D3DTexture* texture, int32_t format, int32_t count);

// Whether VertexBuilder_AllocQuads reserves the quads inline, without a call.
inline bool VertexBuilder_QuadsFitOpenBatch(const D3DTexture* texture, int32_t format, int32_t count)
{
    const VertexBuilderBatch& batch = VertexBuilder_Batch;
    const uint64_t wanted = uint64_t(batch.count) + uint64_t(uint32_t(count)) * 4;
    const bool joins = (format & kCustomVertexFormatBit) == 0 && VertexBuilder_JoinsOpenBatch(VertexBuilder_QuadKind, texture, format);
    return joins && count >= 0 && wanted <= batch.capacityVertices;
}

// Memory for count quads of four vertices each, corners top-left, top-right, bottom-right,
// bottom-left, drawn as the triangles (top-left, top-right, bottom-right) and (bottom-right,
// bottom-left, top-left); null as for VertexBuilder_Alloc. Quads of a built-in format that join
// the open batch, with room left and no state change pending, are reserved inline: every sprite
// drawn reserves a quad, and the call cost more than that common case's work. They need no size
// check, as the batch's room never exceeds the largest reservation.
inline void* VertexBuilder_AllocQuads(D3DTexture* texture, int32_t format, int32_t count)
{
    if (!VertexBuilder_QuadsFitOpenBatch(texture, format, count)) return VertexBuilder_AllocQuadsFull(texture, format, count);
    VertexBuilderBatch& batch = VertexBuilder_Batch;
    ++batch.reservations;
    uint8_t* reserved = batch.vertices + size_t(batch.count) * batch.stride;
    batch.count += uint32_t(count) * 4;
    return reserved;
}

// Gives back the last n reserved vertices.
void VertexBuilder_Unreserve(int32_t n);
void VertexBuilder_Flush();
// One device draw of count vertices of a buffer from a byte offset, with the pair that fits the
// format; "Draw failed due to invalid input layout" when no layout fits.
void VertexBuilder_Draw(int kind, uint32_t count, uint32_t byteOffset, int32_t format, GpuBuffer* buffer);
// The same for count quads of four vertices, drawn through the shared quad indices.
void VertexBuilder_DrawQuads(uint32_t count, uint32_t byteOffset, int32_t format, GpuBuffer* buffer);
// Flushes, binds the texture to the base stage and draws count vertices of a device vertex
// buffer from a byte offset, as one draw; nothing for a null record or a record without a buffer.
void VertexBuilder_DrawBuffer(int kind, uint32_t count, uint32_t byteOffset, int32_t format, D3DTexture* texture,
    VertexGpuBuffer* record);
// The byte size above which a vertex-buffer copy into the batch is split.
uint32_t VertexBuilder_GetMaxBatchBytes();
// The most bytes the ring keeps past a frame's end, given the largest need of the recent frames.
uint64_t VertexBuilder_RingBudget(uint64_t need);
// Ends a frame: drops any open batch, counts the frame for the ring and gives back what the
// recent frames' needs leave over.
void VertexBuilder_EndFrame();
// A record about to be freed: the open batch draws untextured instead of through it.
void VertexBuilder_ForgetTexture(const D3DTexture* texture);
// Releases, then makes, the built-in shaders and their input layouts.
void VertexBuilder_CreateDeviceObjects();
// Releases the ring, the built-in shaders and layouts and the layout caches.
void VertexBuilder_ReleaseAll();

struct VertexBuilderStats {
    uint32_t draws;         // this frame
    uint32_t reservations;  // this frame
    size_t batchCapacityBytes;
    uint32_t ringBuffers;
    uint64_t ringBytes;
};

VertexBuilderStats VertexBuilder_Stats();
