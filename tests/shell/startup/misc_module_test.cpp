/*
 * Checks which builtins the misc module puts in the function table, in what order and with what
 * argument counts. One expected list serves the tests, and dropping names by prefix gives the
 * lists for the Steam platform and the older runtime. The table, Startup.steamPlatform and
 * NewRuntime outlive a test, so the tests free the table before and after their work and put back
 * the flags they change.
 */
#include "shell/startup/misc_module.h"

#include "core/builtins/builtin_function_table.h"
#include "core/data_image/game_header.h"
#include "core/runtime/startup_settings.h"
#include "shell/startup/builtin_modules.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using Names = std::vector<std::pair<std::string, int32_t>>;

// Walks the ids from 0 up, so the result keeps registration order and comparing two results checks
// names, counts and positions at once. The names are copied into std::string, which lets callers
// free the table and still use the list.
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

// Compared with == against the table, so order matters as much as content: a builtin added to,
// moved within or dropped from the module needs the same change here.
const Names kMiscModule = {
    {"event_inherited", 0}, {"event_perform", 2}, {"event_perform_async", 2}, {"event_user", 1},
    {"event_perform_object", 3}, {"external_define", -1}, {"external_call", -1}, {"external_free", 1},
    {"window_handle", 0}, {"window_device", 0}, {"show_debug_message", -1},
    {"show_debug_message_ext", 2}, {"show_debug_overlay", 1}, {"debug_event", -1}, {"debug_get_callstack", 0},
    {"gif_add_surface", 3}, {"gif_save", 2}, {"gif_save_buffer", 1}, {"gif_open", -1},
    {"alarm_set", 2}, {"alarm_get", 1}, {"variable_global_exists", 1}, {"variable_global_get", 1}, {"variable_global_set", 2},
    {"variable_instance_exists", 2}, {"variable_instance_get", 2}, {"variable_instance_set", 3},
    {"variable_instance_get_names", 1}, {"variable_instance_names_count", 1}, {"variable_struct_exists", 2},
    {"variable_struct_get", 2}, {"variable_struct_set", 3}, {"variable_struct_set_pre", 3},
    {"variable_struct_set_post", 3}, {"variable_struct_get_names", 1}, {"variable_struct_names_count", 1},
    {"variable_struct_remove", 2}, {"static_get", 1}, {"static_set", 2},
    {"gc_collect", 0}, {"gc_enable", 1}, {"gc_is_enabled", 0}, {"gc_get_stats", 0}, {"gc_target_frame_time", 1},
    {"gc_get_target_frame_time", 1},
    {"clipboard_has_text", 0}, {"clipboard_set_text", 1}, {"clipboard_get_text", 0},
    {"date_current_datetime", 0}, {"date_create_datetime", 6}, {"date_valid_datetime", 6}, {"date_inc_year", 2},
    {"date_inc_month", 2}, {"date_inc_week", 2}, {"date_inc_day", 2}, {"date_inc_hour", 2}, {"date_inc_minute", 2},
    {"date_inc_second", 2}, {"date_get_year", 1}, {"date_get_month", 1}, {"date_get_week", 1}, {"date_get_day", 1},
    {"date_get_hour", 1}, {"date_get_minute", 1}, {"date_get_second", 1}, {"date_get_weekday", 1},
    {"date_get_day_of_year", 1}, {"date_get_hour_of_year", 1}, {"date_get_minute_of_year", 1},
    {"date_get_second_of_year", 1}, {"date_year_span", 2}, {"date_month_span", 2}, {"date_week_span", 2},
    {"date_day_span", 2}, {"date_hour_span", 2}, {"date_minute_span", 2}, {"date_second_span", 2},
    {"date_compare_datetime", 2}, {"date_compare_date", 2}, {"date_compare_time", 2}, {"date_date_of", 1},
    {"date_time_of", 1}, {"date_datetime_string", 1}, {"date_date_string", 1}, {"date_time_string", 1},
    {"date_days_in_month", 1}, {"date_days_in_year", 1}, {"date_leap_year", 1}, {"date_is_today", 1},
    {"date_set_timezone", 1}, {"date_get_timezone", 0}, {"game_set_speed", 2}, {"game_get_speed", 2},
    {"extension_exists", 1}, {"extension_get_options", 1}, {"extension_get_option_count", 1},
    {"extension_get_option_names", 1}, {"extension_get_option_value", 2},
};

// The module's names without those a game's platform or runtime leaves out.
Names Without(std::initializer_list<const char*> prefixes)
{
    Names kept;
    for (const auto& entry : kMiscModule) {
        bool left = false;
        // rfind with position 0 can match only at the start of the name, so "gc_" drops
        // "gc_collect" but would keep a name with "gc_" further in. An empty prefix list keeps
        // everything.
        for (const char* prefix : prefixes) left = left || entry.first.rfind(prefix, 0) == 0;
        if (!left) kept.push_back(entry);
    }
    return kept;
}

// Registers the misc module alone into an empty table. Both flags must be set before
// MiscModule_Register, because they decide which names it adds.
Names RegisteredFor(bool steam, bool newerRuntime)
{
    const bool savedSteam = Startup.steamPlatform;
    const bool savedRuntime = NewRuntime;
    Startup.steamPlatform = steam;
    NewRuntime = newerRuntime;
    Function_FreeTable();
    MiscModule_Register();
    // Has to come before the table is freed again, or there would be nothing left to read.
    Names names = RegisteredNames();
    Function_FreeTable();
    Startup.steamPlatform = savedSteam;
    NewRuntime = savedRuntime;
    return names;
}

}  // namespace

TEST(MiscModuleTest, RegistrationKeepsTheModuleOrderAndCounts)
{
    EXPECT_EQ(RegisteredFor(false, true), kMiscModule);
    EXPECT_EQ(RegisteredFor(true, true), Without({"external_"})) << "no native functions on the Steam platform";
    // Leaves out the four "gif_" names and the six "gc_" names; the rest must close up in the same
    // order.
    EXPECT_EQ(RegisteredFor(false, false), Without({"gif_", "gc_"})) << "the older runtime records no GIF and "
                                                                        "its collector takes no orders";
}

TEST(MiscModuleTest, EveryModuleTogetherRegistersEachMiscNameOnce)
{
    const bool savedRuntime = NewRuntime;
    const bool savedSteam = Startup.steamPlatform;  // earlier tests may leave a "-steam" start behind
    // The full list is expected only with the newer runtime and without Steam; otherwise the
    // "gif_", "gc_" or "external_" names would be counted 0 times.
    NewRuntime = true;
    Startup.steamPlatform = false;
    Function_FreeTable();
    InitVSLFunctions();
    NewRuntime = savedRuntime;
    Startup.steamPlatform = savedSteam;
    const Names all = RegisteredNames();
    Function_FreeTable();
    // game_get_speed left the game module for this one.
    for (const auto& [name, count] : kMiscModule) {
        int32_t seen = 0;
        // Adds 1 for each match, so a name that a second module also registers gives 2 and a
        // missing one gives 0. Argument counts are not compared here.
        for (const auto& entry : all) seen += entry.first == name;
        EXPECT_EQ(seen, 1) << name;
    }
}

// A second game loaded in the same process finds the table still filled: its registration leaves
// every id where the first put it and adds nothing, while a freed table is filled afresh.
TEST(MiscModuleTest, ASecondRegistrationIntoTheSameTableAddsNothing)
{
    Function_FreeTable();
    InitVSLFunctions();
    const Names first = RegisteredNames();
    // No Function_FreeTable before this call: the filled table is the case under test.
    InitVSLFunctions();
    EXPECT_EQ(RegisteredNames(), first);
    Function_FreeTable();
    InitVSLFunctions();
    // Equality with the first list shows that a freed table hands out the same ids again.
    EXPECT_EQ(RegisteredNames(), first);
    Function_FreeTable();
}
