// The debugger link: what the runtime core and the frame driver need of it. No debugger link is
// built yet: nothing connects, so the game is never paused or waiting and the per-frame tick and
// the room reports have no one to tell. Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// The placeholder instance the debugger link evaluates expressions on, made on first use.
extern CInstance* DebuggerInstance;

// The debugger has paused the game (frames then run only the debugger tick), or start-up is to
// wait for it to connect.
extern bool DebuggerPaused;
extern bool DebuggerWaiting;

// Set by the debugger's restart command until the restart has been carried out.
extern bool DebuggerRestartRequested;

// Nothing connects until the link is built.
bool Debugger_IsConnected();
// Around a modal dialog, which blocks the main loop: the debugger is served from a thread.
void Debugger_StartDialogThread();
void Debugger_StopDialogThread();

void Debugger_Tick();
void Debugger_HandleRestart();
void Debugger_ReportRoomSwitch(const char* from, const char* to);
