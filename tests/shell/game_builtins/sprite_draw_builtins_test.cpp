// The sprite drawing builtins on the recording device: which frame each sub-image rule draws for
// an instance whose image_index is 2.6, and the messages of sprites they cannot draw; and the
// frame the cursor sprite shows.
#include "shell/game_builtins/game_builtin_test_support.h"

#include "draw/frame/room_draw.h"
#include "gfx/support/graphics_test_support.h"
#include "gfx/textures/surfaces.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "script/instances/instance_table.h"
#include "shell/frame/room_draw_passes.h"
#include "shell/frame/tick.h"
#include "shell/game_builtins/sprite_draw_builtins.h"
#include "shell/startup/run_state.h"

#include <cstdio>
#include <functional>
#include <string>

namespace {

// Both the entries built in SetUp and the loops that hand out textures run over this count.
constexpr int32_t FrameCount = 4;

// The drawing goes to a device that only records its calls, so a test can ask whether anything was
// drawn but not how it looks. To learn which frame was used, FramesDrawn gives the one real
// texture to a single frame at a time and repeats the draw; a frame that is not the one chosen
// then leaves no draw call in the log.
class SpriteDrawBuiltins : public GameBuiltinTest {
protected:
    void SetUp() override
    {
        GameBuiltinTest::SetUp();
        GpuDevice* device = nullptr;
        GpuContext* context = nullptr;
        GpuFeatureLevel level = GpuFeatureLevel_11_0;
        ASSERT_EQ(GpuCreateDevice_Recording(nullptr, GpuDriverType_Hardware, &device, &context, &level), GpuResult_Ok);
        graphics.Start(device, context, level, 640, 480);
        GR_SetView2D(0, 0, 640, 480, 0);
        // Sixteen 32-bit values are the 4 by 4 texels. Their content does not matter, as only the
        // calls are inspected.
        const uint32_t pixels[16] = {};
        texture = GR_Texture_CreateFromData(4, 4, reinterpret_cast<const uint8_t*>(pixels), sizeof pixels);
        // The three counts must agree with the length of the array below. The sprite is marked as
        // the owner of the entries, and nothing in this fixture deletes them.
        square->frameCount = square->ownedEntryCount = square->entryCount = FrameCount;
        square->ownsEntries = true;
        square->entries = new TexturePageEntry*[FrameCount];
        for (int32_t i = 0; i < FrameCount; ++i) square->entries[i] = new TexturePageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, -1};
        self = At(Mover, 100, 100);
        // Truncating 2.6 gives frame 2 and rounding to the nearest would give 3, so the fraction
        // shows which of the two a builtin does.
        self->imageIndex = 2.6f;
    }

    void TearDown() override
    {
        // The textures are freed while the device still exists, and the base fixture goes last
        // because it was set up first.
        GR_Texture_FreeAll();
        graphics.Stop();
        GameBuiltinTest::TearDown();
    }

    // The frames, of the four, that the draw drew: each frame alone gets the texture in turn.
    std::vector<int32_t> FramesDrawn(const std::function<void()>& draw)
    {
        std::vector<int32_t> frames;
        for (int32_t frame = 0; frame < FrameCount; ++frame) {
            for (int32_t i = 0; i < FrameCount; ++i) square->entries[i]->textureId = int16_t(i == frame ? texture : -1);
            // The log is emptied for each frame, so that a draw call seen below belongs to this
            // pass.
            GpuRecording_ClearLog(GR_D3D_Device);
            testing::internal::CaptureStdout();
            draw();
            // Quads are collected before they are sent to the device. Without the flush the log
            // could miss a draw that did take place.
            VertexBuilder_Flush();
            testing::internal::GetCapturedStdout();
            bool drew = false;
            // rfind with position 0 tests whether the line starts with "Draw".
            for (const std::string& line : GpuRecording_Log(GR_D3D_Device)) drew = drew || line.rfind("Draw", 0) == 0;
            if (drew) frames.push_back(frame);
        }
        return frames;
    }

    GraphicsDevice graphics;
    int32_t texture = -1;
    CInstance* self = nullptr;
};

}  // namespace

TEST_F(SpriteDrawBuiltins, EachSubimageRuleTakesTheFrameItSays)
{
    // Frame 2 in the last column means that the instance's image_index was used, while 0 and 1
    // come from the argument. Near -1 the two rules meet: -0.999999 still counts as -1, but -0.9
    // is taken as a number and ends up at frame 0.
    const struct {
        const char* what;
        std::function<void()> draw;
        int32_t frame;
    } cases[] = {
        {"draw_sprite -1: image_index", [&] { Call("draw_sprite", self, {R(0), R(-1), R(10), R(10)}); }, 2},
        {"draw_sprite -0.999999: within the epsilon of -1",
            [&] { Call("draw_sprite", self, {R(0), R(-0.999999), R(10), R(10)}); }, 2},
        {"draw_sprite -0.9: taken as it is, the sprite's own frame",
            [&] { Call("draw_sprite", self, {R(0), R(-0.9), R(10), R(10)}); }, 0},
        {"draw_sprite_ext -1", [&] {
             Call("draw_sprite_ext", self, {R(0), R(-1), R(10), R(10), R(1), R(1), R(0), R(0xFFFFFF), R(1)});
         }, 2},
        {"draw_sprite_part -1: image_index rounded down",
            [&] { Call("draw_sprite_part", self, {R(0), R(-1), R(0), R(0), R(4), R(4), R(10), R(10)}); }, 2},
        {"draw_sprite_stretched 1", [&] { Call("draw_sprite_stretched", self, {R(0), R(1), R(0), R(0), R(8), R(8)}); }, 1},
        {"draw_self", [&] { Call("draw_self", self, {}); }, 2},
        {"the direct entry, -3: image_index truncated", [&] { DrawSpriteDirect(self, 0, -3, 10, 10); }, 2},
    };
    // The comparison is with a list of exactly one frame, so drawing nothing or drawing a second
    // frame fails as well.
    for (const auto& c : cases) EXPECT_EQ(FramesDrawn(c.draw), std::vector<int32_t>{c.frame}) << c.what;
}

TEST_F(SpriteDrawBuiltins, SpritesThatCannotBeDrawnAreReported)
{
    const ErrorsShown shown;
    const std::string missing = ErrorsOf([&] { Call("draw_sprite", self, {R(77), R(0), R(0), R(0)}); });
    EXPECT_NE(missing.find("Trying to draw non-existing sprite."), std::string::npos) << missing;
    // The fixture's sprite is relabelled in place for the next two calls, since the kind alone
    // decides the report. The bitmap kind is put back at the end, before the fixture takes the
    // sprite down.
    square->kind = SpriteKind_Vector;
    const std::string vector =
        ErrorsOf([&] { Call("draw_sprite_part", self, {R(0), R(0), R(0), R(0), R(4), R(4), R(0), R(0)}); });
    EXPECT_NE(vector.find("draw_sprite_part: not supported for vector sprites"), std::string::npos) << vector;
    square->kind = SpriteKind_Skeletal;
    const std::string skeleton =
        ErrorsOf([&] { Call("draw_sprite_general", self, {R(0), R(0), R(0), R(0), R(4), R(4), R(0), R(0), R(1), R(1),
                              R(0), R(0), R(0), R(0), R(0), R(1)}); });
    EXPECT_NE(skeleton.find("draw_sprite_general: not supported for skeleton based sprites"), std::string::npos)
        << skeleton;
    square->kind = SpriteKind_Bitmap;
}

TEST_F(SpriteDrawBuiltins, TiledBeforeAnyRoomDrawsAndReportsNothing)
{
    const ErrorsShown shown;
    CurrentRoom = nullptr;
    // Every frame gets a texture, so a missing texture cannot be the reason that nothing is drawn.
    for (int32_t i = 0; i < FrameCount; ++i) square->entries[i]->textureId = int16_t(texture);
    GpuRecording_ClearLog(GR_D3D_Device);
    EXPECT_EQ(ErrorsOf([&] { Call("draw_sprite_tiled", self, {R(0), R(0), R(0), R(0)}); }), "");
    VertexBuilder_Flush();
    for (const std::string& line : GpuRecording_Log(GR_D3D_Device)) EXPECT_NE(line.rfind("Draw", 0), 0u) << line;
    // The fixture's room is put back for whatever runs after this test.
    CurrentRoom = &room;
}

// The cursor sprite, drawn at the end of the frame, shows the frame the tick has advanced it to.
TEST_F(SpriteDrawBuiltins, TheCursorDrawsTheFrameTheTickHasReached)
{
    // The instance would otherwise be drawn with the room and add its own frame 2 to the result.
    // Hidden, it leaves the cursor as the only user of the sprite.
    self->flags &= ~InstanceFlag_Visible;
    GR_Display.swapChain = {640, 480};
    ApplicationSurfaceEnabled = false;  // the frame draws straight into the fixture's target
    RoomDrawPasses_Install();  // the frame draw reads the cursor through them
    RunVariables.cursorSprite = 0;
    FrameCounter = 5;
    // A counter of 5 over four frames wraps to frame 1, which differs both from the first frame
    // and from the instance's frame 2.
    EXPECT_EQ(FramesDrawn([] { Draw_Frame(); }), std::vector<int32_t>{5 % FrameCount});
    // These are globals shared with the other tests, so the cursor, the counter, the display and
    // the surface settings are all reset here.
    RunVariables.cursorSprite = -1;
    FrameCounter = 0;
    GR_Display = GraphicsDisplay{};
    ApplicationSurfaceEnabled = true;
    ApplicationSurfaceWidth = ApplicationSurfaceHeight = -1;
}
