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

struct MiscBuiltin {
    const char* name;
    BuiltinFn function;
    int32_t argumentCount;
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
    {"event_inherited", Event_InheritedBuiltin, 0},
    {"event_perform", WithArguments<2, Event_PerformBuiltin>, 2},
    {"event_perform_async", WithArguments<2, Event_PerformAsyncBuiltin>, 2},
    {"event_user", WithArguments<1, Event_UserBuiltin>, 1},
    {"event_perform_object", WithArguments<3, Event_PerformObjectBuiltin>, 3},
    {"external_define", External_DefineBuiltin, -1, WithoutSteam},
    {"external_call", External_CallBuiltin, -1, WithoutSteam},
    {"external_free", External_FreeBuiltin, 1, WithoutSteam},
    {"window_handle", Window_HandleBuiltin, 0},
    {"window_device", Window_DeviceBuiltin, 0},
    {"show_debug_message", Debug_ShowMessageBuiltin, -1},
    {"show_debug_message_ext", WithArguments<2, Debug_ShowMessageExtBuiltin>, 2},
    {"show_debug_overlay", WithArguments<1, DebugOverlay_ShowBuiltin>, 1},
    {"debug_event", Debug_EventBuiltin, -1},
    {"debug_get_callstack", VM_DebugGetCallstackBuiltin, 0},
    {"gif_add_surface", WithArguments<3, Gif_AddSurfaceBuiltin>, 3, WithNewerRuntime},
    {"gif_save", WithArguments<2, Gif_SaveBuiltin>, 2, WithNewerRuntime},
    {"gif_save_buffer", WithArguments<1, Gif_SaveBufferBuiltin>, 1, WithNewerRuntime},
    {"gif_open", Gif_OpenBuiltin, -1, WithNewerRuntime},
    {"alarm_set", WithArguments<2, Alarm_SetBuiltin>, 2},
    {"alarm_get", WithArguments<1, Alarm_GetBuiltin>, 1},
    {"variable_global_exists", WithArguments<1, Variable_GlobalExistsBuiltin>, 1},
    {"variable_global_get", WithArguments<1, Variable_GlobalGetBuiltin>, 1},
    {"variable_global_set", WithArguments<2, Variable_GlobalSetBuiltin>, 2},
    {"variable_instance_exists", WithArguments<2, Variable_ExistsBuiltin>, 2},
    {"variable_instance_get", WithArguments<2, Variable_GetBuiltin>, 2},
    {"variable_instance_set", WithArguments<3, Variable_SetBuiltin>, 3},
    {"variable_instance_get_names", WithArguments<1, Variable_GetNamesBuiltin>, 1},
    {"variable_instance_names_count", WithArguments<1, Variable_NamesCountBuiltin>, 1},
    {"variable_struct_exists", WithArguments<2, Variable_ExistsBuiltin>, 2},
    {"variable_struct_get", WithArguments<2, Variable_GetBuiltin>, 2},
    {"variable_struct_set", WithArguments<3, Variable_SetBuiltin>, 3},
    {"variable_struct_set_pre", WithArguments<3, Variable_SetPreBuiltin>, 3},
    {"variable_struct_set_post", WithArguments<3, Variable_SetPostBuiltin>, 3},
    {"variable_struct_get_names", WithArguments<1, Variable_GetNamesBuiltin>, 1},
    {"variable_struct_names_count", WithArguments<1, Variable_NamesCountBuiltin>, 1},
    {"variable_struct_remove", WithArguments<2, Variable_RemoveBuiltin>, 2},
    {"static_get", WithArguments<1, Static_GetBuiltin>, 1},
    {"static_set", WithArguments<2, Static_SetBuiltin>, 2},
    {"gc_collect", Gc_CollectBuiltin, 0, WithNewerRuntime},
    {"gc_enable", WithArguments<1, Gc_EnableBuiltin>, 1, WithNewerRuntime},
    {"gc_is_enabled", Gc_IsEnabledBuiltin, 0, WithNewerRuntime},
    {"gc_get_stats", Gc_GetStatsBuiltin, 0, WithNewerRuntime},
    {"gc_target_frame_time", WithArguments<1, Gc_TargetFrameTimeBuiltin>, 1, WithNewerRuntime},
    {"gc_get_target_frame_time", Gc_GetTargetFrameTimeBuiltin, 1, WithNewerRuntime},
    {"clipboard_has_text", Clipboard_HasTextBuiltin, 0},
    {"clipboard_set_text", Clipboard_SetTextBuiltin, 1},
    {"clipboard_get_text", Clipboard_GetTextBuiltin, 0},
};

// The date builtins come between the two tables.
constexpr MiscBuiltin AfterDates[] = {
    {"game_set_speed", WithArguments<2, GameSpeed_SetBuiltin>, 2},
    {"game_get_speed", WithArguments<1, GameSpeed_GetBuiltin>, 2},
    {"extension_exists", Extension_ExistsBuiltin, 1},
    {"extension_get_options", Extension_OptionsBuiltin, 1},
    {"extension_get_option_count", Extension_OptionCountBuiltin, 1},
    {"extension_get_option_names", Extension_OptionNamesBuiltin, 1},
    {"extension_get_option_value", Extension_OptionValueBuiltin, 2},
};

void RegisterAll(const auto& table)
{
    for (const MiscBuiltin& builtin : table) {
        if (builtin.registered == nullptr || builtin.registered())
            Builtin_Register(builtin.name, builtin.function, builtin.argumentCount);
    }
}

}  // namespace

void MiscModule_Register()
{
    RegisterAll(BeforeDates);
    for (const DateBuiltin& builtin : DateBuiltins) Builtin_Register(builtin.name, builtin.function, builtin.argumentCount);
    RegisterAll(AfterDates);
}
