#include "gfx/batch/vertex_builder.h"

#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "gfx/batch/vertex_builder_shaders.h"
#include "gfx/batch/vertex_gpu_buffer.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/render_state_manager.h"
#include "gfx/state/shaders.h"
#include "gfx/state/vertex_format.h"
#include "gfx/textures/d3d_texture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

struct VertexRingNode {
    GpuBuffer* buffer;
    uint32_t size;
    uint32_t offset;
    int64_t lastFrame;
    VertexRingNode* next;
};

VertexBuilderBatch VertexBuilder_Batch;

namespace {

// A single reservation larger than this is refused.
constexpr uint64_t kMaxBatchMemoryBytes = uint64_t{1} << 30;

VertexBuilderBatch& TheBatch = VertexBuilder_Batch;
VertexRingNode* RingFirst = nullptr;
VertexRingNode* RingCurrent = nullptr;
uint32_t RingCount = 0;
int64_t FrameCounter = 0;
// A run is a batch with the batches that continue it when it outgrows its ring buffer. A run
// starts where the largest run of the last frame that drew one fits whole, so in a frame like that
// one a run of that size is not split.
uint64_t LargestRunBytes = 0;   // this frame
uint64_t ExpectedRunBytes = 0;  // the last frame that drew a run

// What the ring and the batch's memory keep is bounded by what the last frames needed, so one
// huge draw, or a run of requests each a little larger than the last, leaves no buffers behind.
// A frame's ring need is what it drew from the ring plus its largest single mapping. A node is left
// for the next only when a request does not fit what remains of it, so the nodes a frame fills
// hold less than twice what it drew; twice the recent need with two ring buffers to spare holds a
// frame like the recent ones whatever the order of its requests, so a steady game never gives
// back what its next frame takes again.
struct FrameNeed {
    uint64_t drawnBytes = 0;    // drawn from the ring
    uint64_t largestBytes = 0;  // the largest single mapping
    uint64_t memoryBytes = 0;   // the largest batch kept in memory
};
uint64_t RingBytes = 0;
FrameNeed ThisFrame;
std::array<FrameNeed, kVertexRingNeedFrames> RecentFrames{};
// The batch's memory is kept up to this whatever the recent frames needed: fans in memory grow
// only until their triangles fill a ring buffer.
constexpr uint64_t kKeptMemoryBytes = std::bit_ceil(uint64_t(kVertexRingBufferBytes));

bool IsKind(int kind) { return kind >= PrimitiveKind_PointList && kind <= PrimitiveKind_TriangleFan; }

bool IsNoAppendKind(int kind)
{
    return kind == PrimitiveKind_LineStrip || kind == PrimitiveKind_TriangleStrip;
}

VertexRingNode* AppendNode(uint32_t bytes, uint32_t stride)
{
    uint32_t size = std::max(bytes, kVertexRingBufferBytes);
    size -= size % stride;
    GpuBuffer* buffer = nullptr;
    GR_D3D_CheckHR(GR_D3D_Device->CreateBuffer({size, GpuUsage_Dynamic, GpuBind_VertexBuffer}, &buffer),
                   "GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
    if (!buffer) return nullptr;
    auto* node = static_cast<VertexRingNode*>(MM_Alloc(sizeof(VertexRingNode), true));
    *node = {buffer, size, 0, -1, nullptr};
    VertexRingNode** link = &RingFirst;
    while (*link) link = &(*link)->next;
    *link = node;
    ++RingCount;
    RingBytes += size;
    return node;
}

void ReleaseNode(VertexRingNode* node)
{
    VertexRingNode** link = &RingFirst;
    while (*link != node) link = &(*link)->next;
    *link = node->next;
    if (RingCurrent == node) RingCurrent = RingFirst;
    --RingCount;
    RingBytes -= node->size;
    node->buffer->Release();
    MemoryManager_Free(node);
}

// A node with room for the bytes: the current one while they fit, else the first node after it
// that is large enough and unused this frame; null when none has room.
VertexRingNode* NodeWithRoom(uint32_t bytes, uint32_t stride)
{
    if (!RingCurrent) return nullptr;
    uint32_t offset = (RingCurrent->offset + stride - 1) / stride * stride;
    if (uint64_t(offset) + bytes <= RingCurrent->size) {
        RingCurrent->offset = offset;
        return RingCurrent;
    }
    VertexRingNode* start = RingCurrent->next ? RingCurrent->next : RingFirst;
    VertexRingNode* node = start;
    do {
        if (node->size >= bytes && node->lastFrame < FrameCounter) {
            node->offset = 0;
            return RingCurrent = node;
        }
        node = node->next ? node->next : RingFirst;
    } while (node != start);
    return nullptr;
}

bool RingHasNodeOf(uint32_t bytes)
{
    for (VertexRingNode* node = RingFirst; node; node = node->next) {
        if (node->size >= bytes) return true;
    }
    return false;
}

// The node the next bytes go to, with room for `wanted` bytes (at least the bytes) where one has
// it. When a node that large exists but is in use this frame, room for the bytes alone will do, so
// the ring grows by at most one such node a frame; otherwise a new node of the wanted size.
VertexRingNode* ChooseNode(uint32_t bytes, uint32_t stride, uint32_t wanted)
{
    if (VertexRingNode* node = NodeWithRoom(wanted, stride)) return node;
    const bool largeNodeBusy = wanted > bytes && RingHasNodeOf(wanted);
    if (largeNodeBusy) {
        if (VertexRingNode* node = NodeWithRoom(bytes, stride)) return node;
    }
    VertexRingNode* made = AppendNode(largeNodeBusy ? bytes : wanted, stride);
    if (made) RingCurrent = made;
    return made;
}

// A node with room for the bytes (and for `wanted` bytes where one has it), mapped from its offset
// on; null when there is none. A node is rewritten from its start only when unused this frame, so
// the draws that read it are done.
VertexRingNode* MapNode(uint64_t bytes, uint32_t stride, uint64_t wanted, uint8_t** at)
{
    if (!GR_D3D_Device || bytes > UINT32_MAX) return nullptr;
    const uint64_t room = std::max(bytes, std::min(wanted, kMaxBatchMemoryBytes));
    VertexRingNode* node = ChooseNode(uint32_t(bytes), stride, uint32_t(room));
    if (!node) return nullptr;
    GpuMapped mapped;
    GpuResult result =
        GR_D3D_Context->Map(node->buffer, node->offset == 0 ? GpuMap_WriteDiscard : GpuMap_WriteNoOverwrite, &mapped);
    GR_D3D_CheckHR(result, "GR_D3D_Context->Map", __FILE__, __LINE__);
    if (!GpuSucceeded(result)) return nullptr;
    node->lastFrame = FrameCounter;
    ThisFrame.largestBytes = std::max(ThisFrame.largestBytes, bytes);
    *at = static_cast<uint8_t*>(mapped.data) + node->offset;
    return node;
}

void UseMemory(uint64_t bytes)
{
    if (bytes > TheBatch.capacityBytes) {
        size_t capacity = std::bit_ceil(bytes);
        MemoryManager_ReallocPtr(TheBatch.memory, capacity, __FILE__, __LINE__);
        TheBatch.capacityBytes = capacity;
    }
    ThisFrame.memoryBytes = std::max(ThisFrame.memoryBytes, bytes);
    TheBatch.vertices = TheBatch.memory;
    TheBatch.capacityVertices = uint32_t(TheBatch.capacityBytes / TheBatch.stride);
}

// The capacity in vertices always counts at the batch's own stride, so a kept batch never
// outgrows its room. A batch that continues a run takes what room there is; one that starts a run
// looks for room for the expected run.
void StartBatch(int kind, D3DTexture* texture, int32_t format, uint32_t stride, uint32_t count, bool continuesRun)
{
    TheBatch.kind = kind;
    TheBatch.texture = texture;
    TheBatch.baseStage = ShaderBaseTextureStage;
    TheBatch.format = format;
    TheBatch.stride = stride;
    TheBatch.noAppend = IsNoAppendKind(kind);
    TheBatch.fanStarts.clear();
    if (!continuesRun) TheBatch.runBytes = 0;
    const uint64_t bytes = uint64_t(count) * stride;
    const uint64_t wanted = continuesRun ? bytes : std::max(bytes, ExpectedRunBytes);
    VertexRingNode* node = kind != PrimitiveKind_TriangleFan ? MapNode(bytes, stride, wanted, &TheBatch.vertices) : nullptr;
    TheBatch.node = node;
    if (node) {
        TheBatch.capacityVertices = (node->size - node->offset) / stride;
    } else {
        UseMemory(bytes);
    }
}

// The vertices of the fan starting at fans[i]: up to the next fan's start or the batch's end.
uint32_t FanLength(size_t i)
{
    const std::vector<uint32_t>& fans = TheBatch.fanStarts;
    return (i + 1 < fans.size() ? fans[i + 1] : TheBatch.count) - fans[i];
}

uint32_t FanListVertices()
{
    uint32_t vertices = 0;
    for (size_t i = 0; i < TheBatch.fanStarts.size(); ++i) {
        const uint32_t length = FanLength(i);
        if (length >= 3) vertices += (length - 2) * 3;
    }
    return vertices;
}

// Writes the vertices of a batch in memory at the node's offset: each fan as the triangle list it
// stands for.
void WriteVertices(uint8_t* destination)
{
    const uint32_t stride = TheBatch.stride;
    if (TheBatch.kind != PrimitiveKind_TriangleFan) {
        std::memcpy(destination, TheBatch.memory, size_t(TheBatch.count) * stride);
        return;
    }
    for (size_t fan = 0; fan < TheBatch.fanStarts.size(); ++fan) {
        const uint8_t* first = TheBatch.memory + size_t(TheBatch.fanStarts[fan]) * stride;
        const uint32_t length = FanLength(fan);
        for (uint32_t i = 1; i + 1 < length; ++i) {
            std::memcpy(destination, first, stride);
            std::memcpy(destination + stride, first + size_t(i) * stride, size_t(stride) * 2);
            destination += size_t(stride) * 3;
        }
    }
}

// Draws vertices written at the node's offset and moves the offset past them.
void DrawFromNode(VertexRingNode* node, uint32_t vertices)
{
    if (TheBatch.baseStage >= 0) GR_D3D_SetTexture(TheBatch.baseStage, TheBatch.texture);
    if (TheBatch.kind == VertexBuilder_QuadKind) {
        VertexBuilder_DrawQuads(vertices / 4, node->offset, TheBatch.format, node->buffer);
    } else {
        int kind = TheBatch.kind == PrimitiveKind_TriangleFan ? PrimitiveKind_TriangleList : TheBatch.kind;
        VertexBuilder_Draw(kind, vertices, node->offset, TheBatch.format, node->buffer);
    }
    node->offset += vertices * TheBatch.stride;
    TheBatch.runBytes += uint64_t(vertices) * TheBatch.stride;
    ThisFrame.drawnBytes += uint64_t(vertices) * TheBatch.stride;
    LargestRunBytes = std::max(LargestRunBytes, TheBatch.runBytes);
    ++TheBatch.draws;
    ++DebugOverlay_Stats.batchSubmissions;
}

void DrawFromMemory()
{
    bool fan = TheBatch.kind == PrimitiveKind_TriangleFan;
    uint32_t vertices = fan ? FanListVertices() : TheBatch.count;
    if (vertices == 0) return;
    uint8_t* at = nullptr;
    const uint64_t bytes = uint64_t(vertices) * TheBatch.stride;
    VertexRingNode* node = MapNode(bytes, TheBatch.stride, bytes, &at);
    if (!node) return;
    WriteVertices(at);
    GR_D3D_Context->Unmap(node->buffer);
    DrawFromNode(node, vertices);
}

// The vertices streamed into a mapped buffer reach it before the device reads them.
void FenceStreamedVertices()
{
#if defined(__x86_64__)
    _mm_sfence();
#endif
}

// A mapped batch's buffer is given back; its vertices are drawn only when asked.
void Unmap(bool draw)
{
    VertexRingNode* node = TheBatch.node;
    TheBatch.node = nullptr;
    FenceStreamedVertices();
    GR_D3D_Context->Unmap(node->buffer);
    if (draw && TheBatch.count > 0) DrawFromNode(node, TheBatch.count);
}

void DrawBatch()
{
    if (TheBatch.node) {
        Unmap(true);
    } else {
        DrawFromMemory();
    }
}

// Drops the open batch, drawing nothing.
void DropBatch()
{
    if (TheBatch.node) Unmap(false);
    TheBatch.kind = -1;
    TheBatch.count = 0;
    TheBatch.noAppend = true;
    TheBatch.fanStarts.clear();
}

// The node to let go of first: one the ended frame did not use before one it did, the largest
// first among them.
VertexRingNode* NodeToRelease()
{
    VertexRingNode* chosen = RingFirst;
    auto rank = [](const VertexRingNode* node) { return std::pair(node->lastFrame < FrameCounter - 1, node->size); };
    for (VertexRingNode* node = RingFirst; node; node = node->next) {
        if (rank(node) > rank(chosen)) chosen = node;
    }
    return chosen;
}

// At a frame's end, with no batch open: the ring gives back nodes until it holds at most twice the
// recent need and two ring buffers, and the batch's memory is freed when it is larger than both
// its kept size and the recent frames' largest batch in memory. The device keeps a released buffer
// alive while a draw still binds it.
void KeepToRecentNeed()
{
    RecentFrames[size_t(FrameCounter % kVertexRingNeedFrames)] = ThisFrame;
    ThisFrame = {};
    // A ring and memory within what any need keeps, as an ordinary game's are, need no look back.
    if (RingBytes <= VertexBuilder_RingBudget(0) && TheBatch.capacityBytes <= kKeptMemoryBytes) return;
    uint64_t need = 0, memory = 0;
    for (const FrameNeed& frame : RecentFrames) {
        need = std::max(need, frame.drawnBytes + frame.largestBytes);
        memory = std::max(memory, frame.memoryBytes);
    }
    const uint64_t budget = VertexBuilder_RingBudget(need);
    while (RingBytes > budget) ReleaseNode(NodeToRelease());
    if (TheBatch.capacityBytes > std::max(kKeptMemoryBytes, std::bit_ceil(memory))) {
        MemoryManager_Free(TheBatch.memory);
        TheBatch.memory = TheBatch.vertices = nullptr;
        TheBatch.capacityBytes = 0;
        TheBatch.capacityVertices = 0;
    }
}

}  // namespace

uint32_t VertexBuilder_FormatStride(int32_t format)
{
    uint32_t stride = 0;
    if (format & kCustomVertexFormatBit) {
        const VertexFormat* custom = VertexFormat_Find(format);
        stride = custom ? uint32_t(custom->stride) : 0;
    } else if (format == VertexFormat_Colour || format == VertexFormat_Textured || format == VertexFormat_Normal) {
        stride = uint32_t(format);
    }
    if (stride == 0) DebugConsolePrintf("Invalid vertex format: 0x%x\n", uint32_t(format));
    return stride;
}

namespace {

// Whether the open batch takes count more vertices. A batch in memory grows while what it will
// draw still fits one ring buffer: a fan's triangle list is at most three times its vertices.
bool Fits(uint32_t count)
{
    const uint64_t wanted = uint64_t(TheBatch.count) + count;
    if (wanted <= TheBatch.capacityVertices) return true;
    if (TheBatch.node || wanted * TheBatch.stride * 3 > kVertexRingBufferBytes) return false;
    UseMemory(wanted * TheBatch.stride);
    return true;
}

// Inline in both reservations: it is most of their work.
[[gnu::always_inline]] inline void* Reserve(int kind, D3DTexture* texture, int32_t format, int32_t count)
{
    const bool same = VertexBuilder_JoinsOpenBatch(kind, texture, format);
    // A built-in format's stride never changes, so one that joins the open batch takes the
    // batch's; a script format may have been deleted since, and is looked up again.
    const bool builtIn = (format & kCustomVertexFormatBit) == 0;
    const uint32_t stride = same && builtIn ? TheBatch.stride : VertexBuilder_FormatStride(format);
    if (stride == 0 || uint64_t(count) * stride > kMaxBatchMemoryBytes) return nullptr;
    if (!same || !Fits(uint32_t(count))) {
        VertexBuilder_Flush();
        StartBatch(kind, texture, format, stride, uint32_t(count), same);
    }
    if (kind == PrimitiveKind_TriangleFan) TheBatch.fanStarts.push_back(TheBatch.count);
    uint8_t* reserved = TheBatch.vertices + size_t(TheBatch.count) * stride;
    TheBatch.count += uint32_t(count);
    return reserved;
}

}  // namespace

void* VertexBuilder_Alloc(int kind, D3DTexture* texture, int32_t format, int32_t count)
{
    ++TheBatch.reservations;
    if (!IsKind(kind) || count < 0) return nullptr;
    return Reserve(kind, texture, format, count);
}

void* VertexBuilder_AllocQuadsFull(D3DTexture* texture, int32_t format, int32_t count)
{
    ++TheBatch.reservations;
    if (count < 0 || count > INT32_MAX / 4) return nullptr;
    return Reserve(VertexBuilder_QuadKind, texture, format, count * 4);
}

void VertexBuilder_ForgetTexture(const D3DTexture* texture)
{
    if (TheBatch.texture == texture) TheBatch.texture = nullptr;
}

void VertexBuilder_Unreserve(int32_t n)
{
    if (n <= 0) return;
    TheBatch.count -= std::min(TheBatch.count, uint32_t(n));
    std::vector<uint32_t>& fans = TheBatch.fanStarts;
    while (!fans.empty() && fans.back() >= TheBatch.count) fans.pop_back();
}

void VertexBuilder_Flush()
{
    if (TheBatch.kind != -1) {
        DrawBatch();
        DropBatch();
    }
    RenderStates.ApplyDirty();
}

void VertexBuilder_DrawBuffer(int kind, uint32_t count, uint32_t byteOffset, int32_t format, D3DTexture* texture,
    VertexGpuBuffer* record)
{
    if (!record || !record->buffer) return;
    VertexBuilder_Flush();
    if (ShaderBaseTextureStage >= 0) GR_D3D_SetTexture(ShaderBaseTextureStage, texture);
    VertexBuilder_Draw(kind, count, byteOffset, format, record->buffer);
    ++TheBatch.draws;
    ++DebugOverlay_Stats.batchSubmissions;
}

uint32_t VertexBuilder_GetMaxBatchBytes() { return kVertexRingBufferBytes; }

uint64_t VertexBuilder_RingBudget(uint64_t need) { return 2 * need + 2 * uint64_t(kVertexRingBufferBytes); }

void VertexBuilder_EndFrame()
{
    ++FrameCounter;
    if (LargestRunBytes > 0) ExpectedRunBytes = LargestRunBytes;
    LargestRunBytes = 0;
    DropBatch();
    KeepToRecentNeed();
    TheBatch.draws = 0;
    TheBatch.reservations = 0;
}

void VertexBuilder_ReleaseAll()
{
    DropBatch();
    for (VertexRingNode* node = RingFirst; node;) {
        VertexRingNode* next = node->next;
        node->buffer->Release();
        MemoryManager_Free(node);
        node = next;
    }
    RingFirst = RingCurrent = nullptr;
    RingCount = 0;
    RingBytes = 0;
    LargestRunBytes = ExpectedRunBytes = 0;
    ThisFrame = {};
    RecentFrames = {};
    VertexBuilder_ReleaseShaders();
}

VertexBuilderStats VertexBuilder_Stats()
{
    return {TheBatch.draws, TheBatch.reservations, TheBatch.capacityBytes, RingCount, RingBytes};
}
