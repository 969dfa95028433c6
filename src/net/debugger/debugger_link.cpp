#include "net/debugger/debugger_link.h"

#include <cstdarg>
#include <cstdio>

CInstance* DebuggerInstance = nullptr;
bool DebuggerPaused = false;
bool DebuggerWaiting = false;
bool DebuggerRestartRequested = false;
std::deque<DebugMessage> DebugMessages;

namespace {

constexpr size_t MessageLimit = 4096;
constexpr size_t TextLimit = 512;

}  // namespace

void DebugQueueMessage(int32_t kind, const char* format, ...)
{
    if (DebugMessages.size() >= MessageLimit) return;
    char text[TextLimit + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DebugMessages.push_back({kind, text});
}

bool Debugger_IsConnected() { return false; }
void Debugger_StartDialogThread() {}
void Debugger_StopDialogThread() {}

void Debugger_Tick() {}
void Debugger_HandleRestart() {}
void Debugger_ReportRoomSwitch(const char*, const char*) {}
void Network_Poll() {}
