// The fog's clearing stencil: an odd square whose cells within the radius of the centre are 0.
#include "game/game_run.h"
#include "game/probe_values.h"

#include "core/objects/global_object.h"
#include "core/values/value_conversion.h"
#include "game/scripts/scripts.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

struct StencilCase {
    double radius;
    double size;
    int32_t side;           // the stencil's side
    double clearedRadius;   // the radius the stencil is cut with
};

const StencilCase stencilCases[] = {
    {7.5, 15, 15, 7.5},  // the player's own stencil
    {7.5, 14, 15, 7.5},  // an even size gains a centre cell
    {20, 15, 15, 8},     // a radius past half + 1 is cut back to it
    {2, 5, 5, 2},
};

// The stencil by the rule: 1 where the distance from the centre cell exceeds the radius.
std::string ExpectedStencil(const StencilCase& c)
{
    const int32_t half = c.side / 2;
    std::string text;
    for (int32_t y = 0; y < c.side; ++y) {
        if (y > 0) text += '/';
        for (int32_t x = 0; x < c.side; ++x) text += std::hypot(x - half, y - half) > c.clearedRadius ? '1' : '0';
    }
    return text;
}

TEST_F(GameRun, TheClearingStencilIsAnOddSquareWithTheDiscCleared)
{
    const auto values = RunGame([](int32_t, std::ostream& lines) {
        for (size_t n = 0; n < std::size(stencilCases); ++n) {
            RValue arguments[] = {RValue_Real(stencilCases[n].radius), RValue_Real(stencilCases[n].size)};
            RValue* pointers[] = {&arguments[0], &arguments[1]};
            RValue grid{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
            vsl_Script_shroud_clear_grid_setup(GlobalObject, GlobalObject, &grid, 2, pointers);
            lines << n << "=" << FogGridText(RValueToInt32(&grid)) << "\n";
        }
        return false;
    });
    for (size_t n = 0; n < std::size(stencilCases); ++n) EXPECT_EQ(values.at(std::to_string(n)), ExpectedStencil(stencilCases[n])) << n;
    const std::string& cutBack = values.at("2");
    EXPECT_EQ(std::count(cutBack.begin(), cutBack.end(), '1'), 32) << "only eight cells in each corner stay dark";
}

}  // namespace
