// The application surface and GUI-layer builtins as scripts call them: the records they set and
// the GUI size they answer from the window, the application surface or the size asked for.
#include "core/builtins/builtin_function_table.h"
#include "draw/frame/gui_settings.h"
#include "draw/registered_builtin.h"
#include "gfx/device/graphics_device.h"
#include "gfx/textures/surfaces.h"
#include "script/code/function_lookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The platform module's table registers these among its own; the draw tests register them alone.
void RegisterGuiBuiltins()
{
    Builtin_Register("display_set_gui_size", F_DisplaySetGuiSize, 2);
    Builtin_Register("display_get_gui_width", F_DisplayGetGuiWidth, 0);
    Builtin_Register("display_get_gui_height", F_DisplayGetGuiHeight, 0);
    Builtin_Register("display_set_gui_maximise", F_DisplaySetGuiMaximise, 2);
    // Both spellings lead to the same function, and the tests use one or the other.
    Builtin_Register("display_set_gui_maximize", F_DisplaySetGuiMaximise, 2);
    Builtin_Register("application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1);
    Builtin_Register("application_surface_enable", F_ApplicationSurfaceEnable, 1);
    Builtin_Register("application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0);
}

double CallGui(const char* name, std::vector<RValue> args)
{
    // The static makes the registration run once for the process, on the first call.
    static const bool registered = (RegisterGuiBuiltins(), true);
    (void)registered;
    int32_t count = 0;
    const RValue result = CallBuiltinFunction(RegisteredBuiltin(name, &count), args);
    // A result that is not a number turns into NaN, which fails any EXPECT_EQ made on it.
    return result.kind == ValueKind_Number ? result.real : NAN;
}

RValue GuiNum(double number) { return RValue_Real(number); }

class GuiBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The swap chain size is global and is saved before it is fixed at 1024 by 768, so sizes
        // derived from the window are the same on every run.
        savedDisplay_ = GR_Display.swapChain;
        GR_Display.swapChain.width = 1024;
        GR_Display.swapChain.height = 768;
    }
    void TearDown() override
    {
        GR_Display.swapChain = savedDisplay_;
        // SetUp does not reset these records, so each test relies on the one before it having left
        // the defaults here.
        GuiSettings = GuiSettingsRecord{};
        ApplicationSurfaceId = kNoApplicationSurface;
        ApplicationSurfaceWidth = ApplicationSurfaceHeight = -1;
        ApplicationSurfaceEnabled = ApplicationSurfaceDrawEnabled = true;
        ApplicationSurfaceRememberedWidth = ApplicationSurfaceRememberedHeight = -1;
    }

    GraphicsSize savedDisplay_;
};

TEST_F(GuiBuiltins, GuiSizeComesFromTheSizeAskedTheSurfaceOrTheWindow)
{
    const int32_t window = GR_Display.swapChain.width, windowHeight = GR_Display.swapChain.height;
    struct Case {
        const char* title;
        const char* setter;
        std::vector<RValue> args;
        bool withSurface;
        double width, height;
    };
    // Nothing is reset between rows, so each also shows that its setter overrides what the last
    // row left. Scales divide the window size: 2 and 2 give 512 by 384, and the next row's -1 and
    // -1 give the full 1024 by 768 again. In the last row 0 counts as 1 and 4 divides the height,
    // giving 1024 by 192.
    const Case cases[] = {
        {"a size asked", "display_set_gui_size", {GuiNum(640), GuiNum(360)}, true, 640, 360},
        {"no surface", "display_set_gui_size", {GuiNum(-1), GuiNum(-1)}, false, double(window), double(windowHeight)},
        {"the surface", "display_set_gui_size", {GuiNum(-1), GuiNum(-1)}, true, 1280, 720},
        {"a zero size is zero", "display_set_gui_size", {GuiNum(0), GuiNum(0)}, true, 0, 0},
        {"a NaN size counts as 0", "display_set_gui_size", {GuiNum(NAN), GuiNum(360)}, true, 0, 360},
        {"maximised at twice", "display_set_gui_maximise", {GuiNum(2), GuiNum(2)}, true, double(window / 2),
         double(windowHeight / 2)},
        {"both -1 keep the scales", "display_set_gui_maximize", {GuiNum(-1), GuiNum(-1)}, true, double(window),
         double(windowHeight)},
        {"a zero scale counts as 1", "display_set_gui_maximise", {GuiNum(0), GuiNum(4)}, true, double(window),
         double(windowHeight / 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The id alone decides whether there is a surface. Its size is set in every row, also
        // without one, and differs from the window's 1024 by 768, so the answer shows which of the
        // two was used.
        ApplicationSurfaceId = c.withSurface ? 3 : kNoApplicationSurface;
        ApplicationSurfaceWidth = 1280;
        ApplicationSurfaceHeight = 720;
        CallGui(c.setter, c.args);
        EXPECT_EQ(CallGui("display_get_gui_width", {}), c.width);
        EXPECT_EQ(CallGui("display_get_gui_height", {}), c.height);
    }
}

TEST_F(GuiBuiltins, SizeClearsMaximiseAndMaximiseClearsTheSize)
{
    CallGui("display_set_gui_maximise", {GuiNum(2), GuiNum(3)});
    EXPECT_TRUE(GuiSettings.maximise);
    EXPECT_EQ(GuiSettings.scaleY, 3.0f);
    // Only two arguments are passed, so the offset stays at its unset mark.
    EXPECT_EQ(GuiSettings.offsetX, kGuiOffsetUnset);
    EXPECT_EQ(CallGui("display_set_gui_size", {GuiNum(100), GuiNum(50)}), 0.0);
    EXPECT_FALSE(GuiSettings.maximise);
    // Asking for a size also puts the scale of 2 back to 1, so no old scale is left behind.
    EXPECT_EQ(GuiSettings.scaleX, 1.0f);
    CallGui("display_set_gui_maximise", {GuiNum(1), GuiNum(1)});
    // -1 means that no size is asked for, so the width of 100 set above is gone.
    EXPECT_EQ(GuiSettings.width, -1);
}

TEST_F(GuiBuiltins, DisablingTheSurfaceRemembersItsSize)
{
    ApplicationSurfaceWidth = 800;
    ApplicationSurfaceHeight = 600;
    EXPECT_EQ(CallGui("application_surface_is_enabled", {}), 1.0);
    CallGui("application_surface_enable", {GuiNum(0)});
    EXPECT_EQ(CallGui("application_surface_is_enabled", {}), 0.0);
    EXPECT_EQ(ApplicationSurfaceRememberedWidth, 800);
    EXPECT_EQ(ApplicationSurfaceRememberedHeight, 600);
    // The width changes while the surface is off, to show that turning it on again leaves the
    // remembered 800 alone; the size was stored when the surface was disabled.
    ApplicationSurfaceWidth = 640;
    CallGui("application_surface_enable", {GuiNum(0.6)});
    EXPECT_TRUE(ApplicationSurfaceEnabled);
    EXPECT_EQ(ApplicationSurfaceRememberedWidth, 800);
    // A switch argument counts as true only above 0.5: 0.6 turned the surface on, and exactly 0.5
    // turns its drawing off.
    CallGui("application_surface_draw_enable", {GuiNum(0.5)});
    EXPECT_FALSE(ApplicationSurfaceDrawEnabled);
}

}  // namespace
