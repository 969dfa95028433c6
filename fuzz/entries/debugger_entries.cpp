// The debugger's commands: a received stream, split by the packet splitter as the debug server
// splits it, each debugger packet through the dispatcher with a read service that takes counts,
// strings and words as the read commands do. The link's state is put back after each input.
#include "fuzz/entries/reader_entries.h"

#include "core/collections/little_endian.h"
#include "core/consoles/debug_messages.h"
#include "net/debugger/debug_packet.h"
#include "net/debugger/debugger_link.h"
#include "net/sockets/framed_packets.h"

#include <cstdlib>

namespace {

// Reads as a read command would: a count of entries, each a word and a string led by its length.
void ReadLikeACommand(uint32_t command, DebugPacketReader& in, DebugReply& out)
{
    uint32_t count = in.Count(8);
    out.U32(command);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t word = in.U32();
        std::string text = in.Bytes(in.U32());
        if (in.Short()) return;
        out.U32(word);
        out.String(text);
    }
}

uint64_t breakpointsSeen = 0;

}  // namespace

void FuzzRead_DebuggerCommands(std::span<const uint8_t> bytes)
{
    DebuggerServices& services = Debugger_Services();
    services = {};
    services.command = ReadLikeACommand;
    services.setBreakpoint = [](const DebuggerBreakpointRequest& request) {
        if (request.condition.size() > kPacketLengthLimit) std::abort();
        ++breakpointsSeen;
    };
    std::vector<uint8_t> pending;
    std::vector<uint8_t> reply;
    SplitPackets(pending, bytes.data(), bytes.size(), [&](const SplitPacket& packet) {
        if (packet.framed || packet.length < 8 || LittleEndian_Read<uint32_t>(packet.bytes) != kDebuggerMagic ||
            LittleEndian_Read<uint32_t>(packet.bytes + 4) != kDebuggerHeaderWord)
            return;
        ProcessDebugPacket(reply, packet.bytes, packet.length);
        if (reply.empty()) return;
        // Every reply is whole, and grows only by what its packet could ask for.
        if (reply.size() < 8 || LittleEndian_Read<uint32_t>(reply.data() + 4) != reply.size()) std::abort();
        if (reply.size() > 16 + 4 * uint64_t(packet.length)) std::abort();
    });
    Debugger_Shutdown();
    services = {};
    DebuggerRestartRequested = false;
    DebugMessages.clear();
    DebugMessagesOverflowed = false;
}
