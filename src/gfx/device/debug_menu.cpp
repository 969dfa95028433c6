#include "gfx/device/debug_menu.h"

#include "gfx/device/debug_overlay.h"

#include <cmath>

namespace {

struct Tap {
    int8_t column, row, tolerance;
};

// Opening: the four corners clockwise from the top left, back to the top left, the bottom right
// and the centre. Expanding: top left and top right twice, then bottom left and bottom right
// twice. Each within one cell.
constexpr Tap kOpenPattern[7] = {{0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1}, {0, 0, 1}, {9, 9, 1}, {5, 5, 1}};
constexpr Tap kExpandPattern[8] = {{0, 0, 1}, {9, 0, 1}, {0, 0, 1}, {9, 0, 1}, {0, 9, 1}, {9, 9, 1}, {0, 9, 1}, {9, 9, 1}};

constexpr uint32_t kMenuWhite = 0xFFFFFFFFu;
constexpr uint32_t kPanel = 0xC0000000u;

// True when the tap completes the pattern. A tap off the grid leaves the progress as it is.
template <int32_t N>
bool Feed(const Tap (&pattern)[N], int32_t& progress, float x, float y, int32_t width, int32_t height)
{
    // Floor, not truncation: a tap just left of or above the window is off the grid too.
    const float column = std::floor(x / float(width) * 10.0f);
    const float row = std::floor(y / float(height) * 10.0f);
    if (column < 0.0f || column > 9.0f || row < 0.0f || row > 9.0f) return false;
    if (progress < 0 || progress >= N) progress = 0;
    const Tap& next = pattern[progress];
    if (std::fabs(column - float(next.column)) > float(next.tolerance) ||
        std::fabs(row - float(next.row)) > float(next.tolerance)) {
        progress = 0;
        return false;
    }
    if (++progress < N) return false;
    progress = 0;
    return true;
}

}  // namespace

void DebugMenu_Release(DebugMenuInput& input, uint32_t& flags, float x, float y, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return;
    if ((flags & DebugOverlayFlag_Menu) == 0) {
        if (Feed(kOpenPattern, input.progress, x, y, width, height)) flags |= DebugOverlayFlag_Menu;
        return;
    }
    if (x > float(width - 80) && x < float(width - 16) && y >= 81.0f && y <= 95.0f) {
        flags &= ~uint32_t(DebugOverlayFlag_Menu | DebugOverlayFlag_MenuExpanded);
    }
    if ((flags & DebugOverlayFlag_MenuExpanded) == 0) {
        if (Feed(kExpandPattern, input.progress, x, y, width, height)) flags |= DebugOverlayFlag_MenuExpanded;
        return;
    }
    if (x < 11.0f || x > 73.0f) return;
    if (y >= 11.0f && y <= 25.0f) flags ^= DebugOverlayFlag_Shown;
    if (y >= 31.0f && y <= 45.0f) flags ^= DebugOverlayFlag_Audio;
}

void DebugMenu_Draw(uint32_t flags, int32_t width, const char* versionLine, bool marked)
{
    DebugOverlay_FillRect(0, 0, float(width), 100, kPanel);
    DebugOverlay_PrintfCentred(40, width, kMenuWhite, "%s%c", versionLine != nullptr ? versionLine : "", marked ? '*' : ' ');
    DebugOverlay_Printf(float(width - 80), 80, kMenuWhite, "CLOSE");
    if ((flags & DebugOverlayFlag_MenuExpanded) == 0) return;
    DebugOverlay_Printf(10, 10, kMenuWhite, "FPS : %s", (flags & DebugOverlayFlag_Shown) != 0 ? "ON" : "OFF");
    DebugOverlay_Printf(10, 30, kMenuWhite, "AUDIO : %s", (flags & DebugOverlayFlag_Audio) != 0 ? "ON" : "OFF");
}
