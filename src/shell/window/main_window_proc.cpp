// The main window's procedure: each message the window layer delivers, and what the runner does
// with it. Messages it does not take, and those it takes and lets go on, reach the layer's
// default handling (which closes the window on Alt+F4).
#include "core/consoles/console.h"
#include "core/runtime/main_window_state.h"
#include "core/runtime/startup_settings.h"
#include "gfx/device/game_window.h"
#include "gfx/device/graphics_device.h"
#include "gfx/device/window_display.h"
#include "io/os/pause_event.h"
#include "platform/window/window_device_state.h"
#include "shell/input/gamepad_devices.h"
#include "shell/input/input_state.h"
#include "shell/input/pointer_table.h"
#include "shell/input/win_input.h"
#include "shell/startup/options.h"
#include "shell/window/main_window.h"

namespace {

constexpr int kShiftKey = 16;
constexpr int kCtrlKey = 17;
constexpr int kAltKey = 18;
constexpr int kF4Key = 115;
constexpr uint32_t kEnterCode = 13;

constexpr int kShiftModifier = 1;
constexpr int kAltModifier = 2;
constexpr int kCtrlModifier = 4;

int Modifiers()
{
    const int shift = WindowDevices_KeyDown(kShiftKey) ? kShiftModifier : 0;
    const int alt = WindowDevices_KeyDown(kAltKey) ? kAltModifier : 0;
    const int ctrl = WindowDevices_KeyDown(kCtrlKey) ? kCtrlModifier : 0;
    return shift | alt | ctrl;
}

// Ctrl and alt are recorded twice: as the generic key and as their left or right key.
int SideKey(const WindowMessage& message)
{
    if (message.key == kCtrlKey) return message.extended ? 163 : 162;
    if (message.key == kAltKey) return message.extended ? 165 : 164;
    return 0;
}

void RecordKeyDown(const WindowMessage& message)
{
    const int modifiers = Modifiers();
    WinInput_KeyDown(message.key, modifiers, message.repeat);
    if (int side = SideKey(message)) WinInput_KeyDown(side, modifiers, message.repeat);
}

void RecordKeyUp(const WindowMessage& message)
{
    const int modifiers = Modifiers();
    WinInput_KeyUp(message.key, modifiers);
    if (int side = SideKey(message)) WinInput_KeyUp(side, modifiers);
}

// The size every new window gets is the first one and is ignored; so are the sizes of a
// fullscreen window, those the graphics device causes itself and those that come while a display
// reset is pending.
void OnSize(const WindowMessage& message)
{
    if (GR_Window_GetFullscreen() || WindowDisplay.changingWindow) return;
    if (MainWindow.fullscreenAtLastSize) {
        MainWindow.fullscreenAtLastSize = false;
        return;
    }
    if (GR_Display.countdown > 0) return;
    const bool unknown = message.width == 0 || message.height == 0;
    MainWindow.sizeChanged = true;
    MainWindow.newClientWidth = unknown ? -1 : message.width;
    MainWindow.newClientHeight = unknown ? -1 : message.height;
    GR_DisplayChange_ClientResized(message.width, message.height, false);
}

void OnActivate(PlatformWindow* window, const WindowMessage& message)
{
    if (!message.active) RegisterPauseEvent();
    if (!GR_Window_GetFullscreen()) return;
    if (message.active) {
        PlatformWindow_Restore(window);
    } else {
        PlatformWindow_Minimize(window);
    }
}

// Keys and buttons held while the application changes are forgotten both ways.
void OnActivateApp(const WindowMessage& message)
{
    IO_ResetKeyboard();
    IO_ResetMouseDevice(0);
    MainWindow.focus = message.active;
}

void OnNcActivate(PlatformWindow* window, const WindowMessage& message)
{
    if (!MainWindow.focus && message.active) {
        MainWindow.focus = true;
        PlatformWindow_Focus(window);
    }
    if (GR_Display.fullscreenRequested && !GR_Display.fullscreenApplied) {
        ErrorConsolePrintf("Trying to reset display as we're not in fullscreen\n");
        GR_Display.countdown = GR_DisplayChangeFrames;
    }
}

// The first held button takes the capture and the last one released gives it back.
void OnMouseDown(PlatformWindow* window, const WindowMessage& message)
{
    if (++MainWindow.captureCount == 1) PlatformWindow_SetCapture(window, true);
    WinInput_MouseDown(message.key, message.x, message.y);
}

void OnMouseUp(PlatformWindow* window, const WindowMessage& message)
{
    if (--MainWindow.captureCount <= 0) {
        MainWindow.captureCount = 0;
        PlatformWindow_SetCapture(window, false);
    }
    WinInput_MouseUp(message.key, message.x, message.y);
}

intptr_t OnMouseWheel(const WindowMessage& message)
{
    bool handled = false;
    if (message.wheelDelta > 0) {
        WinInput_WheelUp(handled);
    } else if (message.wheelDelta < 0) {
        WinInput_WheelDown(handled);
    }
    return handled ? 0 : 1;
}

void OnDeviceChange()
{
    JoystickRedetect();
    XInput_Rescan();
    if (Startup.directInput) DInput_Rescan();
}

// Messages that are answered here and go no further; false for those that go on.
bool AnswerMessage(const WindowMessage& message, intptr_t& result)
{
    result = 0;
    switch (message.kind) {
    case WindowMessageKind::Close:
        DebugConsolePrintf("###game_end###254\n");
        PlatformWindow_PostQuit();
        return true;
    case WindowMessageKind::SetFocus:
    case WindowMessageKind::KillFocus:
        MainWindow.focus = message.kind == WindowMessageKind::SetFocus;
        return true;
    case WindowMessageKind::SetCursor:
        PlatformWindow_SetCursor(MainWindow.showCursor ? MainWindow.clientCursor : SystemCursor::None);
        result = 1;
        return true;
    case WindowMessageKind::MouseWheel: result = OnMouseWheel(message); return true;
    case WindowMessageKind::SysKeyDown:
        if (message.key == kF4Key) return false;
        RecordKeyDown(message);
        return true;
    case WindowMessageKind::KeyDown: RecordKeyDown(message); return true;
    case WindowMessageKind::KeyUp:
    case WindowMessageKind::SysKeyUp: RecordKeyUp(message); return true;
    case WindowMessageKind::Char: WinInput_Char(message.code); return true;
    case WindowMessageKind::KeyMenu:
        if (message.code != kEnterCode) return false;
        if (Options.allowFullscreenSwitching) GR_Window_SetFullscreen(!GR_Window_GetFullscreen());
        return true;
    default: return false;
    }
}

// Messages that change state here and then go on.
void Notice(PlatformWindow* window, const WindowMessage& message)
{
    switch (message.kind) {
    case WindowMessageKind::Destroy: PlatformWindow_PostQuit(); break;
    case WindowMessageKind::Size: OnSize(message); break;
    case WindowMessageKind::Activate: OnActivate(window, message); break;
    case WindowMessageKind::ActivateApp: OnActivateApp(message); break;
    case WindowMessageKind::NcActivate: OnNcActivate(window, message); break;
    case WindowMessageKind::MouseDown: OnMouseDown(window, message); break;
    case WindowMessageKind::MouseUp: OnMouseUp(window, message); break;
    case WindowMessageKind::MouseMove: WinInput_MouseMove(message.x, message.y); break;
    case WindowMessageKind::DeviceChange: OnDeviceChange(); break;
    case WindowMessageKind::PointerDown: Pointer_Down(message.pointerId, message.x, message.y); break;
    case WindowMessageKind::PointerUpdate: Pointer_Update(message.pointerId, message.x, message.y); break;
    case WindowMessageKind::PointerUp: Pointer_Up(message.pointerId, message.x, message.y); break;
    default: break;
    }
}

}  // namespace

intptr_t MainWindowProc(PlatformWindow* window, const WindowMessage& message)
{
    intptr_t result = 0;
    if (AnswerMessage(message, result)) return result;
    Notice(window, message);
    return PlatformWindow_DefaultProcedure(window, message);
}
