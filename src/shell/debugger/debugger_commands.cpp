#include "shell/debugger/debugger_commands.h"

#include "core/code/debug_side_file.h"
#include "core/consoles/console.h"
#include "net/debugger/debug_packet.h"

namespace {

// The side file as it was loaded with the game data, or u32 0 without one.
void SendSideFile(DebugReply& out)
{
    const std::vector<uint8_t>& bytes = DebugSideFile_Bytes();
    if (bytes.empty()) out.U32(0);
    else out.Raw(bytes.data(), bytes.size());
    DebugConsolePrintf("Debug_SendKWDebug: packet size %d\n", int(out.Size()));
}

}  // namespace

void DebuggerCommands_Handle(uint32_t command, DebugPacketReader&, DebugReply& out)
{
    switch (command) {
    case 21: SendSideFile(out); return;
    default: DebugConsolePrintf("Debug_ReadCommand: unknown command %d\n", int(command)); return;
    }
}
