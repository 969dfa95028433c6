#include "shell/debugger/debugger_services.h"

#include "core/runtime/message_pump.h"
#include "core/runtime/profiler.h"
#include "core/runtime/runner_state.h"
#include "core/runtime/startup_settings.h"
#include "gfx/device/debug_overlay.h"
#include "net/debugger/debugger_link.h"
#include "script/vm/vm_breakpoints.h"
#include "shell/debugger/debugger_commands.h"
#include "shell/frame/frame_driver.h"
#include "shell/frame/room_change.h"
#include "shell/frame/room_commands.h"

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
        return Startup.quitSeen || !Startup.running;
    };
    services.waitEnded = [] { GameStartup_FirstRoom(); };
    services.quitGame = [] { PendingRoomCode = RoomCode_End; };
}
