// Surfaces and the surface stack on OpenGL, headless: drawing redirected into a surface and back,
// the stack's limits and messages, resizing, read-back and freeing, read back from the targets.
#include "error_capture.h"
#include "gfx/batch/render_target_clear.h"
#include "gfx/support/gl_graphics_support.h"
#include "gfx/textures/bitmap.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/surface_stack.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"

#include <gmock/gmock.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::HasSubstr;

const uint32_t kSurfaceRed = Rgba(255, 0, 0, 255), kGreen = Rgba(0, 255, 0, 255), kSurfaceBlue = Rgba(0, 0, 255, 255);
const char* const kCannotFree = "Cannot free this surface - call surface_reset_target before calling surface_free\n";

// The window-sized render target T at level 0 of the device stack, as the frame leaves it.
class GlSurfaces : public GlGraphicsTest<32, true> {
protected:
    // The base class goes first because the steps after it need its graphics device. The target is
    // bound before the clear so that the blue lands in screen_, where it marks the pixels a test
    // has not drawn over.
    void SetUp() override
    {
        GlGraphicsTest::SetUp();
        screen_ = D3DTexture_CreateRenderTarget(kSize, kSize);
        RenderTargetStack_SetTarget(0, screen_);
        GR_SetViewport(0, 0, kSize, kSize);
        GR_Clear(kSurfaceBlue, 1.0f, 0, ClearFlag_Colour);
    }

    // Goes from the users of the textures to the textures: the surface stack is popped, the
    // surfaces are freed, and the device stack is reset before screen_ is freed, so no level still
    // refers to it. The base class comes last, as the frees before it need the device.
    void TearDown() override
    {
        while (Surface_StackDepth() > 0) Surface_PopTarget();
        GR_Surface_FreeAll();
        Surface_ResetStack();
        RenderTargetStack_Reset();
        D3DTexture_Free(screen_);
        GR_Texture_FreeAll();
        GlGraphicsTest::TearDown();
    }

    // A surface cleared to one colour.
    static int32_t Filled(int32_t width, int32_t height, uint32_t colour)
    {
        // An id of -1 asks for a new surface; an existing id would re-create that one in place.
        int32_t id = GR_Surface_Create(width, height, -1);
        EXPECT_GE(id, 0);
        // The push is matched by a pop before returning, so the helper leaves the stack as it
        // found it.
        EXPECT_TRUE(Surface_PushTarget(0, id));
        GR_Clear(colour, 1.0f, 0, ClearFlag_Colour);
        EXPECT_TRUE(Surface_PopTarget());
        return id;
    }

    // Two triangles that share the diagonal from top right to bottom left. A failed assertion
    // leaves this helper but not the calling test.
    static void Rectangle(float left, float top, float right, float bottom, uint32_t colour)
    {
        ASSERT_TRUE(AddVertices(PrimitiveKind_TriangleList, {{left, top, 0, colour},
                                                             {right, top, 0, colour},
                                                             {left, bottom, 0, colour},
                                                             {right, top, 0, colour},
                                                             {right, bottom, 0, colour},
                                                             {left, bottom, 0, colour}}));
    }

    // The surface's pixels through its read-back.
    static std::vector<uint32_t> SurfacePixels(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
    {
        std::unique_ptr<TBitmap> bitmap(GR_Surface_ReadToBitmap(id, x, y, width, height));
        std::vector<uint32_t> pixels;
        // A refused read-back gives an empty vector, which callers notice by checking the size
        // before they index into it.
        if (!bitmap) return pixels;
        uint8_t* rows = nullptr;
        int32_t stride = 0;
        bitmap->Lock(0, &rows, &stride);
        // The stride is in bytes and may differ from width * 4, so each row is found by its stride
        // and just its own pixels are copied.
        for (int32_t row = 0; row < height; ++row) {
            const auto* line = reinterpret_cast<const uint32_t*>(rows + row * stride);
            pixels.insert(pixels.end(), line, line + width);
        }
        return pixels;
    }

    std::vector<uint32_t> ScreenPixels()
    {
        uint32_t* pixels = GR_Texture_ReadPixels(screen_, 0, 0, kSize, kSize);
        std::vector<uint32_t> copy(pixels, pixels + kSize * kSize);
        // The read-back buffer is the caller's and comes from the memory manager, so it goes back
        // there once copied.
        MemoryManager_Free(pixels);
        return copy;
    }

    // Owned by the fixture: it is made directly and not through the texture table, so TearDown
    // frees it by itself.
    D3DTexture* screen_ = nullptr;
};

TEST_F(GlSurfaces, APushDrawsIntoTheSurfaceAndThePopComesBack)
{
    int32_t id = Filled(16, 8, kSurfaceRed);
    GR_SetView2D(0, 0, kSize, kSize, 0);
    // A copy, so the push below cannot change the value that the restored view is compared with.
    const ViewArea before = CurrentViewArea;
    ASSERT_TRUE(Surface_PushTarget(0, id));
    EXPECT_EQ(Surface_GetTarget(), id);
    EXPECT_EQ(GR_CurrentViewport.width, 16);
    Rectangle(0, 0, 4, 2, kGreen);  // the top-left corner in the surface's own view
    ASSERT_TRUE(Surface_PopTarget());
    EXPECT_EQ(Surface_GetTarget(), -1);
    EXPECT_EQ(GR_CurrentViewport.width, int32_t(kSize));
    EXPECT_EQ(CurrentViewArea.width, before.width);

    std::vector<uint32_t> surface = SurfacePixels(id, 0, 0, 16, 8);
    ASSERT_EQ(surface.size(), 16u * 8u);
    // The rectangle covers columns 0 to 3 and rows 0 to 1. (1, 1) lies inside it, (5, 1) to its
    // right and (1, 5) below it, so a picture stored upside down would fail the first check.
    EXPECT_EQ(surface[1 * 16 + 1], kGreen);
    EXPECT_EQ(surface[1 * 16 + 5], kSurfaceRed);
    EXPECT_EQ(surface[5 * 16 + 1], kSurfaceRed);

    // Drawn at (8, 8), the 16 by 8 surface covers columns 8 to 23 and rows 8 to 15. Screen (9, 9)
    // is then surface (1, 1), the green corner, and screen (18, 13) is surface (10, 5), still red.
    GR_Surface_DrawSimple(id, 8, 8);
    std::vector<uint32_t> screen = ScreenPixels();
    EXPECT_EQ(screen[9 * kSize + 9], kGreen);
    EXPECT_EQ(screen[13 * kSize + 18], kSurfaceRed);
    EXPECT_EQ(screen[20 * kSize + 9], kSurfaceBlue);  // below the surface's 8 rows
    EXPECT_EQ(screen[2 * kSize + 2], kSurfaceBlue);
}

TEST_F(GlSurfaces, SeventeenLevelsOfOneSurfaceAndNoMore)
{
    int32_t id = Filled(4, 4, kSurfaceRed);
    // Pushing the surface that is already the target uses up a level of the surface stack but none
    // of the device stack, so this reaches the surface stack's own limit first.
    for (int i = 0; i < kSurfaceStackLevels; ++i) ASSERT_TRUE(Surface_PushTarget(0, id)) << i;
    EXPECT_EQ(RenderTargetStack_Level(), 1);  // only the first push changed the target
    // Starts as true so that the false expected below has to come from the call.
    bool pushed = true;
    std::string printed = ErrorsOf([&] { pushed = Surface_PushTarget(0, id); });
    EXPECT_FALSE(pushed);
    // The capital S matters: the match is case-sensitive, and the message for a full device stack,
    // checked in the next test, starts with a small one.
    EXPECT_THAT(printed, HasSubstr(
        "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."));
    for (int i = 0; i < kSurfaceStackLevels; ++i) ASSERT_TRUE(Surface_PopTarget()) << i;
    EXPECT_EQ(RenderTargetStack_Level(), 0);
    bool popped = true;
    // All the levels are gone by now, so this pop has nothing to undo and must report it.
    printed = ErrorsOf([&] { popped = Surface_PopTarget(); });
    EXPECT_FALSE(popped);
    EXPECT_THAT(printed, HasSubstr("Unbalanced surface stack. you are trying to pop a surface that has not been set."));
}

TEST_F(GlSurfaces, ChangingPushesKeepTheDeviceStacksLastLevelAndStillBalance)
{
    int32_t a = Filled(4, 4, kSurfaceRed), b = Filled(4, 4, kGreen);
    int pushes = 0;
    std::string printed;
    // Alternating the two surfaces makes each push change the target and so ask for a device
    // level. The counter also steps past the push that fails, and `printed` keeps the output of
    // the last push alone.
    for (bool pushed = true; pushed && pushes < kSurfaceStackLevels; ++pushes)
        printed = ErrorsOf([&] { pushed = Surface_PushTarget(0, pushes % 2 ? b : a); });
    // With N device levels, N - 2 pushes succeed and the next one fails, which makes N - 1 calls.
    EXPECT_EQ(pushes, kRenderTargetLevels - 1);  // the last one failed
    EXPECT_THAT(printed, HasSubstr(
        "surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."));
    EXPECT_EQ(RenderTargetStack_Level(), kRenderTargetLevels - 2);  // one left for the frame's copy
    // The failed push still counts in the surface stack's depth, so a game that resets once for
    // each set stays balanced; the loop below pops that level as well.
    EXPECT_EQ(Surface_StackDepth(), pushes);
    for (int i = 0; i < pushes; ++i) ASSERT_TRUE(Surface_PopTarget()) << i;
    EXPECT_EQ(RenderTargetStack_Level(), 0);
    EXPECT_EQ(RenderTargetStack_Target(0, 0), screen_);
}

TEST_F(GlSurfaces, SlotsOutsideZeroToThreeAreRefusedSilently)
{
    int32_t id = Filled(4, 4, kSurfaceRed);
    // The nearest values on either side of the valid slots 0 to 3.
    for (int32_t slot : {4, -1}) {
        bool pushed = true;
        EXPECT_EQ(ErrorsOf([&] { pushed = Surface_PushTarget(slot, id); }), "");
        EXPECT_FALSE(pushed);
        EXPECT_EQ(Surface_GetTargetExt(slot), -1);
    }
    ASSERT_TRUE(Surface_PushTarget(2, id));  // another slot binds without a level
    EXPECT_EQ(Surface_GetTargetExt(2), id);
    EXPECT_EQ(Surface_StackDepth(), 0);
    // The device stack is still at level 0, so the surface is bound there, beside the window's
    // target in slot 0.
    EXPECT_EQ(RenderTargetStack_Target(0, 2), GR_Texture_GetNative(GR_Surface_GetTexture(id)));
}

TEST_F(GlSurfaces, ASlotSetInsideALevelWithoutADeviceLevelIsUnsetByItsPop)
{
    int32_t a = Filled(4, 4, kSurfaceRed), b = Filled(4, 4, kGreen);
    ASSERT_TRUE(Surface_PushTarget(0, a));
    ASSERT_TRUE(Surface_PushTarget(0, a));  // no device level
    // Slot 1 is set on device level 1, which the second push of `a` shares with the first.
    ASSERT_TRUE(Surface_PushTarget(1, b));
    ASSERT_TRUE(Surface_PopTarget());
    // The pop gives back no device level, so nothing on the device undoes slot 1 by itself: the
    // pop has to clear it while slot 0 keeps `a`.
    EXPECT_EQ(RenderTargetStack_Level(), 1);
    EXPECT_EQ(RenderTargetStack_Target(1, 0), GR_Texture_GetNative(GR_Surface_GetTexture(a)));
    EXPECT_EQ(RenderTargetStack_Target(1, 1), nullptr);
    EXPECT_EQ(Surface_GetTargetExt(1), -1);
    ASSERT_TRUE(Surface_PopTarget());
    EXPECT_EQ(RenderTargetStack_Level(), 0);
}

TEST_F(GlSurfaces, ResizingIsRefusedWhileBoundOrSaved)
{
    int32_t a = Filled(4, 4, kSurfaceRed), b = Filled(4, 4, kGreen);
    ASSERT_TRUE(Surface_PushTarget(0, a));
    ASSERT_TRUE(Surface_PushTarget(0, b));
    // At this point `a` is saved by the level below and `b` is the current target, so the loop
    // tries both ways of being in use.
    for (int32_t id : {a, b}) {
        bool resized = true;
        EXPECT_THAT(ErrorsOf([&] { resized = GR_Surface_Resize(id, 8, 8); }),
                    HasSubstr("Surface in use via surface_set_target(). It can not be resized until it has been "
                              "removed from the surface stack."));
        EXPECT_FALSE(resized);
    }
    ASSERT_TRUE(Surface_PopTarget());
    ASSERT_TRUE(Surface_PopTarget());
    // With both levels popped the same call succeeds, and the surface keeps its id while going
    // from 4 by 4 to 8 by 6.
    ASSERT_TRUE(GR_Surface_Resize(a, 8, 6));
    EXPECT_TRUE(GR_Surface_Exists(a));
    EXPECT_EQ(GR_Surface_GetWidth(a), 8);
    EXPECT_EQ(GR_Surface_GetHeight(a), 6);
}

TEST_F(GlSurfaces, ReadBackOutsideTheSurfaceIsZeroThere)
{
    int32_t id = Filled(16, 16, kSurfaceRed);
    std::string printed;
    std::vector<uint32_t> pixels;
    // This message is read from standard output and not through ErrorsOf.
    testing::internal::CaptureStdout();
    pixels = SurfacePixels(id, -10, -10, 20, 20);
    printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(pixels.size(), 400u);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(pixels[y * 20 + x], x < 10 || y < 10 ? 0u : kSurfaceRed) << x << "," << y;
    EXPECT_THAT(printed, HasSubstr("Trying to grab data from outside surface bounds: x = -10, y = -10, w = 20, h = 20"));
    // In each pair the other side is acceptable, so one bad side is enough for a refusal.
    for (auto [width, height] : {std::pair{0, 4}, {4, -1}, {16385, 1}, {1, 16385}})
        EXPECT_EQ(GR_Surface_ReadToBitmap(id, 0, 0, width, height), nullptr) << width << "x" << height;
}

TEST_F(GlSurfaces, FreeAllForgetsEveryIdAndNewIdsAreLarger)
{
    int32_t ids[3] = {Filled(4, 4, kSurfaceRed), Filled(4, 4, kSurfaceRed), Filled(4, 4, kSurfaceRed)};
    // Naming one of the surfaces about to go lets the test see that free-all also resets the
    // application surface's id.
    ApplicationSurfaceId = ids[1];
    ASSERT_TRUE(Surface_PushTarget(0, ids[0]));
    GR_Surface_FreeAll();
    EXPECT_EQ(Surface_StackDepth(), 0);  // the bound surface's level was popped
    EXPECT_EQ(RenderTargetStack_Level(), 0);
    EXPECT_EQ(ApplicationSurfaceId, kNoApplicationSurface);
    for (int32_t id : ids) EXPECT_FALSE(GR_Surface_Exists(id));
    // Ids go on counting after free-all, so an id the game still holds cannot come to mean a new
    // surface.
    EXPECT_GT(GR_Surface_Create(4, 4, -1), ids[2]);
}

TEST_F(GlSurfaces, EndingAGameFreesEverySurfaceAndTheNextGameCountsIdsAfresh)
{
    const int32_t ids[2] = {Filled(4, 4, kSurfaceRed), Filled(4, 4, kSurfaceRed)};
    ASSERT_TRUE(Surface_PushTarget(0, ids[1]));
    GR_Surface_EndGame();
    EXPECT_EQ(Surface_StackDepth(), 0);
    for (int32_t id : ids) EXPECT_FALSE(GR_Surface_Exists(id));
    // Ending the game restarts the count, unlike free-all, so the first two surfaces get 0 and 1
    // again.
    EXPECT_EQ(GR_Surface_Create(4, 4, -1), 0);
    EXPECT_EQ(GR_Surface_Create(4, 4, -1), 1);
}

// However a game left the stack when every surface goes (shutdown, a device reset, a display
// change), none stays a target: free-all unwinds the stack without a message, and the device
// stack is back at its base level with the frame's own target.
TEST_F(GlSurfaces, FreeAllUnwindsEveryWayTheStackCanBeLeft)
{
    struct Left {
        const char* how;
        std::vector<std::pair<int32_t, int32_t>> pushes;  // slot, which of the surfaces
    };
    const Left cases[] = {
        {"a slot other than 0 bound without a level", {{1, 0}}},
        {"every other slot bound without a level", {{1, 0}, {2, 1}, {3, 2}}},
        {"nested levels of two surfaces", {{0, 0}, {0, 1}}},
        {"one surface pushed twice", {{0, 0}, {0, 0}}},
        {"a slot bound inside a level", {{0, 0}, {2, 1}}},
        {"a slot bound without a level under levels", {{3, 2}, {0, 0}, {0, 1}, {1, 0}}},
        {"as deep as the device stack goes", {{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 0}}},
    };
    // Freeing all textures takes the surfaces' textures away too, so it has to unwind the stack
    // and drop the surfaces just as freeing all surfaces does.
    for (void (*freeAll)() : {GR_Surface_FreeAll, GR_Texture_FreeAll}) {
        for (const Left& left : cases) {
            SCOPED_TRACE(left.how);
            // Made afresh for each case, because the free-all of the round before took the earlier
            // ones.
            const int32_t ids[3] = {Filled(4, 4, kSurfaceRed), Filled(4, 4, kGreen), Filled(4, 4, kSurfaceBlue)};
            for (const auto& [slot, which] : left.pushes) ASSERT_TRUE(Surface_PushTarget(slot, ids[which]));
            const ErrorsShown shown;
            EXPECT_EQ(ErrorsOf(freeAll), "");
            EXPECT_EQ(Surface_StackDepth(), 0);
            for (int32_t slot = 0; slot < kSurfaceTargetSlots; ++slot) EXPECT_EQ(Surface_GetTargetExt(slot), -1);
            EXPECT_EQ(RenderTargetStack_Level(), 0);
            // screen_ outlives both ways of freeing, so it must be back in slot 0, with the other
            // slots of the base level empty.
            EXPECT_EQ(RenderTargetStack_Target(0, 0), screen_);
            for (int32_t slot = 1; slot < kRenderTargetSlots; ++slot) EXPECT_EQ(RenderTargetStack_Target(0, slot), nullptr);
            for (int32_t id : ids) EXPECT_FALSE(GR_Surface_Exists(id));
        }
    }
}

TEST_F(GlSurfaces, TheApplicationSurfaceKeepsItsSizeWithoutARecord)
{
    int32_t id = GR_Surface_Create(12, 10, -1);
    ApplicationSurfaceId = id;
    ASSERT_EQ(GR_Surface_Create(20, 14, id), id);  // re-created in place, as the room draw does
    // Without the second argument set, a free of the application surface's id leaves the surface
    // alive; the call with true below really frees it.
    GR_Surface_Free(id, false);
    EXPECT_TRUE(GR_Surface_Exists(id));
    GR_Surface_Free(id, true);
    EXPECT_FALSE(GR_Surface_Exists(id));
    // The id is still the application surface's, so the size of the last creation, 20 by 14, is
    // answered although the surface is gone. Its texture is not kept and reads as -1.
    EXPECT_EQ(GR_Surface_GetWidth(id), 20);
    EXPECT_EQ(GR_Surface_GetHeight(id), 14);
    EXPECT_EQ(GR_Surface_GetTexture(id), -1);
    // Cleared so that the freed id does not stay behind as the application surface for later
    // tests.
    ApplicationSurfaceId = kNoApplicationSurface;
}

// A free that would leave the surface saved below is refused before anything changes: the
// surface keeps its record, its texture and its place, and the stack's own pops bind it again.
TEST_F(GlSurfaces, ASurfaceSavedBelowIsRefusedWholeAndFreedOnceThePopsLetGo)
{
    int32_t a = Filled(4, 4, kSurfaceRed), b = Filled(4, 4, kGreen);
    // Taken before anything is pushed, to show later that the refused free neither replaced nor
    // released the GPU texture.
    D3DTexture* native = GR_Texture_GetNative(GR_Surface_GetTexture(a));
    ASSERT_TRUE(Surface_PushTarget(0, a));
    ASSERT_TRUE(Surface_PushTarget(0, b));
    const ErrorsShown shown;
    // Popping `b` would bind `a` again, so `a` cannot go yet.
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { GR_Surface_Free(a, true); }), kCannotFree));
    EXPECT_TRUE(GR_Surface_Exists(a));
    EXPECT_EQ(GR_Texture_GetNative(GR_Surface_GetTexture(a)), native);
    EXPECT_EQ(Surface_GetTarget(), b);
    ASSERT_TRUE(Surface_PopTarget());
    EXPECT_EQ(Surface_GetTarget(), a);
    EXPECT_EQ(RenderTargetStack_Target(RenderTargetStack_Level(), 0), native);
    // Now `a` is just the current target with nothing saving it, so the free succeeds silently and
    // takes its level off the stack, which brings the window's target back.
    EXPECT_EQ(ErrorsOf([&] { GR_Surface_Free(a, true); }), "");
    EXPECT_FALSE(GR_Surface_Exists(a));
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(Surface_GetTarget(), -1);
    EXPECT_EQ(RenderTargetStack_Level(), 0);
    EXPECT_EQ(RenderTargetStack_Target(0, 0), screen_);
}

// What is alive of the textures: the records with their GPU objects, the table's entries in use,
// and the device's references, which every GPU object holds.
struct TextureCounts {
    int32_t records, entries;
    uint32_t deviceReferences;
    // Compares all three counts at once, so a single EXPECT_EQ catches a leak in any of them.
    bool operator==(const TextureCounts&) const = default;
};

// Meant to be taken before the surfaces are made and again after they are freed; equal counts mean
// that nothing was left behind.
TextureCounts CountTextures()
{
    TextureCounts counts = {D3DTexture_Count(), 0, GR_D3D_Device->ReferenceCount()};
    for (int32_t id = 0; id < GR_TextureCount; ++id) counts.entries += GR_Textures[id]->inUse ? 1 : 0;
    return counts;
}

// GoogleTest finds this overload by the argument's type and uses it to print the counts when a
// comparison fails.
void PrintTo(const TextureCounts& counts, std::ostream* out)
{
    *out << counts.records << " records, " << counts.entries << " entries, " << counts.deviceReferences
         << " device references";
}

// Every slot of the device's current level holds what the surface stack says is bound there.
void ExpectDeviceFollowsTheSlots(D3DTexture* screen)
{
    for (int32_t slot = 0; slot < kSurfaceTargetSlots; ++slot) {
        const int32_t id = Surface_GetTargetExt(slot);
        // A slot without a surface falls back to the window's target if it is slot 0 and to
        // nothing otherwise.
        D3DTexture* expected = id >= 0 ? GR_Texture_GetNative(GR_Surface_GetTexture(id)) : slot == 0 ? screen : nullptr;
        EXPECT_EQ(RenderTargetStack_Target(RenderTargetStack_Level(), slot), expected) << "slot " << slot;
    }
}

// Every way a surface can be held by the stack, freed every way the runner frees one: a surface
// a pop would bind again is refused whole, with the one message, and freed once the game's own
// pops let go of it; any other is freed whole at once, the stack going on without it. Once the
// stack is unwound every texture record, entry and GPU object made for the surfaces is gone.
TEST_F(GlSurfaces, EveryWayASurfaceIsHeldFreesWholeOrIsRefusedWhole)
{
    struct Held {
        const char* how;
        std::vector<std::pair<int32_t, int32_t>> pushes;  // slot, which surface (0 is the one freed)
        // True when a pop would bind the surface again, which makes every way of freeing it a
        // refusal.
        bool saved;  // a level below saves it
    };
    // The order of the pushes decides `saved`. A surface set in slot 1 before a push to slot 0 is
    // saved by that level, while one set in slot 2 after the push belongs to the current level and
    // is not. Pushing the same surface twice also saves it, as the first pop returns to it.
    const Held cases[] = {
        {"not on the stack", {{0, 1}}, false},
        {"the target of slot 0", {{0, 0}}, false},
        {"the target of slot 0 above another", {{0, 1}, {0, 0}}, false},
        {"the target of slots 0 and 3", {{0, 0}, {3, 0}}, false},
        {"set in slot 1 without a level", {{1, 0}}, false},
        {"set in slot 2 inside another's level", {{0, 1}, {2, 0}}, false},
        {"set in slots 1 and 3 under levels of others", {{1, 0}, {3, 0}, {0, 1}, {0, 2}}, true},
        {"saved one level down", {{0, 0}, {0, 1}}, true},
        {"saved two levels down", {{0, 0}, {0, 1}, {0, 2}}, true},
        {"pushed twice", {{0, 0}, {0, 0}}, true},
        {"saved below and set in slot 1 above", {{0, 0}, {0, 1}, {1, 0}}, true},
        {"saved below and the target again above", {{0, 0}, {0, 1}, {0, 0}}, true},
    };
    struct Way {
        const char* how;
        // A plain function pointer; the lambdas below capture nothing, so they convert to it, and
        // the pointers can be compared.
        void (*free)(int32_t id);
    };
    const Way ways[] = {
        {"freed", [](int32_t id) { GR_Surface_Free(id, false); }},
        {"freed as the application surface",
            [](int32_t id) {
                // The id is set for this one call and reset after it, so the clean-up at the end
                // of the round treats the surface as an ordinary one.
                ApplicationSurfaceId = id;
                GR_Surface_Free(id, true);
                ApplicationSurfaceId = kNoApplicationSurface;
            }},
        {"its texture freed", [](int32_t id) { GR_Texture_Free(GR_Surface_GetTexture(id)); }},
    };
    const ErrorsShown shown;
    for (const Way& way : ways) {
        for (const Held& held : cases) {
            SCOPED_TRACE(std::string(way.how) + ", " + held.how);
            // Counted before the three surfaces exist, since the round has to end with exactly
            // these numbers.
            const TextureCounts before = CountTextures();
            const int32_t ids[3] = {Filled(4, 4, kSurfaceRed), Filled(4, 4, kGreen), Filled(4, 4, kSurfaceRed)};
            const int32_t texture = GR_Surface_GetTexture(ids[0]);
            D3DTexture* native = GR_Texture_GetNative(texture);
            for (const auto& [slot, which] : held.pushes) ASSERT_TRUE(Surface_PushTarget(slot, ids[which]));
            // Depth and slots are recorded after the pushes, so that a refused free can be shown
            // to have changed neither.
            const int depth = Surface_StackDepth();
            int32_t targets[kSurfaceTargetSlots];
            for (int32_t slot = 0; slot < kSurfaceTargetSlots; ++slot) targets[slot] = Surface_GetTargetExt(slot);

            // Freeing the texture alone leaves the surface's record to its owner, and takes the
            // surface out of no slot.
            const bool textureOnly = way.free == ways[2].free;
            // As the plain target of slot 0, for example, the surface itself can be freed, but
            // freeing its texture alone is refused.
            const bool refused = held.saved || (textureOnly && Surface_IsOnStack(ids[0]));
            const std::string printed = ErrorsOf([&] { way.free(ids[0]); });
            if (refused) {
                EXPECT_TRUE(ShowsError(printed, kCannotFree)) << printed;
                EXPECT_TRUE(GR_Surface_Exists(ids[0]));
                EXPECT_EQ(GR_Surface_GetTexture(ids[0]), texture);
                EXPECT_EQ(GR_Texture_GetNative(texture), native);
                EXPECT_EQ(Surface_StackDepth(), depth);
                for (int32_t slot = 0; slot < kSurfaceTargetSlots; ++slot) EXPECT_EQ(Surface_GetTargetExt(slot), targets[slot]);
            } else {
                EXPECT_EQ(printed, "");
                // After its texture alone was freed the surface's record still exists; the other
                // two ways remove the record as well.
                EXPECT_EQ(GR_Surface_Exists(ids[0]), textureOnly);
                EXPECT_FALSE(Surface_IsOnStack(ids[0]));
            }
            ExpectDeviceFollowsTheSlots(screen_);
            while (Surface_StackDepth() > 0) {
                EXPECT_EQ(ErrorsOf(Surface_PopTarget), "");
                // Once the surface is freed no pop may bring its id back. After a refusal the pops
                // are expected to bind it again, so the check is skipped.
                for (int32_t slot = 0; slot < kSurfaceTargetSlots && !refused; ++slot) {
                    EXPECT_NE(Surface_GetTargetExt(slot), ids[0]);
                }
                ExpectDeviceFollowsTheSlots(screen_);
            }
            EXPECT_EQ(ErrorsOf([&] {
                // The refused free is repeated now that the stack is empty and has to succeed.
                // Freeing all three ids afterwards must stay silent even where the first one is
                // already gone, and it removes the record that the texture-only way left.
                if (refused && !textureOnly) way.free(ids[0]);
                for (int32_t id : ids) GR_Surface_Free(id, false);
            }),
                "");
            for (int32_t id : ids) EXPECT_FALSE(GR_Surface_Exists(id));
            EXPECT_EQ(CountTextures(), before);
            EXPECT_EQ(RenderTargetStack_Level(), 0);
            ExpectDeviceFollowsTheSlots(screen_);
        }
    }
}

}  // namespace
