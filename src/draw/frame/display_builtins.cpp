// The display and window builtins: thin wrappers over the game window and device operations and
// over the frame driver's timing settings. The window-style builtins of other platforms are
// registered with empty bodies so that games written for them run unchanged.
#include "draw/frame/display_builtins.h"

#include "core/arrays/array_results.h"
#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/memory/memory_manager.h"
#include "core/runtime/frame_pacing_state.h"
#include "core/text/shared_text.h"
#include "draw/frame/room_draw.h"
#include "draw/views/room_mouse.h"
#include "draw/views/window_views.h"
#include "gfx/device/game_window.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/graphics_frame.h"
#include "gfx/device/window_display.h"
#include "platform/system/clock.h"

namespace {

void Real(RValue& result, double value) { result = RValue_Real(value); }

void display_get_width(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_GetDisplayWidth()); }

void display_get_height(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    Real(result, GR_GetDisplayHeight());
}

void display_get_frequency(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_RefreshRate); }

void display_get_orientation(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, 0); }

// An antialiasing level is kept when it shares a bit with the supported mask (6 is kept as 6); the
// device then applies only a supported sample count. The reset comes with the next frame.
void display_reset(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t aa = ArgInt32(args, 0);
    GR_SetAALevel(aa != 0 && (uint32_t(aa) & GR_Display.antiAliasingSupported) != 0 ? aa : 0);
    GR_SetVsync(ArgBool(args, 1));
    GR_Display.countdown = 1;
}

void display_mouse_get_x(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_GetDisplayMouseX()); }

void display_mouse_get_y(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_GetDisplayMouseY()); }

void display_mouse_set(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_SetDisplayMousePos(ArgInt32(args, 0), ArgInt32(args, 1));
}

void display_set_timing_method(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t method = ArgInt32(args, 0);
    if (method == 0) SleepTimingSelected = true;
    if (method == 1) SleepTimingSelected = false;
}

void display_get_timing_method(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    Real(result, SleepTimingSelected ? 0 : 1);
}

void display_set_sleep_margin(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SleepMargin_Set(ArgInt32(args, 0));
}

void display_get_sleep_margin(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    Real(result, SleepMargin.load(std::memory_order_relaxed));
}

void ReturnsZero(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, 0); }

void DoesNothing(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) {}

void window_get_visible(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, WindowVisible ? 1 : 0); }

void window_set_fullscreen(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetFullscreen(ArgBool(args, 0));
}

void window_get_fullscreen(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    Real(result, GR_Window_GetFullscreen() ? 1 : 0);
}

void window_set_caption(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetCaption(ArgString(args, 0), false);
}

void window_get_caption(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    RValueSetString(&result, GR_Window_GetCaption());
}

void window_set_cursor(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { GR_Window_SetCursor(ArgInt32(args, 0)); }

void window_get_cursor(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_Window_GetCursor()); }

void window_set_colour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetColour(ArgUInt32(args, 0));
}

void window_get_colour(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    Real(result, GR_Window_GetColour() & 0xFFFFFFu);
}

void window_set_min_width(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { GR_Window_SetMinWidth(ArgInt32(args, 0)); }

void window_set_max_width(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { GR_Window_SetMaxWidth(ArgInt32(args, 0)); }

void window_set_min_height(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetMinHeight(ArgInt32(args, 0));
}

void window_set_max_height(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetMaxHeight(ArgInt32(args, 0));
}

void window_set_position(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetPosition(ArgInt32(args, 0), ArgInt32(args, 1));
}

void window_set_size(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetSize(ArgInt32(args, 0), ArgInt32(args, 1));
}

void window_set_rectangle(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetRectangle(ArgInt32(args, 0), ArgInt32(args, 1), ArgInt32(args, 2), ArgInt32(args, 3));
}

void window_center(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { GR_Window_Center(); }

void window_get_x(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_Window_GetX()); }

void window_get_y(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_Window_GetY()); }

void window_get_width(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_Window_GetWidth()); }

void window_get_height(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_Window_GetHeight()); }

// Eight reals per output: the part of the rectangle on it, then its desktop rectangle.
void window_get_visible_rects(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    DisplayOutputRect* outputs = nullptr;
    const int32_t count = GR_EnumOutputs(ArgReal(args, 0), ArgReal(args, 1), ArgReal(args, 2), ArgReal(args, 3), &outputs);
    CreateArray(&result, 0);
    for (int32_t i = 0; i < count; ++i) {
        const DisplayOutputRect& o = outputs[i];
        for (double value : {o.visibleLeft, o.visibleTop, o.visibleRight, o.visibleBottom, o.left, o.top, o.right, o.bottom}) {
            const RValue element = RValue_Real(value);
            ArrayAppend(&result, &element);
        }
    }
    MemoryManager_Free(outputs);
}

void window_mouse_get_x(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_Window_GetMouseX()); }

void window_mouse_get_y(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_Window_GetMouseY()); }

void window_mouse_set(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetMousePos(ArgInt32(args, 0), ArgInt32(args, 1));
}

void window_view_mouse_get_x(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Real(result, GR_View_GetMouseX(ArgInt32(args, 0)));
}

void window_view_mouse_get_y(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Real(result, GR_View_GetMouseY(ArgInt32(args, 0)));
}

void window_views_mouse_get_x(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_GetMouseRoomX(0)); }

void window_views_mouse_get_y(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_GetMouseRoomY(0)); }

}  // namespace

void DisplayBuiltins_Register()
{
    Builtin_Register("display_get_width", display_get_width, 0);
    Builtin_Register("display_get_height", display_get_height, 0);
    Builtin_Register("display_get_frequency", display_get_frequency, 0);
    Builtin_Register("display_get_orientation", display_get_orientation, 0);
    Builtin_Register("display_reset", display_reset, 2);
    Builtin_Register("display_mouse_get_x", display_mouse_get_x, 0);
    Builtin_Register("display_mouse_get_y", display_mouse_get_y, 0);
    Builtin_Register("display_mouse_set", display_mouse_set, 2);
    Builtin_Register("display_set_timing_method", display_set_timing_method, 1);
    Builtin_Register("display_get_timing_method", display_get_timing_method, 0);
    Builtin_Register("display_set_sleep_margin", display_set_sleep_margin, 1);
    Builtin_Register("display_get_sleep_margin", display_get_sleep_margin, 0);
    Builtin_Register("display_set_windows_alternate_sync", ReturnsZero, 1);
    Builtin_Register("display_set_ui_visibility", ReturnsZero, 1);
    Builtin_Register("window_get_visible", window_get_visible, 0);
    Builtin_Register("window_set_visible", DoesNothing, 1);
    Builtin_Register("window_set_showborder", DoesNothing, 1);
    Builtin_Register("window_set_showicons", DoesNothing, 1);
    Builtin_Register("window_set_stayontop", DoesNothing, 1);
    Builtin_Register("window_set_sizeable", DoesNothing, 1);
    Builtin_Register("window_default", DoesNothing, 0);
    Builtin_Register("window_view_mouse_set", DoesNothing, 3);
    Builtin_Register("window_views_mouse_set", DoesNothing, 2);
    Builtin_Register("window_get_showborder", ReturnsZero, 0);
    Builtin_Register("window_get_showicons", ReturnsZero, 0);
    Builtin_Register("window_get_stayontop", ReturnsZero, 0);
    Builtin_Register("window_get_sizeable", ReturnsZero, 0);
    Builtin_Register("window_set_fullscreen", window_set_fullscreen, 1);
    Builtin_Register("window_get_fullscreen", window_get_fullscreen, 0);
    Builtin_Register("window_set_caption", window_set_caption, 1);
    Builtin_Register("window_get_caption", window_get_caption, 0);
    Builtin_Register("window_set_cursor", window_set_cursor, 1);
    Builtin_Register("window_get_cursor", window_get_cursor, 0);
    Builtin_Register("window_set_colour", window_set_colour, 1);
    Builtin_Register("window_set_color", window_set_colour, 1);
    Builtin_Register("window_get_colour", window_get_colour, 0);
    Builtin_Register("window_get_color", window_get_colour, 0);
    Builtin_Register("window_set_min_width", window_set_min_width, 1);
    Builtin_Register("window_set_max_width", window_set_max_width, 1);
    Builtin_Register("window_set_min_height", window_set_min_height, 1);
    Builtin_Register("window_set_max_height", window_set_max_height, 1);
    Builtin_Register("window_set_position", window_set_position, 2);
    Builtin_Register("window_set_size", window_set_size, 2);
    Builtin_Register("window_set_rectangle", window_set_rectangle, 4);
    Builtin_Register("window_center", window_center, 0);
    Builtin_Register("window_get_x", window_get_x, 0);
    Builtin_Register("window_get_y", window_get_y, 0);
    Builtin_Register("window_get_width", window_get_width, 0);
    Builtin_Register("window_get_height", window_get_height, 0);
    Builtin_Register("window_get_visible_rects", window_get_visible_rects, 4);
    Builtin_Register("window_mouse_get_x", window_mouse_get_x, 0);
    Builtin_Register("window_mouse_get_y", window_mouse_get_y, 0);
    Builtin_Register("window_mouse_set", window_mouse_set, 2);
    Builtin_Register("window_view_mouse_get_x", window_view_mouse_get_x, 1);
    Builtin_Register("window_view_mouse_get_y", window_view_mouse_get_y, 1);
    Builtin_Register("window_views_mouse_get_x", window_views_mouse_get_x, 0);
    Builtin_Register("window_views_mouse_get_y", window_views_mouse_get_y, 0);
}
