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

// Shared by the numeric getters below, so sizes, positions and 0 or 1 truths all reach scripts as
// reals.
void Real(RValue& result, double value) { result = RValue_Real(value); }

void F_DisplayGetWidth(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_GetDisplayWidth()); }

void F_DisplayGetHeight(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    Real(result, GR_GetDisplayHeight());
}

// Reads a stored rate, where width and height are asked for by a call, so the answer is as recent
// as the last change of GR_RefreshRate.
void F_DisplayGetFrequency(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_RefreshRate); }

// Always 0, whatever the display.
void F_DisplayGetOrientation(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, 0); }

// An antialiasing level is kept when it shares a bit with the supported mask (6 is kept as 6); the
// device then applies only a supported sample count. The reset comes with the next frame.
void F_DisplayReset(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t aa = ArgInt32(args, 0);
    // With a supported mask of 14, level 6 is kept because 6 & 14 is 6, while level 1 becomes 0
    // because 1 & 14 is 0. A level of 0 turns antialiasing off.
    GR_SetAALevel(aa != 0 && (uint32_t(aa) & GR_Display.antiAliasingSupported) != 0 ? aa : 0);
    GR_SetVsync(ArgBool(args, 1));
    // Set after both settings, so the reset it asks for finds them in place.
    GR_Display.countdown = 1;
}

void F_DisplayMouseGetX(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_GetDisplayMouseX()); }

void F_DisplayMouseGetY(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_GetDisplayMouseY()); }

// Both coordinates go in one call, so the pointer moves once and not along one axis at a time.
void F_DisplayMouseSet(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_SetDisplayMousePos(ArgInt32(args, 0), ArgInt32(args, 1));
}

// Only 0 and 1 are recognised: 0 selects sleep timing and 1 deselects it. Another number leaves
// the method in use unchanged.
void F_DisplaySetTimingMethod(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    const int32_t method = ArgInt32(args, 0);
    if (method == 0) SleepTimingSelected = true;
    if (method == 1) SleepTimingSelected = false;
}

// Uses the same numbers as display_set_timing_method, so a script can save the answer and pass it
// back later.
void F_DisplayGetTimingMethod(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    Real(result, SleepTimingSelected ? 0 : 1);
}

// Goes through SleepMargin_Set and does not store into SleepMargin directly, so a rule about the
// margin's range belongs there and not here.
void F_DisplaySetSleepMargin(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SleepMargin_Set(ArgInt32(args, 0));
}

void F_DisplayGetSleepMargin(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // A relaxed load is enough: the number is read on its own, and no other data depends on the
    // order in which it is seen.
    Real(result, SleepMargin.load(std::memory_order_relaxed));
}

// For builtins whose answer a script may use: the result is set to a real 0 without reading the
// arguments.
void F_ReturnsZero(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, 0); }

// Leaves `result` as the caller passed it, so a builtin that has to return a number needs
// F_ReturnsZero instead.
void F_DoesNothing(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) {}

// Reports the WindowVisible flag. Scripts cannot change it through window_set_visible, which is
// registered with F_DoesNothing.
void F_WindowGetVisible(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, WindowVisible ? 1 : 0); }

void F_WindowSetFullscreen(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetFullscreen(ArgBool(args, 0));
}

// Asks the window code for the mode and does not remember what window_set_fullscreen was last
// given, so the two can differ.
void F_WindowGetFullscreen(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    Real(result, GR_Window_GetFullscreen() ? 1 : 0);
}

void F_WindowSetCaption(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetCaption(ArgString(args, 0), false);
}

// The one getter here that returns text, hence RValueSetString in place of Real.
void F_WindowGetCaption(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    RValueSetString(&result, GR_Window_GetCaption());
}

void F_WindowSetCursor(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { GR_Window_SetCursor(ArgInt32(args, 0)); }

void F_WindowGetCursor(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_Window_GetCursor()); }

void F_WindowSetColour(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetColour(ArgUInt32(args, 0));
}

void F_WindowGetColour(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    // The byte above the three colour bytes is dropped on reading: 0xFF102030 is returned as
    // 0x102030. F_WindowSetColour passes the number on unmasked, so a script may read back less
    // than it set.
    Real(result, GR_Window_GetColour() & 0xFFFFFFu);
}

void F_WindowSetMinWidth(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { GR_Window_SetMinWidth(ArgInt32(args, 0)); }

void F_WindowSetMaxWidth(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args) { GR_Window_SetMaxWidth(ArgInt32(args, 0)); }

void F_WindowSetMinHeight(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetMinHeight(ArgInt32(args, 0));
}

void F_WindowSetMaxHeight(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetMaxHeight(ArgInt32(args, 0));
}

void F_WindowSetPosition(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetPosition(ArgInt32(args, 0), ArgInt32(args, 1));
}

void F_WindowSetSize(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetSize(ArgInt32(args, 0), ArgInt32(args, 1));
}

// Position and size change in one window call, where window_set_position followed by
// window_set_size makes two.
void F_WindowSetRectangle(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetRectangle(ArgInt32(args, 0), ArgInt32(args, 1), ArgInt32(args, 2), ArgInt32(args, 3));
}

void F_WindowCenter(RValue&, KWObjectBase*, KWObjectBase*, int, RValue*) { GR_Window_Center(); }

void F_WindowGetX(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_Window_GetX()); }

void F_WindowGetY(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_Window_GetY()); }

void F_WindowGetWidth(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_Window_GetWidth()); }

void F_WindowGetHeight(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_Window_GetHeight()); }

// Eight reals per output: the part of the rectangle on it, then its desktop rectangle.
void F_WindowGetVisibleRects(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    // Filled in by GR_EnumOutputs and owned by this function, which has to free it on its way out;
    // a return added in between would leak it.
    DisplayOutputRect* outputs = nullptr;
    const int32_t count = GR_EnumOutputs(ArgReal(args, 0), ArgReal(args, 1), ArgReal(args, 2), ArgReal(args, 3), &outputs);
    // Made before the loop, so a count of 0 still returns an array, an empty one.
    CreateArray(&result, 0);
    for (int32_t i = 0; i < count; ++i) {
        const DisplayOutputRect& o = outputs[i];
        // The order is part of what scripts rely on, since they find values by position. Output n
        // starts at index n * 8, so the desktop left edge of the second output is at 8 + 4 = 12.
        for (double value : {o.visibleLeft, o.visibleTop, o.visibleRight, o.visibleBottom, o.left, o.top, o.right, o.bottom}) {
            const RValue element = RValue_Real(value);
            ArrayAppend(&result, &element);
        }
    }
    // The numbers were copied into the array as reals, so the script's array does not refer to
    // this memory.
    MemoryManager_Free(outputs);
}

void F_WindowMouseGetX(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_Window_GetMouseX()); }

void F_WindowMouseGetY(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_Window_GetMouseY()); }

void F_WindowMouseSet(RValue&, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    GR_Window_SetMousePos(ArgInt32(args, 0), ArgInt32(args, 1));
}

// The view number comes from the script and goes on to GR_View_GetMouseX as given.
void F_WindowViewMouseGetX(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Real(result, GR_View_GetMouseX(ArgInt32(args, 0)));
}

void F_WindowViewMouseGetY(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Real(result, GR_View_GetMouseY(ArgInt32(args, 0)));
}

// Takes no view number from the script; GR_GetMouseRoomX gets a constant 0.
void F_WindowViewsMouseGetX(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_GetMouseRoomX(0)); }

void F_WindowViewsMouseGetY(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*) { Real(result, GR_GetMouseRoomY(0)); }

}  // namespace

// Makes the functions above callable from scripts; they are local to this file, so a new one stays
// out of reach until it has a line here. The last number is the argument count and must cover the
// highest index the function reads, because the functions ignore the count passed to them.
void DisplayBuiltins_Register()
{
    Builtin_Register("display_get_width", F_DisplayGetWidth, 0);
    Builtin_Register("display_get_height", F_DisplayGetHeight, 0);
    Builtin_Register("display_get_frequency", F_DisplayGetFrequency, 0);
    Builtin_Register("display_get_orientation", F_DisplayGetOrientation, 0);
    Builtin_Register("display_reset", F_DisplayReset, 2);
    Builtin_Register("display_mouse_get_x", F_DisplayMouseGetX, 0);
    Builtin_Register("display_mouse_get_y", F_DisplayMouseGetY, 0);
    Builtin_Register("display_mouse_set", F_DisplayMouseSet, 2);
    Builtin_Register("display_set_timing_method", F_DisplaySetTimingMethod, 1);
    Builtin_Register("display_get_timing_method", F_DisplayGetTimingMethod, 0);
    Builtin_Register("display_set_sleep_margin", F_DisplaySetSleepMargin, 1);
    Builtin_Register("display_get_sleep_margin", F_DisplayGetSleepMargin, 0);
    // These two take an argument but never read it, and answer 0.
    Builtin_Register("display_set_windows_alternate_sync", F_ReturnsZero, 1);
    Builtin_Register("display_set_ui_visibility", F_ReturnsZero, 1);
    Builtin_Register("window_get_visible", F_WindowGetVisible, 0);
    // The setters without effect keep their argument counts, so that calls written with arguments
    // still match.
    Builtin_Register("window_set_visible", F_DoesNothing, 1);
    Builtin_Register("window_set_showborder", F_DoesNothing, 1);
    Builtin_Register("window_set_showicons", F_DoesNothing, 1);
    Builtin_Register("window_set_stayontop", F_DoesNothing, 1);
    Builtin_Register("window_set_sizeable", F_DoesNothing, 1);
    Builtin_Register("window_default", F_DoesNothing, 0);
    Builtin_Register("window_view_mouse_set", F_DoesNothing, 3);
    Builtin_Register("window_views_mouse_set", F_DoesNothing, 2);
    // These answer 0 whatever the matching setters above were given, because those store nothing.
    Builtin_Register("window_get_showborder", F_ReturnsZero, 0);
    Builtin_Register("window_get_showicons", F_ReturnsZero, 0);
    Builtin_Register("window_get_stayontop", F_ReturnsZero, 0);
    Builtin_Register("window_get_sizeable", F_ReturnsZero, 0);
    Builtin_Register("window_set_fullscreen", F_WindowSetFullscreen, 1);
    Builtin_Register("window_get_fullscreen", F_WindowGetFullscreen, 0);
    Builtin_Register("window_set_caption", F_WindowSetCaption, 1);
    Builtin_Register("window_get_caption", F_WindowGetCaption, 0);
    Builtin_Register("window_set_cursor", F_WindowSetCursor, 1);
    Builtin_Register("window_get_cursor", F_WindowGetCursor, 0);
    // Both spellings share one function; a change to one line has to be made to the other.
    Builtin_Register("window_set_colour", F_WindowSetColour, 1);
    Builtin_Register("window_set_color", F_WindowSetColour, 1);
    Builtin_Register("window_get_colour", F_WindowGetColour, 0);
    Builtin_Register("window_get_color", F_WindowGetColour, 0);
    Builtin_Register("window_set_min_width", F_WindowSetMinWidth, 1);
    Builtin_Register("window_set_max_width", F_WindowSetMaxWidth, 1);
    Builtin_Register("window_set_min_height", F_WindowSetMinHeight, 1);
    Builtin_Register("window_set_max_height", F_WindowSetMaxHeight, 1);
    Builtin_Register("window_set_position", F_WindowSetPosition, 2);
    Builtin_Register("window_set_size", F_WindowSetSize, 2);
    Builtin_Register("window_set_rectangle", F_WindowSetRectangle, 4);
    Builtin_Register("window_center", F_WindowCenter, 0);
    Builtin_Register("window_get_x", F_WindowGetX, 0);
    Builtin_Register("window_get_y", F_WindowGetY, 0);
    Builtin_Register("window_get_width", F_WindowGetWidth, 0);
    Builtin_Register("window_get_height", F_WindowGetHeight, 0);
    // The four arguments are the rectangle handed to GR_EnumOutputs, indexes 0 to 3.
    Builtin_Register("window_get_visible_rects", F_WindowGetVisibleRects, 4);
    Builtin_Register("window_mouse_get_x", F_WindowMouseGetX, 0);
    Builtin_Register("window_mouse_get_y", F_WindowMouseGetY, 0);
    Builtin_Register("window_mouse_set", F_WindowMouseSet, 2);
    // The names differ by one letter but the counts do not match: the "view" pair takes a view
    // number, the "views" pair below takes nothing.
    Builtin_Register("window_view_mouse_get_x", F_WindowViewMouseGetX, 1);
    Builtin_Register("window_view_mouse_get_y", F_WindowViewMouseGetY, 1);
    Builtin_Register("window_views_mouse_get_x", F_WindowViewsMouseGetX, 0);
    Builtin_Register("window_views_mouse_get_y", F_WindowViewsMouseGetY, 0);
}
