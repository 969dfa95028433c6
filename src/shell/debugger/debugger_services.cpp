/*
 * Connects the debugger link to the shell by filling its service table with small callbacks onto
 * the frame driver, profiler, window and input code. One install call fills the table, sets up the
 * debugger commands and hooks script error display. Picking an instance with the mouse keeps one
 * flag between calls, so that a held button counts as a single press.
 */
#include "shell/debugger/debugger_services.h"

#include "core/errors/script_error.h"
#include "core/runtime/message_pump.h"
#include "core/runtime/profiler.h"
#include "core/runtime/runner_state.h"
#include "core/runtime/startup_settings.h"
#include "draw/views/room_mouse.h"
#include "gfx/device/debug_overlay.h"
#include "gfx/device/window_display.h"
#include "net/debugger/debugger_link.h"
#include "script/instances/instance.h"
#include "script/instances/room_instance_lists.h"
#include "script/vm/vm_breakpoints.h"
#include "shell/debugger/debugger_commands.h"
#include "shell/frame/frame_driver.h"
#include "shell/frame/room_change.h"
#include "shell/frame/room_commands.h"
#include "shell/input/win_input.h"
#include "shell/window/main_window.h"

namespace {

// The left button as the last pick saw it: only a new press picks.
bool leftButtonHeld = false;

// The first active instance of the running room whose mask holds the room point, or -1.
int32_t InstanceAt(WindowPoint point)
{
    RoomInstanceLists* lists = CurrentRoomInstances();
    if (lists == nullptr) return -1;
    for (CInstance* instance = lists->activeInstances.first; instance != nullptr; instance = instance->depthNext) {
        if (!Instance_IsActive(instance)) continue;
        if (instance->CollidePoint(float(point.x), float(point.y), true)) return instance->id;
    }
    return -1;
}

// Writes to *mouseInstance only when this call sees a new press; a press over no instance stores
// -1.
void Debugger_PickInstanceUnderMouse(int32_t* mouseInstance)
{
    const bool held = WinInput_LeftButtonDirect();
    // The release must be stored as well as the press. Over four calls that see press, hold,
    // release and press, the first and the fourth pick.
    if (held == leftButtonHeld) return;
    leftButtonHeld = held;
    if (!held) return;
    int32_t x = 0, y = 0;
    WinInput_MouseDirect(&x, &y);
    *mouseInstance = InstanceAt(GR_WindowPointToRoom(x, y));
}

}  // namespace

void DebuggerServices_Install()
{
    VM_InstallDebuggerServices();
    DebuggerServices& services = Debugger_Services();
    DebuggerCommands_Install();
    services.frameRate = [] { return FpsReal; };
    services.setFrameWait = [](bool on) { FramePacingOn = on; };
    services.setProfilerPaused = [](bool paused) { Profiler::SetPaused(paused); };
    services.setProfiling = [](bool on) { Profiler_SetEnabled(on); };
    services.restartGame = [] { Command_GameRestart(); };
    services.pumpMessages = [] {
        PumpMessages();
        // Tested after the pump, so a quit seen while pumping is reported by the same call.
        return Startup.quitSeen || !Startup.running;
    };
    services.waitEnded = [] { GameStartup_FirstRoom(); };
    // Only records the pending code and returns; nothing is torn down inside the callback.
    services.quitGame = [] { PendingRoomCode = RoomCode_End; };
    services.pickInstanceUnderMouse = Debugger_PickInstanceUnderMouse;
    services.raiseWindow = [] {
        if (!GR_Window_GetFullscreen()) BringMainWindowToFront();
    };
    ShowErrorToDebugger = Debugger_ShowError;
}
