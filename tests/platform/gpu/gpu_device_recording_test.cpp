// The recording device: the log the graphics subsystem's tests read, device removal on demand,
// and the checks and lifetimes every back end shares.
#include "gfx/support/gpu_test_support.h"
#include "platform/gpu/gpu_device_recording.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the recording back end through the same device, context and swap chain calls a renderer
// makes, then compares the results and the text log with exact expectations. The fixture creates a
// device and context before a test and releases them afterwards. Objects are numbered in creation
// order and appear in the log as #1, #2 and so on, so moving a create call changes the expected
// lines. Tests that care only about later calls clear the log once their objects are bound. Device
// options and displays are set through calls that take no device, so the code that changes them
// puts the defaults back.
class RecordingDevice : public ::testing::Test {
protected:
    void SetUp() override { Start(GpuRecordingOptions{}); }

    // The options are read while the device is being created, so they are set just before and
    // returned to the defaults just after. Otherwise the next device made would inherit them.
    void Start(const GpuRecordingOptions& options)
    {
        GpuRecording_SetOptions(options);
        GpuResult result = GpuCreateDevice_Recording(nullptr, GpuDriverType_Hardware, &device_, &context_, nullptr);
        ASSERT_EQ(result, GpuResult_Ok);
        GpuRecording_SetOptions(GpuRecordingOptions{});
    }

    // Tests call this halfway through to drop the device, and the framework calls it again at the
    // end. Nulling both pointers makes the second call harmless, and the null checks let a test
    // release the pair itself, as long as it clears the members.
    void TearDown() override
    {
        if (context_) context_->Release();
        if (device_) device_->Release();
        context_ = nullptr;
        device_ = nullptr;
    }

    // Needs device_ to be set. Tests that have given up the fixture's device read the log through
    // another pointer to it.
    const std::vector<std::string>& Log() { return GpuRecording_Log(device_); }

    // What a draw needs besides its buffers: shaders of the colour layout, a 4 x 4 target, triangles.
    struct ColourPipeline {
        GpuPtr<GpuVertexShader> vertexShader;
        GpuPtr<GpuPixelShader> pixelShader;
        GpuPtr<GpuInputLayout> layout;
        GpuPtr<GpuTexture2D> texture;
        GpuPtr<GpuRenderTargetView> view;
    };

    // Uses EXPECT_EQ because ASSERT_EQ cannot be used in a function that returns a value. The
    // returned struct owns references to the objects it made, so callers keep it in a local for as
    // long as they draw. Buffers are left to the caller, and those created before this call get
    // the lower log numbers.
    ColourPipeline BindColourPipeline()
    {
        ColourPipeline pipeline;
        EXPECT_EQ(device_->CreateVertexShader("v", 1, pipeline.vertexShader.Out()), GpuResult_Ok);
        EXPECT_EQ(device_->CreatePixelShader("p", 1, pipeline.pixelShader.Out()), GpuResult_Ok);
        EXPECT_EQ(device_->CreateInputLayout(kColourLayout, 2, "v", 1, pipeline.layout.Out()), GpuResult_Ok);
        EXPECT_EQ(device_->CreateTexture2D({4, 4, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, GpuBind_RenderTarget},
                                           pipeline.texture.Out()),
                  GpuResult_Ok);
        EXPECT_EQ(device_->CreateRenderTargetView(pipeline.texture, pipeline.view.Out()), GpuResult_Ok);
        // The call takes an array of raw pointers, so the handle is first converted to a local
        // whose address can be passed.
        GpuRenderTargetView* target = pipeline.view;
        context_->OMSetRenderTargets(1, &target, nullptr);
        context_->IASetInputLayout(pipeline.layout);
        context_->IASetPrimitiveTopology(GpuTopology_TriangleList);
        context_->VSSetShader(pipeline.vertexShader);
        context_->PSSetShader(pipeline.pixelShader);
        return pipeline;
    }

    GpuDevice* device_ = nullptr;
    GpuContext* context_ = nullptr;
};

TEST_F(RecordingDevice, LogsEveryCallWithItsObjectsAndArguments)
{
    GpuPtr<GpuSwapChain> swapChain;
    GpuPtr<GpuTexture2D> texture, backBuffer;
    GpuPtr<GpuRenderTargetView> view, backBufferView;
    GpuPtr<GpuBuffer> vertices;
    // Takes two numbers: #1 for the swap chain and #2 for its back buffer, whose line is logged
    // first. The next texture is therefore #3.
    ASSERT_EQ(device_->CreateSwapChain(640, 480, swapChain.Out()), GpuResult_Ok);
    ASSERT_EQ(device_->CreateTexture2D({64, 32, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default,
                                        GpuBind_RenderTarget | GpuBind_ShaderResource},
                                       texture.Out()),
              GpuResult_Ok);
    ASSERT_EQ(device_->CreateRenderTargetView(texture, view.Out()), GpuResult_Ok);
    // Returns the existing back buffer and logs nothing. The view made from it next is logged with
    // texture=#2.
    ASSERT_EQ(swapChain->GetBuffer(backBuffer.Out()), GpuResult_Ok);
    ASSERT_EQ(device_->CreateRenderTargetView(backBuffer, backBufferView.Out()), GpuResult_Ok);
    ASSERT_EQ(device_->CreateBuffer({64, GpuUsage_Dynamic, GpuBind_VertexBuffer}, vertices.Out()), GpuResult_Ok);
    GpuRenderTargetView* both[2] = {view, backBufferView};
    context_->OMSetRenderTargets(1, both, nullptr);
    context_->OMSetRenderTargets(2, both, nullptr);  // the back buffer binds alone
    GpuMapped mapped;
    ASSERT_EQ(context_->Map(vertices, GpuMap_WriteDiscard, &mapped), GpuResult_Ok);
    context_->Unmap(vertices);
    const float black[4] = {0, 0, 0, 1};
    context_->ClearRenderTargetView(view, black);
    ASSERT_EQ(swapChain->Present(1), GpuResult_Ok);
    // Destroyed at once, because the second OMSetRenderTargets call replaced view #4 with the back
    // buffer's view #5. A view that was still bound would outlive its handle and leave no Destroy
    // line here.
    view.Reset();

    // The whole log must match in order. In bind=0xc two flags are combined: 0x4 for a shader
    // resource and 0x8 for a render target. The second OMSetRenderTargets line names only #5,
    // although two views were passed.
    EXPECT_THAT(Log(),
                ElementsAre("BackBuffer #2 640x480", "CreateSwapChain #1",
                            "CreateTexture2D #3 64x32 levels=1 format=R8G8B8A8_UNorm samples=1 usage=default bind=0xc",
                            "CreateRenderTargetView #4 texture=#3", "CreateRenderTargetView #5 texture=#2",
                            "CreateBuffer #6 bytes=64 usage=dynamic bind=0x1", "OMSetRenderTargets #4,-,-,- depth=-",
                            "OMSetRenderTargets #5,-,-,- depth=-", "Map #6 discard", "Unmap #6",
                            "ClearRenderTargetView #4 0,0,0,1", "Present 1", "Destroy #4"));
}

TEST_F(RecordingDevice, DrawsOnlyWhatTheBoundBufferHolds)
{
    GpuPtr<GpuBuffer> vertices;
    // Sized to hold exactly eight vertices: an offset of 32 plus 8 x 16 bytes is 160.
    ASSERT_EQ(device_->CreateBuffer({160, GpuUsage_Dynamic, GpuBind_VertexBuffer}, vertices.Out()), GpuResult_Ok);
    const ColourPipeline pipeline = BindColourPipeline();
    // The stride is 16 and the first vertex starts at byte 32, so vertex n covers bytes 32 + 16n
    // up to 48 + 16n.
    context_->IASetVertexBuffer(vertices, 16, 32);
    GpuRecording_ClearLog(device_);

    context_->Draw(8, 0);   // vertices 0-7 end at byte 32 + 128 = 160: fits
    // Vertices 1 to 8 would end at byte 32 + 9 x 16 = 176, beyond the 160 bytes held.
    context_->Draw(8, 1);   // one past the end
    context_->Draw(0, 0);
    GpuMapped mapped;
    ASSERT_EQ(context_->Map(vertices, GpuMap_WriteNoOverwrite, &mapped), GpuResult_Ok);
    context_->Draw(3, 0);   // the buffer is mapped
    context_->Unmap(vertices);

    // A refused draw leaves no line, so the log shows which draws were accepted. The empty draw,
    // the one past the end and the one made while the buffer was mapped are all absent.
    EXPECT_THAT(Log(), ElementsAre("Draw 8 0", "Map #1 nooverwrite", "Unmap #1"));
}

TEST_F(RecordingDevice, IndexedDrawsStayInsideTheIndexAndVertexBuffers)
{
    GpuPtr<GpuBuffer> vertices, indices, dynamicIndices;
    // At a stride of 16 this holds eight vertices, numbered 0 to 7.
    ASSERT_EQ(device_->CreateBuffer({128, GpuUsage_Dynamic, GpuBind_VertexBuffer}, vertices.Out()), GpuResult_Ok);
    // Twelve bytes hold six 16-bit indices. The two refused variants that follow show that an
    // index buffer may not be dynamic, and that 13 bytes, which would split an index, are not
    // accepted.
    ASSERT_EQ(device_->CreateBuffer({12, GpuUsage_Default, GpuBind_IndexBuffer}, indices.Out()), GpuResult_Ok);
    EXPECT_EQ(device_->CreateBuffer({12, GpuUsage_Dynamic, GpuBind_IndexBuffer}, dynamicIndices.Out()),
              GpuResult_InvalidArg);
    EXPECT_EQ(device_->CreateBuffer({13, GpuUsage_Default, GpuBind_IndexBuffer}, dynamicIndices.Out()),
              GpuResult_InvalidArg);
    const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
    ASSERT_EQ(context_->UpdateSubresource(indices, 0, nullptr, quad, 0), GpuResult_Ok);
    // Covers bytes 1 to 3, which is two bytes and within the buffer, but it starts in the middle
    // of an index. Partial updates must fall on index boundaries.
    const GpuBox odd = {1, 0, 3, 1};
    EXPECT_EQ(context_->UpdateSubresource(indices, 0, &odd, quad, 0), GpuResult_InvalidArg);
    // The argument is the number of indices looked at from the start: the first three are 0, 1, 2
    // and the first six also include 3. Indexed draws depend on this to find the last vertex they
    // can reach.
    EXPECT_EQ(indices->HighestIndex(3), 2u);
    EXPECT_EQ(indices->HighestIndex(6), 3u);
    const ColourPipeline pipeline = BindColourPipeline();
    context_->IASetVertexBuffer(vertices, 16, 0);
    context_->DrawIndexed(6, 0, 0);  // no index buffer bound
    context_->IASetIndexBuffer(vertices, 0);  // a vertex buffer binds as none
    context_->IASetIndexBuffer(indices, 0);
    GpuRecording_ClearLog(device_);

    // The base vertex is added to the indices: 4 + 3 = 7 is the highest vertex, and it ends at 8 x
    // 16 = 128.
    context_->DrawIndexed(6, 0, 4);  // vertices 4-7 end at byte 128: fits
    context_->DrawIndexed(6, 0, 5);  // the highest index names vertex 8, past the end
    // The same base of 5 is accepted here because only the indices drawn count. Their highest is
    // 2, so the last vertex is 7.
    context_->DrawIndexed(3, 0, 5);  // indices 0-2 name vertices 5-7 only
    context_->DrawIndexed(4, 3, 0);  // indices 3-6, one past the index buffer
    context_->DrawIndexed(0, 0, 0);
    // The odd offset is logged as given, yet the draw that follows is refused. The check is made
    // when drawing and not when binding.
    context_->IASetIndexBuffer(indices, 1);  // not on an index
    context_->DrawIndexed(2, 0, 0);

    EXPECT_THAT(Log(), ElementsAre("DrawIndexed 6 0 4", "DrawIndexed 3 0 5", "IASetIndexBuffer #2 offset=1"));
}

TEST_F(RecordingDevice, KeepsTheBytesWrittenToBuffersAndRefusesWritesOutsideThem)
{
    GpuPtr<GpuBuffer> constants, vertices;
    ASSERT_EQ(device_->CreateBuffer({32, GpuUsage_Default, GpuBind_ConstantBuffer}, constants.Out()), GpuResult_Ok);
    ASSERT_EQ(device_->CreateBuffer({8, GpuUsage_Default, GpuBind_VertexBuffer}, vertices.Out()), GpuResult_Ok);
    uint8_t bytes[32];
    // Byte i holds i + 1, so a value read back tells which source byte was copied.
    for (int i = 0; i < 32; ++i) bytes[i] = uint8_t(i + 1);
    ASSERT_EQ(context_->UpdateSubresource(constants, 0, nullptr, bytes, 0), GpuResult_Ok);
    EXPECT_EQ(std::memcmp(GpuRecording_BufferBytes(constants), bytes, 32), 0);

    // The right edge is exclusive: tail covers bytes 4 to 7 of the 8-byte buffer, and past reaches
    // one byte further. The box part lies inside the 32-byte constant buffer, so it can only be
    // refused for being partial.
    GpuBox tail = {4, 0, 8, 1}, past = {4, 0, 9, 1}, part = {0, 0, 16, 1};
    EXPECT_EQ(context_->UpdateSubresource(vertices, 0, &tail, bytes, 0), GpuResult_Ok);
    // The source is read from its beginning whatever the box's left edge. Byte 4 of the buffer
    // receives bytes[0], which is 1, and not bytes[4], which is 5.
    EXPECT_EQ(GpuRecording_BufferBytes(vertices)[4], 1);
    EXPECT_EQ(context_->UpdateSubresource(vertices, 0, &past, bytes, 0), GpuResult_InvalidArg);
    EXPECT_EQ(context_->UpdateSubresource(constants, 0, &part, bytes, 0), GpuResult_InvalidArg);  // whole buffers only
    GpuMapped mapped;
    EXPECT_EQ(context_->Map(vertices, GpuMap_WriteDiscard, &mapped), GpuResult_InvalidArg);     // not dynamic
    // A refused Map leaves a null pointer, so a caller that misses the result has no stale address
    // to write to.
    EXPECT_EQ(mapped.data, nullptr);
}

// Pairs the reason a device is removed with, which GetDeviceRemovedReason must repeat, with the
// result Present gives. They differ for a hung device, where Present reports a plain removal.
struct Removal {
    GpuResult reason, present;
};

TEST_F(RecordingDevice, ARemovedDeviceFailsPresentCreationAndMapAndTellsWhy)
{
    for (Removal removal : {Removal{GpuResult_DeviceRemoved, GpuResult_DeviceRemoved},
                            Removal{GpuResult_DeviceHung, GpuResult_DeviceRemoved},
                            Removal{GpuResult_DeviceReset, GpuResult_DeviceReset}}) {
        SCOPED_TRACE(removal.reason);
        // Each case needs a device that has not been removed yet. The handles declared in the loop
        // body are gone by the time the next pass gets here, so nothing from the previous case
        // keeps its old device alive.
        TearDown();
        Start(GpuRecordingOptions{});
        GpuPtr<GpuSwapChain> swapChain;
        GpuPtr<GpuBuffer> buffer, another;
        ASSERT_EQ(device_->CreateSwapChain(8, 8, swapChain.Out()), GpuResult_Ok);
        ASSERT_EQ(device_->CreateBuffer({16, GpuUsage_Dynamic, GpuBind_VertexBuffer}, buffer.Out()), GpuResult_Ok);
        EXPECT_EQ(device_->GetDeviceRemovedReason(), GpuResult_Ok);

        GpuRecording_RemoveDevice(device_, removal.reason);

        EXPECT_EQ(swapChain->Present(0), removal.present);
        EXPECT_EQ(device_->GetDeviceRemovedReason(), removal.reason);
        // Creation and Map answer DeviceRemoved for all three reasons, even for a reset, where
        // Present answers DeviceReset. Only GetDeviceRemovedReason gives the exact cause.
        EXPECT_EQ(device_->CreateBuffer({16, GpuUsage_Dynamic, GpuBind_VertexBuffer}, another.Out()),
                  GpuResult_DeviceRemoved);
        EXPECT_EQ(another.get(), nullptr);
        GpuMapped mapped;
        EXPECT_EQ(context_->Map(buffer, GpuMap_WriteDiscard, &mapped), GpuResult_DeviceRemoved);
        // The failed Map must not leave the buffer marked as mapped, since a mapped buffer is
        // refused for drawing.
        EXPECT_FALSE(buffer->IsMapped());
    }
}

TEST_F(RecordingDevice, OffersWhatItsOptionsSay)
{
    // The fixture's device was created with the default options, so it is dropped and a new one
    // made under the options below.
    TearDown();
    GpuRecordingOptions options;
    options.hardware = false;
    options.featureLevel = GpuFeatureLevel_9_1;
    // A bit mask in which bit n stands for n samples: 1, 2 and 8 are offered here, and 4 is left
    // out.
    options.sampleCounts = (1 << 1) | (1 << 2) | (1 << 8);
    GpuRecording_SetOptions(options);
    // With hardware set to false only this driver type is refused. The same options give a device
    // when the Warp type is asked for.
    EXPECT_EQ(GpuCreateDevice_Recording(nullptr, GpuDriverType_Hardware, &device_, &context_, nullptr),
              GpuResult_Unsupported);
    EXPECT_EQ(device_, nullptr);
    GpuFeatureLevel level;
    ASSERT_EQ(GpuCreateDevice_Recording(nullptr, GpuDriverType_Warp, &device_, &context_, &level), GpuResult_Ok);
    GpuRecording_SetOptions(GpuRecordingOptions{});
    EXPECT_EQ(level, GpuFeatureLevel_9_1);

    // A count in the mask reports one quality level and a count outside it reports 0. That covers
    // both 4, which is merely not offered, and 3.
    EXPECT_EQ(device_->CheckMultisampleQualityLevels(GpuFormat_R8G8B8A8_UNorm, 2), 1u);
    EXPECT_EQ(device_->CheckMultisampleQualityLevels(GpuFormat_R8G8B8A8_UNorm, 4), 0u);
    EXPECT_EQ(device_->CheckMultisampleQualityLevels(GpuFormat_R8G8B8A8_UNorm, 3), 0u);
    GpuPtr<GpuTexture2D> texture;
    // 2048 is the largest width accepted at level 9_1. The next attempt changes only the width, to
    // 2049, so nothing else can explain the refusal.
    GpuTexture2DDesc desc = {2048, 2048, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, GpuBind_ShaderResource};
    EXPECT_EQ(device_->CreateTexture2D(desc, texture.Out()), GpuResult_Ok);
    desc.width = 2049;  // above what level 9_1 allows
    EXPECT_EQ(device_->CreateTexture2D(desc, texture.Out()), GpuResult_InvalidArg);
}

TEST_F(RecordingDevice, RefusesTextureDescriptionsNoBackEndCanHonour)
{
    const uint32_t srv = GpuBind_ShaderResource, rt = GpuBind_RenderTarget, ds = GpuBind_DepthStencil;
    // The fields are width, height, mip levels, format, sample count, usage and bind flags. A 4 x
    // 4 texture has a chain of 4, 2 and 1, so three levels is the most it can have.
    const GpuTexture2DDesc bad[] = {
        {0, 4, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, srv},           // empty
        {4, 4, 0, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, srv},           // no level
        {4, 4, 4, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, srv},           // past the chain of 3
        {4, 4, 1, GpuFormat_R32G32_Float, 1, GpuUsage_Default, srv},             // a vertex format
        {4, 4, 1, GpuFormat_R8G8B8A8_UNorm, 3, GpuUsage_Default, rt},            // 3 samples
        {4, 4, 1, GpuFormat_R8G8B8A8_UNorm, 16, GpuUsage_Default, rt},           // unsupported count
        {4, 4, 1, GpuFormat_R8G8B8A8_UNorm, 4, GpuUsage_Default, rt | srv},      // sampled multisampling
        {4, 4, 1, GpuFormat_D24_UNorm_S8_UInt, 1, GpuUsage_Default, ds | srv},   // sampled depth
        {4, 4, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, ds},            // colour as depth
        {4, 4, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Staging, srv},           // bound staging
        {4, 4, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Dynamic, srv},           // dynamic texture
        {4, 4, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, 0},             // bound nowhere
    };
    for (const GpuTexture2DDesc& desc : bad) {
        GpuPtr<GpuTexture2D> texture;
        EXPECT_EQ(device_->CreateTexture2D(desc, texture.Out()), GpuResult_InvalidArg)
            << desc.width << "x" << desc.height << " levels " << desc.mipLevels << " format " << desc.format
            << " samples " << desc.sampleCount << " usage " << desc.usage << " bind " << desc.bindFlags;
        EXPECT_EQ(texture.get(), nullptr);
    }
    GpuPtr<GpuTexture2D> full;
    // The chain halves and rounds down: 5x3, 2x1, 1x1, so three levels are allowed on a size that
    // is not a power of two.
    EXPECT_EQ(device_->CreateTexture2D({5, 3, 3, GpuFormat_B5G6R5_UNorm, 1, GpuUsage_Default, srv}, full.Out()),
              GpuResult_Ok);
    // The refused descriptions neither logged a line nor used up a number: the first texture that
    // succeeds is still #1.
    EXPECT_THAT(Log(),
                ElementsAre("CreateTexture2D #1 5x3 levels=3 format=B5G6R5_UNorm samples=1 usage=default bind=0x4"));
}

// Objects outlive the device handle that made them, and bound objects outlive their own
// handles until the context lets go of them.
TEST_F(RecordingDevice, BindingsAndObjectsKeepWhatTheyNeedAlive)
{
    GpuPtr<GpuTexture2D> texture;
    GpuPtr<GpuShaderResourceView> view;
    GpuPtr<GpuBlendState> blend;
    ASSERT_EQ(device_->CreateTexture2D({4, 4, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, GpuBind_ShaderResource},
                                       texture.Out()),
              GpuResult_Ok);
    ASSERT_EQ(device_->CreateShaderResourceView(texture, view.Out()), GpuResult_Ok);
    ASSERT_EQ(device_->CreateBlendState(GpuDefaultBlend, blend.Out()), GpuResult_Ok);
    GpuShaderResourceView* stage = view;
    // Binds a single view at slot 3. From here the context holds its own reference to it.
    context_->PSSetShaderResources(3, 1, &stage);
    context_->OMSetBlendState(blend);
    GpuRecording_ClearLog(device_);

    texture.Reset();  // the view holds it
    view.Reset();     // the context holds the view
    blend.Reset();
    EXPECT_THAT(Log(), IsEmpty());
    context_->ClearState();
    // The texture is #1, its view #2 and the blend state #3. The blend state goes first. The view
    // then releases its texture while being destroyed, so #1 is logged before #2. ClearState
    // writes its own line after letting go of the bindings.
    EXPECT_THAT(Log(), ElementsAre("Destroy #3", "Destroy #1", "Destroy #2", "ClearState"));
}

TEST_F(RecordingDevice, SwapChainResizesOnlyWhenNothingHoldsItsBackBuffer)
{
    GpuPtr<GpuSwapChain> swapChain;
    GpuPtr<GpuTexture2D> backBuffer;
    GpuPtr<GpuRenderTargetView> view;
    ASSERT_EQ(device_->CreateSwapChain(640, 480, swapChain.Out()), GpuResult_Ok);
    ASSERT_EQ(swapChain->GetBuffer(backBuffer.Out()), GpuResult_Ok);
    ASSERT_EQ(device_->CreateRenderTargetView(backBuffer, view.Out()), GpuResult_Ok);
    GpuPtr<GpuShaderResourceView> sampled;
    // A back buffer can be a render target but cannot be sampled, so no view is made that would
    // also hold it.
    EXPECT_EQ(device_->CreateShaderResourceView(backBuffer, sampled.Out()), GpuResult_InvalidArg);
    backBuffer.Reset();
    EXPECT_EQ(swapChain->ResizeBuffers(800, 600), GpuResult_InvalidCall);  // the view still holds it

    // Drops the last outside reference to the back buffer. The same resize that was refused a
    // moment ago now succeeds.
    view.Reset();
    EXPECT_EQ(swapChain->ResizeBuffers(800, 600), GpuResult_Ok);
    // The buffer has to be fetched again after a resize, and its description shows the new size.
    ASSERT_EQ(swapChain->GetBuffer(backBuffer.Out()), GpuResult_Ok);
    EXPECT_EQ(backBuffer->Desc().width, 800u);
    EXPECT_EQ(backBuffer->Desc().height, 600u);
    EXPECT_TRUE(backBuffer->IsBackBuffer());
}

TEST_F(RecordingDevice, ReleasingTheDeviceFirstLeavesItsObjectsUsable)
{
    GpuPtr<GpuBuffer> buffer;
    ASSERT_EQ(device_->CreateBuffer({16, GpuUsage_Dynamic, GpuBind_VertexBuffer}, buffer.Out()), GpuResult_Ok);
    GpuDevice* device = device_;
    // The extra reference keeps the device valid while the fixture's own are released, so the
    // pointer can still be compared with what the buffer reports.
    device->AddRef();
    context_->Release();
    device_->Release();
    // Both members are cleared because their references are already given up. TearDown would
    // otherwise release them a second time.
    context_ = nullptr;
    device_ = nullptr;
    EXPECT_EQ(buffer->Device(), device);
    device->Release();  // the buffer still holds the device
    // The test does not call ClearState itself; the line comes from the releases above. The log is
    // read through the buffer, whose reference now keeps the device alive.
    EXPECT_EQ(GpuRecording_Log(buffer->Device()).back(), "ClearState");
}

}  // namespace

namespace {

// The displays are set without naming a device, so they would carry over into later tests. The
// defaults return once the base class has released the device.
class RecordingDisplays : public RecordingDevice {
protected:
    void TearDown() override
    {
        RecordingDevice::TearDown();
        GpuRecording_SetDisplays(GpuRecordingDisplays{});
    }
};

TEST_F(RecordingDisplays, OutputsFullscreenAndTheCompositorAnswerAsTheDisplaysAreSet)
{
    GpuRecordingDisplays displays;
    // The defaults already hold output 0, so this one becomes output 1. Its desktop rectangle runs
    // from x = 1920 to 3200.
    displays.outputs.push_back({{1920, 0, 3200, 1024}, 75, 1});
    displays.containingOutput = 1;
    displays.compositionRate = 0;
    displays.fullscreenAvailable = false;
    // Applies to the device that SetUp has already made. Displays are looked up when a call needs
    // them, which is why the second change further down also reaches the existing swap chain.
    GpuRecording_SetDisplays(displays);
    GpuPtr<GpuSwapChain> swapChain;
    ASSERT_EQ(device_->CreateSwapChain(64, 64, swapChain.Out()), GpuResult_Ok);
    GpuOutput* output = nullptr;
    ASSERT_EQ(device_->EnumOutputs(1, &output), GpuResult_Ok);
    EXPECT_EQ(output->Desc().desktop.right, 3200);
    EXPECT_EQ(output->Desc().refreshRate, 75u);
    // An output is handed over with a reference the caller must release, here before the pointer
    // is reused.
    output->Release();
    EXPECT_EQ(device_->EnumOutputs(2, &output), GpuResult_NotFound);
    EXPECT_EQ(output, nullptr);
    ASSERT_EQ(swapChain->GetContainingOutput(&output), GpuResult_Ok);
    EXPECT_EQ(output->Desc().index, 1u);
    EXPECT_EQ(output->WaitForVBlank(), GpuResult_Ok);
    output->Release();
    uint32_t numerator = 0, denominator = 0;
    // A composition rate of 0 makes the query fail. Once the rate is 144, it succeeds.
    EXPECT_FALSE(GpuSucceeded(device_->GetCompositionRate(&numerator, &denominator)));
    // Only entering fullscreen is refused while it is unavailable. Leaving it still succeeds.
    EXPECT_EQ(swapChain->SetFullscreenState(true), GpuResult_NotCurrentlyAvailable);
    EXPECT_EQ(swapChain->SetFullscreenState(false), GpuResult_Ok);
    displays.containingOutput = -1;
    displays.compositionRate = 144;
    GpuRecording_SetDisplays(displays);
    EXPECT_FALSE(GpuSucceeded(swapChain->GetContainingOutput(&output)));
    ASSERT_EQ(device_->GetCompositionRate(&numerator, &denominator), GpuResult_Ok);
    // The rate comes back as a fraction, so the quotient is compared and not the numerator alone.
    EXPECT_EQ(numerator / denominator, 144u);
    // Order and other lines are ignored here. Unlike refused draws, these calls are logged even
    // when they fail: output 2 does not exist, and -1 means no output contains the window.
    EXPECT_THAT(Log(), ::testing::IsSupersetOf({"EnumOutputs 1", "EnumOutputs 2", "GetContainingOutput 1",
                                                "WaitForVBlank 1", "SetFullscreenState 1", "SetFullscreenState 0",
                                                "GetContainingOutput -1"}));
}

TEST_F(RecordingDisplays, AnOutputKeepsItsDeviceAlive)
{
    GpuOutput* output = nullptr;
    ASSERT_EQ(device_->EnumOutputs(0, &output), GpuResult_Ok);
    context_->Release();
    context_ = nullptr;
    // The raw pointer is kept for reading the log. Clearing device_ keeps TearDown from releasing
    // the device again.
    GpuDevice* device = device_;
    device_ = nullptr;
    device->Release();
    EXPECT_EQ(output->WaitForVBlank(), GpuResult_Ok);  // the device's log is still there to write to
    // Has to be read before the output is released, because the output holds the last reference to
    // the device and so to its log.
    EXPECT_THAT(GpuRecording_Log(device), ::testing::Contains("WaitForVBlank 0"));
    output->Release();
}

TEST_F(RecordingDisplays, PresentAnswersWhatItIsTold)
{
    GpuPtr<GpuSwapChain> swapChain;
    ASSERT_EQ(device_->CreateSwapChain(64, 64, swapChain.Out()), GpuResult_Ok);
    GpuRecording_SetPresentResult(device_, GpuResult_InvalidCall);
    EXPECT_EQ(swapChain->Present(0), GpuResult_InvalidCall);
    GpuRecording_RemoveDevice(device_, GpuResult_DeviceHung);
    // Removal takes precedence over the result set earlier: Present no longer answers InvalidCall,
    // and a hung device shows as removed.
    EXPECT_EQ(swapChain->Present(0), GpuResult_DeviceRemoved);
}

}  // namespace
