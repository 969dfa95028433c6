// The OpenGL device drawing for real, headless (SDL's offscreen driver with Mesa): what lands in
// render-target textures and in the window must match what the same calls do on Direct3D 11.
#include "gfx/support/gpu_test_support.h"
#include "platform/window/sdl_gl_window.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Side of the window and of most targets, and the row width that At assumes by default.
constexpr uint32_t kSize = 64;
constexpr uint32_t kBlack = 0xFF000000;
// The lowest byte is red and the highest is alpha, so on a little-endian machine the bytes in
// memory run R, G, B, A, as in the render targets.
constexpr uint32_t kDeviceRed = 0xFF0000FF;
constexpr uint32_t kDeviceGreen = 0xFF00FF00;
// Alpha is 1 so that a cleared pixel equals kBlack exactly.
constexpr float kClearBlack[4] = {0, 0, 0, 1};

// A texture and the view that draws into it. Both are owning pointers local to a test, so they are
// released before TearDown lets go of the device.
struct Target {
    GpuPtr<GpuTexture2D> texture;
    GpuPtr<GpuRenderTargetView> view;
};

// Gives each test its own window, device and context with two ready shader pairs, plus helpers to
// make a target, bind it, draw into it and read it back. The usual order is Bind, clear, Draw,
// Read. State set on the context lasts until it is changed, so tests that draw several times put
// back what they altered.
class GlDevice : public ::testing::Test {
protected:
    // The suite holds the video system and the GL library, so that each test's window does not load
    // and unload the driver again; between suites this program keeps no video system up.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_EQ(SDL_GL_LoadLibrary(nullptr), 0) << SDL_GetError();
    }
    static void TearDownTestSuite()
    {
        // Undone in reverse order: the GL library belongs to the video system and has to go first.
        SDL_GL_UnloadLibrary();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void SetUp() override
    {
        window_ = SdlGlWindow_Create("device test", kSize, kSize, {});
        ASSERT_NE(window_, nullptr);
        GpuResult result = GpuCreateDevice_OpenGL(window_, GpuDriverType_Hardware, &device_, &context_, nullptr);
        // Where the hardware driver type is refused, the Warp type is tried. Only the last result
        // is checked, so a failed first attempt does not fail the test.
        if (!GpuSucceeded(result))
            result = GpuCreateDevice_OpenGL(window_, GpuDriverType_Warp, &device_, &context_, nullptr);
        ASSERT_EQ(result, GpuResult_Ok);
        ASSERT_EQ(Create(kColourVertexShader, kColourLayout, 2, kColourPixelShader, &colour_), GpuResult_Ok);
        ASSERT_EQ(Create(kTexturedVertexShader, kTexturedLayout, 2, kTexturedPixelShader, &textured_), GpuResult_Ok);
    }

    // Runs even when SetUp stopped early, hence the null checks. The owning pointers are reset by
    // hand because they would otherwise release their objects in the fixture's destructor, after
    // the device and window are gone.
    void TearDown() override
    {
        colour_.Reset();
        textured_.Reset();
        swapChain_.Reset();
        if (context_) context_->Release();
        if (device_) device_->Release();
        SdlGlWindow_Destroy(window_);
    }

    // Shaders and input layout travel together because the layout is created against this vertex
    // shader's source.
    struct ShaderPair {
        GpuPtr<GpuVertexShader> vertex;
        GpuPtr<GpuPixelShader> pixel;
        GpuPtr<GpuInputLayout> layout;
        void Reset()
        {
            vertex.Reset();
            pixel.Reset();
            layout.Reset();
        }
    };

    // Stops at the first step that fails and returns its result, leaving the later members unset.
    // It returns instead of asserting so that each test can decide what the result should be.
    GpuResult Create(const char* vertexSource, const GpuInputElementDesc* elements, uint32_t count,
                     const char* pixelSource, ShaderPair* pair)
    {
        size_t vertexLength = std::strlen(vertexSource);
        GpuResult result = device_->CreateVertexShader(vertexSource, vertexLength, pair->vertex.Out());
        if (GpuSucceeded(result))
            result = device_->CreatePixelShader(pixelSource, std::strlen(pixelSource), pair->pixel.Out());
        if (GpuSucceeded(result))
            result = device_->CreateInputLayout(elements, count, vertexSource, vertexLength, pair->layout.Out());
        return result;
    }

    Target MakeTarget(uint32_t width, uint32_t height, uint32_t samples = 1)
    {
        Target target;
        // A multisampled target is never sampled by a shader here. Its pixels are reached through
        // a resolve into a one-sample target.
        uint32_t bind = samples > 1 ? GpuBind_RenderTarget : GpuBind_RenderTarget | GpuBind_ShaderResource;
        GpuTexture2DDesc desc = {width, height, 1, GpuFormat_R8G8B8A8_UNorm, samples, GpuUsage_Default, bind};
        // EXPECT is used because gtest's ASSERT macros work only in functions that return void.
        EXPECT_EQ(device_->CreateTexture2D(desc, target.texture.Out()), GpuResult_Ok);
        EXPECT_EQ(device_->CreateRenderTargetView(target.texture, target.view.Out()), GpuResult_Ok);
        return target;
    }

    // The swap chain is kept in the fixture, so it outlives the returned target and a test can
    // query it afterwards. TearDown releases it before the device.
    Target WindowTarget()
    {
        Target target;
        EXPECT_EQ(device_->CreateSwapChain(kSize, kSize, swapChain_.Out()), GpuResult_Ok);
        EXPECT_EQ(swapChain_->GetBuffer(target.texture.Out()), GpuResult_Ok);
        EXPECT_EQ(device_->CreateRenderTargetView(target.texture, target.view.Out()), GpuResult_Ok);
        return target;
    }

    // Also detaches any depth buffer and resets the viewport to the full target. Scissor, blend
    // and rasterizer state stay as they were, so a test that wants a smaller viewport has to set
    // it after this call.
    void Bind(const Target& target)
    {
        GpuRenderTargetView* view = target.view;
        context_->OMSetRenderTargets(1, &view, nullptr);
        const GpuTexture2DDesc& desc = target.texture->Desc();
        context_->RSSetViewport({0, 0, float(desc.width), float(desc.height)});
    }

    // Uploads the vertices into a new buffer on every call and sets all input and shader state
    // itself. `Vertex` has to match the pair's layout, as its size is used as the stride. A failed
    // ASSERT leaves only this function, so the test goes on and fails again at its pixel checks.
    template <typename Vertex>
    void Draw(const ShaderPair& pair, const std::vector<Vertex>& vertices, GpuTopology topology)
    {
        GpuPtr<GpuBuffer> buffer;
        uint32_t bytes = uint32_t(vertices.size() * sizeof(Vertex));
        ASSERT_EQ(device_->CreateBuffer({bytes, GpuUsage_Dynamic, GpuBind_VertexBuffer}, buffer.Out()), GpuResult_Ok);
        GpuMapped mapped;
        ASSERT_EQ(context_->Map(buffer, GpuMap_WriteDiscard, &mapped), GpuResult_Ok);
        std::memcpy(mapped.data, vertices.data(), bytes);
        context_->Unmap(buffer);
        context_->IASetInputLayout(pair.layout);
        context_->IASetVertexBuffer(buffer, sizeof(Vertex), 0);
        context_->IASetPrimitiveTopology(topology);
        context_->VSSetShader(pair.vertex);
        context_->PSSetShader(pair.pixel);
        context_->Draw(uint32_t(vertices.size()), 0);
    }

    // The texture's pixels, first row first, through a staging copy as the read-back does it.
    std::vector<uint32_t> Read(GpuTexture2D* texture)
    {
        GpuTexture2DDesc desc = texture->Desc();
        // The right-hand side is built before the assignment, so it still reads the source's size
        // and format. One sample and no bind flags make it a plain copy target the CPU can map.
        // The format must have 4 bytes per texel, since the rows below are copied as 32-bit
        // pixels.
        desc = {desc.width, desc.height, 1, desc.format, 1, GpuUsage_Staging, 0};
        GpuPtr<GpuTexture2D> staging;
        EXPECT_EQ(device_->CreateTexture2D(desc, staging.Out()), GpuResult_Ok);
        EXPECT_EQ(context_->CopySubresourceRegion(staging, 0, 0, texture, nullptr), GpuResult_Ok);
        GpuMapped mapped;
        EXPECT_EQ(context_->Map(staging, GpuMap_Read, &mapped), GpuResult_Ok);
        std::vector<uint32_t> pixels(size_t(desc.width) * desc.height);
        const uint8_t* rows = static_cast<uint8_t*>(mapped.data);
        // Rows are copied one by one because the mapped row pitch may be wider than the row
        // itself.
        for (uint32_t row = 0; row < desc.height; ++row)
            std::memcpy(&pixels[row * desc.width], rows + row * mapped.rowPitch, desc.width * 4);
        context_->Unmap(staging);
        return pixels;
    }

    // The window's pixels, screen top row first. GL numbers the window's rows from the bottom
    // of the screen, so row 0 of glReadPixels is the screen's last row.
    std::vector<uint32_t> ReadWindow()
    {
        std::vector<uint32_t> bottomUp(kSize * kSize), topDown(kSize * kSize);
        // Goes straight to GL, past the device layer, and leaves framebuffer 0 bound for reading.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        for (uint32_t row = 0; row < kSize; ++row)
            std::memcpy(&topDown[row * kSize], &bottomUp[(kSize - 1 - row) * kSize], kSize * 4);
        return topDown;
    }

    // The window is read through GL itself, so the drawing tests do not depend on the layer's own
    // back-buffer copy. That copy is compared with this one in a separate test.
    std::vector<uint32_t> ReadTarget(const Target& target)
    {
        return target.texture->IsBackBuffer() ? ReadWindow() : Read(target.texture);
    }

    SdlGlWindow* window_ = nullptr;
    // Device and context are plain pointers whose references TearDown gives back. They start null
    // so that it can tell whether SetUp got that far.
    GpuDevice* device_ = nullptr;
    GpuContext* context_ = nullptr;
    GpuPtr<GpuSwapChain> swapChain_;
    ShaderPair colour_, textured_;
};

// Counts from the top left. For a target that is not kSize wide the width must be passed: x 1, y 4
// in an 8-wide target is index 33, while the default would give 257, past its 64 pixels.
uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y, uint32_t width = kSize)
{
    return pixels[y * width + x];
}

// Each channel within one step of the expected one.
::testing::AssertionResult NearPixel(uint32_t actual, uint32_t expected)
{
    // Channels are compared as signed numbers, since an unsigned difference such as 127 - 128
    // would wrap. The tolerance covers results like 0.5 * 255 = 127.5, which may be stored as 127
    // or 128.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 1)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    return ::testing::AssertionSuccess();
}

TEST_F(GlDevice, ClearFillsTheWholeTargetWhateverTheMasksAndScissorSay)
{
    Target target = MakeTarget(8, 4);
    GpuPtr<GpuBlendState> noColour;
    GpuPtr<GpuRasterizerState> scissored;
    GpuBlendDesc blend = GpuDefaultBlend;
    // No channel may be written, and the scissor below leaves one pixel. GL's own clear obeys both
    // settings while Direct3D's ignores them, so the layer has to lift them for the clear.
    blend.writeMask = 0;
    GpuRasterizerDesc rasterizer = GpuDefaultRasterizer;
    rasterizer.scissorEnable = true;
    ASSERT_EQ(device_->CreateBlendState(blend, noColour.Out()), GpuResult_Ok);
    ASSERT_EQ(device_->CreateRasterizerState(rasterizer, scissored.Out()), GpuResult_Ok);
    Bind(target);
    context_->OMSetBlendState(noColour);
    context_->RSSetState(scissored);
    context_->RSSetScissorRect({0, 0, 1, 1});

    // 51/255 lands on a whole 8-bit step, which allows an exact comparison.
    const float colour[4] = {1.0f, 0.0f, 51 / 255.0f, 1.0f};
    context_->ClearRenderTargetView(target.view, colour);

    for (uint32_t pixel : Read(target.texture)) EXPECT_EQ(pixel, Rgba(255, 0, 51, 255));
}

// A clockwise triangle in the top-left corner is drawn, a counter-clockwise one in the
// bottom-right corner is culled, on a texture and on the window alike.
TEST_F(GlDevice, DrawingKeepsTheTopLeftOriginAndClockwiseFrontFaces)
{
    Target texture = MakeTarget(kSize, kSize);
    Target window = WindowTarget();
    for (const Target* target : {&texture, &window}) {
        SCOPED_TRACE(target->texture->IsBackBuffer() ? "window" : "texture");
        Bind(*target);
        context_->ClearRenderTargetView(target->view, kClearBlack);
        // The first triangle runs clockwise, top left to top middle to left middle. The second
        // runs counter-clockwise in the opposite corner. An image turned upside down would also
        // reverse the winding, so the second triangle would then show at the top right.
        Draw(colour_,
             std::vector<ColourVertex>{{-1, 1, 0, kDeviceRed}, {0, 1, 0, kDeviceRed}, {-1, 0, 0, kDeviceRed},
                                       {1, -1, 0, kDeviceRed}, {1, 0, 0, kDeviceRed}, {0, -1, 0, kDeviceRed}},
             GpuTopology_TriangleList);

        std::vector<uint32_t> pixels = ReadTarget(*target);
        EXPECT_EQ(At(pixels, 2, 2), kDeviceRed);
        // The top right and bottom left are where the two triangles would land if the picture were
        // flipped.
        EXPECT_EQ(At(pixels, 61, 2), kBlack);
        EXPECT_EQ(At(pixels, 2, 61), kBlack);
        EXPECT_EQ(At(pixels, 61, 61), kBlack);
    }
}

// A discard rewrites the storage the last draw read: each draw must show what was written for it,
// and a no-overwrite append must leave the earlier vertices as they were.
TEST_F(GlDevice, ADiscardAfterADrawGivesTheNextDrawOnlyTheNewVertices)
{
    Target target = MakeTarget(kSize, kSize);
    Bind(target);
    GpuPtr<GpuBuffer> buffer;
    // Room for two triangles: vertices 0 to 2 are rewritten by the discards, 3 to 5 are filled by
    // the append.
    ASSERT_EQ(device_->CreateBuffer({6 * sizeof(ColourVertex), GpuUsage_Dynamic, GpuBind_VertexBuffer}, buffer.Out()),
              GpuResult_Ok);
    context_->IASetInputLayout(colour_.layout);
    // Bound once, before any write. The binding has to survive every discard, even if the layer
    // gives the buffer new storage.
    context_->IASetVertexBuffer(buffer, sizeof(ColourVertex), 0);
    context_->IASetPrimitiveTopology(GpuTopology_TriangleList);
    context_->VSSetShader(colour_.vertex);
    context_->PSSetShader(colour_.pixel);
    // Writes one triangle starting at vertex `first`. Its corners at 3 and -3 lie far outside the
    // view, so it covers the whole target and the centre pixel always shows its colour.
    const auto write = [&](GpuMap type, uint32_t first, uint32_t colour) {
        GpuMapped mapped;
        ASSERT_EQ(context_->Map(buffer, type, &mapped), GpuResult_Ok);
        const ColourVertex whole[3] = {{-1, 1, 0, colour}, {3, 1, 0, colour}, {-1, -3, 0, colour}};
        std::memcpy(static_cast<ColourVertex*>(mapped.data) + first, whole, sizeof whole);
        context_->Unmap(buffer);
    };
    // Neighbouring rounds use different colours, so vertices left over from the previous draw
    // would be noticed.
    for (uint32_t colour : {kDeviceRed, kDeviceGreen, kDeviceRed}) {
        context_->ClearRenderTargetView(target.view, kClearBlack);
        write(GpuMap_WriteDiscard, 0, colour);
        context_->Draw(3, 0);
        EXPECT_EQ(At(ReadTarget(target), 32, 32), colour);
    }
    // No-overwrite promises to leave alone what earlier draws may still read, so only vertices 3
    // to 5 are touched. The draw from 0 must still give the last round's red.
    write(GpuMap_WriteNoOverwrite, 3, kDeviceGreen);
    context_->ClearRenderTargetView(target.view, kClearBlack);
    context_->Draw(3, 0);
    EXPECT_EQ(At(ReadTarget(target), 32, 32), kDeviceRed);
    // No clear is needed: without a depth buffer the green triangle simply covers the red one.
    context_->Draw(3, 3);
    EXPECT_EQ(At(ReadTarget(target), 32, 32), kDeviceGreen);
}

TEST_F(GlDevice, ViewportAndScissorCountFromTheTopOnTexturesAndWindow)
{
    Target texture = MakeTarget(kSize, kSize);
    Target window = WindowTarget();
    GpuPtr<GpuRasterizerState> scissored;
    GpuRasterizerDesc rasterizer = GpuDefaultRasterizer;
    rasterizer.scissorEnable = true;
    ASSERT_EQ(device_->CreateRasterizerState(rasterizer, scissored.Out()), GpuResult_Ok);
    for (const Target* target : {&texture, &window}) {
        SCOPED_TRACE(target->texture->IsBackBuffer() ? "window" : "texture");
        Bind(*target);
        context_->ClearRenderTargetView(target->view, kClearBlack);
        context_->RSSetState(scissored);
        // Set after Bind, which would replace it with the full target. The 32x16 viewport and the
        // 16x64 scissor overlap in the top-left 16x16 pixels, and only there may green appear.
        context_->RSSetViewport({0, 0, 32, 16});
        context_->RSSetScissorRect({0, 0, 16, 64});
        Draw(colour_,
             std::vector<ColourVertex>{{-1, -1, 0, kDeviceGreen}, {-1, 1, 0, kDeviceGreen}, {1, -1, 0, kDeviceGreen}, {1, 1, 0, kDeviceGreen}},
             GpuTopology_TriangleStrip);
        // Back to the default state, so that the scissor does not carry over into the next
        // target's pass.
        context_->RSSetState(nullptr);

        std::vector<uint32_t> pixels = ReadTarget(*target);
        EXPECT_EQ(At(pixels, 2, 2), kDeviceGreen);
        EXPECT_EQ(At(pixels, 15, 15), kDeviceGreen);
        EXPECT_EQ(At(pixels, 16, 2), kBlack);   // outside the scissor
        EXPECT_EQ(At(pixels, 2, 16), kBlack);   // below the viewport
        // Counted from the bottom, a viewport 16 rows high would cover rows 48 to 63, which
        // include row 55.
        EXPECT_EQ(At(pixels, 2, 55), kBlack);   // where a bottom-up viewport would land
    }
}

// The widths give rows of 20, 6, 6 and 12 bytes in the order the formats are tested.
struct RoundTrip {
    GpuFormat format;
    uint32_t width;
};

// Rows of odd byte lengths (a 3-texel 16-bit row is 6 bytes) and row pitches wider than the
// rows come back byte for byte, in every format a texture can take.
TEST_F(GlDevice, TexturePixelsComeBackAsUploaded)
{
    for (RoundTrip trip : {RoundTrip{GpuFormat_R8G8B8A8_UNorm, 5}, RoundTrip{GpuFormat_B5G6R5_UNorm, 3},
                           RoundTrip{GpuFormat_R16_Float, 3}, RoundTrip{GpuFormat_R32_Float, 3}}) {
        SCOPED_TRACE(trip.format);
        const uint32_t height = 3, texel = GpuFormat_BytesPerElement(trip.format);
        // Two texels of padding per row: 3 texels of 2 bytes give a pitch of 10 for 6 bytes of
        // data. That is no multiple of 4, GL's default row alignment, so the upload cannot rely on
        // the default.
        const uint32_t pitch = (trip.width + 2) * texel;
        std::vector<uint8_t> source(pitch * height);
        // The step 37 is odd, so values repeat only after 256 bytes. The largest source has 84,
        // which means no two bytes are equal and a shifted row or texel cannot match by chance.
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 37 + 11);
        // The last byte of a little-endian float holds the sign and upper exponent bits. The mask
        // clears the sign and the top exponent bit, which rules out infinities and NaN, and 0x10
        // sets an exponent bit, which rules out denormals. Such values might not keep their bits
        // on the way through.
        if (trip.format == GpuFormat_R16_Float || trip.format == GpuFormat_R32_Float)  // normal numbers only
            for (size_t i = texel - 1; i < source.size(); i += texel) source[i] = (source[i] & 0x3F) | 0x10;
        GpuTexture2DDesc desc = {trip.width, height, 1, trip.format, 1, GpuUsage_Default,
                                 GpuBind_ShaderResource | GpuBind_RenderTarget};
        GpuPtr<GpuTexture2D> texture, staging;
        ASSERT_EQ(device_->CreateTexture2D(desc, texture.Out()), GpuResult_Ok);
        ASSERT_EQ(context_->UpdateSubresource(texture, 0, nullptr, source.data(), pitch), GpuResult_Ok);
        // The same description turned into its staging counterpart, so size and format agree for
        // the copy.
        desc.usage = GpuUsage_Staging;
        desc.bindFlags = 0;
        ASSERT_EQ(device_->CreateTexture2D(desc, staging.Out()), GpuResult_Ok);
        ASSERT_EQ(context_->CopySubresourceRegion(staging, 0, 0, texture, nullptr), GpuResult_Ok);

        GpuMapped mapped;
        ASSERT_EQ(context_->Map(staging, GpuMap_Read, &mapped), GpuResult_Ok);
        // Source and mapped rows each advance by their own pitch, and only the texels are
        // compared, not the padding.
        for (uint32_t row = 0; row < height; ++row)
            EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(mapped.data) + row * mapped.rowPitch, &source[row * pitch],
                                  trip.width * texel),
                      0)
                << "row " << row;
        context_->Unmap(staging);
    }
}

// A one-level texture under a mipmapping filter samples its texels (a GL texture with more
// levels than were uploaded would sample black), texture row 0 is the top, and the pixel
// shader's constant buffer reaches it through its slot.
TEST_F(GlDevice, TexturedQuadSamplesTheImageTheRightWayUp)
{
    Target target = MakeTarget(kSize, kSize);
    GpuPtr<GpuTexture2D> image;
    GpuPtr<GpuShaderResourceView> imageView;
    GpuPtr<GpuSamplerState> sampler;
    GpuPtr<GpuBuffer> tint;
    ASSERT_EQ(device_->CreateTexture2D({2, 2, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Default, GpuBind_ShaderResource},
                                       image.Out()),
              GpuResult_Ok);
    // Red and green form the top row, blue and white the bottom one. The upload's pitch of 8 is
    // two texels of 4 bytes.
    const uint32_t texels[4] = {kDeviceRed, kDeviceGreen, Rgba(0, 0, 255, 255), Rgba(255, 255, 255, 255)};
    ASSERT_EQ(context_->UpdateSubresource(image, 0, nullptr, texels, 8), GpuResult_Ok);
    ASSERT_EQ(device_->CreateShaderResourceView(image, imageView.Out()), GpuResult_Ok);
    GpuSamplerDesc point = {GpuFilter_MipLinear, GpuAddress_Clamp, GpuAddress_Clamp, 0, 1, 0, 16};
    ASSERT_EQ(device_->CreateSamplerState(point, sampler.Out()), GpuResult_Ok);
    ASSERT_EQ(device_->CreateBuffer({16, GpuUsage_Default, GpuBind_ConstantBuffer}, tint.Out()), GpuResult_Ok);
    // Halves red and leaves the other channels alone, so the constant buffer's effect shows only
    // in the red and white texels.
    const float halfRed[4] = {0.5f, 1, 1, 1};
    ASSERT_EQ(context_->UpdateSubresource(tint, 0, nullptr, halfRed, 16), GpuResult_Ok);

    Bind(target);
    GpuShaderResourceView* view = imageView;
    GpuSamplerState* state = sampler;
    GpuBuffer* constants = tint;
    context_->PSSetShaderResources(0, 1, &view);
    context_->PSSetSamplers(0, 1, &state);
    context_->PSSetConstantBuffers(0, 1, &constants);
    // Each vertex gives the texture coordinate first, then the position. v is 1 at the bottom edge
    // and 0 at the top, which puts texture row 0 at the top of the screen.
    Draw(textured_,
         std::vector<UvVertex>{{0, 1, -1, -1, 0}, {0, 0, -1, 1, 0}, {1, 1, 1, -1, 0}, {1, 0, 1, 1, 0}},
         GpuTopology_TriangleStrip);

    std::vector<uint32_t> pixels = Read(target.texture);
    // Pixel 10 samples at 10.5/64 = 0.16 and pixel 50 at 0.79. Both lie outside the texel centres
    // at 0.25 and 0.75, so with clamping even a blend between texels would give the pure colour.
    // Halved red is 127.5, hence the tolerance.
    EXPECT_TRUE(NearPixel(At(pixels, 10, 10), Rgba(128, 0, 0, 255)));
    EXPECT_EQ(At(pixels, 50, 10), kDeviceGreen);
    EXPECT_EQ(At(pixels, 10, 50), Rgba(0, 0, 255, 255));
    EXPECT_TRUE(NearPixel(At(pixels, 50, 50), Rgba(128, 255, 255, 255)));
}

// All three colours are packed pixels: what the target is cleared to, what the quad draws and what
// must result. In "alpha over", a source alpha of 128 leaves red at 128 and keeps 127 of the blue,
// while alpha adds up to 128 + 127 = 255.
struct BlendCase {
    const char* name;
    GpuBlendDesc desc;
    uint32_t destination, source, expected;
};

TEST_F(GlDevice, BlendStatesCombineSourceAndDestination)
{
    const BlendCase cases[] = {
        {"alpha over", {true, GpuBlend_SrcAlpha, GpuBlend_InvSrcAlpha, GpuBlend_One, GpuBlend_InvSrcAlpha, 0xF},
         Rgba(0, 0, 255, 255), Rgba(255, 0, 0, 128), Rgba(128, 0, 127, 255)},
        {"additive", {true, GpuBlend_One, GpuBlend_One, GpuBlend_One, GpuBlend_One, 0xF},
         Rgba(0, 0, 128, 255), Rgba(100, 50, 0, 255), Rgba(100, 50, 128, 255)},
        {"blend factor is zero",
         {true, GpuBlend_BlendFactor, GpuBlend_InvBlendFactor, GpuBlend_Zero, GpuBlend_One, 0xF},
         Rgba(10, 20, 30, 255), Rgba(255, 255, 255, 255), Rgba(10, 20, 30, 255)},
        {"red only", {false, GpuBlend_One, GpuBlend_Zero, GpuBlend_One, GpuBlend_Zero, 0x1},
         Rgba(0, 0, 255, 255), Rgba(255, 255, 0, 0), Rgba(255, 0, 255, 255)},
    };
    Target target = MakeTarget(4, 4);
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        GpuPtr<GpuBlendState> blend;
        ASSERT_EQ(device_->CreateBlendState(c.desc, blend.Out()), GpuResult_Ok);
        Bind(target);
        float clear[4];
        // Unpacks the colour from the lowest byte up, which gives the clear red, green, blue and
        // alpha in that order.
        for (int i = 0; i < 4; ++i) clear[i] = float((c.destination >> (8 * i)) & 0xFF) / 255.0f;
        context_->ClearRenderTargetView(target.view, clear);
        context_->OMSetBlendState(blend);
        uint32_t s = c.source;
        Draw(colour_, std::vector<ColourVertex>{{-1, -1, 0, s}, {-1, 1, 0, s}, {1, -1, 0, s}, {1, 1, 0, s}},
             GpuTopology_TriangleStrip);
        context_->OMSetBlendState(nullptr);
        // Index 5 is x 1, y 1 in a row of 4. One pixel is enough because the quad covers the whole
        // target.
        EXPECT_TRUE(NearPixel(Read(target.texture)[5], c.expected));
    }
}

// The depth clear ignores a depth-write-off state, and depths run 0 to 1 from clip z.
TEST_F(GlDevice, DepthTestComparesAgainstTheClearedDepth)
{
    Target target = MakeTarget(8, 8);
    GpuPtr<GpuTexture2D> depth;
    GpuPtr<GpuDepthStencilView> depthView;
    GpuPtr<GpuDepthStencilState> writesOff, testOnly;
    GpuTexture2DDesc depthDesc = {8, 8, 1, GpuFormat_D24_UNorm_S8_UInt, 1, GpuUsage_Default, GpuBind_DepthStencil};
    ASSERT_EQ(device_->CreateTexture2D(depthDesc, depth.Out()), GpuResult_Ok);
    ASSERT_EQ(device_->CreateDepthStencilView(depth, depthView.Out()), GpuResult_Ok);
    GpuDepthStencilDesc desc = GpuDefaultDepthStencil;
    desc.depthWrite = false;
    ASSERT_EQ(device_->CreateDepthStencilState(desc, writesOff.Out()), GpuResult_Ok);
    GpuRenderTargetView* view = target.view;
    // Bound by hand because Bind would detach the depth buffer.
    context_->OMSetRenderTargets(1, &view, depthView);
    context_->RSSetViewport({0, 0, 8, 8});
    // Set before the clear on purpose: GL's depth mask also blocks clears, so the layer has to
    // enable writes for the clear if 0.5 is to arrive.
    context_->OMSetDepthStencilState(writesOff, 0);
    context_->ClearRenderTargetView(target.view, kClearBlack);
    context_->ClearDepthStencilView(depthView, GpuClear_Depth | GpuClear_Stencil, 0.5f, 0);

    // Left half at depth 0.4 passes "less than 0.5"; the right half at 0.6 fails.
    for (float x : {-1.0f, 0.0f}) {
        // With depth taken directly from clip z, 0.4 passes and 0.6 fails against 0.5. Under GL's
        // usual -1 to 1 range, 0.4 would become 0.7 and the left half would fail too.
        float z = x < 0 ? 0.4f : 0.6f;
        Draw(colour_,
             std::vector<ColourVertex>{{x, -1, z, kDeviceRed}, {x, 1, z, kDeviceRed}, {x + 1, -1, z, kDeviceRed}, {x + 1, 1, z, kDeviceRed}},
             GpuTopology_TriangleStrip);
    }

    std::vector<uint32_t> pixels = Read(target.texture);
    EXPECT_EQ(At(pixels, 1, 4, 8), kDeviceRed);
    EXPECT_EQ(At(pixels, 6, 4, 8), kBlack);
}

// Edge pixels of a multisampled triangle come out of the resolve partly covered, and the
// resolve copies the whole target though the scissor would allow only a corner.
TEST_F(GlDevice, ResolveAveragesTheSamplesOfTheWholeTarget)
{
    uint32_t samples = 0;
    // Takes the first supported count in the order 4, 8, 2. Once one is found, the others are not
    // asked for.
    for (uint32_t count : {4u, 8u, 2u})
        if (!samples && device_->CheckMultisampleQualityLevels(GpuFormat_R8G8B8A8_UNorm, count) > 0) samples = count;
    ASSERT_NE(samples, 0u) << "no multisampling";
    Target multisampled = MakeTarget(8, 8, samples);
    Target resolved = MakeTarget(8, 8);
    GpuPtr<GpuRasterizerState> scissored;
    GpuRasterizerDesc rasterizer = GpuDefaultRasterizer;
    rasterizer.scissorEnable = true;
    ASSERT_EQ(device_->CreateRasterizerState(rasterizer, scissored.Out()), GpuResult_Ok);
    Bind(multisampled);
    context_->ClearRenderTargetView(multisampled.view, kClearBlack);
    // Covers the upper-left half. Its long edge runs from the top-right to the bottom-left corner,
    // through the pixels where x + y is 7.
    Draw(colour_, std::vector<ColourVertex>{{-1, 1, 0, kDeviceRed}, {1, 1, 0, kDeviceRed}, {-1, -1, 0, kDeviceRed}},
         GpuTopology_TriangleList);
    // Switched on only after the draw, so it can affect nothing but the resolve. A GL framebuffer
    // blit obeys the scissor and would copy a single pixel.
    context_->RSSetState(scissored);
    context_->RSSetScissorRect({0, 0, 1, 1});
    ASSERT_EQ(context_->ResolveSubresource(resolved.texture, multisampled.texture), GpuResult_Ok);

    std::vector<uint32_t> pixels = Read(resolved.texture);
    EXPECT_EQ(At(pixels, 1, 1, 8), kDeviceRed);
    EXPECT_EQ(At(pixels, 6, 6, 8), kBlack);
    int partly = 0;
    // Counts pixels whose red is neither empty nor full. Without averaging, each pixel would be
    // fully red or black and the count would stay 0.
    for (uint32_t pixel : pixels) partly += (pixel & 0xFF) > 0 && (pixel & 0xFF) < 255;
    EXPECT_GT(partly, 0);
}

// A layout is refused if it leaves out an input the vertex shader reads, or feeds integers to an
// input that takes floats. A semantic name written in lower case is accepted. The colour's offset
// of 12 follows three 4-byte floats.
TEST_F(GlDevice, InputLayoutsMustFeedEveryInputWithItsKindOfValue)
{
    const GpuInputElementDesc noColour[] = {{"POSITION", 0, GpuFormat_R32G32B32_Float, 0}};
    const GpuInputElementDesc integerColour[] = {{"POSITION", 0, GpuFormat_R32G32B32_Float, 0},
                                                 {"color", 0, GpuFormat_R8G8B8A8_UInt, 12}};
    const GpuInputElementDesc lowerCase[] = {{"position", 0, GpuFormat_R32G32B32_Float, 0},
                                             {"color", 0, GpuFormat_R8G8B8A8_UNorm, 12}};
    size_t length = std::strlen(kColourVertexShader);
    GpuPtr<GpuInputLayout> layout;
    EXPECT_EQ(device_->CreateInputLayout(noColour, 1, kColourVertexShader, length, layout.Out()), GpuResult_InvalidArg);
    EXPECT_EQ(device_->CreateInputLayout(integerColour, 2, kColourVertexShader, length, layout.Out()),
              GpuResult_InvalidArg);
    EXPECT_EQ(device_->CreateInputLayout(lowerCase, 2, kColourVertexShader, length, layout.Out()), GpuResult_Ok);
    GpuPtr<GpuPixelShader> broken;
    const char notGlsl[] = "#version 330 core\nvoid main() { undeclared = 1; }\n";
    // The length leaves out the terminating zero. The compile error has to surface when the shader
    // is created, and the output pointer must stay null.
    EXPECT_EQ(device_->CreatePixelShader(notGlsl, sizeof notGlsl - 1, broken.Out()), GpuResult_InvalidArg);
    EXPECT_EQ(broken.get(), nullptr);
}

// A sampler whose name gives no slot cannot be bound by the layer, so its pair draws nothing.
TEST_F(GlDevice, ShaderPairBreakingTheNamingRulesDrawsNothing)
{
    const char unslotted[] = R"(#version 330 core
uniform sampler2D image;
out vec4 target;
void main() { target = vec4(1.0, 0.0, 0.0, 1.0) + texture(image, vec2(0.5)); }
)";
    ShaderPair pair;
    // Creation still succeeds, so the broken naming rule shows only when the pair is drawn.
    ASSERT_EQ(Create(kColourVertexShader, kColourLayout, 2, unslotted, &pair), GpuResult_Ok);
    Target target = MakeTarget(4, 4);
    Bind(target);
    context_->ClearRenderTargetView(target.view, kClearBlack);
    // A clockwise triangle over the whole target, so culling cannot be why nothing appears. The
    // shader adds full red to what it samples, so any drawn pixel would differ from black.
    Draw(pair, std::vector<ColourVertex>{{-1, -1, 0, kDeviceRed}, {-1, 3, 0, kDeviceRed}, {3, -1, 0, kDeviceRed}},
         GpuTopology_TriangleList);
    EXPECT_EQ(Read(target.texture)[5], kBlack);
}

}  // namespace

namespace {

// The layer's read-back of the window agrees with GL's own bottom-up rows turned over.
TEST_F(GlDevice, TheBackBufferReadsBackTopRowFirst)
{
    Target window = WindowTarget();
    Bind(window);
    context_->ClearRenderTargetView(window.view, kClearBlack);
    // Only the top-left part is covered, 32 pixels wide and 16 high at its corner. A symmetrical
    // picture would look the same upside down and prove nothing.
    Draw(colour_, std::vector<ColourVertex>{{-1, 1, 0, kDeviceGreen}, {0, 1, 0, kDeviceGreen}, {-1, 0.5f, 0, kDeviceGreen}},
         GpuTopology_TriangleList);
    std::vector<uint32_t> pixels = Read(window.texture);
    // Compares the layer's copy with GL's over the whole window. The two checks after it fix which
    // end is the top.
    EXPECT_EQ(pixels, ReadWindow());
    EXPECT_EQ(At(pixels, 0, 0), kDeviceGreen);
    EXPECT_EQ(At(pixels, 0, kSize - 1), kBlack);
    // A box of it lands at the staging texture's corner.
    GpuTexture2DDesc desc = {8, 8, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Staging, 0};
    GpuPtr<GpuTexture2D> staging;
    ASSERT_EQ(device_->CreateTexture2D(desc, staging.Out()), GpuResult_Ok);
    GpuBox box = {0, 0, 4, 4};
    // The 4x4 box from the window's green corner goes to x 4, y 4, which fills the bottom-right
    // quarter of the 8x8 staging texture.
    ASSERT_EQ(context_->CopySubresourceRegion(staging, 4, 4, window.texture, &box), GpuResult_Ok);
    GpuMapped mapped;
    ASSERT_EQ(context_->Map(staging, GpuMap_Read, &mapped), GpuResult_Ok);
    const uint32_t* rows = static_cast<const uint32_t*>(mapped.data);
    // Index 36 is x 4, y 4 with rows of 8 pixels, the first pixel of the copied box. Index 0 lies
    // outside the box and must still be zero, so a copy that ignored the offset would fail here.
    EXPECT_EQ(rows[4 * 8 + 4], kDeviceGreen);
    EXPECT_EQ(rows[0], 0u);
    context_->Unmap(staging);
}

// SDL's offscreen driver has one display with no refresh rate: its vertical blanks cannot be
// waited for and the compositor's rate is unknown.
TEST_F(GlDevice, OutputsAreTheDisplaysSdlReports)
{
    // The target itself is not drawn to. The call is needed for the swap chain it stores, which is
    // asked for its output below.
    Target window = WindowTarget();
    GpuOutput* output = nullptr;
    ASSERT_EQ(device_->EnumOutputs(0, &output), GpuResult_Ok);
    // A copy, so its fields can still be used after the output is released.
    GpuOutputDesc desc = output->Desc();
    EXPECT_GT(desc.desktop.right - desc.desktop.left, 0);
    EXPECT_GT(desc.desktop.bottom - desc.desktop.top, 0);
    EXPECT_EQ(desc.index, 0u);
    if (desc.refreshRate == 0) {
        EXPECT_EQ(output->WaitForVBlank(), GpuResult_Unsupported);
    }
    output->Release();
    // Index 64 stands for one past the displays there are, where a caller that counts upwards has
    // to stop.
    EXPECT_EQ(device_->EnumOutputs(64, &output), GpuResult_NotFound);
    uint32_t numerator = 0, denominator = 0;
    GpuResult composition = device_->GetCompositionRate(&numerator, &denominator);
    GpuResult containing = swapChain_->GetContainingOutput(&output);
    // The expectations follow the reported rate, so the test also holds on a real display: there
    // the composition rate must match it and the containing output is handed out with a reference
    // to release.
    if (desc.refreshRate == 0) {
        EXPECT_FALSE(GpuSucceeded(composition));
        EXPECT_FALSE(GpuSucceeded(containing));
    } else {
        EXPECT_EQ(numerator, desc.refreshRate);
        ASSERT_EQ(containing, GpuResult_Ok);
        output->Release();
    }
    // Leaving full screen while already windowed must succeed.
    EXPECT_EQ(swapChain_->SetFullscreenState(false), GpuResult_Ok);
}

}  // namespace
