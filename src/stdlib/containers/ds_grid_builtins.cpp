/*
 * Adapts script calls to the grid class: a builtin converts its RValue arguments, finds the grid
 * by handle, forwards to one method and stores any answer in result. Most look the grid up through
 * GridArg and stop when it gives null, usually leaving result as the caller set it; plain get and
 * set hand the raw handle on instead. Bodies index args without looking at argc, so the count
 * given to WithArguments at registration has to cover the highest index read.
 * DsGrid_RegisterBuiltins binds the checked get and set, and DsGrid_SelectAccessors can rebind
 * those two names afterwards.
 */
#include "stdlib/containers/ds_grid_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_grid_access.h"
#include "stdlib/containers/ds_handles.h"

#include <cstring>

namespace {

// The grid a handle argument names; an invalid handle is reported and gives null. Inline in every
// builtin, because game code asks a grid's width and height on every pass of its loops.
[[gnu::always_inline]] inline CDS_Grid* GridArg(const RValue* args, int32_t i)
{
    CDS_Grid* grid = DsGrid_Find(ArgInt32(args, i));
    if (grid == nullptr) Ds_ReportInvalidHandle();
    return grid;
}

void F_DsGridCreate(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Handle 0 is a valid grid, so only a negative handle counts as failure, and then result is
    // left untouched.
    const int32_t handle = DsGrid_Create(ArgInt32(args, 0), ArgInt32(args, 1));
    if (handle >= 0) RValueSetReal(&result, handle);
}

void F_DsGridDestroy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (!DsGrid_Destroy(ArgInt32(args, 0))) Ds_ReportInvalidHandle();
}

void F_DsGridCopy(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_Grid* destination = GridArg(args, 0);
    // The source is looked up only once the destination is known to exist, so two bad handles give
    // one report. A null source then stands for either failure.
    CDS_Grid* source = destination != nullptr ? GridArg(args, 1) : nullptr;
    if (source != nullptr) destination->Assign(source);
}

void F_DsGridResize(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Grid* grid = GridArg(args, 0)) grid->Resize(ArgInt32(args, 1), ArgInt32(args, 2));
}

void F_DsGridWidthUnpadded(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CDS_Grid* grid = GridArg(args, 0);
    // An invalid handle still gives a number, 0, so a script loop bounded by the width makes no
    // pass.
    RValueSetReal(&result, grid != nullptr ? grid->width : 0);
}

void F_DsGridHeightUnpadded(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const CDS_Grid* grid = GridArg(args, 0);
    RValueSetReal(&result, grid != nullptr ? grid->height : 0);
}

void F_DsGridClear(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The fill value is passed as the script's RValue, unconverted, so it may be of any kind.
    if (CDS_Grid* grid = GridArg(args, 0)) grid->Clear(&args[1]);
}

// Skips GridArg and leaves finding the grid to DsGrid_WriteCell. The final flag is the one
// difference from F_DsGridSetUnchecked, and both read the same four arguments, so either can stand
// behind ds_grid_set.
void F_DsGridSet(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    DsGrid_WriteCell(ArgInt32(args, 0), ArgInt32(args, 1), ArgInt32(args, 2), &args[3], true);
}

void F_DsGridSetUnchecked(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    DsGrid_WriteCell(ArgInt32(args, 0), ArgInt32(args, 1), ArgInt32(args, 2), &args[3], false);
}

// Answers with the value just written, where F_DsGridSetPost answers with the one replaced: on a
// cell holding 5 that is set to 6, this gives 6 and the other gives 5.
void F_DsGridSetPre(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (grid == nullptr) return;
    const int32_t x = ArgInt32(args, 1), y = ArgInt32(args, 2);
    grid->CellOp(ArgInt32(args, 0), DsGridOp_Set, x, y, &args[3]);
    // The answer is copied from the argument, not read back from the cell. For a cell outside the
    // grid result stays untouched, though CellOp has still been called with those coordinates.
    if (grid->Contains(x, y)) RValueAssign(&result, &args[3]);
}

void F_DsGridSetPost(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (grid == nullptr) return;
    const int32_t x = ArgInt32(args, 1), y = ArgInt32(args, 2);
    // The old value has to be copied out before CellOp overwrites the cell. Contains guards Cell,
    // which is asked only for coordinates inside the grid.
    if (grid->Contains(x, y)) RValueAssign(&result, grid->Cell(x, y));
    grid->CellOp(ArgInt32(args, 0), DsGridOp_Set, x, y, &args[3]);
}

// The operation is a template argument because a builtin's signature has no room for it; each
// registration thus names its own function. CellOp receives the handle number as well, which is
// why argument 0 is read twice.
template <int32_t Op>
void F_DsGridCellOp(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Grid* grid = GridArg(args, 0)) grid->CellOp(ArgInt32(args, 0), Op, ArgInt32(args, 1), ArgInt32(args, 2), &args[3]);
}

// Applies Op with one value, argument 5, to the region given by arguments 1 to 4. The four
// coordinates go on in the script's order, neither swapped nor clipped here.
template <int32_t Op>
void F_DsGridRegionOp(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Grid* grid = GridArg(args, 0))
        grid->RegionOp(Op, ArgInt32(args, 1), ArgInt32(args, 2), ArgInt32(args, 3), ArgInt32(args, 4), &args[5]);
}

template <int32_t Op>
void F_DsGridDiskOp(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Grid* grid = GridArg(args, 0)) grid->DiskOp(Op, ArgReal(args, 1), ArgReal(args, 2), ArgReal(args, 3), &args[4]);
}

// Combines cells of a second grid into the first, so it takes six integers after the two handles
// and no value. As in F_DsGridCopy, the second handle is looked up only when the first is valid.
// Nothing here stops both handles from naming the same grid.
template <int32_t Op>
void F_DsGridGridRegionOp(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_Grid* grid = GridArg(args, 0);
    CDS_Grid* source = grid != nullptr ? GridArg(args, 1) : nullptr;
    if (source == nullptr) return;
    grid->GridRegionOp(Op, source, ArgInt32(args, 2), ArgInt32(args, 3), ArgInt32(args, 4), ArgInt32(args, 5),
                       ArgInt32(args, 6), ArgInt32(args, 7));
}

void F_DsGridGet(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The handle goes on unchecked by this function; the true flag asks DsGrid_ReadCell for the
    // checked read, and F_DsGridGetUnchecked passes false.
    DsGrid_ReadCell(&result, ArgInt32(args, 0), ArgInt32(args, 1), ArgInt32(args, 2), true);
}

void F_DsGridGetUnchecked(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    DsGrid_ReadCell(&result, ArgInt32(args, 0), ArgInt32(args, 1), ArgInt32(args, 2), false);
}

enum class Statistic { Sum, Max, Min, Mean };

// One body serves four builtins; if constexpr keeps a single call in each instantiation. Sum and
// mean come back as numbers and are stored as reals, while max and min are given result to fill
// themselves.
template <Statistic Kind>
void F_DsGridStatistic(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (grid == nullptr) return;
    const int32_t x1 = ArgInt32(args, 1), y1 = ArgInt32(args, 2), x2 = ArgInt32(args, 3), y2 = ArgInt32(args, 4);
    if constexpr (Kind == Statistic::Sum) RValueSetReal(&result, grid->GetSum(x1, y1, x2, y2));
    if constexpr (Kind == Statistic::Max) grid->GetMax(&result, x1, y1, x2, y2);
    if constexpr (Kind == Statistic::Min) grid->GetMin(&result, x1, y1, x2, y2);
    if constexpr (Kind == Statistic::Mean) RValueSetReal(&result, grid->GetMean(x1, y1, x2, y2));
}

// The disk counterpart of F_DsGridStatistic, with the same split between returned numbers and a
// filled result. It takes three doubles in place of four integers, so its builtins register 4
// arguments rather than 5.
template <Statistic Kind>
void F_DsGridDiskStatistic(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (grid == nullptr) return;
    const double x = ArgReal(args, 1), y = ArgReal(args, 2), r = ArgReal(args, 3);
    if constexpr (Kind == Statistic::Sum) RValueSetReal(&result, grid->GetDiskSum(x, y, r));
    if constexpr (Kind == Statistic::Max) grid->GetDiskMax(&result, x, y, r);
    if constexpr (Kind == Statistic::Min) grid->GetDiskMin(&result, x, y, r);
    if constexpr (Kind == Statistic::Mean) RValueSetReal(&result, grid->GetDiskMean(x, y, r));
}

// Which part of one search a builtin answers with; the exists, x and y builtins run the same
// search and differ only here.
enum class Found { Exists, X, Y };

// Turns a search outcome into the one number asked for. For X and Y the found flag plays no part,
// so a script sees whatever coordinates the search left on a miss.
void SetFound(RValue& result, Found answer, bool found, int32_t x, int32_t y)
{
    if (answer == Found::Exists) RValueSetReal(&result, found ? 1 : 0);
    else RValueSetReal(&result, answer == Found::X ? x : y);
}

template <Found Answer>
void F_DsGridValue(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (grid == nullptr) return;
    // Neither coordinate has a starting value, and both are passed on whether or not the search
    // succeeds, so ValueFind has to set them on a miss too.
    int32_t x, y;
    const bool found = grid->ValueFind(ArgInt32(args, 1), ArgInt32(args, 2), ArgInt32(args, 3), ArgInt32(args, 4), &args[5], &x, &y);
    SetFound(result, Answer, found, x, y);
}

template <Found Answer>
void F_DsGridValueDisk(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (grid == nullptr) return;
    int32_t x, y;
    const bool found = grid->ValueDiskFind(ArgReal(args, 1), ArgReal(args, 2), ArgReal(args, 3), &args[4], &x, &y);
    SetFound(result, Answer, found, x, y);
}

void F_DsGridShuffle(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    if (CDS_Grid* grid = GridArg(args, 0)) grid->Shuffle();
}

void F_DsGridWrite(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (grid == nullptr) return;
    // The buffer from Write is handed to result through RValueSetStringOwned, so it is not freed
    // here. A null buffer leaves result untouched.
    if (char* text = grid->Write()) RValueSetStringOwned(&result, text, std::strlen(text));
}

void F_DsGridRead(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (grid == nullptr) return;
    const char* text = ArgString(args, 1);
    // The third argument is optional: argc is tested first, so args[2] is read only when the
    // script passed it. A two-argument call, 0 and negative numbers all give false.
    grid->Read(text, argc == 3 && ArgInt32(args, 2) > 0);
}

void F_DsGridSort(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // The script's boolean becomes a direction: true sorts with 1, false with -1, the same
    // convention CDS_List::Sort uses.
    if (CDS_Grid* grid = GridArg(args, 0)) grid->Sort(ArgInt32(args, 1), ArgBool(args, 2) ? 1 : -1);
}

}  // namespace

// Does its own argument wrapping and has external linkage, because compiled code recognises the
// builtin by this function. Registering a WithArguments instantiation in its place would bind the
// record to a different function and end the inline answers.
void F_DsGridWidth(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    WithArguments<1, F_DsGridWidthUnpadded>(result, self, other, argc, args);
}

void F_DsGridHeight(RValue& result, KWObjectBase* self, KWObjectBase* other, int argc, RValue* args)
{
    WithArguments<1, F_DsGridHeightUnpadded>(result, self, other, argc, args);
}

void DsGrid_RegisterBuiltins()
{
    // The count appears twice in an entry, for the wrapper and for the table, and the two must
    // agree. It is one more than the highest index the body reads: ds_grid_set_region reads up to
    // args[5], so it takes 6.
    Builtin_Register("ds_grid_create", WithArguments<2, F_DsGridCreate>, 2);
    Builtin_Register("ds_grid_destroy", WithArguments<1, F_DsGridDestroy>, 1);
    Builtin_Register("ds_grid_copy", WithArguments<2, F_DsGridCopy>, 2);
    Builtin_Register("ds_grid_resize", WithArguments<3, F_DsGridResize>, 3);
    // Width and height go in without WithArguments, since each applies it inside its own body.
    Builtin_Register("ds_grid_width", F_DsGridWidth, 1);
    Builtin_Register("ds_grid_height", F_DsGridHeight, 1);
    Builtin_Register("ds_grid_clear", WithArguments<2, F_DsGridClear>, 2);
    Builtin_Register("ds_grid_set", WithArguments<4, F_DsGridSet>, 4);
    Builtin_Register("ds_grid_set_pre", WithArguments<4, F_DsGridSetPre>, 4);
    Builtin_Register("ds_grid_set_post", WithArguments<4, F_DsGridSetPost>, 4);
    Builtin_Register("ds_grid_add", WithArguments<4, F_DsGridCellOp<DsGridOp_Add>>, 4);
    Builtin_Register("ds_grid_multiply", WithArguments<4, F_DsGridCellOp<DsGridOp_Multiply>>, 4);
    Builtin_Register("ds_grid_set_region", WithArguments<6, F_DsGridRegionOp<DsGridOp_Set>>, 6);
    Builtin_Register("ds_grid_add_region", WithArguments<6, F_DsGridRegionOp<DsGridOp_Add>>, 6);
    Builtin_Register("ds_grid_multiply_region", WithArguments<6, F_DsGridRegionOp<DsGridOp_Multiply>>, 6);
    Builtin_Register("ds_grid_set_disk", WithArguments<5, F_DsGridDiskOp<DsGridOp_Set>>, 5);
    Builtin_Register("ds_grid_add_disk", WithArguments<5, F_DsGridDiskOp<DsGridOp_Add>>, 5);
    Builtin_Register("ds_grid_multiply_disk", WithArguments<5, F_DsGridDiskOp<DsGridOp_Multiply>>, 5);
    Builtin_Register("ds_grid_set_grid_region", WithArguments<8, F_DsGridGridRegionOp<DsGridOp_Set>>, 8);
    Builtin_Register("ds_grid_add_grid_region", WithArguments<8, F_DsGridGridRegionOp<DsGridOp_Add>>, 8);
    Builtin_Register("ds_grid_multiply_grid_region", WithArguments<8, F_DsGridGridRegionOp<DsGridOp_Multiply>>, 8);
    Builtin_Register("ds_grid_get", WithArguments<3, F_DsGridGet>, 3);
    Builtin_Register("ds_grid_get_sum", WithArguments<5, F_DsGridStatistic<Statistic::Sum>>, 5);
    Builtin_Register("ds_grid_get_max", WithArguments<5, F_DsGridStatistic<Statistic::Max>>, 5);
    Builtin_Register("ds_grid_get_min", WithArguments<5, F_DsGridStatistic<Statistic::Min>>, 5);
    Builtin_Register("ds_grid_get_mean", WithArguments<5, F_DsGridStatistic<Statistic::Mean>>, 5);
    Builtin_Register("ds_grid_get_disk_sum", WithArguments<4, F_DsGridDiskStatistic<Statistic::Sum>>, 4);
    Builtin_Register("ds_grid_get_disk_max", WithArguments<4, F_DsGridDiskStatistic<Statistic::Max>>, 4);
    Builtin_Register("ds_grid_get_disk_min", WithArguments<4, F_DsGridDiskStatistic<Statistic::Min>>, 4);
    Builtin_Register("ds_grid_get_disk_mean", WithArguments<4, F_DsGridDiskStatistic<Statistic::Mean>>, 4);
    Builtin_Register("ds_grid_value_exists", WithArguments<6, F_DsGridValue<Found::Exists>>, 6);
    Builtin_Register("ds_grid_value_x", WithArguments<6, F_DsGridValue<Found::X>>, 6);
    Builtin_Register("ds_grid_value_y", WithArguments<6, F_DsGridValue<Found::Y>>, 6);
    Builtin_Register("ds_grid_value_disk_exists", WithArguments<5, F_DsGridValueDisk<Found::Exists>>, 5);
    Builtin_Register("ds_grid_value_disk_x", WithArguments<5, F_DsGridValueDisk<Found::X>>, 5);
    Builtin_Register("ds_grid_value_disk_y", WithArguments<5, F_DsGridValueDisk<Found::Y>>, 5);
    Builtin_Register("ds_grid_shuffle", WithArguments<1, F_DsGridShuffle>, 1);
    Builtin_Register("ds_grid_write", WithArguments<1, F_DsGridWrite>, 1);
    // Registered with the two required arguments; the optional third is found through argc in
    // F_DsGridRead.
    Builtin_Register("ds_grid_read", WithArguments<2, F_DsGridRead>, 2);
    Builtin_Register("ds_grid_sort", WithArguments<3, F_DsGridSort>, 3);
}

// Swaps only the two plain accessors. The other builtins, ds_grid_set_pre and ds_grid_set_post
// included, keep their GridArg check in both modes. The replacements take the same 3 and 4
// arguments, so calls need no change.
void DsGrid_SelectAccessors(bool checked)
{
    Function_Replace("ds_grid_get", checked ? WithArguments<3, F_DsGridGet> : WithArguments<3, F_DsGridGetUnchecked>);
    Function_Replace("ds_grid_set", checked ? WithArguments<4, F_DsGridSet> : WithArguments<4, F_DsGridSetUnchecked>);
}
