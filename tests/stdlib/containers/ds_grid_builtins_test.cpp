/*
 * Runs the grid builtins by name through the function table and checks their answers, printed
 * warnings, raised errors and text form. Call looks a builtin up and invokes it directly, Number
 * reads its answer as a double, and the tests chain such calls on grid handles held as reals. A
 * cell outside a live grid prints a warning, while a handle with no grid raises an error. With the
 * checks off both are silent and the access still does nothing. DsChecksEnabled and the choice of
 * accessors are shared state, so a test that changes them puts both back.
 */
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "stdlib/containers/ds_builtins.h"
#include "stdlib/containers/ds_grid_builtins.h"
#include "stdlib/containers/ds_handles.h"

#include "ds_test_support.h"
#include "error_capture.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

class DsGridBuiltinsTest : public DsTest {
protected:
    void SetUp() override
    {
        if (Builtin_FindIndex("ds_grid_create") < 0) Ds_RegisterBuiltins();
    }

    // Calls the builtin as compiled code does; the result starts undefined.
    static RValue Call(const char* name, std::initializer_list<RValue> arguments)
    {
        // The copies are bytewise and nothing here frees them: a text argument still belongs to
        // the caller, and a text result has to be released by the caller, as the round trip test
        // does.
        std::vector<RValue> args(arguments);
        const char* entryName;
        BuiltinFn function;
        int32_t count;
        // Only the function is used. The registered count is not compared with the number of
        // arguments, so a miscounted call in a test goes straight to the builtin.
        Function_GetEntry(Builtin_FindIndex(name), &entryName, &function, &count);
        RValue result = Undef();
        CurrentBuiltinName = name;
        function(result, nullptr, nullptr, int(args.size()), args.data());
        CurrentBuiltinName = nullptr;
        return result;
    }

    // Reads the real member without testing the kind, so an undefined answer goes unnoticed here.
    // Tests that expect undefined use Call and RValueKind.
    static double Number(const char* name, std::initializer_list<RValue> arguments) { return Call(name, arguments).real; }
};

}  // namespace

TEST_F(DsGridBuiltinsTest, RegistrationKeepsTheOrderAndCounts)
{
    // Each pair is a name and its registered argument count, -1 where the number of arguments
    // varies. The order matters as much as the names: a builtin inserted in the middle shifts the
    // index of those after it and fails their rows.
    const std::vector<std::pair<const char*, int32_t>> expected = {
        {"ds_set_precision", 1}, {"ds_exists", 2}, {"ds_stack_create", 0}, {"ds_stack_destroy", 1},
        {"ds_stack_clear", 1}, {"ds_stack_copy", 2}, {"ds_stack_size", 1}, {"ds_stack_empty", 1},
        {"ds_stack_push", -1}, {"ds_stack_pop", 1}, {"ds_stack_top", 1}, {"ds_stack_write", 1}, {"ds_stack_read", 2},
        {"ds_queue_create", 0}, {"ds_queue_destroy", 1}, {"ds_queue_clear", 1}, {"ds_queue_copy", 2},
        {"ds_queue_size", 1}, {"ds_queue_empty", 1}, {"ds_queue_enqueue", -1}, {"ds_queue_dequeue", 1},
        {"ds_queue_head", 1}, {"ds_queue_tail", 1}, {"ds_queue_write", 1}, {"ds_queue_read", 2},
        {"ds_list_create", 0}, {"ds_list_destroy", 1}, {"ds_list_clear", 1}, {"ds_list_copy", 2},
        {"ds_list_size", 1}, {"ds_list_empty", 1}, {"ds_list_add", -1}, {"ds_list_insert", 3},
        {"ds_list_replace", 3}, {"ds_list_delete", 2}, {"ds_list_find_index", 2}, {"ds_list_find_value", 2},
        {"ds_list_is_map", 2}, {"ds_list_is_list", 2}, {"ds_list_mark_as_list", 2}, {"ds_list_mark_as_map", 2},
        {"ds_list_sort", 2}, {"ds_list_shuffle", 1}, {"ds_list_write", 1}, {"ds_list_read", 2}, {"ds_list_set", 3},
        {"ds_list_set_post", 3}, {"ds_list_set_pre", 3}, {"ds_map_create", 0}, {"ds_map_destroy", 1},
        {"ds_map_clear", 1}, {"ds_map_copy", 2}, {"ds_map_size", 1}, {"ds_map_empty", 1}, {"ds_map_add", 3},
        {"ds_map_set", 3}, {"ds_map_set_pre", 3}, {"ds_map_set_post", 3}, {"ds_map_add_list", 3},
        {"ds_map_add_map", 3}, {"ds_map_replace", 3}, {"ds_map_replace_list", 3}, {"ds_map_replace_map", 3},
        {"ds_map_delete", 2}, {"ds_map_exists", 2}, {"ds_map_keys_to_array", -1}, {"ds_map_values_to_array", -1},
        {"ds_map_find_value", 2}, {"ds_map_is_map", 2}, {"ds_map_is_list", 2}, {"ds_map_find_previous", 2},
        {"ds_map_find_next", 2}, {"ds_map_find_first", 1}, {"ds_map_find_last", 1}, {"ds_map_write", 1},
        {"ds_map_read", 2}, {"ds_priority_create", 0}, {"ds_priority_destroy", 1}, {"ds_priority_clear", 1},
        {"ds_priority_copy", 2}, {"ds_priority_size", 1}, {"ds_priority_empty", 1}, {"ds_priority_add", 3},
        {"ds_priority_change_priority", 3}, {"ds_priority_find_priority", 2}, {"ds_priority_delete_value", 2},
        {"ds_priority_delete_min", 1}, {"ds_priority_find_min", 1}, {"ds_priority_delete_max", 1},
        {"ds_priority_find_max", 1}, {"ds_priority_write", 1}, {"ds_priority_read", 2}, {"ds_grid_create", 2}, {"ds_grid_destroy", 1}, {"ds_grid_copy", 2},
        {"ds_grid_resize", 3}, {"ds_grid_width", 1}, {"ds_grid_height", 1}, {"ds_grid_clear", 2}, {"ds_grid_set", 4},
        {"ds_grid_set_pre", 4}, {"ds_grid_set_post", 4}, {"ds_grid_add", 4}, {"ds_grid_multiply", 4},
        {"ds_grid_set_region", 6}, {"ds_grid_add_region", 6}, {"ds_grid_multiply_region", 6}, {"ds_grid_set_disk", 5},
        {"ds_grid_add_disk", 5}, {"ds_grid_multiply_disk", 5}, {"ds_grid_set_grid_region", 8},
        {"ds_grid_add_grid_region", 8}, {"ds_grid_multiply_grid_region", 8}, {"ds_grid_get", 3}, {"ds_grid_get_sum", 5},
        {"ds_grid_get_max", 5}, {"ds_grid_get_min", 5}, {"ds_grid_get_mean", 5}, {"ds_grid_get_disk_sum", 4},
        {"ds_grid_get_disk_max", 4}, {"ds_grid_get_disk_min", 4}, {"ds_grid_get_disk_mean", 4},
        {"ds_grid_value_exists", 6}, {"ds_grid_value_x", 6}, {"ds_grid_value_y", 6}, {"ds_grid_value_disk_exists", 5},
        {"ds_grid_value_disk_x", 5}, {"ds_grid_value_disk_y", 5}, {"ds_grid_shuffle", 1}, {"ds_grid_write", 1},
        {"ds_grid_read", 2}, {"ds_grid_sort", 3}};
    const int32_t first = Builtin_FindIndex("ds_set_precision");
    for (size_t i = 0; i < expected.size(); ++i) {
        const char* name;
        BuiltinFn function;
        int32_t count;
        Function_GetEntry(first + int32_t(i), &name, &function, &count);
        EXPECT_STREQ(name, expected[i].first);
        EXPECT_EQ(count, expected[i].second) << name;
    }
}

TEST_F(DsGridBuiltinsTest, CellsWarnOutsideTheGridAndAnswerSetPreAndPost)
{
    const RValue grid = Call("ds_grid_create", {Real(3), Real(2)});
    EXPECT_EQ(Number("ds_grid_width", {grid}), 3);
    EXPECT_EQ(Number("ds_grid_height", {grid}), 2);
    const std::string handle = std::to_string(int(grid.real));
    // Columns run from 0 to 2, so x = 3 is the first one outside. The warning gives the cell as
    // [x,y] and the size as [width,height].
    EXPECT_EQ(PrintedBy([&] { Call("ds_grid_set", {grid, Real(3), Real(0), Real(1)}); }),
              "Grid " + handle + ", index out of bounds writing [3,0] - size is [3,2]\n");
    RValue read = Real(5);
    EXPECT_EQ(PrintedBy([&] { read = Call("ds_grid_get", {grid, Real(0), Real(-1)}); }),
              "Grid " + handle + ", index out of bounds reading [0,-1] - size is [3,2]\n");
    EXPECT_EQ(RValueKind(&read), ValueKind_Undefined);
    Call("ds_grid_set", {grid, Real(0), Real(0), Real(1)});
    // set_post answers the value the cell had before, 1, and leaves 5 in it; set_pre below answers
    // the new value, 6.
    EXPECT_EQ(Number("ds_grid_set_post", {grid, Real(0), Real(0), Real(5)}), 1);
    EXPECT_EQ(Number("ds_grid_get", {grid, Real(0), Real(0)}), 5);
    EXPECT_EQ(Number("ds_grid_set_pre", {grid, Real(0), Real(0), Real(6)}), 6);
    // Both corners belong to the region, so 2 is added to all six cells: (0,0) goes from 6 to 8
    // and the other five from 0 to 2. The sum is 8 + 5 * 2 = 18, written below as 6 + 6 * 2.
    Call("ds_grid_add_region", {grid, Real(0), Real(0), Real(2), Real(1), Real(2)});
    EXPECT_EQ(Number("ds_grid_get_sum", {grid, Real(0), Real(0), Real(2), Real(1)}), 6 + 6 * 2);
    EXPECT_EQ(Number("ds_grid_value_x", {grid, Real(0), Real(0), Real(2), Real(1), Real(8)}), 0);
    // Radius 0 reaches no further than cell (2,1), which holds 2. The only 8 is at (0,0), so the
    // answer is 0.
    EXPECT_EQ(Number("ds_grid_value_disk_exists", {grid, Real(2), Real(1), Real(0), Real(8)}), 0);
}

TEST_F(DsGridBuiltinsTest, InvalidHandlesRaiseTheDataStructureError)
{
    ErrorsShown shown;
    const RValue grid = Call("ds_grid_create", {Real(2), Real(2)});
    const std::string missing = "Data structure with index does not exist.";
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("ds_grid_add_grid_region", {grid, Real(42), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0)}); }), missing));
    Call("ds_grid_destroy", {grid});
    RValue width = Undef();
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { width = Call("ds_grid_width", {grid}); }), missing));
    // The error does not cut the call short: the builtin still returns real 0, where width started
    // as undefined.
    EXPECT_TRUE(IsReal(&width, 0));
    EXPECT_TRUE(ShowsError(ErrorsOf([&] { Call("ds_grid_destroy", {grid}); }), missing)) << "a freed grid too";
}

TEST_F(DsGridBuiltinsTest, TheUncheckedPairStaysInsideTheGridAndSaysNothing)
{
    ErrorsShown shown;
    const RValue grid = Call("ds_grid_create", {Real(2), Real(2)});
    DsChecksEnabled = false;
    DsGrid_SelectAccessors(false);
    std::string printed = ErrorsOf([&] {
        Call("ds_grid_set", {grid, Real(1), Real(1), Real(9)});
        EXPECT_EQ(Number("ds_grid_get", {grid, Real(1), Real(1)}), 9);
        Call("ds_grid_set", {grid, Real(2), Real(0), Real(9)});
        Call("ds_grid_set", {grid, Real(-1), Real(INT32_MAX), Real(9)});
        Call("ds_grid_set", {Real(77), Real(0), Real(0), Real(9)});
        for (RValue handle : {grid, Real(77), Real(-1)}) {
            RValue read = Call("ds_grid_get", {handle, Real(5), Real(-3)});
            EXPECT_EQ(RValueKind(&read), ValueKind_Undefined);
        }
        Call("ds_grid_destroy", {grid});
        // The handle now names a destroyed grid. Cell (0,0) would have been inside it, so only the
        // handle lookup can refuse the read.
        RValue read = Call("ds_grid_get", {grid, Real(0), Real(0)});
        EXPECT_EQ(RValueKind(&read), ValueKind_Undefined);
        Call("ds_grid_set", {grid, Real(0), Real(0), Real(9)});
    });
    // Both switches are put back here, or later tests would run without the checks they expect.
    DsChecksEnabled = true;
    DsGrid_SelectAccessors(true);
    EXPECT_EQ(printed, "");
}

TEST_F(DsGridBuiltinsTest, ExistsPrecisionAndTheTextRoundTrip)
{
    const RValue grid = Call("ds_grid_create", {Real(2), Real(1)});
    EXPECT_EQ(Number("ds_exists", {grid, Real(DsKind_Grid)}), 1);
    EXPECT_EQ(Number("ds_exists", {grid, Real(DsKind_List)}), 0);
    Call("ds_set_precision", {Real(-0.5)});
    // The sign is dropped: -0.5 becomes a tolerance of 0.5.
    EXPECT_EQ(DsTolerance(), 0.5);
    Call("ds_grid_set", {grid, Real(0), Real(0), Real(5)});
    // The same number as in the cell before it but stored as an int32, so the round trip can show
    // that the kind survives and not just the value.
    Call("ds_grid_set", {grid, Real(1), Real(0), Typed(ValueKind_Int32, 5)});
    RValue text = Call("ds_grid_write", {grid});
    // The header is laid out as NoCellText builds it, here for width 2 and height 1, and the two
    // cells follow. If this literal has to change, texts written earlier may no longer read back.
    EXPECT_EQ(TextOf(&text), "5B02000002000000010000000000000000000000000014400700000005000000");
    const RValue other = Call("ds_grid_create", {Real(0), Real(0)});
    Call("ds_grid_read", {other, text});
    RValueFree(&text);
    EXPECT_EQ(Number("ds_grid_width", {other}), 2);
    const RValue cell = Call("ds_grid_get", {other, Real(1), Real(0)});
    EXPECT_EQ(RValueKind(&cell), ValueKind_Int32);
    EXPECT_EQ(cell.i32, 5);
}

namespace {

// How a grid with a side below 1 comes about: each way leaves the given sizes and no cell.
enum class Made { Created, Resized, Read };

// width and height are the sizes the grid ends up with, made picks the way there, and name labels
// the failures of that case.
struct NoCellCase {
    Made made;
    int32_t width;
    int32_t height;
    const char* name;
};

// The text form of a grid of those sizes and no cell: the version, then the width and height.
std::string NoCellText(int32_t width, int32_t height) { return "5B020000" + Hex32(width) + Hex32(height); }

}  // namespace

TEST_F(DsGridBuiltinsTest, AGridWithASideBelowOneKeepsItsSizesAndEveryBuiltinFindsNoCell)
{
    // Each route gets a negative width, a negative height and two zeros, so a test of one side
    // cannot stand in for a test of the other. Reading adds -1 x 1.
    const NoCellCase cases[] = {
        {Made::Created, -1, 2, "created -1 x 2"}, {Made::Created, 2, -1, "created 2 x -1"},
        {Made::Created, 0, 0, "created 0 x 0"},   {Made::Resized, -1, 2, "resized to -1 x 2"},
        {Made::Resized, 2, -1, "resized to 2 x -1"}, {Made::Resized, 0, 0, "resized to 0 x 0"},
        {Made::Read, -1, 2, "read as -1 x 2"},    {Made::Read, 2, -1, "read as 2 x -1"},
        {Made::Read, 0, 0, "read as 0 x 0"},      {Made::Read, -1, 1, "read as -1 x 1"},
    };
    // Checks the helper against a literal first, because it supplies both input and expected
    // output below. Numbers are written low byte first: 1 becomes 01000000, and -1 becomes
    // FFFFFFFF.
    EXPECT_EQ(NoCellText(-1, 1), "5B020000FFFFFFFF01000000");
    for (const NoCellCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A created grid gets its final sizes at once; the others start as 3 x 3 and are brought
        // down from there.
        const RValue grid = Call("ds_grid_create", {Real(entry.made == Made::Created ? entry.width : 3),
                                                    Real(entry.made == Made::Created ? entry.height : 3)});
        if (entry.made != Made::Created) {
            // A text in the middle cell gives the shrinking grid a reference to give up, not only
            // plain numbers.
            Text word("held");
            Call("ds_grid_set", {grid, Real(1), Real(1), word.value});
        }
        if (entry.made == Made::Resized) Call("ds_grid_resize", {grid, Real(entry.width), Real(entry.height)});
        if (entry.made == Made::Read) {
            Text text(NoCellText(entry.width, entry.height).c_str());
            Call("ds_grid_read", {grid, text.value});
        }
        EXPECT_EQ(Number("ds_grid_width", {grid}), entry.width);
        EXPECT_EQ(Number("ds_grid_height", {grid}), entry.height);

        // A full 2 x 2 grid of 7s beside it: nothing the empty grid does reaches it.
        const RValue full = Call("ds_grid_create", {Real(2), Real(2)});
        Call("ds_grid_clear", {full, Real(7)});
        const RValue copy = Call("ds_grid_create", {Real(3), Real(3)});
        const std::string size = "size is [" + std::to_string(entry.width) + "," + std::to_string(entry.height) + "]\n";
        const std::string prefix = "Grid " + std::to_string(int(grid.real)) + ", index out of bounds ";
        std::vector<RValue> answers;
        const std::string printed = PrintedBy([&] {
            // With 2 x -1 both x values are inside the width and only the height can refuse them;
            // with -1 x 2 both y values are inside the height and only the width can.
            for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}})
                answers.push_back(Call("ds_grid_get", {grid, Real(x), Real(y)}));
            // Five single-cell writes start here, up to set_post. Each prints one warning, and the
            // two that answer give undefined.
            Call("ds_grid_set", {grid, Real(0), Real(0), Real(5)});
            Call("ds_grid_add", {grid, Real(1), Real(0), Real(5)});
            Call("ds_grid_multiply", {grid, Real(0), Real(1), Real(5)});
            answers.push_back(Call("ds_grid_set_pre", {grid, Real(0), Real(0), Real(5)}));
            answers.push_back(Call("ds_grid_set_post", {grid, Real(0), Real(0), Real(5)}));
            Call("ds_grid_clear", {grid, Real(5)});
            // These corners lie outside on every side, yet regions and disks print no warning as
            // single cells do; they just find no cell to change.
            for (const char* name : {"ds_grid_set_region", "ds_grid_add_region", "ds_grid_multiply_region"})
                Call(name, {grid, Real(-3), Real(-3), Real(3), Real(3), Real(5)});
            for (const char* name : {"ds_grid_set_disk", "ds_grid_add_disk", "ds_grid_multiply_disk"})
                Call(name, {grid, Real(0), Real(0), Real(3), Real(5)});
            // The empty grid is first the target and then the source. In the second role nothing
            // may be written to full, which is why its 7s are read back below.
            for (const char* name : {"ds_grid_set_grid_region", "ds_grid_add_grid_region", "ds_grid_multiply_grid_region"}) {
                Call(name, {grid, full, Real(0), Real(0), Real(1), Real(1), Real(0), Real(0)});
                Call(name, {full, grid, Real(-3), Real(-3), Real(3), Real(3), Real(0), Real(0)});
            }
            // Sum and mean of no cells are 0, so the mean must not divide by the zero count. Max
            // and min have no value to give and answer undefined.
            for (const char* name : {"ds_grid_get_sum", "ds_grid_get_mean", "ds_grid_get_max", "ds_grid_get_min"})
                answers.push_back(Call(name, {grid, Real(-3), Real(-3), Real(3), Real(3)}));
            for (const char* name : {"ds_grid_get_disk_sum", "ds_grid_get_disk_mean", "ds_grid_get_disk_max", "ds_grid_get_disk_min"})
                answers.push_back(Call(name, {grid, Real(0), Real(0), Real(3)}));
            // Searches for 0, the value a fresh cell would hold. Exists answers 0 and both
            // positions answer -1.
            for (const char* name : {"ds_grid_value_exists", "ds_grid_value_x", "ds_grid_value_y"})
                answers.push_back(Call(name, {grid, Real(-3), Real(-3), Real(3), Real(3), Real(0)}));
            for (const char* name : {"ds_grid_value_disk_exists", "ds_grid_value_disk_x", "ds_grid_value_disk_y"})
                answers.push_back(Call(name, {grid, Real(0), Real(0), Real(3), Real(0)}));
            Call("ds_grid_sort", {grid, Real(0), Real(1)});
            Call("ds_grid_shuffle", {grid});
            Call("ds_grid_copy", {copy, grid});
            answers.push_back(Call("ds_grid_get", {copy, Real(0), Real(0)}));
        });
        const std::string copyPrefix = "Grid " + std::to_string(int(copy.real)) + ", index out of bounds ";
        // Ten warnings in call order: four reads, the five single-cell writes and the read from
        // copy, which already shows the copied sizes. Clear, regions, disks, sort, shuffle and the
        // copy itself add nothing.
        EXPECT_EQ(printed, prefix + "reading [0,0] - " + size + prefix + "reading [1,0] - " + size + prefix +
                               "reading [0,1] - " + size + prefix + "reading [1,1] - " + size + prefix +
                               "writing [0,0] - " + size + prefix + "writing [1,0] - " + size + prefix +
                               "writing [0,1] - " + size + prefix + "writing [0,0] - " + size + prefix +
                               "writing [0,0] - " + size + copyPrefix + "reading [0,0] - " + size);
        // Twenty-one answers in call order: four reads, set_pre and set_post, four for the region,
        // four for the disk, three for each kind of search, then the read from copy.
        const std::vector<const char*> expected = {"undefined", "undefined", "undefined", "undefined", "undefined",
                                                   "undefined", "0",         "0",         "undefined", "undefined",
                                                   "0",         "0",         "undefined", "undefined", "0",
                                                   "-1",        "-1",        "0",         "-1",        "-1",
                                                   "undefined"};
        ASSERT_EQ(answers.size(), expected.size());
        for (size_t i = 0; i < answers.size(); ++i) {
            if (std::string(expected[i]) == "undefined") EXPECT_EQ(RValueKind(&answers[i]), ValueKind_Undefined) << "answer " << i;
            else EXPECT_TRUE(IsReal(&answers[i], std::stod(expected[i]))) << "answer " << i;
        }
        for (int32_t x = 0; x < 2; ++x) {
            for (int32_t y = 0; y < 2; ++y) EXPECT_EQ(Number("ds_grid_get", {full, Real(x), Real(y)}), 7) << x << "," << y;
        }
        EXPECT_EQ(Number("ds_grid_width", {copy}), entry.width);
        EXPECT_EQ(Number("ds_grid_height", {copy}), entry.height);

        // The text form keeps the sizes, and the unchecked reads and writes find no cell either.
        RValue written = Call("ds_grid_write", {grid});
        // With no cell to write, the text ends after the height.
        EXPECT_EQ(TextOf(&written), NoCellText(entry.width, entry.height));
        RValueFree(&written);
        DsChecksEnabled = false;
        DsGrid_SelectAccessors(false);
        const std::string quiet = PrintedBy([&] {
            Call("ds_grid_set", {grid, Real(0), Real(0), Real(5)});
            const RValue read = Call("ds_grid_get", {grid, Real(0), Real(0)});
            EXPECT_EQ(RValueKind(&read), ValueKind_Undefined);
        });
        // Restored inside the loop because the next case expects warnings again.
        DsChecksEnabled = true;
        DsGrid_SelectAccessors(true);
        EXPECT_EQ(quiet, "");

        // Grown again, every cell is a fresh real 0.
        Call("ds_grid_resize", {grid, Real(2), Real(2)});
        // The calls above tried to store 5, and some grids once held a text; either one showing up
        // here would mean it outlived the cells.
        for (int32_t x = 0; x < 2; ++x) {
            for (int32_t y = 0; y < 2; ++y) {
                const RValue cell = Call("ds_grid_get", {grid, Real(x), Real(y)});
                EXPECT_TRUE(IsReal(&cell, 0)) << x << "," << y;
            }
        }
    }
}
