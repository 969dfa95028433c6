#include "net/debugger/debugger_link.h"

CInstance* DebuggerInstance = nullptr;
bool DebuggerPaused = false;
bool DebuggerWaiting = false;
bool DebuggerRestartRequested = false;

bool Debugger_IsConnected() { return false; }
void Debugger_StartDialogThread() {}
void Debugger_StopDialogThread() {}

void Debugger_Tick() {}
void Debugger_HandleRestart() {}
void Debugger_ReportRoomSwitch(const char*, const char*) {}
