/*
 * Keeps the GUI layer's size, scale and offset in one record and answers size queries from it.
 * Each of the two GUI setters starts from a fresh record, so a fixed size and maximise replace one
 * another rather than combine. The application surface switches only change flags and remembered
 * sizes, which the frame code acts on later.
 */
#include "draw/frame/gui_settings.h"

#include "core/arrays/array_results.h"
#include "core/builtins/builtin_function_table.h"
#include "draw/frame/room_draw.h"
#include "draw/views/window_views.h"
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
    // The negated test catches NaN along with values that are too low, so neither reaches the
    // cast. A size of 1280 at a scale of 1.5 gives 853.
    if (!(units > -2147483648.0)) return std::isnan(units) ? 0 : INT32_MIN;
    return units >= 2147483647.0 ? INT32_MAX : int32_t(units);
}

bool Flag(int argc, const RValue* args) { return BuiltinArg_Real(argc, args, 0) > 0.5; }

// A size set in a Draw GUI event takes effect for the rest of that pass, not only the next frame.
void UpdateTransformDuringGuiPass()
{
    if (GR_DrawingGUI) GUI_UpdateTransform();
}

}  // namespace

void F_ApplicationSurfaceEnable(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    // The size is remembered only while the surface is still enabled. A repeated disabling call
    // must not record it, because by then the frame code may have put the window's size in these
    // fields.
    if (ApplicationSurfaceEnabled) {
        ApplicationSurfaceRememberedWidth = ApplicationSurfaceWidth;
        ApplicationSurfaceRememberedHeight = ApplicationSurfaceHeight;
    }
    ApplicationSurfaceEnabled = Flag(argc, args);
}

void F_ApplicationSurfaceIsEnabled(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, ApplicationSurfaceEnabled ? 1.0 : 0.0);
}

void F_ApplicationSurfaceDrawEnable(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    ApplicationSurfaceDrawEnabled = Flag(argc, args);
}

void F_DisplaySetGuiSize(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    GuiSettings = GuiSettingsRecord{};
    GuiSettings.width = BuiltinArg_Int32(argc, args, 0);
    GuiSettings.height = BuiltinArg_Int32(argc, args, 1);
    UpdateTransformDuringGuiPass();
    BuiltinResult_Real(result, 0.0);
}

void F_DisplaySetGuiMaximise(RValue&, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    GuiSettings = GuiSettingsRecord{};
    GuiSettings.maximise = true;
    const float xScale = BuiltinArg_Float(argc, args, 0), yScale = BuiltinArg_Float(argc, args, 1);
    // Only -1 for both scales keeps the default of 1; a single -1 is stored as a scale.
    if (!(xScale == -1.0f && yScale == -1.0f)) {
        GuiSettings.scaleX = xScale;
        GuiSettings.scaleY = yScale;
    }
    // An offset that is not passed stays at kGuiOffsetUnset, which leaves the centred origin
    // alone.
    if (argc > 2) GuiSettings.offsetX = BuiltinArg_Float(argc, args, 2);
    if (argc > 3) GuiSettings.offsetY = BuiltinArg_Float(argc, args, 3);
    UpdateTransformDuringGuiPass();
}

void F_DisplayGetGuiWidth(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, GUI_GetWidth());
}

void F_DisplayGetGuiHeight(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    BuiltinResult_Real(result, GUI_GetHeight());
}

void F_ApplicationGetPosition(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue*)
{
    const AppSurfaceRect rect = GR_GetAppSurfaceRect();
    CreateArray(&result, 4, double(rect.left), double(rect.top), double(rect.right), double(rect.bottom));
}

int32_t GUI_GetWidth()
{
    int32_t width = GuiSettings.width;
    // A width set to 0 is answered as 0; only a negative one follows the window or the surface.
    if (width < 0) width = FollowsWindow() ? GR_Display.swapChain.width : GR_Surface_GetWidth(ApplicationSurfaceId);
    return InGuiUnits(width, GuiSettings.scaleX);
}

int32_t GUI_GetHeight()
{
    int32_t height = GuiSettings.height;
    if (height < 0) height = FollowsWindow() ? GR_Display.swapChain.height : GR_Surface_GetHeight(ApplicationSurfaceId);
    return InGuiUnits(height, GuiSettings.scaleY);
}
