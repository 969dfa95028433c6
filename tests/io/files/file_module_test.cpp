// The file module registers its builtins in one fixed order, which gives compiled code their
// function ids: the whole run of names with their argument counts.
#include "io/files/file_module.h"

#include "core/builtins/builtin_function_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// Compares the builtin table with the expected list entry by entry, counting from wherever
// file_bin_open stands. Adding, removing or moving a name shifts the index of those behind it, so
// such a change shows up as a run of mismatches from that place on.
TEST(FileModule, RegistersItsBuiltinsInTheirFixedOrder)
{
    // Another test in the same program may have registered the module already, and FileBuiltins
    // guards its own registration in the same way.
    if (Builtin_FindIndex("file_bin_open") < 0) FileModule_Register();
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"file_bin_open", 2}, {"file_bin_rewrite", 1}, {"file_bin_close", 1}, {"file_bin_position", 1},
        {"file_bin_size", 1}, {"file_bin_seek", 2}, {"file_bin_read_byte", 1}, {"file_bin_write_byte", 2},
        {"file_text_open_from_string", 1}, {"file_text_open_read", 1}, {"file_text_open_write", 1},
        {"file_text_open_append", 1}, {"file_text_close", 1}, {"file_text_read_string", 1}, {"file_text_read_real", 1},
        {"file_text_readln", 1}, {"file_text_eof", 1}, {"file_text_eoln", 1}, {"file_text_write_string", 2},
        {"file_text_write_real", 2}, {"file_text_writeln", 1}, {"file_exists", 1}, {"file_delete", 1},
        {"file_rename", 2}, {"file_copy", 2}, {"directory_exists", 1}, {"directory_create", 1},
        {"directory_destroy", 1}, {"file_find_first", 2}, {"file_find_next", 0}, {"file_find_close", 0},
        {"file_attributes", 2}, {"filename_name", 1}, {"filename_path", 1}, {"filename_dir", 1},
        {"filename_drive", 1}, {"filename_ext", 1}, {"filename_change_ext", 2}, {"parameter_count", 0},
        {"parameter_string", 1}, {"environment_get_variable", 1}, {"ini_open_from_string", 1}, {"ini_open", 1},
        {"ini_close", 0}, {"ini_read_string", 3}, {"ini_read_real", 3}, {"ini_write_string", 3},
        {"ini_write_real", 3}, {"ini_key_exists", 2}, {"ini_section_exists", 1}, {"ini_key_delete", 2},
        {"ini_section_delete", 1}, {"http_post_string", 2}, {"http_get", 1}, {"http_get_file", 2},
        {"http_request", 4}, {"http_get_request_crossorigin", 0}, {"http_set_request_crossorigin", 1},
        {"json_encode", 1}, {"json_decode", 1}, {"json_stringify", 1}, {"json_parse", 1}, {"zip_unzip", 2},
        {"load_csv", 1},
    };
    // Only places relative to this one are checked: file_text_open_from_string, the ninth name,
    // has to stand at first + 8.
    const int32_t first = Builtin_FindIndex("file_bin_open");
    ASSERT_GE(first, 0);
    // Keeps the loop from asking for entries past the end of the table. Builtins registered after
    // load_csv are allowed.
    ASSERT_LE(first + int32_t(expected.size()), Function_Count());
    for (size_t i = 0; i < expected.size(); ++i) {
        // The starting values match no expected entry, so an entry that is not filled in fails.
        const char* name = nullptr;
        BuiltinFn function = nullptr;
        int32_t count = -1;
        Function_GetEntry(first + int32_t(i), &name, &function, &count);
        // A std::string must not be built from a null pointer, so a missing name is compared as an
        // empty one.
        EXPECT_EQ(std::string(name != nullptr ? name : ""), expected[i].first) << "at " << i;
        EXPECT_EQ(count, expected[i].second) << expected[i].first;
    }
}
