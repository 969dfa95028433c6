#include "draw/frame/gui_settings.h"

#include "core/builtins/builtin_function_table.h"
#include "gfx/device/graphics_device.h"
#include "gfx/state/builtin_values.h"
#include "gfx/textures/surfaces.h"

#include <cmath>

GuiSettingsRecord GuiSettings;

namespace {

bool FollowsWindow() { return GuiSettings.maximise || ApplicationSurfaceId == kNoApplicationSurface; }

int32_t InGuiUnits(int32_t size, float scale)
{
    if (scale == 0.0f || std::isnan(scale)) scale = 1.0f;
    const double units = std::trunc(double(size) / double(scale));
    if (!(units > -2147483648.0)) return std::isnan(units) ? 0 : INT32_MIN;
    return units >= 2147483647.0 ? INT32_MAX : int32_t(units);
}

bool Flag(int argc, const RValue* args) { return BuiltinArg_Real(argc, args, 0) > 0.5; }

void application_surface_enable(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (ApplicationSurfaceEnabled) {
        ApplicationSurfaceRememberedWidth = ApplicationSurfaceWidth;
        ApplicationSurfaceRememberedHeight = ApplicationSurfaceHeight;
    }
    ApplicationSurfaceEnabled = Flag(argc, args);
}

void application_surface_is_enabled(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, ApplicationSurfaceEnabled ? 1.0 : 0.0);
}

void application_surface_draw_enable(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    ApplicationSurfaceDrawEnabled = Flag(argc, args);
}

void display_set_gui_size(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    GuiSettings = GuiSettingsRecord{};
    GuiSettings.width = BuiltinArg_Int32(argc, args, 0);
    GuiSettings.height = BuiltinArg_Int32(argc, args, 1);
    BuiltinResult_Real(result, 0.0);
}

void display_set_gui_maximise(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    GuiSettings = GuiSettingsRecord{};
    GuiSettings.maximise = true;
    const float xScale = BuiltinArg_Float(argc, args, 0), yScale = BuiltinArg_Float(argc, args, 1);
    if (!(xScale == -1.0f && yScale == -1.0f)) {
        GuiSettings.scaleX = xScale;
        GuiSettings.scaleY = yScale;
    }
    if (argc > 2) GuiSettings.offsetX = BuiltinArg_Float(argc, args, 2);
    if (argc > 3) GuiSettings.offsetY = BuiltinArg_Float(argc, args, 3);
}

void display_get_gui_width(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, GUI_GetWidth());
}

void display_get_gui_height(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, GUI_GetHeight());
}

}  // namespace

int32_t GUI_GetWidth()
{
    int32_t width = GuiSettings.width;
    if (width <= 0) width = FollowsWindow() ? GR_Display.swapChain.width : GR_Surface_GetWidth(ApplicationSurfaceId);
    return InGuiUnits(width, GuiSettings.scaleX);
}

int32_t GUI_GetHeight()
{
    int32_t height = GuiSettings.height;
    if (height <= 0) height = FollowsWindow() ? GR_Display.swapChain.height : GR_Surface_GetHeight(ApplicationSurfaceId);
    return InGuiUnits(height, GuiSettings.scaleY);
}

void DisplayDraw_RegisterBuiltins()
{
    Builtin_Register("display_set_gui_size", display_set_gui_size, 2);
    Builtin_Register("display_get_gui_width", display_get_gui_width, 0);
    Builtin_Register("display_get_gui_height", display_get_gui_height, 0);
    Builtin_Register("display_set_gui_maximise", display_set_gui_maximise, 2);
    Builtin_Register("display_set_gui_maximize", display_set_gui_maximise, 2);
    Builtin_Register("application_surface_draw_enable", application_surface_draw_enable, 1);
    Builtin_Register("application_surface_enable", application_surface_enable, 1);
    Builtin_Register("application_surface_is_enabled", application_surface_is_enabled, 0);
}
