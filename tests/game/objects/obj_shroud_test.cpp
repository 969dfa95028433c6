// The fog of war in the laboratory: the grid starts dark, a cleared disc is in view for the step
// that cleared it and seen (half dark) after, unless the fog is set to stay cleared.
#include "game/game_run.h"
#include "game/lab_probes.h"
#include "game/probe_values.h"

#include "core/objects/global_object.h"
#include "core/runtime/runner_state.h"
#include "core/values/value_conversion.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/scripts/scripts.h"
#include "game/statements.h"
#include "rooms/rooms/room.h"
#include "shell/frame/room_change.h"

#include <cmath>
#include <string>

namespace {

constexpr double Radius = 7.5;
constexpr int32_t StencilSide = 15;

// The stencil the player uses, held by the global struct as the caller of the clearing.
void GiveTheCallerAStencil()
{
    RValue arguments[] = {RValue_Real(Radius), RValue_Real(StencilSide)};
    RValue* pointers[] = {&arguments[0], &arguments[1]};
    RValue stencil{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    vsl_Script_shroud_clear_grid_setup(GlobalObject, GlobalObject, &stencil, 2, pointers);
    SetVarValue(GlobalObject, var_shroud_clear_grid, &stencil);
}

void ClearAround(double x, double y)
{
    RValue arguments[] = {RValue_Real(x), RValue_Real(y)};
    RValue* pointers[] = {&arguments[0], &arguments[1]};
    RValue result{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    vsl_Script_shroud_clear_position(GlobalObject, GlobalObject, &result, 2, pointers);
}

// A spot far from the player, so that the player's own clearing never reaches the checked cells.
void AwayFromThePlayer(double* x, double* y)
{
    RValue value{};
    ObjVar(ObjectIndex_Player, var_x, &value);
    *x = RValueToReal(&value) + 400;
    ObjVar(ObjectIndex_Player, var_y, &value);
    *y = RValueToReal(&value);
    RValueFree(&value);
}

bool InDisc(int32_t cellX, int32_t cellY, double x, double y)
{
    const int32_t centreX = int32_t(x) / FogCellSide;
    const int32_t centreY = int32_t(y) / FogCellSide;
    return std::hypot(cellX - centreX, cellY - centreY) <= Radius;
}

// The fog as the rule gives it around two spots cleared a step apart: the second disc in view,
// the rest of the first one seen (or still in view when the fog is not continuous), else dark.
// Compared on the window of cells around both discs.
void ExpectFogAfterTwoClearings(const std::map<std::string, std::string>& values, bool continuous)
{
    const double x = std::stod(values.at("x"));
    const double y = std::stod(values.at("y"));
    const double secondX = x + 3 * FogCellSide;
    const int32_t width = std::stoi(values.at("columns"));
    const std::string& grid = values.at("grid after");
    for (int32_t cellY = int32_t(y) / FogCellSide - 9; cellY <= int32_t(y) / FogCellSide + 9; ++cellY) {
        for (int32_t cellX = int32_t(x) / FogCellSide - 9; cellX <= int32_t(secondX) / FogCellSide + 9; ++cellX) {
            const char expected = InDisc(cellX, cellY, secondX, y) ? '0' : InDisc(cellX, cellY, x, y) ? (continuous ? 'h' : '0') : '1';
            ASSERT_EQ(grid[size_t(cellY) * (width + 1) + cellX], expected) << "cell " << cellX << "," << cellY;
        }
    }
}

}  // namespace

class FogRun : public GameRun {
protected:
    // Enters the laboratory, reads the fog's measures, clears a spot and the room's two corners,
    // and a step later a spot three cells to the right of the first.
    std::map<std::string, std::string> ClearTwoSpotsAStepApart(bool continuous)
    {
        static double x = 0;
        static double y = 0;
        static bool keepsFading = true;
        keepsFading = continuous;
        return RunGameInTheLab([](int32_t frame, std::ostream& lines) {
            const int32_t grid = int32_t(ObjectNumber(ObjectIndex_Shroud, var_shroud_grid));
            if (frame == 1) {
                PendingRoomCode = Room_FindByName("rm_lab");
                return true;
            }
            if (frame == 2) {
                lines << "grid_size=" << ObjectNumber(ObjectIndex_Shroud, var_grid_size) << "\n";
                lines << "clear_grid_size=" << ObjectNumber(ObjectIndex_Shroud, var_clear_grid_size) << "\n";
                lines << "fog_on=" << ObjectNumber(ObjectIndex_Shroud, var_fog_on) << "\n";
                lines << "columns=" << DsGrid_Find(grid)->width << "\n";
                lines << "rows=" << DsGrid_Find(grid)->height << "\n";
                RValue off = Bool(false);
                if (!keepsFading) Variable_WriteOnTarget(ObjectIndex_Shroud, var_continuous_fog.id, ArrayIndex_None, &off);
                GiveTheCallerAStencil();
                AwayFromThePlayer(&x, &y);
                lines << "x=" << x << "\ny=" << y << "\n";
                ClearAround(x, y);
                ClearAround(0, 0);
                ClearAround(100000, 100000);
                return true;
            }
            ClearAround(x + 3 * FogCellSide, y);
            lines << "grid after=" << FogGridText(grid) << "\n";
            return false;
        });
    }
};

namespace {

TEST_F(FogRun, TheFogStartsDarkAndAClearedDiscIsSeenAStepLater)
{
    const auto values = ClearTwoSpotsAStepApart(true);
    EXPECT_EQ(values.at("grid_size"), "16");
    EXPECT_EQ(values.at("clear_grid_size"), "15");
    EXPECT_EQ(values.at("fog_on"), "1");
    EXPECT_EQ(values.at("columns"), "88") << "the laboratory is 1408 by 768 pixels";
    EXPECT_EQ(values.at("rows"), "48");
    ExpectFogAfterTwoClearings(values, true);
    EXPECT_EQ(values.at("grid after").front(), 'h') << "the part of the corner's disc inside the room was cleared";
    EXPECT_EQ(Output().find("out of bounds"), std::string::npos) << "cells outside the grid are skipped quietly";
}

TEST_F(FogRun, WithoutContinuousFogWhatWasSeenStaysClear)
{
    ExpectFogAfterTwoClearings(ClearTwoSpotsAStepApart(false), false);
}

}  // namespace

// A room's end runs no destroy event: the fog's clean-up frees its grid, so rooms entered one after
// another keep as many grids alive as the first.
TEST_F(GameRun, RoomChangesLeaveNoFogGridBehind)
{
    std::vector<ProbeStep> steps = {Do([](std::ostream& lines) { lines << "first=" << LiveGrids() << "\n"; })};
    for (const char* room : {"rm_outside", "rm_lab", "rm_outside", "rm_lab", "rm_outside"}) {
        steps.push_back(Do([room](std::ostream&) { PendingRoomCode = Room_FindByName(room); }));
        steps.push_back(WaitFrames(3));
    }
    steps.push_back(Do([](std::ostream& lines) { lines << "last=" << LiveGrids() << "\n"; }));
    const auto values = RunGameInTheLab(StepsProbe(std::move(steps)));
    EXPECT_EQ(values.at("last"), values.at("first")) << Output();
}
