// The dispatch of a debugger's packet: the link's own commands (pause, resume, step, breakpoints,
// restart, the instance under the mouse, quit, batches) here, the commands that read the game
// through the installed service. Every count and length comes from the packet and is bounded by it.
#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "net/debugger/debug_packet.h"
#include "net/debugger/debugger_link.h"
#include "net/sockets/framed_packets.h"

namespace {

// Commands answered by the installed service, each with a reply.
bool IsServiceCommand(uint32_t command)
{
    switch (command) {
    case 1: case 2: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18: case 21:
        return true;
    default: return false;
    }
}

// Commands a batch may hold: the read commands.
bool IsReadCommand(uint32_t command)
{
    switch (command) {
    case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 15: case 16: case 17: case 18: return true;
    default: return false;
    }
}

// One command's reply data: the instance under the mouse here, the others through the service.
void RunService(uint32_t command, DebugPacketReader& in, DebugReply& out)
{
    if (command == DebugCommand_MouseInstance) {
        out.U32(uint32_t(Debugger_MouseInstance()));
        return;
    }
    DebuggerServices& services = Debugger_Services();
    if (services.command != nullptr) services.command(command, in, out);
}

// A batch: s32 count and per entry s32 command and its request; the reply holds the count answered
// and per entry the command and its reply data. An entry the batch cannot hold (another batch, a
// command that is not a read) ends it, as does a packet that runs short.
void Batch(DebugPacketReader& in, DebugReply& out)
{
    uint32_t count = in.Count(4);
    size_t countAt = out.ReserveU32();
    uint32_t answered = 0;
    for (uint32_t i = 0; i < count && !in.Short(); ++i) {
        uint32_t command = in.U32();
        if (in.Short()) break;
        if (!IsReadCommand(command)) {
            DebugConsolePrintf("Debug_ReadCommand: unknown command %d\n", int(command));
            break;
        }
        out.U32(command);
        RunService(command, in, out);
        ++answered;
    }
    out.PatchU32(countAt, answered);
}

void Step(int32_t mode)
{
    DebuggerStepState& step = Debugger_Step();
    DebuggerServices& services = Debugger_Services();
    step.mode = mode;
    int32_t line = -1;
    const void* code = nullptr;
    int32_t depth = 0;
    if (services.stepPosition == nullptr || !services.stepPosition(&line, &code, &depth)) {
        line = -1;
        code = nullptr;
        depth = 0;
    }
    step.line = line;
    step.code = code;
    step.depth = depth;
    DebuggerPaused = false;
}

// u32 count; per entry u64 address, u32 set and (new runtime) u32 condition length and its bytes.
void Breakpoints(DebugPacketReader& in)
{
    const uint32_t entrySize = NewRuntime ? 16 : 12;
    uint32_t count = in.Count(entrySize);
    DebuggerServices& services = Debugger_Services();
    for (uint32_t i = 0; i < count; ++i) {
        DebuggerBreakpointRequest request;
        request.address = in.U64();
        request.set = in.U32() != 0;
        if (NewRuntime) {
            uint32_t length = in.U32();
            request.condition = in.Bytes(length);
        }
        if (in.Short()) break;
        if (services.setBreakpoint != nullptr) services.setBreakpoint(request);
    }
    Debugger_NoteBreakpointsReceived();
}

}  // namespace

void ProcessDebugPacket(std::vector<uint8_t>& reply, const uint8_t* packet, uint32_t length)
{
    reply.clear();
    if (length < kDebugPacketDataOffset) {
        DebugConsolePrintf("ProcessDebugPacket: packet of %u bytes too short\n", unsigned(length));
        return;
    }
    DebugPacketReader header(packet, length);
    header.Skip(kDebugPacketCommandOffset);
    const uint32_t command = header.U32();
    DebugPacketReader in(packet + kDebugPacketDataOffset, length - kDebugPacketDataOffset);
    DebugReply out(reply);
    switch (command) {
    case DebugCommand_Pause:
        Debugger_SetPaused(true);
        return;
    case DebugCommand_Resume: Debugger_SetPaused(false); return;
    case DebugCommand_Step: Step(in.S32()); return;
    case DebugCommand_Breakpoints: Breakpoints(in); return;
    case DebugCommand_Restart:
        Debugger_RequestRestart();
        return;
    case DebugCommand_Batch:
        out.Begin(command);
        Batch(in, out);
        out.Finish();
        return;
    case DebugCommand_Quit:
        Debugger_RequestKill();
        DebugConsolePrintf("Got Debugger quit command\n");
        return;
    default: break;
    }
    if (!IsServiceCommand(command) && command != DebugCommand_MouseInstance) {
        DebugConsolePrintf("ProcessDebugPacket called with unknown command %d\n", int(command));
        return;
    }
    // The side file's reply carries no command word.
    out.Begin(command == DebugCommand_SideFile ? -1 : int64_t(command));
    RunService(command, in, out);
    out.Finish();
}
