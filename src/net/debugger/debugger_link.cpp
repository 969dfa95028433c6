#include "net/debugger/debugger_link.h"

CInstance* DebuggerInstance = nullptr;
bool DebuggerPaused = false;
bool DebuggerWaiting = false;

void Debugger_Tick() {}
void Debugger_HandleRestart() {}
void Debugger_ReportRoomSwitch(const char*, const char*) {}
void Network_Poll() {}
