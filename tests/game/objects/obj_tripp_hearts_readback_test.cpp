// The hearts as the window shows them: with 4.5 hit points, full hearts at (1 + 16 i, 1) for the
// first four and the half heart at x = 64, each showing a frame of its own sprite pixel for pixel,
// read back from the frame the runner drew.
#include "game/game_run.h"

#include "core/memory/memory_manager.h"
#include "draw/frame/captured_frame.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int32_t FullHeart = 30;
constexpr int32_t HalfHeart = 8;
constexpr int32_t CapturedFrameNumber = 3;
constexpr int32_t LastFrame = 60;

// Whether the window shows frame `frame` of the sprite with its top-left at (x, y): every opaque
// texel of the frame is the window's pixel there.
bool ShowsFrame(const CapturedFrame& window, int32_t sprite, int32_t frame, int32_t x, int32_t y)
{
    const TexturePageEntry* entry = Sprite_GetByIndex(sprite)->GetFrameTexture(frame).entry;
    if (entry == nullptr) return false;
    uint32_t* texels = GR_Texture_ReadPixels(GR_Texture_GetNative(entry->textureId), entry->sourceX, entry->sourceY,
                                             entry->sourceWidth, entry->sourceHeight);
    if (texels == nullptr) return false;
    bool same = true;
    for (int32_t v = 0; v < entry->sourceHeight && same; ++v) {
        for (int32_t u = 0; u < entry->sourceWidth && same; ++u) {
            const uint32_t texel = texels[v * entry->sourceWidth + u];
            if (texel >> 24 != 0xFF) continue;
            same = (window.At(x + entry->targetX + u, y + entry->targetY + v) & 0xFFFFFF) == (texel & 0xFFFFFF);
        }
    }
    MemoryManager_Free(texels);
    return same;
}

bool ShowsAFrameOf(const CapturedFrame& window, int32_t sprite, int32_t x, int32_t y)
{
    for (int32_t frame = 0; frame < Sprite_GetByIndex(sprite)->frameCount; ++frame) {
        if (ShowsFrame(window, sprite, frame, x, y)) return true;
    }
    return false;
}

}  // namespace

TEST_F(GameRun, TheHeartsShowTheirSpritesPixels)
{
    const std::filesystem::path capture = folder / "frame.pam";
    setenv("ZOROVE_CAPTURE_FRAME", (std::to_string(CapturedFrameNumber) + ":" + capture.string()).c_str(), 1);
    const auto values = RunGame([&capture](int32_t frame, std::ostream& lines) {
        if (frame == 1) {
            RValue hp = RValue_Real(4.5);
            Variable_WriteOnTarget(ObjectIndex_Player, var_hp.id, ArrayIndex_None, &hp);
        }
        if (!std::filesystem::exists(capture)) return frame < LastFrame;
        const CapturedFrame window = ReadCapturedFrame(capture);
        for (int32_t i = 0; i < 5; ++i) lines << "full" << i << "=" << ShowsAFrameOf(window, FullHeart, 1 + 16 * i, 1) << "\n";
        lines << "half=" << ShowsAFrameOf(window, HalfHeart, 64, 1) << "\n";
        return false;
    });
    unsetenv("ZOROVE_CAPTURE_FRAME");
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(values.at("full" + std::to_string(i)), "1") << "heart " << i << "\n" << Output();
    EXPECT_EQ(values.at("full4"), "0") << "4.5 hit points show four full hearts";
    EXPECT_EQ(values.at("half"), "1") << "the half heart at 16 x 4";
}
