// The player as the window shows it, read back from the frame the runner drew: the hearts, each a
// frame of its own sprite pixel for pixel (the half heart at 16 times the whole hit points, so at
// x = 0 for half a point), and the hit flash, which draws the player white.
#include "game/frame_readback.h"

#include "core/objects/global_object.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/scripts/scripts.h"
#include "game/statements.h"

#include <map>
#include <string>

namespace {

constexpr int32_t FullHeart = 30;
constexpr int32_t HalfHeart = 8;

size_t WhitePixels(const CapturedFrame& window)
{
    size_t count = 0;
    for (uint32_t pixel : window.pixels) count += (pixel & 0xFFFFFF) == 0xFFFFFF;
    return count;
}

}  // namespace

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
        [&c](int32_t) {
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
            [hit](int32_t) {
                // The lab's darkness would grey the white.
                RValue light = Bool(false);
                Variable_WriteOnTarget(ObjectIndex_EmergencyLight, var_draw_dark.id, ArrayIndex_None, &light);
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

