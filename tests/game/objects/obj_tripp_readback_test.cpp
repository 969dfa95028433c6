// The player as the window shows it, read back from the frame the runner drew: the hearts, each a
// frame of its own sprite pixel for pixel (the half heart at 16 times the whole hit points, so at
// x = 0 for half a point, and only when the hit points have a half; the empty half container only
// when the maximum has one), and the hit flash, which draws the player white.
#include "game/frame_readback.h"
#include "game/lab_probes.h"

#include "core/objects/global_object.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/scripts/scripts.h"
#include "game/statements.h"
#include "script/instances/instance_table.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

namespace {

constexpr int32_t FullHeart = 30;
constexpr int32_t HalfHeart = 8;
constexpr int32_t EmptyHalfHeart = 13;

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
    double maxHp;
    int32_t full;            // full hearts from the left
    bool half;               // the half heart at 16 x full
    bool emptyHalfContainer;  // the empty half container at 16 x floor(max hp)
};

class Hearts : public ReadBack, public testing::WithParamInterface<HeartsCase> {};

// Each heart's place is probed for the sprite that belongs there and for the one that does not: the
// half heart and the half container only where the hit points and the maximum have a half.
TEST_P(Hearts, ShowTheirSpritesPixels)
{
    const HeartsCase& c = GetParam();
    const int32_t wholeMax = static_cast<int32_t>(c.maxHp);
    const auto values = RunUntilCaptured(
        [&c](int32_t) {
            RValue maxHp = RValue_Real(c.maxHp);
            Variable_WriteOnTarget(ObjectIndex_Player, var_max_hp.id, ArrayIndex_None, &maxHp);
            RValue hp = RValue_Real(c.hp);
            Variable_WriteOnTarget(ObjectIndex_Player, var_hp.id, ArrayIndex_None, &hp);
        },
        [&c, wholeMax](const CapturedFrame& window, std::ostream& lines) {
            for (int32_t i = 0; i <= c.full; ++i) lines << "full" << i << "=" << ShowsAFrameOf(window, FullHeart, 1 + 16 * i, 1) << "\n";
            lines << "half=" << ShowsAFrameOf(window, HalfHeart, 16 * c.full, 1) << "\n";
            lines << "container=" << ShowsAFrameOf(window, EmptyHalfHeart, 16 * wholeMax, 1) << "\n";
        });
    for (int32_t i = 0; i < c.full; ++i) EXPECT_EQ(values.at("full" + std::to_string(i)), "1") << "heart " << i << "\n" << Output();
    EXPECT_EQ(values.at("full" + std::to_string(c.full)), "0") << "no full heart past the hit points";
    EXPECT_EQ(values.at("half"), c.half ? "1" : "0") << "the half heart at 16 x " << c.full;
    EXPECT_EQ(values.at("container"), c.emptyHalfContainer ? "1" : "0") << "the half container at 16 x " << wholeMax;
}

INSTANTIATE_TEST_SUITE_P(HitPoints, Hearts,
                         testing::Values(HeartsCase{"FiveOfFive", 5, 5, 5, false, false},
                                         HeartsCase{"FourAndAHalfOfFive", 4.5, 5, 4, true, false},
                                         HeartsCase{"AHalfOfFive", 0.5, 5, 0, true, false},
                                         HeartsCase{"FiveOfFiveAndAHalf", 5, 5.5, 5, false, true}),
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


// The shadow lies centred under the player's feet: the frame with the player against the same
// frame without it differs, in the shadow's rows, over as many pixels left of the player's x as
// right of it.
TEST_F(ReadBack, TheShadowIsCentredUnderTheFeet)
{
    constexpr int32_t CaptureFrame = 12;
    std::map<bool, CapturedFrame> frames;
    int32_t feetX = 0, shadowTop = 0;
    for (bool shown : {true, false}) {
        const auto values = RunUntilCaptured(
            [shown](int32_t frame) {
                if (frame == 1) PendingRoomCode = Room_FindByName("rm_lab");
                if (frame < 3) return;
                CInstance* player = FindInstance(ObjectIndex_Player);
                if (!shown && player != nullptr) player->flags &= ~InstanceFlag_Visible;
            },
            [](const CapturedFrame& window, std::ostream& lines) {
                CInstance* player = FindInstance(ObjectIndex_Player);
                const auto [cameraX, cameraY] = CameraPosition();
                lines << "x=" << int32_t(player->x - cameraX) << "\ny=" << int32_t(player->y - cameraY) << "\n";
                std::string pixels;
                for (uint32_t pixel : window.pixels) pixels += std::to_string(pixel & 0xFFFFFF) + ",";
                lines << "pixels=" << pixels << "\nwidth=" << window.width << "\nheight=" << window.height << "\n";
            },
            CaptureFrame);
        CapturedFrame& frame = frames[shown];
        frame.width = std::stoi(values.at("width"));
        frame.height = std::stoi(values.at("height"));
        std::stringstream list(values.at("pixels"));
        for (std::string pixel; std::getline(list, pixel, ',');) frame.pixels.push_back(uint32_t(std::stoul(pixel)));
        if (shown) feetX = std::stoi(values.at("x")), shadowTop = std::stoi(values.at("y")) + 12;
    }
    int32_t left = frames[true].width, right = -1;
    for (int32_t y = shadowTop; y < shadowTop + 5; ++y) {
        for (int32_t x = 0; x < frames[true].width; ++x) {
            if (frames[true].At(x, y) == frames[false].At(x, y)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    ASSERT_GE(right, left) << "no shadow below the player at row " << shadowTop;
    EXPECT_EQ(feetX - left, right + 1 - feetX) << "the shadow spans " << left << " to " << right << " under feet at " << feetX;
}
