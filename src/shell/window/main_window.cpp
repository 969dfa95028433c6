#include "shell/window/main_window.h"

#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "core/runtime/main_window_state.h"
#include "core/runtime/message_pump.h"
#include "core/runtime/startup_settings.h"
#include "gfx/device/game_window.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/window_display.h"
#include "platform/system/clock.h"
#include "shell/input/gamepad_devices.h"
#include "shell/startup/options.h"

#include <algorithm>

namespace {

constexpr float kCoordinateLimit = 16000.0f;

int32_t Scaled(int32_t value, int32_t numerator, int32_t denominator)
{
    return static_cast<int32_t>(static_cast<int64_t>(value) * numerator / denominator);
}

}  // namespace

WindowSize FitWindowToScreen(WindowSize size, ScreenSize screen, bool keepAspect)
{
    size.width = std::max(size.width, 1);
    size.height = std::max(size.height, 1);
    if (screen.width > 0 && size.width > screen.width) {
        if (keepAspect) size.height = std::max(Scaled(size.height, screen.width, size.width), 1);
        size.width = screen.width;
    }
    if (screen.height > 0 && size.height > screen.height) {
        if (keepAspect) size.width = std::max(Scaled(size.width, screen.height, size.height), 1);
        size.height = screen.height;
    }
    return size;
}

// "-wallpaper" has no counterpart here: the window is an ordinary one. The window manager adds
// its frame only once the window is mapped, so the fit cannot leave room for it.
void CreateMainWindow(int32_t width, int32_t height)
{
    const uint32_t flags = LoadedGameHeader.windowFlags;
    const bool keepAspect = flags & WindowFlag_KeepAspect;
    // Only a headless run may go on without a window a person sees.
    const bool windowlessAllowed = Startup.headless;
    const WindowSize size = FitWindowToScreen({width, height}, PlatformWindow_ScreenSize(windowlessAllowed), keepAspect);
    const bool popup = (flags & (WindowFlag_Borderless | WindowFlag_Fullscreen)) != 0;
    if (flags & WindowFlag_Fullscreen) {
        WindowDisplay.fullscreenWidth = width;
        WindowDisplay.fullscreenHeight = height;
    }
    DebugConsolePrintf("AdjustWindowRectEx\n");
    DebugConsolePrintf("RegisterClassEx\n");
    DebugConsolePrintf("CreateWindowEx\n");
    PlatformWindowDesc desc;
    desc.width = size.width;
    desc.height = size.height;
    desc.resizable = !popup && (flags & WindowFlag_Resizable);
    desc.borderless = popup;
    desc.windowlessAllowed = windowlessAllowed;
    desc.procedure = MainWindowProc;
    // The device draws at the client size the window gets, so one pixel drawn is one pixel shown.
    GR_Display.renderTarget = {size.width, size.height};
    GR_Display.savedWindowed = {width, height};
    if (flags & WindowFlag_Fullscreen) GR_Display.returnWindowed = {width, height};
    GR_Display.borderedWindow = !popup;
    MainWindow = MainWindowState{};
    DInput_CreatePads();
    MainWindow.handle = PlatformWindow_Create(desc);
    if (!MainWindow.handle) {
        DebugConsolePrintf("Failed to create mainwindow\n");
        return;
    }
    SetSleepMessagePump(PumpMessages);
    GR_Window_SetCaption(LoadedGameHeader.displayName, true);
    MainWindow.showCursor = Options.showCursor;
    GR_Window_SetCursor((flags & WindowFlag_ShowCursor) && Options.showCursor ? 0 : -1);
    PlatformWindow_SetCursor(MainWindow.showCursor ? MainWindow.clientCursor : SystemCursor::None);
    DInput_Init();
}

void DestroyMainWindow()
{
    if (!MainWindow.handle) return;
    SetSleepMessagePump(nullptr);
    PlatformWindow_Destroy(MainWindow.handle);
    MainWindow.handle = nullptr;
    // The device drew into this window: it must not ask the destroyed one for its size.
    GR_Display.windowHandle = nullptr;
}

void PostQuitToMainWindow() { PlatformWindow_PostQuit(); }

void BringMainWindowToFront()
{
    PlatformWindow* window = MainWindow.handle;
    if (!window) return;
    PlatformWindow_Show(window);
    PlatformWindow_Raise(window);
    PlatformWindow_Focus(window);
    // Briefly topmost, so that the window comes over every other one and then stays an ordinary one.
    PlatformWindow_SetTopmost(window, true);
    PlatformWindow_SetTopmost(window, false);
}

float ClampCoordinate(float value) { return std::clamp(value, -kCoordinateLimit, kCoordinateLimit); }
