/*
 * Registers a mixed group of builtins, from events and external libraries to variables, the
 * collector, the clipboard and extensions, out of two constant tables with the date builtins
 * between them. One loop handles both tables and asks a row's condition, if it has one, before
 * adding it. The conditions read the start-up settings and the runtime flag, so these must be
 * settled before registration. Since a function id is a position in the builtin table, a skipped
 * row moves every later builtin down by one.
 */
#include "shell/startup/misc_module.h"

#include "core/builtins/builtin_function_table.h"
#include "core/builtins/padded_arguments.h"
#include "core/data_image/game_header.h"
#include "core/gc/gc_builtins.h"
#include "core/runtime/startup_settings.h"
#include "draw/surfaces/gif_builtins.h"
#include "gfx/device/debug_overlay.h"
#include "script/extensions/extension_builtins.h"
#include "script/variables/variable_reflection.h"
#include "script/vm/vm_builtins.h"
#include "shell/game_builtins/debug_event.h"
#include "shell/game_builtins/event_builtins.h"
#include "shell/platform/window_clipboard_builtins.h"
#include "stdlib/dates/date_builtins.h"
#include "stdlib/debug_output/debug_output.h"

#include <cstdint>

namespace {

// One row per script-visible name. Several names may share a function: variable_instance_get and
// variable_struct_get both lead to F_VariableGet.
struct MiscBuiltin {
    const char* name;
    // Either the builtin itself or its WithArguments wrapper, which pads a short call, so that the
    // builtin can read its fixed arguments without testing how many were passed.
    BuiltinFn function;
    // Handed to the builtin table as it stands. The rows with -1, such as show_debug_message and
    // gif_open, are not padded, so those functions have to go by the count they receive.
    int32_t argumentCount;
    // Asked once, while the table is filled; a later change of the setting does not add or remove
    // the builtin. On the Steam platform the three external_ rows drop out, so window_handle, the
    // ninth row, is registered sixth.
    bool (*registered)() = nullptr;  // null: always registered
};

// Games for the Steam platform cannot load native libraries of their own.
bool WithoutSteam() { return !Startup.steamPlatform; }
// Only the newer runtime's collector takes orders from scripts, and only it records GIFs.
bool WithNewerRuntime() { return NewRuntime; }

// A builtin's index is its function id: entries keep this order, and new builtins take their
// places between them. Those that read a fixed number of arguments are padded, since calls do not
// test the registered count.
constexpr MiscBuiltin BeforeDates[] = {
    {"event_inherited", F_EventInherited, 0},
    {"event_perform", WithArguments<2, F_EventPerform>, 2},
    {"event_perform_async", WithArguments<2, F_EventPerformAsync>, 2},
    {"event_user", WithArguments<1, F_EventUser>, 1},
    {"event_perform_object", WithArguments<3, F_EventPerformObject>, 3},
    {"external_define", F_ExternalDefine, -1, WithoutSteam},
    {"external_call", F_ExternalCall, -1, WithoutSteam},
    {"external_free", F_ExternalFree, 1, WithoutSteam},
    {"window_handle", F_WindowHandle, 0},
    {"window_device", F_WindowDevice, 0},
    {"show_debug_message", F_ShowDebugMessage, -1},
    {"show_debug_message_ext", WithArguments<2, F_ShowDebugMessageExt>, 2},
    {"show_debug_overlay", WithArguments<1, F_ShowDebugOverlay>, 1},
    {"debug_event", F_DebugEvent, -1},
    {"debug_get_callstack", F_DebugGetCallstack, 0},
    {"gif_add_surface", WithArguments<3, F_GifAddSurface>, 3, WithNewerRuntime},
    {"gif_save", WithArguments<2, F_GifSave>, 2, WithNewerRuntime},
    {"gif_save_buffer", WithArguments<1, F_GifSaveBuffer>, 1, WithNewerRuntime},
    {"gif_open", F_GifOpen, -1, WithNewerRuntime},
    {"alarm_set", WithArguments<2, F_AlarmSet>, 2},
    {"alarm_get", WithArguments<1, F_AlarmGet>, 1},
    {"variable_global_exists", WithArguments<1, F_VariableGlobalExists>, 1},
    {"variable_global_get", WithArguments<1, F_VariableGlobalGet>, 1},
    {"variable_global_set", WithArguments<2, F_VariableGlobalSet>, 2},
    {"variable_instance_exists", WithArguments<2, F_VariableExists>, 2},
    {"variable_instance_get", WithArguments<2, F_VariableGet>, 2},
    {"variable_instance_set", WithArguments<3, F_VariableSet>, 3},
    {"variable_instance_get_names", WithArguments<1, F_VariableGetNames>, 1},
    {"variable_instance_names_count", WithArguments<1, F_VariableNamesCount>, 1},
    {"variable_struct_exists", WithArguments<2, F_VariableExists>, 2},
    {"variable_struct_get", WithArguments<2, F_VariableGet>, 2},
    {"variable_struct_set", WithArguments<3, F_VariableSet>, 3},
    {"variable_struct_set_pre", WithArguments<3, F_VariableStructSetPre>, 3},
    {"variable_struct_set_post", WithArguments<3, F_VariableStructSetPost>, 3},
    {"variable_struct_get_names", WithArguments<1, F_VariableGetNames>, 1},
    {"variable_struct_names_count", WithArguments<1, F_VariableNamesCount>, 1},
    {"variable_struct_remove", WithArguments<2, F_VariableStructRemove>, 2},
    {"static_get", WithArguments<1, F_StaticGet>, 1},
    {"static_set", WithArguments<2, F_StaticSet>, 2},
    {"gc_collect", F_GcCollect, 0, WithNewerRuntime},
    {"gc_enable", WithArguments<1, F_GcEnable>, 1, WithNewerRuntime},
    {"gc_is_enabled", F_GcIsEnabled, 0, WithNewerRuntime},
    {"gc_get_stats", F_GcGetStats, 0, WithNewerRuntime},
    {"gc_target_frame_time", WithArguments<1, F_GcTargetFrameTime>, 1, WithNewerRuntime},
    {"gc_get_target_frame_time", F_GcGetTargetFrameTime, 1, WithNewerRuntime},
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
};

// The date builtins come between the two tables.
constexpr MiscBuiltin AfterDates[] = {
    {"game_set_speed", WithArguments<2, F_GameSetSpeed>, 2},
    {"game_get_speed", WithArguments<1, F_GameGetSpeed>, 2},
    {"extension_exists", F_ExtensionExists, 1},
    {"extension_get_options", F_ExtensionGetOptions, 1},
    {"extension_get_option_count", F_ExtensionGetOptionCount, 1},
    {"extension_get_option_names", F_ExtensionGetOptionNames, 1},
    {"extension_get_option_value", F_ExtensionGetOptionValue, 2},
};

// A template because the two tables are arrays of different lengths and so of different types;
// taking them by reference keeps the length that the range loop needs.
void RegisterAll(const auto& table)
{
    for (const MiscBuiltin& builtin : table) {
        if (builtin.registered == nullptr || builtin.registered())
            Builtin_Register(builtin.name, builtin.function, builtin.argumentCount);
    }
}

}  // namespace

// Runs as the "Misc.." entry of the module list, so its ids follow those of the modules before it.
void MiscModule_Register()
{
    RegisterAll(BeforeDates);
    // Date rows carry no condition, so they are added directly and not through RegisterAll. Moving
    // this loop before or after both tables would renumber the builtins around it.
    for (const DateBuiltin& builtin : DateBuiltins) Builtin_Register(builtin.name, builtin.function, builtin.argumentCount);
    RegisterAll(AfterDates);
}
