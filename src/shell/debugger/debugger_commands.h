// The shell's debugger commands through the link's dispatch: status (1), game data (2), instances (7), structs
// (8), watches (10), game state (11), arrays (12), ds contents (13), buffers (16), setting a ds
// element (17), pixels (18) and the debug side file (21). Addresses the debugger sends are taken
// only when the collector's table holds a live object of the right kind there; every count and
// length is bounded by the packet. Others answer their header and print
// "Debug_ReadCommand: unknown command %d\n".
#pragma once

#include <cstdint>

class DebugPacketReader;
class DebugReply;

void DebuggerCommands_Handle(uint32_t command, DebugPacketReader& in, DebugReply& out);
// Installs the handler and the breakpoint condition's runner.
void DebuggerCommands_Install();
