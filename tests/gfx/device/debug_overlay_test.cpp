#include "gfx/device/debug_overlay.h"

#include "core/runtime/startup_settings.h"

#include <gtest/gtest.h>

TEST(DebugOverlayTest, ShowingAndHidingTheOverlayLeavesTheOtherFlags)
{
    const uint32_t saved = Startup.audioDebugWord;
    Startup.audioDebugWord = 0x10;
    RValue result{};
    RValue on = RValue_Real(1);
    DebugOverlay_ShowBuiltin(result, nullptr, nullptr, 1, &on);
    EXPECT_EQ(DebugOverlayFlags(), 0x12u);
    RValue off = RValue_Real(0);
    DebugOverlay_ShowBuiltin(result, nullptr, nullptr, 1, &off);
    EXPECT_EQ(DebugOverlayFlags(), 0x10u);
    Startup.audioDebugWord = saved;
}
