// The reads of one pad: dead zone, threshold, axis halves as buttons, edges and the standard
// constants of the two kinds of slot.
#include "shell/input/gamepad_device.h"
#include "shell/input/gamepad_devices.h"

#include <gtest/gtest.h>

namespace {

GamepadDevice PadWithAxis(float axis, float deadZone)
{
    GamepadDevice pad(1, 1);
    pad.SetDeadZone(deadZone);
    pad.SetValues({0.0f}, {axis});
    return pad;
}

TEST(GamepadDevice, TheDeadZoneCutsAndRescalesAnAxis)
{
    // Past the dead zone the rest of the range is stretched to 0 to 1: 0.625 in 0.25 reads (0.625
    // - 0.25) / (1 - 0.25) = 0.5. A dead zone of 1 makes that divisor zero, yet a full -1 must
    // still read -1.
    struct Case {
        float axis, deadZone, read;
    } cases[] = {
        {0.2f, 0.25f, 0.0f},  {0.625f, 0.25f, 0.5f}, {-1.0f, 0.25f, -1.0f}, {-0.625f, 0.25f, -0.5f},
        {0.3f, 1.0f, 0.0f},   {-1.0f, 1.0f, -1.0f},    {-0.3f, 0.0f, -0.3f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(PadWithAxis(c.axis, c.deadZone).AxisValue(0), c.read) << c.axis << " in " << c.deadZone;
        EXPECT_FLOAT_EQ(PadWithAxis(c.axis, c.deadZone).AxisValue(GamepadCode_Negated), -c.read) << "negated";
    }
}

TEST(GamepadDevice, AButtonAtTheThresholdIsHeldAndEdgesNeedTheTickBefore)
{
    GamepadDevice pad(2, 1);
    // No threshold is set, so the default applies: 0.5 counts as held and 0.49 does not. Each
    // SetValues stands for one tick, and pressed and released compare it with the values before.
    pad.SetValues({0.5f, 0.49f}, {0.0f});
    EXPECT_TRUE(pad.ButtonCheck(0));
    EXPECT_FALSE(pad.ButtonCheck(1));
    EXPECT_TRUE(pad.ButtonPressed(0));
    pad.SetValues({0.5f, 0.0f}, {0.0f});
    EXPECT_FALSE(pad.ButtonPressed(0)) << "held, not newly pressed";
    pad.SetValues({0.0f, 0.0f}, {0.0f});
    EXPECT_TRUE(pad.ButtonReleased(0));
    EXPECT_FALSE(pad.ButtonCheck(-1));
    EXPECT_FALSE(pad.ButtonCheck(2)) << "past the button count";
}

TEST(GamepadDevice, AxisHalvesReadAsButtons)
{
    GamepadDevice pad(0, 2);
    pad.SetValues({}, {-0.75f, 0.6f});
    // The axis number is joined to the marks that choose a half. Axis 0 at -0.75 is held on its
    // negative half and reads there as a positive 0.75.
    const int32_t half = GamepadCode_AxisAsButton | GamepadCode_HalfMark;
    EXPECT_TRUE(pad.ButtonCheck(half | GamepadCode_NegativeHalf | 0));
    EXPECT_FLOAT_EQ(pad.ButtonValue(half | GamepadCode_NegativeHalf | 0), 0.75f);
    EXPECT_FALSE(pad.ButtonCheck(half | 0));
    EXPECT_TRUE(pad.ButtonCheck(half | 1));
    EXPECT_FALSE(pad.ButtonCheck(half | GamepadCode_NegativeHalf | 1));
}

TEST(GamepadDevice, StandardConstantsNameTheSlotKindsOwnInputs)
{
    // Slots 0 and 4 stand for the two kinds. The unknown constant 0x8099 becomes 0 on slot 0 but
    // passes unchanged on slot 4, and 0x8001 is button 12 on one and button 0 on the other.
    struct Case {
        int32_t slot, code, button, axis;
    } cases[] = {
        {0, 0x8001, 12, 0},       {0, 0x8010, 3, 0}, {0, 0x8012, 0, 0x8001}, {0, 0x8014, 0, 0x8003},
        {0, 0x8099, 0, 0},        {0, 7, 7, 7},           {4, 0x8001, 0, 0x8001}, {4, 0x8012, 0x8012, 1},
        {4, 0x8099, 0x8099, 0x8099},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Gamepad_MapButtonConstant(c.slot, c.code), c.button) << c.slot << " " << std::hex << c.code;
        EXPECT_EQ(Gamepad_MapAxisConstant(c.slot, c.code), c.axis) << c.slot << " " << std::hex << c.code;
    }
}

}  // namespace
