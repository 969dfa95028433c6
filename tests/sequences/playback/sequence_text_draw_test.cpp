// A sequence's text key drawn for real: wrapped text that fits its frame (within 2 pixels) draws
// without the stencil, and wrapped text that overflows is cut at its frame, with the font, draw
// colour and alpha, the render states and the clip stack left as they were.
#include "draw/frame/stencil_clip_stack.h"
#include "draw/text/font_table.h"
#include "draw/text/text_draw.h"
#include "draw/text/text_layout.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/state/draw_state.h"
#include "gfx/support/graphics_test_support.h"
#include "gfx/textures/texture_table.h"
#include "platform/window/sdl_gl_window.h"
#include "sequences/model/eval_node.h"
#include "sequences/model/track_keys.h"
#include "sequences/playback/sequence_draw.h"
#include "sequences/playback/sequence_evaluation.h"

#include "core/gc/collector_test_support.h"
#include "draw/text/rasterised_font_support.h"

#include <cstring>

namespace {

// Draws one wrapped text key with SequenceDraw_Text on a 64 by 64 target and checks the clipping
// from two sides. On a recording device the log tells whether stencil states were made; on an
// OpenGL device the target is read back and its lit pixels are sorted into inside and outside the
// frame. Both ways of starting end in Start, which makes the target and the font, so one of them
// has to run before Measure, Draw or Pixels. TearDown undoes that work only if Start was reached.
constexpr uint32_t kSize = 64;
// The frame stands clear of the target's edges, so glyph pixels spilling to its left or above it
// would land on the target and be counted.
constexpr float kLeft = 8, kTop = 8;

class SequenceTextDraw : public CollectorTest {
protected:
    void StartOpenGl()
    {
        window_ = SdlGlWindow_Create("sequence text test", kSize, kSize, {});
        // A failed assertion leaves this method before Start, so started_ stays false and TearDown
        // skips the graphics shutdown.
        ASSERT_NE(window_, nullptr);
        GpuDevice* device = nullptr;
        GpuContext* context = nullptr;
        GpuFeatureLevel level = GpuFeatureLevel_11_0;
        GpuResult result = GpuCreateDevice_OpenGL(window_, GpuDriverType_Hardware, &device, &context, &level);
        // The Warp driver is tried only when the hardware one fails, and the assertion judges the
        // last attempt.
        if (!GpuSucceeded(result)) result = GpuCreateDevice_OpenGL(window_, GpuDriverType_Warp, &device, &context, &level);
        ASSERT_EQ(result, GpuResult_Ok);
        Start(device, context, level);
    }

    void StartRecording()
    {
        GpuDevice* device = nullptr;
        GpuContext* context = nullptr;
        GpuFeatureLevel level = GpuFeatureLevel_11_0;
        ASSERT_EQ(GpuCreateDevice_Recording(nullptr, GpuDriverType_Hardware, &device, &context, &level), GpuResult_Ok);
        Start(device, context, level);
    }

    void TearDown() override
    {
        if (started_) {
            VertexBuilder_EndFrame();
            Font_InitTable();
            GR_Text_Shutdown();
            GR_Texture_FreeAll();
            RenderStates.SetDefaults();
            graphics_.Stop();
            D3DTexture_Free(GR_D3D_WhiteStageTexture);
        }
        // The window goes after the graphics have stopped, because the OpenGL device was made on
        // it. On the recording path it is null.
        if (window_ != nullptr) SdlGlWindow_Destroy(window_);
        CollectorTest::TearDown();
    }

    // A text key over the node placed at (kLeft, kTop), wrapped in a frame of the given size.
    void Draw(const char* text, float frameWidth, float frameHeight)
    {
        auto* key = new CTextTrackKey;
        SequenceText_Set(key->text, text);
        key->wrap = 1;
        key->fontIndex = font_;
        auto* node = new TrackEvalNode;
        // The fields are filled directly here, so the bit marking the frame size as set has to be
        // added by hand.
        node->parametersSet = 1u << SequenceParameter_FrameSize;
        node->frameSizeX = frameWidth;
        node->frameSizeY = frameHeight;
        Matrix world;
        Matrix_SetIdentity(&world);
        // Elements 12 and 13 hold the translation, so the text's local origin lands on pixel (8,
        // 8).
        world.m[12] = kLeft;
        world.m[13] = kTop;
        GR_SetMatrix(2, world);
        // White at full alpha differs from the colour and alpha that Start sets, so a draw that
        // left its own values behind would show.
        SequenceDraw_Text(*key, *node, 0xFFFFFF, 1.0f);
        // Pushes the batched vertices to the device, so the log and the target are complete when
        // the test looks at them.
        VertexBuilder_Flush();
    }

    // The laid-out size of a text in the test font wrapped at a width.
    void Measure(const char* text, int32_t width, float& outWidth, float& outHeight)
    {
        // The layout uses the current font, so the old one is put back; the overflow test later
        // expects to find -1 there.
        const int32_t saved = GR_Text_GetFont();
        GR_Text_SetFont(font_);
        TStringList lines;
        GR_Text_LayoutBlock(text, lines, width, -1, 0, true, 0, 0, 0, &outWidth, &outHeight);
        GR_Text_SetFont(saved);
    }

    // Copies the target into a staging texture that the CPU can map. The checks are EXPECT because
    // a gtest ASSERT cannot be used in a function that returns a value.
    std::vector<uint32_t> Pixels()
    {
        VertexBuilder_Flush();
        GpuTexture2DDesc desc = {kSize, kSize, 1, GpuFormat_R8G8B8A8_UNorm, 1, GpuUsage_Staging, 0};
        GpuPtr<GpuTexture2D> staging;
        EXPECT_EQ(GR_D3D_Device->CreateTexture2D(desc, staging.Out()), GpuResult_Ok);
        EXPECT_EQ(GR_D3D_Context->CopySubresourceRegion(staging, 0, 0, graphics_.target, nullptr), GpuResult_Ok);
        GpuMapped mapped;
        EXPECT_EQ(GR_D3D_Context->Map(staging, GpuMap_Read, &mapped), GpuResult_Ok);
        std::vector<uint32_t> pixels(kSize * kSize);
        // Rows are copied singly, since the mapped row pitch may be larger than the 64 * 4 = 256
        // bytes of pixels.
        for (uint32_t row = 0; row < kSize; ++row)
            std::memcpy(&pixels[row * kSize], static_cast<uint8_t*>(mapped.data) + row * mapped.rowPitch, kSize * 4);
        GR_D3D_Context->Unmap(staging);
        return pixels;
    }

    // Depth-stencil states the device made with the stencil on.
    int32_t StencilStatesMade() const
    {
        int32_t count = 0;
        // rfind at position 0 is a test for the start of the line. What is counted is states
        // created, not draws that used them.
        for (const std::string& line : GpuRecording_Log(GR_D3D_Device))
            if (line.rfind("CreateDepthStencilState", 0) == 0 && line.find(" stencil=1 ") != std::string::npos) ++count;
        return count;
    }

    int32_t font_ = -1;

private:
    void Start(GpuDevice* device, GpuContext* context, GpuFeatureLevel level)
    {
        graphics_.Start(device, context, level, kSize, kSize);
        GR_D3D_WhiteStageTexture = D3DTexture_CreateFilled(16, 16, 0xFFFFFFFF);
        GR_SetView2D(0, 0, kSize, kSize, 0);
        started_ = true;
        CFontVL* font = madeFont_.Make();
        font->ascender = font->lineHeight;  // glyph tops at the line's top
        font_ = Font_Append(font);
        GR_Draw_SetColor(0x123456);
        // Unusual values on purpose: the overflow test compares colour and alpha after the draw
        // with these.
        GR_Draw_SetAlpha(0.5f);
        // Opaque black leaves the low byte of each pixel at 0, so a bright low byte later can only
        // come from the text.
        GR_Clear(0xFF000000u, 1.0f, 0, ClearFlag_Colour | ClearFlag_DepthStencil);
    }

    SdlGlWindow* window_ = nullptr;
    GraphicsDevice graphics_;
    RasterisedTestFont madeFont_;
    bool started_ = false;
};

// Without a space the wrapping finds no place to break, so the word stays on one line.
constexpr const char* kLongWord = "IIIIIIIIIIIIIIIIIIIIIIII";

TEST_F(SequenceTextDraw, WrappedTextWithinTwoPixelsOfItsFrameDrawsWithoutTheStencil)
{
    StartRecording();
    float width = 0, height = 0;
    Measure("II II", -1, width, height);
    // Keeps both frame widths below positive: width - 3 is still more than 1.
    ASSERT_GT(width, 4.0f);
    // Drops what the setup logged, so the count starts from zero.
    GpuRecording_ClearLog(GR_D3D_Device);
    // This draw has to come first, because the log is not cleared again and the next one does make
    // stencil states.
    Draw("II II", width - 2, height - 2);
    EXPECT_EQ(StencilStatesMade(), 0);
    Draw("II II", width - 3, height);
    EXPECT_GT(StencilStatesMade(), 0) << "a third pixel over the frame cuts it";
    EXPECT_EQ(GR_StencilClips.Size(), 0);
}

TEST_F(SequenceTextDraw, WrappedTextThatOverflowsIsCutAtItsFrame)
{
    StartOpenGl();
    const float frameWidth = 20, frameHeight = 10;
    float width = 0, height = 0;
    Measure(kLongWord, int32_t(frameWidth), width, height);
    // Over 32 pixels of text starting at x = 8 would pass x = 40 uncut, far beyond the frame's
    // right edge at 28.
    ASSERT_GT(width, frameWidth + 12) << "a word wider than the frame stays whole";
    const uint32_t colour = GR_Draw_GetColor();
    const float alpha = GR_Draw_GetAlpha();
    std::vector<int32_t> states;
    for (const int state : StencilClipStates) states.push_back(RenderStates.GetRenderState(state));
    Draw(kLongWord, frameWidth, frameHeight);

    const std::vector<uint32_t> pixels = Pixels();
    int32_t inside = 0, outside = 0;
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            // The low byte is red in this format. Pixels at 64 of 255 or less are passed over, so
            // faint glyph edges do not count.
            if ((pixels[y * kSize + x] & 0xFF) <= 0x40) continue;
            // One extra pixel is allowed on the right and at the bottom: x from 8 to 28 and y from
            // 8 to 18 count as inside.
            const bool within = x >= kLeft && x < kLeft + frameWidth + 1 && y >= kTop && y < kTop + frameHeight + 1;
            (within ? inside : outside) += 1;
        }
    }
    // Without this a draw that produced nothing at all would pass the check on the outside.
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(GR_StencilClips.Size(), 0);
    for (size_t i = 0; i < StencilClipStates.size(); ++i)
        EXPECT_EQ(RenderStates.GetRenderState(StencilClipStates[i]), states[i]) << "state " << StencilClipStates[i];
    EXPECT_EQ(GR_Text_GetFont(), -1);
    EXPECT_EQ(GR_Draw_GetColor(), colour);
    EXPECT_EQ(GR_Draw_GetAlpha(), alpha);
}

}  // namespace
