// The player as the window shows it, read back from the frame the runner drew: the hearts, each a
// frame of its own sprite pixel for pixel (the half heart at 16 times the whole hit points, so at
// x = 0 for half a point), and the hit flash, which draws the player white.
#include "game/game_run.h"

#include "core/memory/memory_manager.h"
#include "core/objects/global_object.h"
#include "draw/frame/captured_frame.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/scripts/scripts.h"
#include "game/statements.h"
#include "gfx/textures/render_target_stack.h"
#include "gfx/textures/texture_table.h"
#include "gfx/textures/textured_quads.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <cstdlib>
#include <functional>
#include <map>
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

size_t WhitePixels(const CapturedFrame& window)
{
    size_t count = 0;
    for (uint32_t pixel : window.pixels) count += (pixel & 0xFFFFFF) == 0xFFFFFF;
    return count;
}

}  // namespace

class ReadBack : public GameRun {
protected:
    // Runs the game until the runner has written frame 3, and probes it: `act` after every frame
    // until then, `look` once the frame lies in the file.
    std::map<std::string, std::string> RunUntilCaptured(std::function<void()> act,
                                                        std::function<void(const CapturedFrame&, std::ostream&)> look)
    {
        const std::filesystem::path capture = folder / "frame.pam";
        std::filesystem::remove(capture);
        setenv("ZOROVE_CAPTURE_FRAME", (std::to_string(CapturedFrameNumber) + ":" + capture.string()).c_str(), 1);
        auto values = RunGame([&](int32_t frame, std::ostream& lines) {
            if (!std::filesystem::exists(capture)) {
                act();
                return frame < LastFrame;
            }
            look(ReadCapturedFrame(capture), lines);
            return false;
        });
        unsetenv("ZOROVE_CAPTURE_FRAME");
        return values;
    }
};

struct HeartsCase {
    const char* name;
    double hp;
    int32_t full;  // full hearts from the left; the half heart follows at 16 x full
};

class Hearts : public ReadBack, public testing::WithParamInterface<HeartsCase> {};

TEST_P(Hearts, ShowTheirSpritesPixels)
{
    const HeartsCase& c = GetParam();
    const auto values = RunUntilCaptured(
        [&c] {
            RValue hp = RValue_Real(c.hp);
            Variable_WriteOnTarget(ObjectIndex_Player, var_hp.id, ArrayIndex_None, &hp);
        },
        [&c](const CapturedFrame& window, std::ostream& lines) {
            for (int32_t i = 0; i <= c.full; ++i) lines << "full" << i << "=" << ShowsAFrameOf(window, FullHeart, 1 + 16 * i, 1) << "\n";
            lines << "half=" << ShowsAFrameOf(window, HalfHeart, 16 * c.full, 1) << "\n";
        });
    for (int32_t i = 0; i < c.full; ++i) EXPECT_EQ(values.at("full" + std::to_string(i)), "1") << "heart " << i << "\n" << Output();
    EXPECT_EQ(values.at("full" + std::to_string(c.full)), "0") << "no full heart past the hit points";
    EXPECT_EQ(values.at("half"), "1") << "the half heart at 16 x " << c.full;
}

INSTANTIATE_TEST_SUITE_P(HitPoints, Hearts,
                         testing::Values(HeartsCase{"FourAndAHalf", 4.5, 4}, HeartsCase{"AHalf", 0.5, 0}),
                         [](const testing::TestParamInfo<HeartsCase>& info) { return std::string(info.param.name); });

// The same frame with and without a hit of no damage on every step before it, so that the flash is
// in its first steps: they turn every opaque pixel of the player white, which draw_self alone never
// does.
TEST_F(ReadBack, TheHitFlashDrawsThePlayerWhite)
{
    std::map<bool, size_t> white;
    for (bool hit : {false, true}) {
        const auto values = RunUntilCaptured(
            [hit] {
                if (!hit) return;
                RValue damage = RValue_Real(0);
                RValue* arguments[] = {&damage};
                RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
                vsl_Script_do_player_damage(GlobalObject, GlobalObject, &result, 1, arguments);
            },
            [](const CapturedFrame& window, std::ostream& lines) { lines << "white=" << WhitePixels(window) << "\n"; });
        white[hit] = std::stoul(values.at("white"));
    }
    EXPECT_GT(white[true], white[false] + 100) << "without the hit " << white[false] << ", with it " << white[true];
}

