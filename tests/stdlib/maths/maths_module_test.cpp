/*
 * Pins the registered table of the maths module: each name, its position relative to the first
 * entry, and its argument count. Calls reach a builtin through its table index, so an entry added,
 * dropped or moved shifts the index of those after it. The test registers the module if needed,
 * finds where it starts, walks the entries beside a written-out list, and last compares function
 * pointers to show that alternative spellings share one implementation.
 */
#include "core/builtins/builtin_function_table.h"
#include "script/code/function_lookup.h"
#include "stdlib/maths/maths_module.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Goes from name to index to table entry and keeps just the function pointer. Two names that give
// equal pointers run the same code, which comparing names and counts could not show.
BuiltinFn FunctionOf(const char* name)
{
    const char* entryName;
    BuiltinFn function = nullptr;
    int32_t count;
    Function_GetEntry(Builtin_FindIndex(name), &entryName, &function, &count);
    return function;
}

}  // namespace

// The maths module's names, order and counts, all 178 of them.
TEST(MathsModuleTest, RegistrationKeepsTheModuleOrderAndCounts)
{
    int32_t index;
    // Another test in the same process may have registered the module already, so it is registered
    // only when one of its names cannot be found.
    if (!Function_Find("random", &index)) Maths_RegisterBuiltins();
    // A count of -1 marks a builtin that takes a varying number of arguments, as min, max and
    // string_split do. The other counts are the registered ones and can differ from what a
    // function reads: angle_difference is listed with 1 although it works on two angles.
    // Alternative spellings such as randomize and randomise are entries of their own and take up a
    // position each. A new builtin needs its row here at the place where it is registered.
    const std::vector<std::pair<const char*, int32_t>> expected = {
        {"is_bool", 1}, {"is_real", 1}, {"is_numeric", 1}, {"is_string", 1}, {"is_array", 1},
        {"is_undefined", 1}, {"is_int32", 1}, {"is_int64", 1}, {"is_ptr", 1}, {"is_vec3", 1}, {"is_vec4", 1},
        {"is_matrix", 1}, {"is_struct", 1}, {"kwAsm", 1}, {"method", 2}, {"method_get_index", 1}, {"method_get_self", 1}, {"method_call", -1}, {"is_method", 1},
        {"is_nan", 1}, {"is_infinity", 1}, {"typeof", 1}, {"instanceof", 1}, {"is_instanceof", 2}, {"array_length", 1},
        {"array_length_1d", 1}, {"array_length_2d", 2}, {"array_height_2d", 1}, {"array_get", 2}, {"array_set", 3},
        {"array_set_pre", 3}, {"array_set_post", 3}, {"array_get_2D", 2}, {"array_set_2D", 3},
        {"array_set_2D_pre", 3}, {"array_set_2D_post", 3}, {"array_equals", 2}, {"array_create", -1},
        {"array_copy", 5}, {"array_resize", 2}, {"array_push", -1}, {"array_pop", 1}, {"array_insert", -1},
        {"array_delete", 3}, {"array_sort", 2}, {"array_shuffle", -1}, {"array_shuffle_ext", -1},
        {"array_first", 1}, {"array_last", 1}, {"array_create_ext", 2}, {"array_find_index", -1}, {"array_get_index", -1},
        {"array_contains", -1}, {"array_contains_ext", -1}, {"array_any", -1}, {"array_all", -1},
        {"array_foreach", -1}, {"array_reduce", -1}, {"array_filter", -1}, {"array_filter_ext", -1},
        {"array_map", -1}, {"array_map_ext", -1}, {"array_copy_while", -1}, {"array_unique", -1},
        {"array_unique_ext", -1}, {"array_reverse", -1}, {"array_reverse_ext", -1}, {"array_concat", -1}, {"array_union", -1}, {"array_intersection", -1}, {"@@array_set_owner@@", 1}, {"random", 1},
        {"random_range", 2}, {"irandom", 1}, {"irandom_range", 2}, {"random_set_seed", 1},
        {"random_get_seed", 0}, {"randomize", 0}, {"randomise", 0}, {"abs", 1}, {"round", 1}, {"floor", 1},
        {"ceil", 1}, {"sign", 1}, {"frac", 1}, {"sqrt", 1}, {"sqr", 1}, {"exp", 1}, {"ln", 1}, {"log2", 1},
        {"log10", 1}, {"sin", 1}, {"cos", 1}, {"tan", 1}, {"arcsin", 1}, {"arccos", 1}, {"arctan", 1},
        {"arctan2", 2}, {"dsin", 1}, {"dcos", 1}, {"dtan", 1}, {"darcsin", 1}, {"darccos", 1}, {"darctan", 1},
        {"darctan2", 2}, {"degtorad", 1}, {"radtodeg", 1}, {"power", 2}, {"logn", 2}, {"min", -1}, {"max", -1},
        {"mean", -1}, {"median", -1}, {"choose", -1}, {"clamp", 3}, {"lerp", 3}, {"real", 1}, {"bool", 1},
        {"string", -1}, {"int64", 1}, {"ptr", 1}, {"string_format", 3}, {"chr", 1}, {"ansi_char", 1}, {"ord", 1}, {"string_length", 1}, {"string_pos", 2},
        {"string_pos_ext", 3}, {"string_last_pos", 2}, {"string_last_pos_ext", 3}, {"string_copy", 3},
        {"string_char_at", 2}, {"string_ord_at", 2}, {"string_byte_length", 1}, {"string_byte_at", 2},
        {"string_set_byte_at", 3}, {"string_delete", 3}, {"string_insert", 3}, {"string_lower", 1},
        {"string_upper", 1}, {"string_repeat", 2}, {"string_letters", 1}, {"string_digits", 1},
        {"string_lettersdigits", 1}, {"string_replace", 3}, {"string_replace_all", 3}, {"string_count", 2},
        {"string_hash_to_newline", 1}, {"string_ext", 2}, {"string_trim_start", 1}, {"string_trim_end", 1},
        {"string_trim", 1}, {"string_starts_with", 2}, {"string_ends_with", 2}, {"string_split", -1},
        {"string_split_ext", -1}, {"string_join", -1}, {"string_join_ext", -1}, {"string_concat", -1},
        {"string_concat_ext", -1}, {"string_foreach", -1}, {"point_distance", 4}, {"point_direction", 4},
        {"lengthdir_x", 2}, {"lengthdir_y", 2}, {"point_distance_3d", 6}, {"dot_product", 4},
        {"dot_product_normalised", 4}, {"dot_product_normalized", 4}, {"dot_product_3d", 6},
        {"dot_product_3d_normalised", 6}, {"dot_product_3d_normalized", 6}, {"math_set_epsilon", 1},
        {"math_get_epsilon", 0}, {"angle_difference", 1}, {"weak_ref_create", 1}, {"weak_ref_alive", 1},
        {"weak_ref_any_alive", -1}};
    // Checks the list above, not the table: a row lost while editing stops the test here, before
    // the remaining rows are compared with the wrong entries.
    ASSERT_EQ(expected.size(), 178u);
    // Positions are counted from the module's first entry, so whatever was registered before it
    // does not matter; the entries after it must follow without a gap.
    const int32_t first = Builtin_FindIndex("is_bool");
    for (size_t i = 0; i < expected.size(); ++i) {
        // Fresh values in each round keep an entry that was not filled in from passing with the
        // name or count of the one before.
        const char* name = nullptr;
        BuiltinFn function;
        int32_t count = 0;
        Function_GetEntry(first + int32_t(i), &name, &function, &count);
        // A missing name ends the test, because the comparisons and messages below need a real
        // string.
        ASSERT_NE(name, nullptr);
        // Compares the characters, since the two pointers come from different places. After an
        // insertion every later row fails too, so the first failure shows where the order changed.
        EXPECT_STREQ(name, expected[i].first);
        EXPECT_EQ(count, expected[i].second) << name;
    }
    // Each pair has to share one function, so that a change to one spelling cannot leave the other
    // behind.
    EXPECT_EQ(FunctionOf("randomize"), FunctionOf("randomise"));
    EXPECT_EQ(FunctionOf("array_length"), FunctionOf("array_length_1d"));
    EXPECT_EQ(FunctionOf("dot_product_normalised"), FunctionOf("dot_product_normalized"));
    EXPECT_EQ(FunctionOf("dot_product_3d_normalised"), FunctionOf("dot_product_3d_normalized"));
}
