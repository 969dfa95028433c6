// The vertex batch on the recording device: which reservations join one draw, what each flush
// writes and binds, the ring of vertex buffers across frames, and the formats it refuses.
#include "gfx/support/graphics_test_support.h"

#include <gmock/gmock.h>

#include <cstring>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Two textures, made on each test's device.
D3DTexture* textureA = nullptr;
// The tables in the tests hold captureless lambdas as plain function pointers, which can reach
// these two textures only because they stand at file scope.
D3DTexture* textureB = nullptr;

// The x value serves as the vertex's name: DrawnX reads it back to tell which vertices a draw used
// and in what order. With y and z at zero the triangles have no area, which does not matter where
// only calls and bytes are checked.
ColourVertex V(float x, uint32_t colour = 0xFFFFFFFF) { return {x, 0.0f, 0.0f, colour}; }

// Two triangles, as a sprite is drawn.
bool AddQuad(D3DTexture* texture = nullptr)
{
    // Six plain vertices, so this shows up in the log as "Draw 6", while AddQuads gives four
    // vertices a quad and shows up as "DrawIndexed".
    return AddVertices(PrimitiveKind_TriangleList, {V(0), V(1), V(2), V(3), V(4), V(5)}, texture);
}

bool AddQuads(D3DTexture* texture, int32_t count)
{
    // The count is in quads, not vertices. The reserved vertices are left unwritten, so a test
    // that uses this can check calls and counts but not positions.
    return VertexBuilder_AllocQuads(texture, VertexFormat_Colour, count) != nullptr;
}

class VertexBatch : public RecordingGraphics {
protected:
    // The memory of fans is kept up to its kept size, so every test starts with room for what it reserves.
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        // The fan of 4096 vertices only makes the fan memory grow; ending the frame then drops it
        // undrawn. No texture is made and the log is not cleared until that is over, so each
        // test's log begins with its own calls.
        ASSERT_NE(VertexBuilder_Alloc(PrimitiveKind_TriangleFan, nullptr, VertexFormat_Normal, 4096), nullptr);
        VertexBuilder_EndFrame();
        textureA = D3DTexture_CreateFilled(1, 1, 0xFFFFFFFF);
        textureB = D3DTexture_CreateFilled(1, 1, 0xFF0000FF);
        ClearLog();
    }

    void TearDown() override
    {
        // The textures were made on this test's device, so they are freed before the base class
        // undoes its own set-up.
        D3DTexture_Free(textureA);
        D3DTexture_Free(textureB);
        RecordingGraphics::TearDown();
    }

    std::vector<std::string> VertexBuffersCreated() const
    {
        std::vector<std::string> made;
        for (const std::string& line : Created("CreateBuffer")) {
            // The bind flag 0x1 marks a vertex buffer, as in Direct3D 11, and so keeps index and
            // constant buffers out of the count.
            if (line.find("bind=0x1") != std::string::npos) made.push_back(line);
        }
        return made;
    }

    // The space after the word matters: without it the "DrawIndexed" lines would be matched too.
    std::vector<std::string> Draws() const { return Lines("Draw "); }

    // The vertices the last draw read, from the bound vertex buffer's bytes.
    std::vector<float> DrawnX(uint32_t count) const
    {
        // Works from what is bound now, so it must follow a flush and sees the last draw alone. It
        // steps by the size of ColourVertex, so it suits batches of that format only, and the
        // count must not exceed what was drawn.
        const GpuBindings& bound = GR_D3D_Context->Bindings();
        const uint8_t* bytes = GpuRecording_BufferBytes(bound.vertexBuffer) + bound.vertexOffset;
        std::vector<float> xs;
        for (uint32_t i = 0; i < count; ++i) {
            ColourVertex vertex;
            std::memcpy(&vertex, bytes + i * sizeof vertex, sizeof vertex);
            xs.push_back(vertex.x);
        }
        return xs;
    }

    // GoogleTest allows one capture of stdout at a time, so the action must not start another. The
    // action is a plain function pointer, so a lambda passed here cannot capture locals.
    std::string Console(void (*action)())
    {
        testing::internal::CaptureStdout();
        action();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(VertexBatch, TwoSpritesWithOneTextureMakeOneDraw)
{
    ASSERT_TRUE(AddQuad(textureA));
    ASSERT_TRUE(AddQuad(textureA));
    // Reserving alone draws nothing: the batch stays open for more vertices until a flush or a
    // difference closes it.
    EXPECT_THAT(Draws(), IsEmpty());
    VertexBuilder_Flush();
    EXPECT_THAT(Draws(), ElementsAre("Draw 12 0"));
    EXPECT_EQ(GR_D3D_StageTexture(0), textureA);
    // The counters tell the two apart: two reservations of six vertices went out as one draw of
    // twelve.
    EXPECT_EQ(VertexBuilder_Stats().draws, 1u);
    EXPECT_EQ(VertexBuilder_Stats().reservations, 2u);
}

TEST_F(VertexBatch, ATextureFreedUnderTheOpenBatchIsDrawnWithoutIt)
{
    ASSERT_TRUE(AddQuad(textureA));
    D3DTexture_Free(textureA);
    VertexBuilder_Flush();
    EXPECT_THAT(Draws(), ElementsAre("Draw 6 0"));
    EXPECT_EQ(GR_D3D_StageTexture(0), nullptr);
}

TEST_F(VertexBatch, ADifferenceBetweenReservationsStartsANewDraw)
{
    const struct {
        const char* what;
        void (*between)();
    } breaks[] = {
        {"render state", [] { RenderStates.SetRenderState(RenderState_CullMode, 1); }},
        {"sampler state", [] { RenderStates.SetSamplerState(4, SamplerState_MaxAnisotropy, 2); }},
        {"texture", [] { ASSERT_TRUE(AddQuad(textureB)); }},
        {"kind",
         [] {
             ASSERT_TRUE(AddVertices(PrimitiveKind_LineList, {V(0), V(1)}));
         }},
    };
    // Each round goes back to the default states and flushes before clearing the log, so a change
    // or a batch left by the round before cannot add a draw to this one.
    for (const auto& b : breaks) {
        RenderStates.SetDefaults();
        VertexBuilder_Flush();
        ClearLog();
        ASSERT_TRUE(AddQuad(textureA));
        b.between();
        ASSERT_TRUE(AddQuad(textureA));
        VertexBuilder_Flush();
        // At least two, because the cases differ: a state change leaves two draws, while the
        // texture and kind cases put a draw of their own between the quads and make three.
        EXPECT_GE(Draws().size(), 2u) << b.what;
    }
}

// Quads of one texture join one indexed draw; anything else between them starts a new draw, and
// a run longer than the shared indices reach is drawn in parts from later base vertices.
TEST_F(VertexBatch, QuadsDrawThroughTheSharedIndicesInRunsTheyReach)
{
    // The three numbers of DrawIndexed are the index count, the first index and the base vertex. A
    // quad takes six indices and four vertices, so 16385 quads split after 16384: 98304 indices
    // from base 0, then the last quad's 6 from base vertex 65536. Batches after the first in a
    // case still start at 0 because each is bound at its own byte offset.
    const struct {
        const char* what;
        void (*reserve)();
        std::vector<std::string> draws;
    } cases[] = {
        {"two quads", [] { ASSERT_TRUE(AddQuads(textureA, 1) && AddQuads(textureA, 1)); }, {"DrawIndexed 12 0 0"}},
        {"a triangle list between",
         [] { ASSERT_TRUE(AddQuads(textureA, 1) && AddQuad(textureA) && AddQuads(textureA, 1)); },
         {"DrawIndexed 6 0 0", "Draw 6 0", "DrawIndexed 6 0 0"}},
        {"a texture change between",
         [] { ASSERT_TRUE(AddQuads(textureA, 1) && AddQuads(textureB, 2)); }, {"DrawIndexed 6 0 0", "DrawIndexed 12 0 0"}},
        {"past the indices' reach", [] { ASSERT_TRUE(AddQuads(textureA, 16385)); },
         {"DrawIndexed 98304 0 0", "DrawIndexed 6 0 65536"}},
    };
    for (const auto& c : cases) {
        VertexBuilder_EndFrame();
        ClearLog();
        c.reserve();
        VertexBuilder_Flush();
        std::vector<std::string> draws;
        // Without a space after it, the prefix takes in both "Draw" and "DrawIndexed", which keeps
        // their order relative to each other.
        for (const std::string& line : Lines("Draw")) draws.push_back(line);
        EXPECT_EQ(draws, c.draws) << c.what;
    }
    EXPECT_EQ(VertexBuilder_AllocQuads(textureA, VertexFormat_Colour, -1), nullptr);
    // This is the first count whose vertices no longer fit an int32_t: 536870912 quads times 4 is
    // 2147483648, one more than INT32_MAX.
    EXPECT_EQ(VertexBuilder_AllocQuads(textureA, VertexFormat_Colour, INT32_MAX / 4 + 1), nullptr);
}

TEST_F(VertexBatch, AStateChangeAppliesToTheVerticesReservedAfterIt)
{
    ASSERT_TRUE(AddQuad());
    RenderStates.SetRenderState(RenderState_BlendEnable, 0);
    ASSERT_TRUE(AddQuad());
    VertexBuilder_Flush();
    std::vector<std::string> calls;
    // Only the calls that show the order are kept, and the serial numbers of objects are taken off
    // so that the expected text does not depend on how many were made before.
    for (const std::string& line : Log()) {
        if (line.rfind("Draw ", 0) == 0 || line.rfind("CreateBlendState", 0) == 0 ||
            line.rfind("IASetVertexBuffer", 0) == 0)
            calls.push_back(WithoutSerial(line));
    }
    // The first quad is still drawn with blending on, although the state was changed before the
    // flush. The second batch lies right behind it in the same buffer, at 6 vertices times 16
    // bytes = 96.
    EXPECT_THAT(calls, ElementsAre("IASetVertexBuffer stride=16 offset=0",
                                   "CreateBlendState enable=1 blend=5,6 alpha=5,6 mask=0xf", "Draw 6 0",
                                   "IASetVertexBuffer stride=16 offset=96",
                                   "CreateBlendState enable=0 blend=5,6 alpha=5,6 mask=0xf", "Draw 6 0"));
}

TEST_F(VertexBatch, AFanIsDrawnAsATriangleList)
{
    ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleFan, {V(0), V(1), V(2), V(3), V(4)}));
    VertexBuilder_Flush();
    // A fan of n vertices becomes n - 2 triangles that all start at its first vertex, so five
    // vertices give three triangles and nine list vertices. Topology 4 is the triangle list.
    EXPECT_THAT(Draws(), ElementsAre("Draw 9 0"));
    EXPECT_THAT(Lines("IASetPrimitiveTopology"), ElementsAre("IASetPrimitiveTopology 4"));
    EXPECT_THAT(DrawnX(9), ElementsAre(0, 1, 2, 0, 2, 3, 0, 3, 4));
}

TEST_F(VertexBatch, AFanOfFewerThanThreeVerticesDrawsNothing)
{
    ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleFan, {V(0), V(1)}));
    VertexBuilder_Flush();
    EXPECT_THAT(Draws(), IsEmpty());
}

// Each fan keeps its own first vertex; what is given back leaves the fans before it whole.
TEST_F(VertexBatch, FansJoinOneDrawEachAsItsOwnTriangles)
{
    ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleFan, {V(0), V(1), V(2), V(3)}));
    ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleFan, {V(10), V(11), V(12), V(13), V(14)}));
    // Takes the vertex 14 off the open fan, leaving two triangles of it. The fan of two that
    // follows adds none, so the total is 6 + 6 + 0 = 12 vertices.
    VertexBuilder_Unreserve(1);
    ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleFan, {V(20), V(21)}));
    VertexBuilder_Flush();
    EXPECT_THAT(Draws(), ElementsAre("Draw 12 0"));
    EXPECT_THAT(DrawnX(12), ElementsAre(0, 1, 2, 0, 2, 3, 10, 11, 12, 10, 12, 13));
}

// A thousand filled rectangles, as the fog draws its cells, go out as a few draws.
TEST_F(VertexBatch, ManyFansGrowTheirBatchUntilItsTrianglesFillARingBuffer)
{
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleFan, {V(0), V(1), V(2), V(3), V(0)}));
    VertexBuilder_Flush();
    // The room is reckoned at three list vertices for each fan vertex, here 5 * 16 * 3 = 240 bytes
    // a fan, although its three triangles fill only 9 * 16 = 144. A change to how the batch
    // reckons room changes the expected number of draws.
    const size_t perDraw = kVertexRingBufferBytes / (5 * sizeof(ColourVertex) * 3);
    // Rounded up, since the fans left over after the last full batch need a draw too.
    EXPECT_THAT(Draws(), SizeIs((1000 + perDraw - 1) / perDraw));
}

TEST_F(VertexBatch, StripsAreNeverAppendedTo)
{
    // A strip's vertices each continue the shape before them, so two strips in one draw would be
    // joined by triangles or lines that nobody asked for.
    for (int kind : {PrimitiveKind_LineStrip, PrimitiveKind_TriangleStrip}) {
        ClearLog();
        ASSERT_TRUE(AddVertices(kind, {V(0), V(1), V(2)}));
        ASSERT_TRUE(AddVertices(kind, {V(3), V(4), V(5)}));
        VertexBuilder_Flush();
        EXPECT_THAT(Draws(), SizeIs(2)) << kind;
    }
    // Lists have no such link between their primitives, so two reservations of six become one draw
    // of twelve. The first vertex is left out of the comparison.
    for (int kind : {PrimitiveKind_PointList, PrimitiveKind_LineList, PrimitiveKind_TriangleList}) {
        ClearLog();
        ASSERT_TRUE(AddVertices(kind, {V(0), V(1), V(2), V(3), V(4), V(5)}));
        ASSERT_TRUE(AddVertices(kind, {V(6), V(7), V(8), V(9), V(10), V(11)}));
        VertexBuilder_Flush();
        EXPECT_THAT(Draws(), ElementsAre(testing::StartsWith("Draw 12 "))) << kind;
    }
}

TEST_F(VertexBatch, EachKindDrawsWithItsTopology)
{
    for (int kind = PrimitiveKind_PointList; kind <= PrimitiveKind_TriangleStrip; ++kind) {
        ClearLog();
        ASSERT_TRUE(AddVertices(kind, {V(0), V(1), V(2), V(3)}));
        VertexBuilder_Flush();
        // The kind's own number is what reaches the device as the topology, so the values of these
        // constants cannot be changed freely. The fan is not in the loop, as it is drawn as a
        // triangle list.
        EXPECT_THAT(Lines("IASetPrimitiveTopology"), ElementsAre("IASetPrimitiveTopology " + std::to_string(kind)));
    }
}

TEST_F(VertexBatch, UnreserveGivesBackTheLastVertices)
{
    ASSERT_TRUE(AddQuad());
    VertexBuilder_Unreserve(2);
    // A negative count changes nothing: 6 - 2 leaves the four vertices drawn below, and the -5
    // neither adds nor removes any.
    VertexBuilder_Unreserve(-5);
    VertexBuilder_Flush();
    EXPECT_THAT(Draws(), ElementsAre("Draw 4 0"));
    ASSERT_TRUE(AddQuad());
    VertexBuilder_Unreserve(100);
    VertexBuilder_Flush();
    // The log still holds just the first draw. Giving back more than the six reserved empties the
    // batch, and an empty batch is not drawn.
    EXPECT_THAT(Draws(), ElementsAre("Draw 4 0"));
}

TEST_F(VertexBatch, TheMemoryOfAFanGrowsToThePowerOfTwoThatHoldsIt)
{
    ASSERT_NE(VertexBuilder_Alloc(PrimitiveKind_TriangleFan, nullptr, VertexFormat_Textured, 20000), nullptr);
    // 20000 vertices of 24 bytes take 480000 bytes, and the next power of two is 524288. The check
    // is for at least that much because the memory is kept and may have grown larger in an earlier
    // test.
    EXPECT_GE(VertexBuilder_Stats().batchCapacityBytes, 524288u);
    VertexBuilder_Flush();
}

// What a caller writes is what the draw reads: the reservation lies in the bound vertex buffer.
TEST_F(VertexBatch, VerticesAreWrittenIntoTheBufferTheyAreDrawnFrom)
{
    ASSERT_TRUE(AddQuad());
    // Indexed quads cannot join the open triangle list, so even this empty run closes it, and the
    // triangle list after it starts a batch of its own at the same address.
    auto* second = static_cast<uint8_t*>(VertexBuilder_AllocQuads(nullptr, VertexFormat_Colour, 0));
    auto* third = static_cast<ColourVertex*>(VertexBuilder_Alloc(PrimitiveKind_TriangleList, nullptr, VertexFormat_Colour, 3));
    ASSERT_NE(third, nullptr);
    // The pointer leads straight into the mapped buffer, so the vertices must be written before
    // the flush that unmaps it.
    third[0] = V(7), third[1] = V(8), third[2] = V(9);
    VertexBuilder_Flush();
    const GpuBindings& bound = GR_D3D_Context->Bindings();
    EXPECT_EQ(reinterpret_cast<uint8_t*>(third), GpuRecording_BufferBytes(bound.vertexBuffer) + bound.vertexOffset);
    EXPECT_THAT(DrawnX(3), ElementsAre(7, 8, 9));
    EXPECT_EQ(second, reinterpret_cast<uint8_t*>(third));  // an empty quad run drew nothing and took no room
}

TEST_F(VertexBatch, ABatchThatRunsOutOfRoomInItsBufferIsDrawnAndTheRestFollowsInAnother)
{
    // As many 16-byte vertices as one ring buffer holds. The quad before them has already taken 96
    // bytes, so they cannot fit behind it and need a buffer to themselves.
    const int32_t wholeBuffer = int32_t(kVertexRingBufferBytes / 16);
    ASSERT_TRUE(AddQuad());
    auto* rest = static_cast<ColourVertex*>(
        VertexBuilder_Alloc(PrimitiveKind_TriangleList, nullptr, VertexFormat_Colour, wholeBuffer));
    ASSERT_NE(rest, nullptr);
    // Only the first two vertices and the very last are written, enough to show that the whole
    // reservation lies in the one buffer that is bound.
    rest[0] = V(10), rest[1] = V(11), rest[wholeBuffer - 1] = V(12);
    VertexBuilder_Flush();
    EXPECT_THAT(Draws(), ElementsAre("Draw 6 0", "Draw " + std::to_string(wholeBuffer) + " 0"));
    EXPECT_THAT(VertexBuffersCreated(), SizeIs(2));
    EXPECT_THAT(DrawnX(2), ElementsAre(10, 11));
    ColourVertex last;
    std::memcpy(&last, GpuRecording_BufferBytes(GR_D3D_Context->Bindings().vertexBuffer) + (wholeBuffer - 1) * 16, 16);
    EXPECT_EQ(last.x, 12);
}

TEST_F(VertexBatch, TheRingAppendsWithinAFrameAndRewritesBuffersOnlyInALaterFrame)
{
    const int32_t half = int32_t(kVertexRingBufferBytes / 16 / 2);  // half a ring buffer of vertices
    // Flushing after each reservation makes it a batch with its own Map; otherwise the points
    // would join into one.
    auto batch = [&] {
        ASSERT_NE(VertexBuilder_Alloc(PrimitiveKind_PointList, nullptr, VertexFormat_Colour, half), nullptr);
        VertexBuilder_Flush();
    };
    batch();
    batch();
    batch();  // a third half no longer fits the first buffer
    std::vector<std::string> maps = Lines("Map ");
    ASSERT_THAT(maps, SizeIs(3));
    EXPECT_THAT(maps[0], HasSubstr(" discard"));
    // The second half is mapped without overwriting, as the first draw may still be reading its
    // part of the same buffer. Discard is for starting a buffer at its beginning.
    EXPECT_THAT(maps[1], HasSubstr(" nooverwrite"));
    EXPECT_THAT(maps[2], HasSubstr(" discard"));
    EXPECT_NE(maps[0], maps[2]);  // another buffer
    EXPECT_EQ(VertexBuilder_Stats().ringBuffers, 2u);
    batch();  // fills the second buffer
    batch();  // none is free this frame: a third buffer
    EXPECT_EQ(VertexBuilder_Stats().ringBuffers, 3u);

    VertexBuilder_EndFrame();
    ClearLog();
    batch();  // fits the current (third) buffer
    batch();  // the walk finds the first buffer free again
    EXPECT_EQ(VertexBuilder_Stats().ringBuffers, 3u);
    EXPECT_THAT(Lines("CreateBuffer"), IsEmpty());
    // The first buffer was full, but its frame is over, so it is started again from its beginning
    // and no new buffer is made.
    EXPECT_THAT(Lines("Map ")[1], HasSubstr(" discard"));
}

// A batch that split in one frame, for lack of room left in a buffer or for being larger than one,
// is drawn whole in the next.
TEST_F(VertexBatch, ABatchLikeTheLastFramesLargestIsDrawnWhole)
{
    constexpr uint32_t quadBytes = 4 * sizeof(ColourVertex);
    // At six tenths of a buffer, one frame's batch fits but a second frame's does not fit behind
    // it. The other size, one and a half buffers, fits no ring buffer at all, yet stays below the
    // 16384 quads that one indexed draw can reach.
    const uint32_t partOfABuffer = kVertexRingBufferBytes * 6 / 10 / quadBytes;
    const uint32_t moreThanABuffer = kVertexRingBufferBytes * 3 / 2 / quadBytes;
    for (const uint32_t quads : {partOfABuffer, moreThanABuffer}) {
        for (int frame = 0; frame < 2; ++frame) {
            // Ending the frame at the head of the loop leaves the second frame's log in place for
            // the check after it; that frame is the one that must draw in a single call.
            VertexBuilder_EndFrame();
            ClearLog();
            for (uint32_t i = 0; i < quads; ++i) ASSERT_TRUE(AddQuads(textureA, 1));
            VertexBuilder_Flush();
        }
        EXPECT_THAT(Lines("Draw"), ElementsAre("DrawIndexed " + std::to_string(quads * 6) + " 0 0")) << quads;
    }
}

TEST_F(VertexBatch, ABufferForMoreThanTheRingSizeHoldsExactlyTheBatch)
{
    ASSERT_NE(VertexBuilder_Alloc(PrimitiveKind_PointList, nullptr, VertexFormat_Textured, 25000), nullptr);
    VertexBuilder_Flush();
    // 25000 vertices of 24 bytes come to 600000, more than the usual ring size, so the buffer is
    // made to that size with nothing to spare.
    EXPECT_THAT(VertexBuffersCreated(), ElementsAre("CreateBuffer bytes=600000 usage=dynamic bind=0x1"));
}

TEST_F(VertexBatch, RingBuffersHoldWholeVerticesOfTheirStride)
{
    int32_t format = MakeVertexFormat({{VertexType_Float2, VertexUsage_Position},
                                       {VertexType_Colour, VertexUsage_Colour},
                                       {VertexType_Float2, VertexUsage_TexCoord}});
    ASSERT_EQ(VertexFormat_Find(format)->stride, 20);
    ASSERT_NE(VertexBuilder_Alloc(PrimitiveKind_PointList, nullptr, format, 3), nullptr);
    VertexBuilder_Flush();
    // 589820 is 29491 vertices of 20 bytes. The size is cut to a multiple of the stride, so no
    // part of a vertex is left at the end.
    EXPECT_THAT(VertexBuffersCreated(), ElementsAre("CreateBuffer bytes=589820 usage=dynamic bind=0x1"));
    VertexFormat_Delete(format);
}

TEST_F(VertexBatch, ScriptFormatsDrawWithThePairTheirUsagesSelectAndOneCachedLayout)
{
    int32_t colour =
        MakeVertexFormat({{VertexType_Float3, VertexUsage_Position}, {VertexType_Colour, VertexUsage_Colour}});
    int32_t textured = MakeVertexFormat({{VertexType_Float2, VertexUsage_Position},
                                         {VertexType_Colour, VertexUsage_Colour},
                                         {VertexType_Float2, VertexUsage_TexCoord}});
    // The formats alternate over two rounds, making four draws, but each layout is created only
    // once: the second round must find it in the cache.
    for (int round = 0; round < 2; ++round) {
        for (int32_t format : {colour, textured}) {
            ASSERT_NE(VertexBuilder_Alloc(PrimitiveKind_TriangleList, nullptr, format, 3), nullptr);
            VertexBuilder_Flush();
        }
    }
    EXPECT_THAT(
        Created("CreateInputLayout"),
        ElementsAre("CreateInputLayout POSITION0:R32G32B32_Float@0 COLOR0:R8G8B8A8_UNorm@12",
                    "CreateInputLayout TEXCOORD0:R32G32_Float@12 COLOR0:R8G8B8A8_UNorm@8 POSITION0:R32G32_Float@0"));
    std::vector<std::string> shaders = Lines("VSSetShader");
    ASSERT_THAT(shaders, SizeIs(4));
    EXPECT_EQ(shaders[0], "VSSetShader " + StartObject("CreateVertexShader", 0));
    EXPECT_EQ(shaders[1], "VSSetShader " + StartObject("CreateVertexShader", 1));
    VertexFormat_Delete(colour);
    VertexFormat_Delete(textured);
}

TEST_F(VertexBatch, TheNormalFormatDrawsLitOrUnlitAsTheStateBlockSays)
{
    for (int lighting : {0, 1}) {
        ClearLog();
        RenderStates.SetRenderState(RenderState_Lighting, lighting);
        VertexBuilder_Flush();
        ASSERT_NE(VertexBuilder_Alloc(PrimitiveKind_TriangleList, nullptr, VertexFormat_Normal, 3), nullptr);
        VertexBuilder_Flush();
        // The third vertex shader made at the start draws the format unlit and the fourth lit, so
        // this relies on the order in which the built-in shaders are created.
        EXPECT_THAT(Lines("VSSetShader"),
                    ElementsAre("VSSetShader " + StartObject("CreateVertexShader", 2 + lighting)));
    }
    RenderStates.SetRenderState(RenderState_Lighting, 0);
}

TEST_F(VertexBatch, AFormatNoBuiltinPairDrawsIsRefusedAtTheDraw)
{
    int32_t positions = MakeVertexFormat({{VertexType_Float3, VertexUsage_Position}});
    // The reservation succeeds because the format itself is valid; only the flush looks for
    // shaders to draw it with, and there the batch is dropped with a message.
    ASSERT_NE(VertexBuilder_Alloc(PrimitiveKind_TriangleList, nullptr, positions, 3), nullptr);
    EXPECT_EQ(Console([] { VertexBuilder_Flush(); }), "Draw failed due to invalid input layout\n");
    EXPECT_THAT(Draws(), IsEmpty());
    ASSERT_NE(VertexBuilder_Alloc(PrimitiveKind_TriangleList, nullptr, positions, 3), nullptr);
    EXPECT_EQ(Console([] { VertexBuilder_Flush(); }), "");  // each format is reported once
    VertexFormat_Delete(positions);
}

TEST_F(VertexBatch, UnknownAndEmptyFormatsAreRefusedWithNothingReserved)
{
    int32_t empty = MakeVertexFormat({});
    ASSERT_TRUE(AddQuad());
    const int32_t refused[] = {kCustomVertexFormatBit | 0xFFFFFF, empty, 20, 0, -1};
    for (int32_t format : refused) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(VertexBuilder_Alloc(PrimitiveKind_TriangleList, nullptr, format, 3), nullptr);
        char expected[64];
        // The format is printed as unsigned, so -1 is expected as 0xffffffff.
        std::snprintf(expected, sizeof expected, "Invalid vertex format: 0x%x\n", uint32_t(format));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    }
    // Kinds 0 and 7 lie just outside the known ones. Below them, a negative count and one whose
    // size in bytes would overflow 32 bits are turned down as well.
    EXPECT_EQ(VertexBuilder_Alloc(0, nullptr, VertexFormat_Colour, 3), nullptr);
    EXPECT_EQ(VertexBuilder_Alloc(7, nullptr, VertexFormat_Colour, 3), nullptr);
    EXPECT_EQ(VertexBuilder_Alloc(PrimitiveKind_TriangleList, nullptr, VertexFormat_Colour, -1), nullptr);
    EXPECT_EQ(VertexBuilder_Alloc(PrimitiveKind_TriangleList, nullptr, VertexFormat_Colour, 0x7FFFFFFF), nullptr);
    VertexBuilder_Flush();
    EXPECT_THAT(Draws(), ElementsAre("Draw 6 0"));  // the batch before them is untouched
    VertexFormat_Delete(empty);
}

TEST_F(VertexBatch, DeletingAFormatFlushesTheBatchFirst)
{
    int32_t format =
        MakeVertexFormat({{VertexType_Float3, VertexUsage_Position}, {VertexType_Colour, VertexUsage_Colour}});
    ASSERT_NE(VertexBuilder_Alloc(PrimitiveKind_TriangleList, nullptr, format, 3), nullptr);
    // There is no flush in this test: the delete itself draws the three vertices, since the batch
    // still needs the format's stride and layout.
    VertexFormat_Delete(format);
    EXPECT_THAT(Draws(), ElementsAre("Draw 3 0"));
    EXPECT_EQ(VertexFormat_Find(format), nullptr);
}

// The dropped batch's buffer is given back, and the next frame writes over its vertices.
TEST_F(VertexBatch, EndingAFrameDropsTheOpenBatchAndItsCounts)
{
    ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleList, {V(1), V(2), V(3)}));
    VertexBuilder_EndFrame();
    VertexBuilder_Flush();
    EXPECT_THAT(Draws(), IsEmpty());
    // The reservation had mapped the buffer, so dropping the batch must still unmap it, once,
    // though nothing is drawn.
    EXPECT_THAT(Lines("Unmap"), SizeIs(1));
    EXPECT_EQ(VertexBuilder_Stats().reservations, 0u);
    ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleList, {V(4), V(5), V(6)}));
    VertexBuilder_Flush();
    EXPECT_THAT(Draws(), ElementsAre("Draw 3 0"));
    EXPECT_THAT(DrawnX(3), ElementsAre(4, 5, 6));
}

TEST_F(VertexBatch, ReleasingTheBatchDropsTheOpenBatchWithItsBuffer)
{
    ASSERT_TRUE(AddQuad());
    VertexBuilder_ReleaseAll();
    EXPECT_THAT(Lines("Unmap"), SizeIs(1));
    EXPECT_EQ(VertexBuilder_Stats().ringBuffers, 0u);
    VertexBuilder_Flush();
    EXPECT_THAT(Draws(), IsEmpty());
    // The device objects went with the release, so they are made again before the batch is used to
    // draw.
    VertexBuilder_CreateDeviceObjects();
    ASSERT_TRUE(AddQuad());
    VertexBuilder_Flush();
    EXPECT_THAT(Draws(), ElementsAre("Draw 6 0"));
}

TEST_F(VertexBatch, EachDrawWritesItsVerticesThenBindsEverythingBeforeDrawing)
{
    ASSERT_TRUE(AddQuad());
    VertexBuilder_Flush();
    std::vector<std::string> calls;
    for (const std::string& line : Log()) {
        std::string call = line.substr(0, line.find(' '));
        // Calls that create objects or set the output, rasteriser, constants and samplers are left
        // out, as this test is about the vertices and what the input and shader stages are given.
        bool stateObjectWork = call.rfind("Create", 0) == 0 || call.rfind("OM", 0) == 0 || call.rfind("RS", 0) == 0 ||
                               call == "UpdateSubresource" || call.find("SetConstantBuffers") != std::string::npos ||
                               call == "PSSetSamplers";
        if (!stateObjectWork) calls.push_back(call);
    }
    // The buffer is unmapped before it is bound and drawn from, as Direct3D does not let a draw
    // read a buffer that is still mapped.
    EXPECT_THAT(calls, ElementsAre("Map", "Unmap", "IASetVertexBuffer", "IASetPrimitiveTopology", "IASetInputLayout",
                                   "VSSetShader", "PSSetShader", "Draw"));
    EXPECT_THAT(Lines("IASetVertexBuffer")[0], HasSubstr("stride=16 offset=0"));
}

TEST(VertexBatchWithoutDevice, ReservesAndDropsWithoutDrawing)
{
    // A plain test without the fixture, so no device is made for it. Reserving must still hand out
    // memory that can be written, and the flush and the end of the frame must get by without a
    // device.
    ASSERT_EQ(GR_D3D_Device, nullptr);
    ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleList, {V(0), V(1), V(2)}));
    VertexBuilder_Flush();
    VertexBuilder_EndFrame();
}

}  // namespace
