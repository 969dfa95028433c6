// The surface builtins on OpenGL, headless: creation refusals, resizing, freeing a target, reading
// pixels, copies that replace what they cover (into the same surface too), the texture a surface
// hands to scripts, stretched and partial draws of a surface, the debugger's notices, the pixel
// under a room point, and the PNG files that surfaces and the screen are saved as.
#include "core/consoles/debug_messages.h"
#include "core/data_image/game_header.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/runner_state.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "draw/registered_builtin.h"
#include "draw/surfaces/surface_builtins.h"
#include "draw/views/window_views.h"
#include "error_capture.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/device/graphics_device.h"
#include "gfx/support/gl_graphics_support.h"
#include "gfx/textures/image_decode.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_reference.h"
#include "gfx/textures/texture_table.h"
#include "io/sandbox/sandbox_folders.h"
#include "temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Colours are words of the form 0xAABBGGRR, so opaque red is 0xFF0000FF. The green has alpha 128
// so that a blended copy would differ from one that replaces.
const uint32_t kSurfaceRed = Rgba(255, 0, 0, 255), kSurfaceBlue = Rgba(0, 0, 255, 255), kHalfGreen = Rgba(0, 255, 0, 128);
const uint32_t kBlack = Rgba(0, 0, 0, 255);

// Looks the builtin up by its script name and calls it. A name that is not registered answers the
// number 0 instead of calling through a null pointer. Arguments are not freed here, so whoever
// passes a string frees it, as Save does.
RValue CallSurface(const char* name, std::vector<RValue> args)
{
    int32_t count = 0;
    BuiltinFn function = RegisteredBuiltin(name, &count);
    if (function == nullptr) return RValue_Real(0);
    return CallBuiltinFunction(function, args);
}

// Reads the number without checking the kind, so it suits builtins that answer numbers or whose
// answer is ignored.
double CallSurfaceReal(const char* name, std::vector<double> numbers)
{
    std::vector<RValue> args;
    for (double n : numbers) args.push_back(RValue_Real(n));
    return CallSurface(name, args).real;
}

class SurfaceBuiltins : public GlGraphicsTest<32, true> {
protected:
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        int32_t index = -1;
        if (!Function_Find("surface_create", &index)) Surface_RegisterBuiltins();
        // This target plays the screen: whatever is drawn while the surface stack is empty lands
        // on it, and ScreenPixel reads it back.
        screen_ = D3DTexture_CreateRenderTarget(kSize, kSize);
        RenderTargetStack_SetTarget(0, screen_);
        GR_SetViewport(0, 0, kSize, kSize);
    }

    void TearDown() override
    {
        while (Surface_StackDepth() > 0) Surface_PopTarget();
        // The loop above empties the surface stack first, which also covers a test that stopped at
        // a failed ASSERT between a push and its pop.
        GR_Surface_FreeAll();
        Surface_ResetStack();
        RenderTargetStack_Reset();
        // Freed after the render target stack was reset, so that slot 0 no longer refers to it.
        D3DTexture_Free(screen_);
        GR_Texture_FreeAll();
        // A room code left pending by one test must not reach the next.
        PendingRoomCode = RoomCode_None;
        GlGraphicsTest::TearDown();
    }

    // A surface of `width` x 16 cleared to one colour.
    static int32_t Filled(int32_t width, uint32_t colour)
    {
        // The height is fixed at 16; tests choose the width to tell covered columns from uncovered
        // ones.
        const int32_t id = int32_t(CallSurfaceReal("surface_create", {double(width), 16}));
        EXPECT_TRUE(Surface_PushTarget(0, id));
        GR_Clear(colour, 1.0f, 0, ClearFlag_Colour);
        EXPECT_TRUE(Surface_PopTarget());
        return id;
    }

    // The builtin answers a double, which holds any 32-bit word exactly, so the cast back loses
    // nothing.
    static uint32_t Pixel(int32_t id, int32_t x, int32_t y)
    {
        return uint32_t(CallSurfaceReal("surface_getpixel_ext", {double(id), double(x), double(y)}));
    }

    uint32_t ScreenPixel(int32_t x, int32_t y) const
    {
        uint32_t* pixel = GR_Texture_ReadPixels(screen_, x, y, 1, 1);
        // A failed read counts as 0, which matches none of the opaque colours the tests look for.
        const uint32_t word = pixel != nullptr ? *pixel : 0;
        MemoryManager_Free(pixel);
        return word;
    }

    D3DTexture* screen_ = nullptr;
};

// The saves write into a save area of their own; the screen is the fixture's target, in a window of
// the target's size.
class SurfaceSaves : public SurfaceBuiltins {
protected:
    void SetUp() override
    {
        // Runs first because screen_, used further down, is created there.
        SurfaceBuiltins::SetUp();
        if (const char* previous = std::getenv("XDG_DATA_HOME")) savedXdg_ = previous;
        setenv("XDG_DATA_HOME", folder_.c_str(), 1);
        LoadedGameHeader.projectName = "Proj";
        SaveFolder_Reset();
        // The display settings are global, so the whole record is kept here and put back in
        // TearDown.
        savedDisplay_ = GR_Display;
        GR_Display.windowHandle = window_;
        // Window and target have the same size, so a window point and a target pixel share their
        // coordinates and a saved screen measures kSize on both sides.
        GR_Display.window = {int32_t(kSize), int32_t(kSize)};
        GR_D3D_DeviceRenderTarget = screen_;
        GR_Views_Reset();
    }

    void TearDown() override
    {
        // Cleared before the base TearDown frees screen_, or the global would point at a freed
        // texture.
        GR_D3D_DeviceRenderTarget = nullptr;
        GR_Display = savedDisplay_;
        GameHeader_Reset();
        SaveFolder_Reset();
        if (savedXdg_.empty()) unsetenv("XDG_DATA_HOME");
        else setenv("XDG_DATA_HOME", savedXdg_.c_str(), 1);
        SurfaceBuiltins::TearDown();
    }

    // Calls a save builtin with a file name and numbers, putting the name where that builtin
    // expects it.
    static void Save(const char* builtin, const char* name, std::vector<double> numbers)
    {
        std::vector<RValue> args;
        for (double n : numbers) args.push_back(RValue_Real(n));
        RValue file{};
        RValueSetString(&file, name);
        // Surface builtins take the surface id before the name, screen builtins start with the
        // name. So {id, 6, 14, 4, 4} becomes id, name, 6, 14, 4, 4, while {-10, 0, 20, 20} becomes
        // name, -10, 0, 20, 20. A surface builtin therefore needs at least one number.
        args.insert(args.begin() + (std::string(builtin).starts_with("surface") ? 1 : 0), file);
        CallSurface(builtin, args);
        RValueFree(&file);
    }

    struct Saved {
        int32_t width = 0, height = 0;
        std::vector<uint32_t> pixels;  // 0xAABBGGRR, rows top first; empty when no PNG was stored
        // There is no range check, so the size has to be checked first. In an image 8 wide, At(7,
        // 15) reads word 15 * 8 + 7 = 127.
        uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    };

    // Decodes a PNG from the save area into words a test can compare. A missing file reads as no
    // bytes and leaves pixels empty.
    static Saved Read(const char* name)
    {
        std::ifstream file(GetSavePrePend() + name, std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(file), {});
        Saved saved;
        const uint8_t* rgba = GR_Image_DecodeToRGBA(bytes.data(), uint32_t(bytes.size()), &saved.width, &saved.height,
            false);
        if (rgba != nullptr) {
            saved.pixels.resize(size_t(saved.width) * size_t(saved.height));
            // The decoder gives bytes in the order R, G, B, A; copied into words on a
            // little-endian machine, red ends up in the lowest byte, as in the colour constants.
            std::memcpy(saved.pixels.data(), rgba, saved.pixels.size() * 4);
        }
        // The decoded pixels belong to the reader, so they are copied out before it is freed.
        GR_Image_FreeReader();
        return saved;
    }

    const TempFolder folder_{"saves"};
    std::string savedXdg_;
    GraphicsDisplay savedDisplay_;
};

}  // namespace

TEST_F(SurfaceBuiltins, ASideBelowOneOrPastTheLargestTextureMakesNoSurface)
{
    const ErrorsShown shown;
    double id = 0;
    // The id is carried out of the lambda by reference, so both the printed error and the answer
    // can be checked.
    const std::string printed = ErrorsOf([&] { id = CallSurfaceReal("surface_create", {0, 10}); });
    EXPECT_TRUE(ShowsError(printed,
        "Can't create a surface with either a width or height with a value less than or equal to zero")) << printed;
    EXPECT_EQ(id, -1) << "0 is a surface id scripts would then draw into";
    // One past the largest side is already too much, even when the other side is fine.
    EXPECT_EQ(CallSurfaceReal("surface_create", {10, kSurfaceMaxSide + 1}), -1);
    EXPECT_GE(CallSurfaceReal("surface_create", {4, 4}), 0) << "a valid size still makes a surface";
}

TEST_F(SurfaceBuiltins, ResizingChecksTheSidesAndTheApplicationSurfaceWaitsForTheNextFrame)
{
    const ErrorsShown shown;
    const double id = CallSurfaceReal("surface_create", {8, 8});
    const std::string printed = ErrorsOf([&] { CallSurfaceReal("surface_resize", {id, 8193, 10}); });
    EXPECT_TRUE(ShowsError(printed, "Invalid surface dimensions")) << printed;
    // An ordinary surface takes its new size at once, and the refused call before it has not
    // spoiled it.
    EXPECT_EQ(CallSurfaceReal("surface_resize", {id, 20, 10}), 1);
    EXPECT_EQ(CallSurfaceReal("surface_get_width", {id}), 20);
    // Making this the application surface changes what a resize does: the call still answers 1,
    // but the new size is put aside instead of applied.
    ApplicationSurfaceId = int32_t(CallSurfaceReal("surface_create", {8, 8}));
    EXPECT_EQ(CallSurfaceReal("surface_resize", {double(ApplicationSurfaceId), 30, 12}), 1);
    EXPECT_EQ(GR_Surface_Get(ApplicationSurfaceId)->width, 8) << "not before the next frame";
    int32_t width = 0, height = 0;
    // Picks up the size put aside by the resize, 30 x 12, while the surface itself still measured
    // 8.
    EXPECT_TRUE(ApplicationSurface_TakeResize(&width, &height));
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 12);
    // The fixture does not restore this global, so the test does.
    ApplicationSurfaceId = kNoApplicationSurface;
}

TEST_F(SurfaceBuiltins, ATargetIsFreedOnlyOnceItLeftTheStack)
{
    const ErrorsShown shown;
    const double id = CallSurfaceReal("surface_create", {8, 8});
    EXPECT_EQ(CallSurfaceReal("surface_set_target", {id}), 1);
    EXPECT_EQ(CallSurfaceReal("surface_get_target", {}), id);
    // While the surface is the current target the call reports an error and leaves it existing;
    // after surface_reset_target the same call frees it.
    const std::string printed = ErrorsOf([&] { CallSurfaceReal("surface_free", {id}); });
    EXPECT_TRUE(ShowsError(printed, "Surface in use via surface_set_target(). It can not be freed until it has been "
                                    "removed from the surface stack.")) << printed;
    EXPECT_EQ(CallSurfaceReal("surface_exists", {id}), 1);
    EXPECT_EQ(CallSurfaceReal("surface_reset_target", {}), 1);
    CallSurfaceReal("surface_free", {id});
    EXPECT_EQ(CallSurfaceReal("surface_exists", {id}), 0);
    // No surface was set in slot 4, and the answer for that is -1.
    EXPECT_EQ(CallSurfaceReal("surface_get_target_ext", {4}), -1);
}

// However the stack holds a surface, surface_free refuses it with its own message and changes
// nothing; once the game's resets let go of it, it frees it and every texture record made for it.
TEST_F(SurfaceBuiltins, ASurfaceTheStackHoldsIsRefusedWholeUntilTheResetsLetGo)
{
    struct Held {
        const char* how;
        std::vector<std::pair<int32_t, int32_t>> sets;  // slot, which surface (0 is the one freed)
    };
    // The sets of a case run from left to right. In "saved one level down" surface 0 is set and
    // then surface 1 over it, so surface 0 is held just by the saved level and is no longer the
    // current target.
    const Held cases[] = {
        {"the target", {{0, 0}}},
        {"the target above another", {{0, 1}, {0, 0}}},
        {"saved one level down", {{0, 0}, {0, 1}}},
        {"set twice", {{0, 0}, {0, 0}}},
        {"set in slot 2 inside another's level", {{0, 1}, {2, 0}}},
        {"saved below and set in slot 1 above", {{0, 0}, {0, 1}, {1, 0}}},
    };
    const ErrorsShown shown;
    for (const Held& held : cases) {
        SCOPED_TRACE(held.how);
        // Counted before either surface exists, so that it can serve as the expected count once
        // both are gone.
        const int32_t records = D3DTexture_Count();
        const double ids[2] = {CallSurfaceReal("surface_create", {8, 8}), CallSurfaceReal("surface_create", {8, 8})};
        const int32_t texture = GR_Surface_GetTexture(int32_t(ids[0]));
        for (const auto& [slot, which] : held.sets)
            ASSERT_EQ(CallSurfaceReal("surface_set_target_ext", {double(slot), ids[which]}), 1);
        const std::string printed = ErrorsOf([&] { CallSurfaceReal("surface_free", {ids[0]}); });
        EXPECT_TRUE(ShowsError(printed, "Surface in use via surface_set_target(). It can not be freed until it has "
                                        "been removed from the surface stack.")) << printed;
        // The refusal must come before anything is torn down: same texture id, native texture
        // still there, and one record for each of the two surfaces.
        EXPECT_EQ(GR_Surface_GetTexture(int32_t(ids[0])), texture);
        EXPECT_NE(GR_Texture_GetNative(texture), nullptr);
        EXPECT_EQ(D3DTexture_Count(), records + 2);
        // Covers the resets and both frees; the expected empty string means none of them may
        // report an error. The cases nest to different depths, so the loop asks the stack how many
        // resets are needed.
        EXPECT_EQ(ErrorsOf([&] {
            while (Surface_StackDepth() > 0) CallSurfaceReal("surface_reset_target", {});
            for (double id : ids) CallSurfaceReal("surface_free", {id});
        }),
            "");
        for (double id : ids) EXPECT_EQ(CallSurfaceReal("surface_exists", {id}), 0);
        EXPECT_EQ(D3DTexture_Count(), records);
    }
}

TEST_F(SurfaceBuiltins, APixelReadsWithoutOrWithItsAlpha)
{
    const double id = Filled(8, Rgba(255, 0, 0, 255));
    // Without alpha just the colour bytes remain, and red is the lowest: 255. With alpha the word
    // is 0xFF0000FF, which is 4278190335.
    EXPECT_EQ(CallSurfaceReal("surface_getpixel", {id, 2, 2}), 255);
    EXPECT_EQ(CallSurfaceReal("surface_getpixel_ext", {id, 2, 2}), 4278190335.0);
}

TEST_F(SurfaceBuiltins, ACopyReplacesWhatItCovers)
{
    const int32_t destination = Filled(16, kSurfaceRed), source = Filled(8, kHalfGreen);
    // The source is 8 wide and lands at x = 4, covering columns 4 to 11. Column 6 is inside, 2
    // lies before it, and 12 is the first one after it.
    CallSurfaceReal("surface_copy", {double(destination), 4, 0, double(source)});
    EXPECT_EQ(Pixel(destination, 6, 3), kHalfGreen) << "not blended with the red under it";
    EXPECT_EQ(Pixel(destination, 2, 3), kSurfaceRed);
    EXPECT_EQ(Pixel(destination, 12, 3), kSurfaceRed);
}

TEST_F(SurfaceBuiltins, ASurfaceCopiesIntoItself)
{
    const int32_t id = Filled(16, kSurfaceBlue);
    ASSERT_TRUE(Surface_PushTarget(0, id));
    GR_Clear(kSurfaceRed, 1.0f, 0, ClearFlag_Colour);
    ASSERT_TRUE(Surface_PopTarget());
    const int32_t blue = Filled(4, kSurfaceBlue);
    // Columns 0 to 3 are now blue and 4 to 15 red, which gives the left half a pattern that can be
    // recognised after the move.
    CallSurfaceReal("surface_copy", {double(id), 0, 0, double(blue)});
    // Source and destination are the same surface. Columns 0 to 7 go to 8 to 15, so 8 to 11 turn
    // blue and 12 to 15 stay red; columns 1 and 5 show that the source half is unchanged.
    CallSurfaceReal("surface_copy_part", {double(id), 8, 0, double(id), 0, 0, 8, 16});
    for (int32_t x : {1, 9}) EXPECT_EQ(Pixel(id, x, 2), kSurfaceBlue) << x;
    for (int32_t x : {5, 13}) EXPECT_EQ(Pixel(id, x, 2), kSurfaceRed) << x;
}

// Places and sizes at the int32 ends put the copy wholly off the destination: its ends are summed
// without wrapping, so nothing lands on it.
TEST_F(SurfaceBuiltins, ACopyAtTheIntegerEndsLeavesTheDestinationAsItWas)
{
    const double kMax = 2147483647, kMin = -2147483648.0;
    const int32_t destination = Filled(16, kSurfaceRed), source = Filled(8, kHalfGreen);
    // With a source 8 wide, a copy at 2147483647 ends at 2147483655. Wrapped to 32 bits that end
    // would be negative, and kMax - 4 crosses the limit in the middle of the copy.
    const std::vector<std::vector<double>> copies = {
        {kMax, 0}, {0, kMax}, {kMin, 0}, {0, kMin}, {kMax - 4, kMax - 4}, {kMax, kMin},
    };
    for (const std::vector<double>& at : copies)
        CallSurfaceReal("surface_copy", {double(destination), at[0], at[1], double(source)});
    // The source rectangle goes to the ends as well, alone and together with the place. The last
    // entry ends exactly at column 0, so it touches the destination's edge without covering a
    // pixel.
    const std::vector<std::vector<double>> parts = {  // x, y, sx, sy, width, height
        {kMax, 0, 0, 0, 8, 8}, {0, kMax, 0, 0, 8, 8}, {kMax, 0, kMax, 0, kMax, 8}, {0, kMin, 0, kMin, 8, kMax},
        {kMin, kMin, kMax, kMax, kMax, kMax}, {-8, 0, kMax, 0, 8, 8},
    };
    for (const std::vector<double>& part : parts)
        CallSurfaceReal("surface_copy_part", {double(destination), part[0], part[1], double(source), part[2], part[3], part[4], part[5]});
    // Checks each of the 256 pixels; ASSERT stops at the first wrong one instead of reporting them
    // all.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(Pixel(destination, x, y), kSurfaceRed) << x << ", " << y;
}

// A red surface stretched over (2, 2, 8, 4), and the blue columns 8 to 11 of another drawn at (20, 20).
TEST_F(SurfaceBuiltins, StretchedAndPartialDrawsLandWhereAsked)
{
    const int32_t red = Filled(4, kSurfaceRed), striped = Filled(16, kSurfaceRed), blue = Filled(4, kSurfaceBlue);
    CallSurfaceReal("surface_copy", {double(striped), 8, 0, double(blue)});
    // No surface is a target at this point, so the clear and the two draws go to the fixture's
    // screen.
    GR_Clear(kBlack, 1.0f, 0, ClearFlag_Colour);
    CallSurfaceReal("draw_surface_stretched", {double(red), 2, 2, 8, 4});
    CallSurfaceReal("draw_surface_part", {double(striped), 8, 0, 4, 4, 20, 20});
    // The stretched draw covers columns 2 to 9 and rows 2 to 5, so (9, 5) is its last pixel. The
    // part covers 20 to 23 both ways, so (23, 23) is its last. The black points lie just beyond
    // each on the right and below.
    const struct {
        int32_t x, y;
        uint32_t colour;
    } points[] = {{3, 3, kSurfaceRed}, {9, 5, kSurfaceRed}, {11, 3, kBlack}, {3, 7, kBlack}, {21, 21, kSurfaceBlue}, {23, 23, kSurfaceBlue},
        {25, 21, kBlack}, {21, 25, kBlack}};
    for (const auto& p : points) EXPECT_EQ(ScreenPixel(p.x, p.y), p.colour) << p.x << ", " << p.y;
}

TEST_F(SurfaceBuiltins, TheTextureOfASurfaceResolvesToItsTextureId)
{
    const double id = CallSurfaceReal("surface_create", {8, 8});
    RValue texture = CallSurface("surface_get_texture", {RValue_Real(id)});
    // An existing surface answers a pointer value that the texture argument reader resolves; a
    // missing one, as id + 1 below, answers the plain number -1.
    ASSERT_EQ(RValueKind(&texture), ValueKind_Ptr);
    EXPECT_EQ(TextureReference_FromArgument(&texture, 0).textureId, GR_Surface_GetTexture(int32_t(id)));
    EXPECT_EQ(CallSurfaceReal("surface_get_texture", {id + 1}), -1);
}

TEST_F(SurfaceBuiltins, TheDebuggerHearsOfSurfacesOnlyWhenTheNewFormatLeavesDebuggingOn)
{
    // Both settings are global and the fixture leaves them alone, so they are kept here and put
    // back at the end.
    const bool newRuntime = NewRuntime, disabled = LoadedGameHeader.debuggingDisabled;
    NewRuntime = true;
    for (const bool debuggingDisabled : {false, true}) {
        // Each round starts with an empty list, so the messages counted below come from this
        // round's three calls.
        DebugMessages.clear();
        LoadedGameHeader.debuggingDisabled = debuggingDisabled;
        const double id = CallSurfaceReal("surface_create", {4, 6});
        CallSurfaceReal("surface_resize", {id, 8, 2});
        CallSurfaceReal("surface_free", {id});
        if (debuggingDisabled) {
            EXPECT_TRUE(DebugMessages.empty());
            continue;
        }
        // As an int32 the id prints as "4"; to_string on the double would print "4.000000".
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

TEST_F(SurfaceSaves, ASurfaceSavesWholeWithItsAlpha)
{
    const int32_t id = Filled(8, kHalfGreen);
    Save("surface_save", "whole.png", {double(id)});
    const Saved saved = Read("whole.png");
    ASSERT_EQ(saved.width, 8);
    ASSERT_EQ(saved.height, 16);
    // Opposite corners show that the full 8 x 16 was written, and the alpha of 128 that the
    // surface was stored as it is.
    EXPECT_EQ(saved.At(0, 0), kHalfGreen);
    EXPECT_EQ(saved.At(7, 15), kHalfGreen);
}

TEST_F(SurfaceSaves, APartReachingPastTheSurfaceKeepsZerosThere)
{
    const int32_t id = Filled(8, kSurfaceRed);
    // The part starts at (6, 14) on an 8 x 16 surface, so just its first 2 x 2 pixels lie inside.
    // Saved pixel (1, 1) is surface pixel (7, 15), the last real one; (2, 1) and (1, 2) would be
    // column 8 and row 16.
    Save("surface_save_part", "corner.png", {double(id), 6, 14, 4, 4});
    const Saved saved = Read("corner.png");
    ASSERT_EQ(saved.width, 4);
    ASSERT_EQ(saved.height, 4);
    EXPECT_EQ(saved.At(1, 1), kSurfaceRed);
    EXPECT_EQ(saved.At(2, 1), 0u);
    EXPECT_EQ(saved.At(1, 2), 0u);
}

TEST_F(SurfaceSaves, APartOfNoSizeOrPastTheLargestTextureStoresNothing)
{
    const int32_t id = Filled(8, kSurfaceRed);
    // The last pair has a product of 2 to the 32nd, which is 0 in 32 bits, so a check on a wrapped
    // area would miss it. The pairs before it break one side at a time.
    const struct {
        double width, height;
    } parts[] = {{0, 4}, {4, -1}, {kSurfaceMaxSide + 1, 4}, {4, kSurfaceMaxSide + 1}, {65536, 65536}};
    for (const auto& part : parts) {
        Save("surface_save_part", "part.png", {double(id), 0, 0, part.width, part.height});
        EXPECT_FALSE(std::filesystem::exists(GetSavePrePend() + "part.png")) << part.width << " x " << part.height;
    }
}

TEST_F(SurfaceSaves, AMissingSurfaceIsReportedAndStoresNothing)
{
    const ErrorsShown shown;
    // The test creates no surface, so id 7 names none.
    const std::string printed = ErrorsOf([] { Save("surface_save", "missing.png", {7}); });
    EXPECT_TRUE(ShowsError(printed, "Trying to use non-existing surface.")) << printed;
    EXPECT_FALSE(std::filesystem::exists(GetSavePrePend() + "missing.png"));
}

TEST_F(SurfaceSaves, TheScreenSavesOpaque)
{
    GR_Clear(kHalfGreen, 1.0f, 0, ClearFlag_Colour);
    Save("screen_save", "screen.png", {});
    const Saved saved = Read("screen.png");
    ASSERT_EQ(saved.width, int32_t(kSize));
    ASSERT_EQ(saved.height, int32_t(kSize));
    // The screen was cleared with alpha 128 but is stored with 255, unlike surface_save, which
    // keeps the alpha.
    EXPECT_EQ(saved.At(3, 3), Rgba(0, 255, 0, 255));
}

TEST_F(SurfaceSaves, AScreenPartIsMovedIntoTheWindowAndClippedToIt)
{
    GR_Clear(kSurfaceBlue, 1.0f, 0, ClearFlag_Colour);
    uint32_t red = kSurfaceRed;
    // A single red pixel in the window's corner marks where a saved part begins, since the rest is
    // blue.
    GR_Texture_WritePixels(&red, screen_, 0, 0, 1, 1);
    // A part 20 wide at -10 ends at column 10, so 10 columns remain; one 8 high at -4 keeps 4
    // rows; one 100 wide is cut at the window's right edge.
    const struct {
        double x, y, width, height;
        int32_t savedWidth, savedHeight;
    } parts[] = {{-10, 0, 20, 20, 10, 20}, {0, -4, 8, 8, 8, 4}, {0, 0, 100, 8, int32_t(kSize), 8}};
    for (const auto& part : parts) {
        Save("screen_save_part", "part.png", {part.x, part.y, part.width, part.height});
        const Saved saved = Read("part.png");
        EXPECT_EQ(saved.width, part.savedWidth) << part.x << ", " << part.y;
        ASSERT_EQ(saved.height, part.savedHeight) << part.x << ", " << part.y;
        EXPECT_EQ(saved.At(0, 0), kSurfaceRed) << "starts at the window's corner";
    }
    // The loop left its last part.png behind, which would make the check for no file fail.
    std::filesystem::remove(GetSavePrePend() + "part.png");
    // From -20 and 20 wide, the part ends at column 0 and has nothing inside the window, so no
    // file is written.
    Save("screen_save_part", "part.png", {-20, 0, 20, 8});
    EXPECT_FALSE(std::filesystem::exists(GetSavePrePend() + "part.png"));
}

TEST_F(SurfaceSaves, TheScreenPixelIsReadAtTheRoundedPointWithoutOrWithItsAlpha)
{
    GR_Clear(kSurfaceBlue, 1.0f, 0, ClearFlag_Colour);
    const uint32_t halfRed = Rgba(255, 0, 0, 128);
    GR_Texture_WritePixels(&halfRed, screen_, 5, 7, 1, 1);
    // (5.4, 6.6) and (4.6, 7.4) both round to the marked pixel (5, 7). Cutting off the fraction
    // would read (5, 6) and (4, 7), which are blue.
    EXPECT_EQ(CallSurfaceReal("draw_getpixel", {5.4, 6.6}), 255);
    EXPECT_EQ(CallSurfaceReal("draw_getpixel_ext", {4.6, 7.4}), double(halfRed));
    // The neighbouring pixel is still blue, so the reads above did hit the one marked pixel.
    EXPECT_EQ(CallSurfaceReal("draw_getpixel_ext", {6, 7}), double(kSurfaceBlue));
}
