#include "shell/startup/misc_module.h"

#include "core/builtins/builtin_function_table.h"
#include "shell/startup/builtin_modules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Names = std::vector<std::pair<std::string, int32_t>>;

Names RegisteredNames()
{
    Names names;
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const char* name;
        BuiltinFn function;
        int32_t count;
        Function_GetEntry(i, &name, &function, &count);
        names.emplace_back(name, count);
    }
    return names;
}

const Names kMiscModule = {
    {"window_handle", 0}, {"window_device", 0}, {"show_debug_message", -1},
    {"show_debug_message_ext", 2}, {"show_debug_overlay", 1}, {"debug_get_callstack", 0},
    {"variable_global_exists", 1}, {"variable_global_get", 1}, {"variable_global_set", 2},
    {"variable_instance_exists", 2}, {"variable_instance_get", 2}, {"variable_instance_set", 3},
    {"variable_instance_get_names", 1}, {"variable_instance_names_count", 1}, {"variable_struct_exists", 2},
    {"variable_struct_get", 2}, {"variable_struct_set", 3}, {"variable_struct_set_pre", 3},
    {"variable_struct_set_post", 3}, {"variable_struct_get_names", 1}, {"variable_struct_names_count", 1},
    {"variable_struct_remove", 2}, {"static_get", 1}, {"static_set", 2},
    {"clipboard_has_text", 0}, {"clipboard_set_text", 1}, {"clipboard_get_text", 0},
};

}  // namespace

TEST(MiscModuleTest, RegistrationKeepsTheModuleOrderAndCounts)
{
    Function_FreeTable();
    MiscModule_Register();
    EXPECT_EQ(RegisteredNames(), kMiscModule);
    Function_FreeTable();
}

TEST(MiscModuleTest, EveryModuleTogetherRegistersEachMiscNameOnce)
{
    Function_FreeTable();
    InitVSLFunctions();
    const Names all = RegisteredNames();
    Function_FreeTable();
    for (const auto& [name, count] : kMiscModule) {
        int32_t seen = 0;
        for (const auto& entry : all) seen += entry.first == name;
        EXPECT_EQ(seen, 1) << name;
    }
}
