// The debugger's commands that read the game, as the link's command service: the debug side file
// (21) here; a command not built answers only its header and prints
// "Debug_ReadCommand: unknown command %d\n".
#pragma once

#include <cstdint>

class DebugPacketReader;
class DebugReply;

void DebuggerCommands_Handle(uint32_t command, DebugPacketReader& in, DebugReply& out);
