/*
 * Answers script calls about the machine and window the game runs on: opening URLs, the timer,
 * system details, display density, pointer devices, focus and network state. Each handler reads
 * its arguments from an array and leaves its answer in the result value. One table pairs script
 * names with handlers, several names often sharing one, and also lists handlers defined elsewhere.
 * Registration walks that table in order and then adds the platform stubs, while the name list is
 * built from the same table, so the two cannot drift apart.
 */
#include "shell/platform/platform_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/builtins/stub_builtins.h"
#include "core/data_image/game_header.h"
#include "core/errors/script_error.h"
#include "core/text/shared_text.h"
#include "core/values/value.h"
#include "core/values/value_copy.h"
#include "draw/frame/gui_settings.h"
#include "draw/frame/gui_transform.h"
#include "draw/views/room_mouse.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/window_pointers.h"
#include "io/os/machine_guid.h"
#include "io/os/os_locale.h"
#include "io/os/os_queries.h"
#include "io/os/url_open.h"
#include "io/os/video_adapter.h"
#include "io/sandbox/file_sandbox.h"
#include "io/sandbox/sandbox_files.h"
#include "net/sockets/network_poll.h"
#include "platform/gpu/gpu_device.h"
#include "platform/system/clock.h"
#include "platform/window/window.h"
#include "shell/input/interaction_builtins.h"
#include "shell/platform/platform_service_builtins.h"
#include "shell/platform/platform_stubs.h"
#include "shell/platform/video_builtins.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map_producers.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Device numbers run from 0 to 9.
constexpr int32_t kPointerDevices = 10;
// The highest attempt value os_is_network_connected accepts: 3 passes, 4 is reported as an error.
constexpr int32_t kUnsupportedAttempt = 3;

bool ValidDevice(int32_t device) { return device >= 0 && device < kPointerDevices; }

// The text goes over as a C string, so it would end at an embedded zero byte.
void AnswerPlatformText(RValue& result, const std::string& text) { RValueInitString(&result, text.c_str()); }

// The number is stored as a real but tagged as a boolean, unlike F_WindowHasFocus, which answers
// with a plain 1 or 0.
void AnswerPlatformBool(RValue& result, bool truth) { result = RValue{.real = truth ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool}; }

bool StartsWithFileScheme(const char* url)
{
    constexpr const char* kScheme = "file:/";
    for (size_t i = 0; i < std::strlen(kScheme); ++i) {
        char c = url[i];
        // Only A to Z are folded, so FILE:/ matches whatever the locale.
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != kScheme[i]) return false;
    }
    return true;
}

// A name without a scheme (or with a drive letter) names a file the game saved or ships.
int OpenFileName(const char* name)
{
    SandboxPath path;
    // The save area is asked first, so a saved file hides a bundled one of the same name. If the
    // saved file cannot be resolved, the bundle still gets its turn, and path holds whichever
    // resolved.
    const bool saved = File_ExistsInSaveArea(name) && File_ResolveSave(name, &path);
    if (!saved && !(File_ExistsInBundle(name) && File_ResolveBundle(name, &path))) {
        ScriptError("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                    "included file.");
        return 0;
    }
    // An empty resolved path answers 0 without calling OpenURL; otherwise the path is turned into
    // a file URL first.
    return path.path.empty() ? 0 : OpenURL(FileUrl(path.path).c_str());
}

// Serves the plain, ext and full names alike: only the first argument is read, and the extra ones
// are ignored.
void F_UrlOpen(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // Set before the checks, so each early return below leaves 0 as the answer.
    result = RValue_Real(0);
    if (argc < 1) return ScriptError("Illegal argument count");
    if (RValueKind(&args[0]) != ValueKind_String) return ScriptError("Illegal argument type");
    const std::string url = ArgString(args, 0);
    const char* colon = std::strchr(url.c_str(), ':');
    if (colon == nullptr || colon == url.c_str() + 1) {
        result = RValue_Real(OpenFileName(url.c_str()));
    } else if (StartsWithFileScheme(url.c_str())) {
        // Scripts cannot pass file URLs themselves; those are built only in OpenFileName, from a
        // path resolved in the save area or bundle. The answer stays 0.
        ScriptError("file URI protocol not support.");
    } else {
        result = RValue_Real(OpenURL(url.c_str()));
    }
}

void F_UrlGetDomain(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { AnswerPlatformText(result, "localhost"); }

void F_GetTimer(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    result = RValue_Real(double(MicrosecondClock()));
}

void F_GetConfig(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // A header without a configuration name reads as "Default", so scripts never get a null text.
    AnswerPlatformText(result, LoadedGameHeader.configurationName != nullptr ? LoadedGameHeader.configurationName : "Default");
}

void AddNumber(int32_t map, const char* key, double number) { DsMap_AddRealChecked(map, key, number); }

// Stored as a 64-bit integer of pointer kind, since a real holds whole numbers exactly only up to
// 2 to the power 53 and could lose address bits.
void AddPointer(int32_t map, const char* key, void* pointer)
{
    const RValue value{.i64 = int64_t(reinterpret_cast<intptr_t>(pointer)), .flags = 0, .kind = ValueKind_Ptr};
    DsMap_AddUnderLock(map, key, &value);
}

// Each call builds a new map and answers with its handle. Nothing here keeps or frees it, so the
// script has to destroy it when done.
void F_OsGetInfo(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // Held from the map's creation to the last entry, which the DsMap_AddUnderLock calls rely on.
    DsMutexLock lock;
    // A missing device and a null description both end up as an empty text, so the key is present
    // either way.
    const char* description = GR_D3D_Device != nullptr ? GR_D3D_Device->AdapterDescription() : "";
    const DsMapEntry entries[] = {{"video_adapter_description", 0, description != nullptr ? description : ""}};
    const int32_t map = CreateDsMap(entries);
    const VideoAdapterIds ids = VideoAdapter_ReadIds();
    AddNumber(map, "video_adapter_vendorid", ids.vendor);
    AddNumber(map, "video_adapter_deviceid", ids.device);
    AddNumber(map, "video_adapter_subsysid", ids.subsystem);
    AddNumber(map, "video_adapter_revision", ids.revision);
    // The three memory sizes are fixed at 0: the keys exist for scripts that look them up, but
    // carry no measurement.
    AddNumber(map, "video_adapter_dedicatedvideomemory", 0);
    AddNumber(map, "video_adapter_dedicatedsystemmemory", 0);
    AddNumber(map, "video_adapter_sharedsystemmemory", 0);
    // Only native extensions read these: the GL context stands for the device and its context,
    // the SDL window for the swap chain.
    AddPointer(map, "video_d3d11_device", PlatformWindow_NativeContext());
    // The device and context keys hold the same pointer.
    AddPointer(map, "video_d3d11_context", PlatformWindow_NativeContext());
    AddPointer(map, "video_d3d11_swapchain", PlatformWindow_NativeWindow());
    std::string guid;
    // When the identifier cannot be read the udid key is left out altogether, so a script has to
    // test for it.
    if (MachineGuid_Read(&guid)) {
        RValue udid{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        RValueInitString(&udid, guid.c_str());
        DsMap_AddUnderLock(map, "udid", &udid);
        // This local value owns the text RValueInitString gave it and has no destructor call to
        // rely on here, so it is released by hand after the add.
        RValueFree(&udid);
    }
    AddNumber(map, "is64bit", 1);
    result = RValue_Real(map);
}

void F_OsGetLanguage(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { AnswerPlatformText(result, OS_GetLanguageCode()); }

void F_OsGetRegion(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { AnswerPlatformText(result, OS_GetRegionCode()); }

void F_DisplayGetDpiX(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(Display_GetDpiX()); }

void F_DisplayGetDpiY(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(Display_GetDpiY()); }

using MouseCheck = void (*)(RValue& result, int32_t button, int32_t device);

// The check is a template argument, so each button test becomes its own plain function that fits
// the table's BuiltinFn column.
template <MouseCheck check>
void F_DeviceMouseCheck(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Scripts pass the device first and the button second; the check functions take them the other
    // way round.
    check(result, ArgInt32(args, 1), ArgInt32(args, 0));
}

template <float (*roomCoordinate)(int32_t)>
void F_DeviceMouseRoom(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    result = RValue_Real(roomCoordinate(ArgInt32(args, 0)));
}

// A device number outside 0 to 9 answers 0 without an error, the same as a pointer at the window's
// edge.
template <int32_t (*windowCoordinate)(int32_t)>
void F_DeviceMouseRaw(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t device = ArgInt32(args, 0);
    result = RValue_Real(ValidDevice(device) ? windowCoordinate(device) : 0);
}

// True answers with x and false with y. Both window coordinates are read in either case, because
// the transform works on a whole point.
template <bool across>
void F_DeviceMouseToGui(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t device = ArgInt32(args, 0);
    if (!ValidDevice(device)) {
        result = RValue_Real(0);
        return;
    }
    const GuiPoint point = GuiTransformPoint(float(GR_GetPointerWindowX(device)), float(GR_GetPointerWindowY(device)));
    // Floor rounds towards negative infinity, so a point just outside the left or top edge stays
    // outside: -0.5 gives -1, where a cast to int would give 0. 12.7 gives 12.
    result = RValue_Real(std::floor(across ? point.x : point.y));
}

void F_WindowHasFocus(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { result = RValue_Real(Window_HasFocus() ? 1 : 0); }

void F_OsIsNetworkConnected(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // The argument is optional and only checked for range: 0 to 3 all lead to the same answer, and
    // no connection is attempted here.
    if (argc > 0) {
        const int32_t attempt = ArgInt32(args, 0);
        if (attempt < 0 || attempt > kUnsupportedAttempt) {
            // The answer is set before the error is raised, so a rejected argument still leaves a
            // boolean false.
            AnswerPlatformBool(result, false);
            return ScriptError("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n",
                               attempt);
        }
    }
    // Only state 2 counts as connected; every other state answers false.
    AnswerPlatformBool(result, Network_GetState() == 2);
}

// One row of the table. The names are string literals, so their pointers stay valid for the whole
// run.
struct PlatformBuiltinEntry {
    const char* name;
    BuiltinFn function;
    int32_t argumentCount;
};

// A builtin's index is its function id: the entries keep this order, names joined by one function
// share it, and the stub names of other platforms follow them.
const PlatformBuiltinEntry PlatformBuiltins[] = {
    {"Kiwa_AddVirtualKey", F_VirtualKeyAdd, 5},
    {"Kiwa_DeleteVirtualKey", F_VirtualKeyDelete, 1},
    {"Kiwa_ShowVirtualKey", F_VirtualKeyShow, 1},
    {"Kiwa_HideVirtualKey", F_VirtualKeyHide, 1},
    {"virtual_key_add", F_VirtualKeyAdd, 5},
    {"virtual_key_delete", F_VirtualKeyDelete, 1},
    {"virtual_key_show", F_VirtualKeyShow, 1},
    {"virtual_key_hide", F_VirtualKeyHide, 1},
    {"cloud_file_save", F_CloudFileSave, 2},
    {"cloud_string_save", F_CloudStringSave, 2},
    {"cloud_synchronise", F_CloudSynchronise, 0},
    {"Kiwa_OpenURL", F_UrlOpen, 1},
    {"Kiwa_OpenURL_ext", F_UrlOpen, 2},
    {"Kiwa_OpenURL_full", F_UrlOpen, 3},
    {"url_open", F_UrlOpen, 1},
    {"url_open_ext", F_UrlOpen, 2},
    {"url_open_full", F_UrlOpen, 3},
    {"url_get_domain", F_UrlGetDomain, 1},
    {"Kiwa_GetTimer", F_GetTimer, 0},
    {"Kiwa_GetDevice", F_StubMinusOne, 0},
    {"Kiwa_GetCPUDetails", F_StubZeroInt, 0},
    {"Kiwa_GetConfig", F_GetConfig, 0},
    {"get_timer", F_GetTimer, 0},
    {"os_get_config", F_GetConfig, 0},
    {"os_get_info", F_OsGetInfo, 0},
    {"os_get_language", F_OsGetLanguage, 0},
    {"os_get_region", F_OsGetRegion, 0},
    {"code_is_compiled", F_CodeIsCompiled, 0},
    {"display_get_dpi_x", F_DisplayGetDpiX, 0},
    {"display_get_dpi_y", F_DisplayGetDpiY, 0},
    {"display_set_gui_size", F_DisplaySetGuiSize, 2},
    {"display_get_gui_width", F_DisplayGetGuiWidth, 0},
    {"display_get_gui_height", F_DisplayGetGuiHeight, 0},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2},
    {"display_set_gui_maximize", F_DisplaySetGuiMaximise, 2},
    {"Kiwa_MouseCheckButton", F_DeviceMouseCheck<Mouse_CheckButton>, 2},
    {"Kiwa_MouseCheckButtonPressed", F_DeviceMouseCheck<Mouse_CheckButtonPressed>, 2},
    {"Kiwa_MouseCheckButtonReleased", F_DeviceMouseCheck<Mouse_CheckButtonReleased>, 2},
    {"Kiwa_MouseX", F_DeviceMouseRoom<GR_GetMouseRoomX>, 1},
    {"Kiwa_MouseY", F_DeviceMouseRoom<GR_GetMouseRoomY>, 1},
    {"Kiwa_MouseXRaw", F_DeviceMouseRaw<GR_GetPointerWindowX>, 1},
    {"Kiwa_MouseYRaw", F_DeviceMouseRaw<GR_GetPointerWindowY>, 1},
    {"Kiwa_GetTiltX", F_StubZero, 0},
    {"Kiwa_GetTiltY", F_StubZero, 0},
    {"Kiwa_GetTiltZ", F_StubZero, 0},
    {"Kiwa_IsKeypadOpen", F_StubZero, 0},
    {"device_mouse_check_button", F_DeviceMouseCheck<Mouse_CheckButton>, 2},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheck<Mouse_CheckButtonPressed>, 2},
    {"device_mouse_check_button_released", F_DeviceMouseCheck<Mouse_CheckButtonReleased>, 2},
    {"device_mouse_x", F_DeviceMouseRoom<GR_GetMouseRoomX>, 1},
    {"device_mouse_y", F_DeviceMouseRoom<GR_GetMouseRoomY>, 1},
    {"device_mouse_raw_x", F_DeviceMouseRaw<GR_GetPointerWindowX>, 1},
    {"device_mouse_raw_y", F_DeviceMouseRaw<GR_GetPointerWindowY>, 1},
    {"device_mouse_x_to_gui", F_DeviceMouseToGui<true>, 1},
    {"device_mouse_y_to_gui", F_DeviceMouseToGui<false>, 1},
    {"device_get_tilt_x", F_StubZero, 0},
    {"device_get_tilt_y", F_StubZero, 0},
    {"device_get_tilt_z", F_StubZero, 0},
    {"device_is_keypad_open", F_StubZero, 0},
    {"os_is_paused", F_OsIsPaused, 0},
    {"window_has_focus", F_WindowHasFocus, 0},
    {"base64_encode", F_Base64Encode, 1},
    {"base64_decode", F_Base64Decode, 1},
    {"md5_string_unicode", F_Md5StringUnicode, 1},
    {"md5_string_utf8", F_Md5StringUtf8, 1},
    {"md5_file", F_Md5File, 1},
    {"sha1_string_unicode", F_Sha1StringUnicode, 1},
    {"sha1_string_utf8", F_Sha1StringUtf8, 1},
    {"sha1_file", F_Sha1File, 1},
    {"os_is_network_connected", F_OsIsNetworkConnected, 0},
    {"os_powersave_enable", F_OsPowersaveEnable, 1},
    {"os_lock_orientation", F_StubZero, 1},
    {"os_set_orientation_lock", F_StubZero, 2},
    {"analytics_event", F_AnalyticsEvent, 1},
    {"analytics_event_ext", F_AnalyticsEventExt, -1},
    {"vsl_release_mode", F_VslReleaseMode, 1},
    {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1},
    {"application_get_position", F_ApplicationGetPosition, 0},
    {"application_surface_enable", F_ApplicationSurfaceEnable, 1},
    {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0},
    {"extension_stubfunc_string", F_ExtensionStubfuncString, 0},
    {"video_open", F_VideoOpen, 1},
    {"video_close", F_VideoClose, 0},
    {"video_draw", F_VideoDraw, 0},
    {"video_set_volume", F_VideoSetVolume, 1},
    {"video_pause", F_VideoPause, 0},
    {"video_resume", F_VideoResume, 0},
    {"video_enable_loop", F_VideoEnableLoop, 1},
    {"video_seek_to", F_VideoSeekTo, 1},
    {"video_get_duration", F_VideoGetDuration, 0},
    {"video_get_position", F_VideoGetPosition, 0},
    {"video_get_status", F_VideoGetStatus, 0},
    {"video_get_format", F_VideoGetFormat, 0},
    {"video_is_looping", F_VideoIsLooping, 0},
    {"video_get_volume", F_VideoGetVolume, 0},
};

}  // namespace

// The table has to be registered before the stubs, since position decides the function id. A row
// inserted in the middle moves the id of each one after it, stubs included.
void PlatformBuiltins_Register()
{
    for (const PlatformBuiltinEntry& entry : PlatformBuiltins) Builtin_Register(entry.name, entry.function, entry.argumentCount);
    PlatformStubs_Register();
}

// Lists the table's names and argument counts in registration order, without the names
// PlatformStubs_Register adds.
std::span<const PlatformBuiltinName> PlatformBuiltins_Names()
{
    // Built on the first call and kept until the program ends, so the returned span stays valid
    // and later calls cost nothing. The list is const and must stay unchanged, as growing it could
    // move the storage under spans already handed out.
    static const std::vector<PlatformBuiltinName> names = [] {
        std::vector<PlatformBuiltinName> list;
        for (const PlatformBuiltinEntry& entry : PlatformBuiltins) list.push_back({entry.name, entry.argumentCount});
        return list;
    }();
    return names;
}
