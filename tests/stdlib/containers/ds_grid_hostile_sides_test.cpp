// Grids of hostile sides, made by ds_grid_create, ds_grid_resize and ds_grid_read, against every
// grid builtin over regions and disks that reach past any grid. Every cell holds 1, so a sum
// counts the cells a walk visited: each answer is checked against the cells of a model grid that
// lie in the region, which also bounds the work, since a walk that strayed past the cells or over
// a side without cells would count wrong, crash or make the sweep take minutes.
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "stdlib/containers/ds_builtins.h"
#include "stdlib/containers/ds_grid.h"

#include "ds_test_support.h"
#include "error_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// A namespace of its own, as the names of these helpers are common in the unity build.
namespace ds_grid_sweep {

class DsGridHostileSidesTest : public DsTest {
protected:
    void SetUp() override
    {
        if (Builtin_FindIndex("ds_grid_create") < 0) Ds_RegisterBuiltins();
    }
};

RValue Call(const char* name, std::vector<RValue> args)
{
    const char* entryName;
    BuiltinFn function;
    int32_t count;
    Function_GetEntry(Builtin_FindIndex(name), &entryName, &function, &count);
    RValue result = Undef();
    CurrentBuiltinName = name;
    function(result, nullptr, nullptr, int(args.size()), args.data());
    CurrentBuiltinName = nullptr;
    return result;
}

// The number a builtin answers; NaN for anything else.
double Number(const char* name, std::vector<RValue> args)
{
    RValue result = Call(name, std::move(args));
    const double number = RValueKind(&result) == ValueKind_Number ? result.real : NAN;
    RValueFree(&result);
    return number;
}

std::vector<RValue> Joined(std::vector<RValue> head, const std::vector<RValue>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The sides a script may give, as arguments: 2^31 reaches a grid as -2^31 by the conversion to
// 32 bits, as every number argument keeps the low 32 bits of its truncation.
constexpr double kSides[] = {0, 1, -1, 3, 2147483648.0, -2147483648.0, 2147483647.0, -2147483647.0};

int32_t Low32(int64_t value) { return int32_t(uint32_t(value)); }

enum class Made { Created, Resized, Read };

const char* NameOf(Made made) { return made == Made::Created ? "created" : made == Made::Resized ? "resized" : "read"; }

// The text form of a grid of 1s, each a real record (its kind, then its eight bytes); the cells
// of a grid past the cap are left out.
std::string GridText(int32_t width, int32_t height)
{
    std::string text = "5B020000" + Hex32(width) + Hex32(height);
    const int64_t cells = width > 0 && height > 0 ? int64_t{width} * height : 0;
    for (int64_t i = 0; i < cells && cells <= kDsGridMaxCells; ++i) text += "00000000000000000000F03F";
    return text;
}

// The grid the test expects: its sizes, and whether its cells exist.
struct Model {
    int32_t width;
    int32_t height;
    bool HasCells() const { return width > 0 && height > 0; }
    bool Contains(int64_t x, int64_t y) const { return HasCells() && x >= 0 && y >= 0 && x < width && y < height; }
    int64_t Cells() const { return HasCells() ? int64_t{width} * height : 0; }
};

// Makes a grid of the sides as `made` says, every cell 1; a made grid past the cell cap is
// refused, so a created one is none and a resized or read one stays the 3 x 3 it was.
RValue MakeGrid(Made made, double width, double height, Model* model)
{
    const int32_t w = Low32(int64_t(width)), h = Low32(int64_t(height));
    const bool tooLarge = w > 0 && h > 0 && int64_t{w} * h > kDsGridMaxCells;
    *model = tooLarge ? Model{3, 3} : Model{w, h};
    RValue grid = Undef();
    ErrorsOf([&] {
        grid = Call("ds_grid_create", {Real(made == Made::Created ? width : 3), Real(made == Made::Created ? height : 3)});
        if (made == Made::Resized) Call("ds_grid_resize", {grid, Real(width), Real(height)});
        if (made == Made::Read) {
            Text text(GridText(w, h).c_str());
            Call("ds_grid_read", {grid, text.value});
        }
    });
    if (IsUndefined(grid)) return grid;
    Call("ds_grid_clear", {grid, Real(1)});
    return grid;
}

struct Rect {
    int64_t x1, y1, x2, y2;
};

// Regions as a script gives them; 2^31 becomes -2^31.
constexpr Rect kRegions[] = {
    {0, 0, 1, 1},
    {-2147483648LL, -2147483648LL, 2147483647, 2147483647},
    {2147483648LL, 2147483647, 0, 0},
    {2, 1, 1, 2},
    {-1, -1, -2147483647, -5},
};

int64_t CellsInRegion(const Model& grid, const Rect& region)
{
    const int32_t x1 = Low32(region.x1), y1 = Low32(region.y1), x2 = Low32(region.x2), y2 = Low32(region.y2);
    int64_t count = 0;
    for (int64_t x = 0; x < 3 && grid.HasCells(); ++x) {
        for (int64_t y = 0; y < 3; ++y)
            count += grid.Contains(x, y) && std::min(x1, x2) <= x && x <= std::max(x1, x2) && std::min(y1, y2) <= y && y <= std::max(y1, y2);
    }
    return count;
}

struct Disk {
    double x, y, r;
};

constexpr Disk kDisks[] = {{0, 0, 1}, {1, 1, 1e9}, {0, 0, NAN}, {2147483647.0, 0, 2}, {-2147483648.0, -2147483648.0, 1e300}};

int64_t CellsInDisk(const Model& grid, const Disk& disk)
{
    int64_t count = 0;
    for (int64_t x = 0; x < 3; ++x) {
        for (int64_t y = 0; y < 3; ++y) {
            const double dx = double(x) - disk.x, dy = double(y) - disk.y;
            count += grid.Contains(x, y) && disk.r * disk.r >= dx * dx + dy * dy;
        }
    }
    return count;
}

std::vector<RValue> RegionOf(const Rect& region)
{
    return {Real(double(region.x1)), Real(double(region.y1)), Real(double(region.x2)), Real(double(region.y2))};
}

double WholeSum(const RValue& grid) { return Number("ds_grid_get_sum", Joined({grid}, RegionOf(kRegions[1]))); }

// The statistics of one region or disk (`place`) over a grid of 1s, which holds `count` cells.
void CheckStatistics(const RValue& grid, const std::string& prefix, const std::vector<RValue>& place, int64_t count)
{
    EXPECT_EQ(Number((prefix + "sum").c_str(), Joined({grid}, place)), double(count)) << prefix << "sum";
    EXPECT_EQ(Number((prefix + "mean").c_str(), Joined({grid}, place)), count > 0 ? 1.0 : 0.0) << prefix << "mean";
    for (const char* extreme : {"max", "min"}) {
        RValue best = Call((prefix + extreme).c_str(), Joined({grid}, place));
        EXPECT_TRUE(count > 0 ? IsReal(&best, 1) : IsUndefined(best)) << prefix << extreme;
    }
}

// Each cell operation of a region or disk, and what it leaves in a cell of 1.
struct CellOp {
    const char* name;
    double argument;
    double leaves;
};

TEST_F(DsGridHostileSidesTest, EveryGridBuiltinWalksOnlyTheCellsOfItsRegion)
{
    ErrorsShown shown;
    const CellOp regionOps[] = {{"ds_grid_set_region", 5, 5}, {"ds_grid_add_region", 1, 2}, {"ds_grid_multiply_region", 3, 3}};
    const CellOp diskOps[] = {{"ds_grid_set_disk", 5, 5}, {"ds_grid_add_disk", 1, 2}, {"ds_grid_multiply_disk", 3, 3}};
    int32_t grids = 0;
    for (const Made made : {Made::Created, Made::Resized, Made::Read}) {
        for (const double width : kSides) {
            for (const double height : kSides) {
                SCOPED_TRACE(std::string(NameOf(made)) + " " + std::to_string(width) + " x " + std::to_string(height));
                Model model{};
                const RValue grid = MakeGrid(made, width, height, &model);
                if (IsUndefined(grid)) {
                    EXPECT_TRUE(made == Made::Created && model.width == 3) << "only a grid past the cap is refused";
                    continue;
                }
                ++grids;
                ASSERT_EQ(Number("ds_grid_width", {grid}), model.width);
                ASSERT_EQ(Number("ds_grid_height", {grid}), model.height);
                const double cells = double(model.Cells());
                ASSERT_EQ(WholeSum(grid), cells);

                for (const Rect& region : kRegions) {
                    SCOPED_TRACE("region " + std::to_string(region.x1) + "," + std::to_string(region.y1) + " " +
                                 std::to_string(region.x2) + "," + std::to_string(region.y2));
                    const int64_t count = CellsInRegion(model, region);
                    const std::vector<RValue> place = RegionOf(region);
                    CheckStatistics(grid, "ds_grid_get_", place, count);
                    const int32_t x1 = Low32(region.x1), y1 = Low32(region.y1), x2 = Low32(region.x2), y2 = Low32(region.y2);
                    const int32_t left = std::max(std::min(x1, x2), 0), top = std::max(std::min(y1, y2), 0);
                    EXPECT_EQ(Number("ds_grid_value_exists", Joined(Joined({grid}, place), {Real(1)})), count > 0 ? 1 : 0);
                    EXPECT_EQ(Number("ds_grid_value_x", Joined(Joined({grid}, place), {Real(1)})), count > 0 ? left : -1);
                    EXPECT_EQ(Number("ds_grid_value_y", Joined(Joined({grid}, place), {Real(1)})), count > 0 ? top : -1);
                    for (const CellOp& op : regionOps) {
                        Call(op.name, Joined(Joined({grid}, place), {Real(op.argument)}));
                        EXPECT_EQ(WholeSum(grid), cells - double(count) + double(count) * op.leaves) << op.name;
                        Call("ds_grid_clear", {grid, Real(1)});
                    }
                    // Adds both ways between this grid and a 3 x 3 grid of 1s, to the origin and
                    // to the far corners of int32. The region's clipped corner lands on the place.
                    const RValue other = Call("ds_grid_create", {Real(3), Real(3)});
                    for (const double to : {0.0, 1.0, 2147483647.0, 2147483648.0}) {
                        for (const bool into : {false, true}) {
                            const RValue& target = into ? grid : other;
                            const RValue& source = into ? other : grid;
                            const Model targetModel = into ? model : Model{3, 3}, sourceModel = into ? Model{3, 3} : model;
                            Call("ds_grid_clear", {target, Real(1)});
                            Call("ds_grid_add_grid_region", Joined(Joined({target, source}, place), {Real(to), Real(to)}));
                            int64_t added = 0;
                            for (int64_t sx = 0; sx < 3; ++sx) {
                                for (int64_t sy = 0; sy < 3; ++sy) {
                                    const bool inRegion = sx >= std::min(x1, x2) && sx <= std::max(x1, x2) && sy >= std::min(y1, y2) &&
                                                          sy <= std::max(y1, y2);
                                    const int64_t tx = sx - left + Low32(int64_t(to)), ty = sy - top + Low32(int64_t(to));
                                    added += sourceModel.Contains(sx, sy) && inRegion && targetModel.Contains(tx, ty);
                                }
                            }
                            EXPECT_EQ(WholeSum(target), double(targetModel.Cells() + added)) << "into " << (into ? "it" : "the 3 x 3") << " at " << to;
                            Call("ds_grid_clear", {target, Real(1)});
                        }
                    }
                    for (const char* name : {"ds_grid_set_grid_region", "ds_grid_multiply_grid_region"}) {
                        Call(name, Joined(Joined({grid, other}, place), {Real(0), Real(0)}));
                        Call(name, Joined(Joined({other, grid}, place), {Real(0), Real(0)}));
                        EXPECT_EQ(WholeSum(grid), cells) << name;
                        EXPECT_EQ(WholeSum(other), 9) << name;
                    }
                    Call("ds_grid_destroy", {other});
                }
                for (const Disk& disk : kDisks) {
                    SCOPED_TRACE("disk " + std::to_string(disk.x) + "," + std::to_string(disk.y) + " r " + std::to_string(disk.r));
                    const int64_t count = CellsInDisk(model, disk);
                    const std::vector<RValue> place = {Real(disk.x), Real(disk.y), Real(disk.r)};
                    CheckStatistics(grid, "ds_grid_get_disk_", place, count);
                    EXPECT_EQ(Number("ds_grid_value_disk_exists", Joined(Joined({grid}, place), {Real(1)})), count > 0 ? 1 : 0);
                    for (const char* name : {"ds_grid_value_disk_x", "ds_grid_value_disk_y"}) {
                        const double found = Number(name, Joined(Joined({grid}, place), {Real(1)}));
                        EXPECT_TRUE(count > 0 ? found >= 0 && found < 3 : found == -1) << name;
                    }
                    for (const CellOp& op : diskOps) {
                        Call(op.name, Joined(Joined({grid}, place), {Real(op.argument)}));
                        EXPECT_EQ(WholeSum(grid), cells - double(count) + double(count) * op.leaves) << op.name;
                        Call("ds_grid_clear", {grid, Real(1)});
                    }
                }

                // Single cells at the ends of int32 lie outside every grid.
                ErrorsOf([&] {
                    for (const double x : {0.0, -1.0, 2147483647.0, 2147483648.0}) {
                        for (const double y : {0.0, -1.0, 2147483647.0, 2147483648.0}) {
                            const bool inside = model.Contains(Low32(int64_t(x)), Low32(int64_t(y)));
                            RValue read = Call("ds_grid_get", {grid, Real(x), Real(y)});
                            EXPECT_TRUE(inside ? IsReal(&read, 1) : IsUndefined(read));
                            for (const char* op : {"ds_grid_set", "ds_grid_add", "ds_grid_multiply"}) Call(op, {grid, Real(x), Real(y), Real(1)});
                            for (const char* op : {"ds_grid_set_pre", "ds_grid_set_post"})
                                EXPECT_EQ(IsUndefined(Call(op, {grid, Real(x), Real(y), Real(1)})), !inside) << op;
                        }
                    }
                });
                Call("ds_grid_clear", {grid, Real(1)});

                // The whole-grid builtins: the sort and the shuffle keep every cell, the text
                // form and the copy keep the sizes and the cells.
                for (const double column : {0.0, -1.0, 2147483647.0, 2147483648.0}) Call("ds_grid_sort", {grid, Real(column), Real(1)});
                Call("ds_grid_shuffle", {grid});
                EXPECT_EQ(WholeSum(grid), cells);
                RValue text = Call("ds_grid_write", {grid});
                EXPECT_EQ(TextOf(&text), GridText(model.width, model.height));
                const RValue copy = Call("ds_grid_create", {Real(1), Real(1)});
                Call("ds_grid_read", {copy, text});
                RValueFree(&text);
                EXPECT_EQ(Number("ds_grid_width", {copy}), model.width);
                EXPECT_EQ(Number("ds_grid_height", {copy}), model.height);
                EXPECT_EQ(WholeSum(copy), cells);
                Call("ds_grid_resize", {copy, Real(2), Real(2)});
                Call("ds_grid_copy", {copy, grid});
                EXPECT_EQ(Number("ds_grid_width", {copy}), model.width);
                EXPECT_EQ(Number("ds_grid_height", {copy}), model.height);
                EXPECT_EQ(WholeSum(copy), cells);
                Call("ds_grid_destroy", {copy});

                // Grown from its hostile sides, it keeps the cells both sizes share, the new ones 0.
                Call("ds_grid_resize", {grid, Real(4), Real(4)});
                EXPECT_EQ(WholeSum(grid), double(Model{std::min(model.width, 4), std::min(model.height, 4)}.Cells()));
                Call("ds_grid_destroy", {grid});
            }
        }
    }
    EXPECT_EQ(grids, 3 * 64 - 5) << "the five sizes of 2^31-1 by 1, 3 or 2^31-1 are past the cap, so not created";
}

}  // namespace ds_grid_sweep
