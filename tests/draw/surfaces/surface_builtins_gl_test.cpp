// The surface builtins on OpenGL, headless: creation refusals, resizing, freeing a target, reading
// pixels, copies that replace what they cover (into the same surface too), the texture a surface
// hands to scripts, stretched and partial draws of a surface, and the debugger's notices.
#include "core/data_image/game_header.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/runner_state.h"
#include "draw/registered_builtin.h"
#include "draw/surfaces/surface_builtins.h"
#include "error_capture.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/support/gl_graphics_support.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_reference.h"
#include "gfx/textures/texture_table.h"
#include "net/debugger/debugger_link.h"

#include <memory>
#include <string>
#include <vector>

namespace {

const uint32_t kRed = Rgba(255, 0, 0, 255), kBlue = Rgba(0, 0, 255, 255), kHalfGreen = Rgba(0, 255, 0, 128);
const uint32_t kBlack = Rgba(0, 0, 0, 255);

RValue Call(const char* name, std::vector<RValue> args)
{
    int32_t count = 0;
    BuiltinFn function = RegisteredBuiltin(name, &count);
    if (function == nullptr) return RValue_Real(0);
    return CallBuiltinFunction(function, args);
}

double CallReal(const char* name, std::vector<double> numbers)
{
    std::vector<RValue> args;
    for (double n : numbers) args.push_back(RValue_Real(n));
    return Call(name, args).real;
}

class SurfaceBuiltins : public GlGraphicsTest<32, true> {
protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        int32_t index = -1;
        if (!Function_Find("surface_create", &index)) Surface_RegisterBuiltins();
        screen_ = D3DTexture_CreateRenderTarget(kSize, kSize);
        RenderTargetStack_SetTarget(0, screen_);
        GR_SetViewport(0, 0, kSize, kSize);
    }

    void TearDown() override
    {
        while (Surface_StackDepth() > 0) Surface_PopTarget();
        GR_Surface_FreeAll();
        Surface_ResetStack();
        RenderTargetStack_Reset();
        D3DTexture_Free(screen_);
        GR_Texture_FreeAll();
        PendingRoomCode = RoomCode_None;
        GlGraphicsTest::TearDown();
    }

    // A surface of `width` x 16 cleared to one colour.
    static int32_t Filled(int32_t width, uint32_t colour)
    {
        const int32_t id = int32_t(CallReal("surface_create", {double(width), 16}));
        EXPECT_TRUE(Surface_PushTarget(0, id));
        GR_Clear(colour, 1.0f, 0, ClearFlag_Colour);
        EXPECT_TRUE(Surface_PopTarget());
        return id;
    }

    static uint32_t Pixel(int32_t id, int32_t x, int32_t y)
    {
        return uint32_t(CallReal("surface_getpixel_ext", {double(id), double(x), double(y)}));
    }

    uint32_t ScreenPixel(int32_t x, int32_t y) const
    {
        uint32_t* pixel = GR_Texture_ReadPixels(screen_, x, y, 1, 1);
        const uint32_t word = pixel != nullptr ? *pixel : 0;
        MemoryManager_Free(pixel);
        return word;
    }

    D3DTexture* screen_ = nullptr;
};

}  // namespace

TEST_F(SurfaceBuiltins, ASideBelowOneOrPastTheLargestTextureMakesNoSurface)
{
    const ErrorsShown shown;
    double id = 0;
    const std::string printed = ErrorsOf([&] { id = CallReal("surface_create", {0, 10}); });
    EXPECT_TRUE(ShowsError(printed,
        "Can't create a surface with either a width or height with a value less than or equal to zero")) << printed;
    EXPECT_EQ(id, -1) << "0 is a surface id scripts would then draw into";
    EXPECT_EQ(CallReal("surface_create", {10, kSurfaceMaxSide + 1}), -1);
    EXPECT_EQ(CallReal("surface_create", {4, 4}), 0);
}

TEST_F(SurfaceBuiltins, ResizingChecksTheSidesAndTheApplicationSurfaceWaitsForTheNextFrame)
{
    const ErrorsShown shown;
    const double id = CallReal("surface_create", {8, 8});
    const std::string printed = ErrorsOf([&] { CallReal("surface_resize", {id, 8193, 10}); });
    EXPECT_TRUE(ShowsError(printed, "Invalid surface dimensions")) << printed;
    EXPECT_EQ(CallReal("surface_resize", {id, 20, 10}), 1);
    EXPECT_EQ(CallReal("surface_get_width", {id}), 20);
    ApplicationSurfaceId = int32_t(CallReal("surface_create", {8, 8}));
    EXPECT_EQ(CallReal("surface_resize", {double(ApplicationSurfaceId), 30, 12}), 1);
    EXPECT_EQ(GR_Surface_Get(ApplicationSurfaceId)->width, 8) << "not before the next frame";
    int32_t width = 0, height = 0;
    EXPECT_TRUE(ApplicationSurface_TakeResize(&width, &height));
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 12);
    ApplicationSurfaceId = kNoApplicationSurface;
}

TEST_F(SurfaceBuiltins, ATargetIsFreedOnlyOnceItLeftTheStack)
{
    const ErrorsShown shown;
    const double id = CallReal("surface_create", {8, 8});
    EXPECT_EQ(CallReal("surface_set_target", {id}), 1);
    EXPECT_EQ(CallReal("surface_get_target", {}), id);
    const std::string printed = ErrorsOf([&] { CallReal("surface_free", {id}); });
    EXPECT_TRUE(ShowsError(printed, "Surface in use via surface_set_target(). It can not be freed until it has been "
                                    "removed from the surface stack.")) << printed;
    EXPECT_EQ(CallReal("surface_exists", {id}), 1);
    EXPECT_EQ(CallReal("surface_reset_target", {}), 1);
    CallReal("surface_free", {id});
    EXPECT_EQ(CallReal("surface_exists", {id}), 0);
    EXPECT_EQ(CallReal("surface_get_target_ext", {4}), -1);
}

TEST_F(SurfaceBuiltins, APixelReadsWithoutOrWithItsAlpha)
{
    const double id = Filled(8, Rgba(255, 0, 0, 255));
    EXPECT_EQ(CallReal("surface_getpixel", {id, 2, 2}), 255);
    EXPECT_EQ(CallReal("surface_getpixel_ext", {id, 2, 2}), 4278190335.0);
}

TEST_F(SurfaceBuiltins, ACopyReplacesWhatItCovers)
{
    const int32_t destination = Filled(16, kRed), source = Filled(8, kHalfGreen);
    CallReal("surface_copy", {double(destination), 4, 0, double(source)});
    EXPECT_EQ(Pixel(destination, 6, 3), kHalfGreen) << "not blended with the red under it";
    EXPECT_EQ(Pixel(destination, 2, 3), kRed);
    EXPECT_EQ(Pixel(destination, 12, 3), kRed);
}

TEST_F(SurfaceBuiltins, ASurfaceCopiesIntoItself)
{
    const int32_t id = Filled(16, kBlue);
    ASSERT_TRUE(Surface_PushTarget(0, id));
    GR_Clear(kRed, 1.0f, 0, ClearFlag_Colour);
    ASSERT_TRUE(Surface_PopTarget());
    const int32_t blue = Filled(4, kBlue);
    CallReal("surface_copy", {double(id), 0, 0, double(blue)});
    CallReal("surface_copy_part", {double(id), 8, 0, double(id), 0, 0, 8, 16});
    for (int32_t x : {1, 9}) EXPECT_EQ(Pixel(id, x, 2), kBlue) << x;
    for (int32_t x : {5, 13}) EXPECT_EQ(Pixel(id, x, 2), kRed) << x;
}

// A red surface stretched over (2, 2, 8, 4), and the blue columns 8 to 11 of another drawn at (20, 20).
TEST_F(SurfaceBuiltins, StretchedAndPartialDrawsLandWhereAsked)
{
    const int32_t red = Filled(4, kRed), striped = Filled(16, kRed), blue = Filled(4, kBlue);
    CallReal("surface_copy", {double(striped), 8, 0, double(blue)});
    GR_Clear(kBlack, 1.0f, 0, ClearFlag_Colour);
    CallReal("draw_surface_stretched", {double(red), 2, 2, 8, 4});
    CallReal("draw_surface_part", {double(striped), 8, 0, 4, 4, 20, 20});
    const struct {
        int32_t x, y;
        uint32_t colour;
    } points[] = {{3, 3, kRed}, {9, 5, kRed}, {11, 3, kBlack}, {3, 7, kBlack}, {21, 21, kBlue}, {23, 23, kBlue},
        {25, 21, kBlack}, {21, 25, kBlack}};
    for (const auto& p : points) EXPECT_EQ(ScreenPixel(p.x, p.y), p.colour) << p.x << ", " << p.y;
}

TEST_F(SurfaceBuiltins, TheTextureOfASurfaceResolvesToItsTextureId)
{
    const double id = CallReal("surface_create", {8, 8});
    RValue texture = Call("surface_get_texture", {RValue_Real(id)});
    ASSERT_EQ(RValueKind(&texture), ValueKind_Ptr);
    EXPECT_EQ(TextureReference_FromArgument(&texture, 0).textureId, GR_Surface_GetTexture(int32_t(id)));
    EXPECT_EQ(CallReal("surface_get_texture", {id + 1}), -1);
}

TEST_F(SurfaceBuiltins, TheDebuggerHearsOfSurfacesOnlyWhenTheNewFormatLeavesDebuggingOn)
{
    const bool newRuntime = NewRuntime, disabled = LoadedGameHeader.debuggingDisabled;
    NewRuntime = true;
    for (const bool debuggingDisabled : {false, true}) {
        DebugMessages.clear();
        LoadedGameHeader.debuggingDisabled = debuggingDisabled;
        const double id = CallReal("surface_create", {4, 6});
        CallReal("surface_resize", {id, 8, 2});
        CallReal("surface_free", {id});
        if (debuggingDisabled) {
            EXPECT_TRUE(DebugMessages.empty());
            continue;
        }
        const int32_t n = int32_t(id);
        ASSERT_EQ(DebugMessages.size(), 3u);
        EXPECT_EQ(DebugMessages[0].text, "Create 4x6 surface (id " + std::to_string(n) + ")");
        EXPECT_EQ(DebugMessages[1].text, "Resize surface to 8x2 (id " + std::to_string(n) + ")");
        EXPECT_EQ(DebugMessages[2].text, "Free surface (id " + std::to_string(n) + ")");
        EXPECT_EQ(DebugMessages[0].kind, 4);
    }
    DebugMessages.clear();
    NewRuntime = newRuntime;
    LoadedGameHeader.debuggingDisabled = disabled;
}
