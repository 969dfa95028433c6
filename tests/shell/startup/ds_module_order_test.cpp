// The "DS.." module as a whole: every ds_* builtin in the place that gives it its id, the
// device-bound map family straight after the map family, and nothing between them.
#include "core/builtins/builtin_function_table.h"
#include "core/data_image/game_header.h"
#include "shell/startup/builtin_modules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using DsModuleEntries = std::vector<std::pair<std::string, int32_t>>;

// The expected module, written out by hand: an entry's position in the list is its offset from
// ds_set_precision, and the number is the argument count registered with it. So ds_stack_create is
// expected 2 places after ds_set_precision with count 0. A few entries, such as ds_stack_push,
// carry -1 in place of a fixed count.
const DsModuleEntries& DsModuleOrder()
{
    // Built on the first call and then shared, so the calls in the loops below cost no copy of the
    // list.
    static const DsModuleEntries order = {
    {"ds_set_precision", 1}, {"ds_exists", 2}, {"ds_stack_create", 0}, {"ds_stack_destroy", 1},
    {"ds_stack_clear", 1}, {"ds_stack_copy", 2}, {"ds_stack_size", 1}, {"ds_stack_empty", 1},
    {"ds_stack_push", -1}, {"ds_stack_pop", 1}, {"ds_stack_top", 1}, {"ds_stack_write", 1}, {"ds_stack_read", 2},
    {"ds_queue_create", 0}, {"ds_queue_destroy", 1}, {"ds_queue_clear", 1}, {"ds_queue_copy", 2},
    {"ds_queue_size", 1}, {"ds_queue_empty", 1}, {"ds_queue_enqueue", -1}, {"ds_queue_dequeue", 1},
    {"ds_queue_head", 1}, {"ds_queue_tail", 1}, {"ds_queue_write", 1}, {"ds_queue_read", 2},
    {"ds_list_create", 0}, {"ds_list_destroy", 1}, {"ds_list_clear", 1}, {"ds_list_copy", 2}, {"ds_list_size", 1},
    {"ds_list_empty", 1}, {"ds_list_add", -1}, {"ds_list_insert", 3}, {"ds_list_replace", 3},
    {"ds_list_delete", 2}, {"ds_list_find_index", 2}, {"ds_list_find_value", 2}, {"ds_list_is_map", 2},
    {"ds_list_is_list", 2}, {"ds_list_mark_as_list", 2}, {"ds_list_mark_as_map", 2}, {"ds_list_sort", 2},
    {"ds_list_shuffle", 1}, {"ds_list_write", 1}, {"ds_list_read", 2}, {"ds_list_set", 3},
    {"ds_list_set_post", 3}, {"ds_list_set_pre", 3}, {"ds_map_create", 0}, {"ds_map_destroy", 1},
    {"ds_map_clear", 1}, {"ds_map_copy", 2}, {"ds_map_size", 1}, {"ds_map_empty", 1}, {"ds_map_add", 3},
    {"ds_map_set", 3}, {"ds_map_set_pre", 3}, {"ds_map_set_post", 3}, {"ds_map_add_list", 3},
    {"ds_map_add_map", 3}, {"ds_map_replace", 3}, {"ds_map_replace_list", 3}, {"ds_map_replace_map", 3},
    {"ds_map_delete", 2}, {"ds_map_exists", 2}, {"ds_map_keys_to_array", -1}, {"ds_map_values_to_array", -1},
    {"ds_map_find_value", 2}, {"ds_map_is_map", 2}, {"ds_map_is_list", 2}, {"ds_map_find_previous", 2},
    {"ds_map_find_next", 2}, {"ds_map_find_first", 1}, {"ds_map_find_last", 1}, {"ds_map_write", 1},
    {"ds_map_read", 2}, {"ds_map_secure_save", 2}, {"ds_map_secure_load", 1}, {"ds_map_secure_load_buffer", 1},
    {"ds_map_secure_save_buffer", 2}, {"ds_priority_create", 0}, {"ds_priority_destroy", 1},
    {"ds_priority_clear", 1}, {"ds_priority_copy", 2}, {"ds_priority_size", 1}, {"ds_priority_empty", 1},
    {"ds_priority_add", 3}, {"ds_priority_change_priority", 3}, {"ds_priority_find_priority", 2},
    {"ds_priority_delete_value", 2}, {"ds_priority_delete_min", 1}, {"ds_priority_find_min", 1},
    {"ds_priority_delete_max", 1}, {"ds_priority_find_max", 1}, {"ds_priority_write", 1}, {"ds_priority_read", 2},
    {"ds_grid_create", 2}, {"ds_grid_destroy", 1}, {"ds_grid_copy", 2}, {"ds_grid_resize", 3},
    {"ds_grid_width", 1}, {"ds_grid_height", 1}, {"ds_grid_clear", 2}, {"ds_grid_set", 4}, {"ds_grid_set_pre", 4},
    {"ds_grid_set_post", 4}, {"ds_grid_add", 4}, {"ds_grid_multiply", 4}, {"ds_grid_set_region", 6},
    {"ds_grid_add_region", 6}, {"ds_grid_multiply_region", 6}, {"ds_grid_set_disk", 5}, {"ds_grid_add_disk", 5},
    {"ds_grid_multiply_disk", 5}, {"ds_grid_set_grid_region", 8}, {"ds_grid_add_grid_region", 8},
    {"ds_grid_multiply_grid_region", 8}, {"ds_grid_get", 3}, {"ds_grid_get_sum", 5}, {"ds_grid_get_max", 5},
    {"ds_grid_get_min", 5}, {"ds_grid_get_mean", 5}, {"ds_grid_get_disk_sum", 4}, {"ds_grid_get_disk_max", 4},
    {"ds_grid_get_disk_min", 4}, {"ds_grid_get_disk_mean", 4}, {"ds_grid_value_exists", 6},
    {"ds_grid_value_x", 6}, {"ds_grid_value_y", 6}, {"ds_grid_value_disk_exists", 5}, {"ds_grid_value_disk_x", 5},
    {"ds_grid_value_disk_y", 5}, {"ds_grid_shuffle", 1}, {"ds_grid_write", 1}, {"ds_grid_read", 2},
    {"ds_grid_sort", 3},
    };
    return order;
}

// The entries of the whole table from the module's first name on, as many as the module has.
DsModuleEntries RegisteredFromDsSetPrecision()
{
    // NewRuntime is shared by the whole process. It is true only while the table is being filled
    // and gets its former value back straight after, so that other tests don't see the change.
    const bool savedRuntime = NewRuntime;
    NewRuntime = true;
    // Emptied first, so that the table holds just what InitVSLFunctions registers under this
    // setting.
    Function_FreeTable();
    InitVSLFunctions();
    NewRuntime = savedRuntime;
    DsModuleEntries entries;
    // The module is found by its first name, not by a fixed index, so entries registered ahead of
    // it may come and go without upsetting this test.
    const int32_t first = Builtin_FindIndex("ds_set_precision");
    // A negative index ends the loop before it starts and gives an empty list. Otherwise it stops
    // at the end of the table or at the expected length, whichever comes first, so whatever
    // follows ds_grid_sort is not looked at.
    for (int32_t i = first; first >= 0 && i < Function_Count() && entries.size() < DsModuleOrder().size(); ++i) {
        const char* name;
        BuiltinFn function;
        int32_t count;
        Function_GetEntry(i, &name, &function, &count);
        // The pair holds its own copy of the name, so the list stays valid after the table is
        // freed below.
        entries.emplace_back(name, count);
    }
    Function_FreeTable();
    return entries;
}

}  // namespace

// Compares by position, so a builtin slipped into the module shows as well as a missing one: an
// extra entry after ds_stack_create would take offset 3, push ds_stack_destroy to 4, and make the
// comparisons fail from there on.
TEST(DsModuleOrder, EveryDsBuiltinHoldsItsPlaceWithItsCount)
{
    const DsModuleEntries registered = RegisteredFromDsSetPrecision();
    // Stops the test on a short list, as when the first name isn't found; the loop below indexes
    // both lists with the same i and relies on equal sizes.
    ASSERT_EQ(registered.size(), DsModuleOrder().size());
    for (size_t i = 0; i < registered.size(); ++i)
        EXPECT_EQ(registered[i], DsModuleOrder()[i]) << "entry " << i << " of the module";
}
