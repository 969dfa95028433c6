// The debugger's commands: a received stream, split by the packet splitter as the debug server
// splits it, each debugger packet through the dispatcher with a read service that takes counts,
// strings and words as the read commands do. The link's state is put back after each input.
#include "fuzz/entries/reader_entries.h"

#include "core/code/code.h"
#include "core/code/debug_info.h"
#include "core/code/debug_side_file.h"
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

void FuzzRead_DebugSideFile(std::span<const uint8_t> bytes)
{
    // The reader, then every code index's record through the line lookup and the source line at
    // each of its entries, as the VM and the error report use them.
    if (DebugSideFile_Load(std::vector<uint8_t>(bytes.begin(), bytes.end()))) {
        for (int32_t index = 0; index < 64; ++index) {
            const char* source = DebugInfo_SourceForCode(index);
            uint32_t pairs = 0;
            const uint8_t* record = DebugInfo_FindForCode(index, &pairs);
            if (record == nullptr) continue;
            VMBuffer table;
            table.bytes = const_cast<uint8_t*>(record) + 4;
            table.size = int32_t(pairs * 8);
            for (uint32_t pair = 0; pair < pairs && pair < 256; ++pair) {
                const int32_t offset = LittleEndian_Read<int32_t>(table.bytes + pair * 8);
                const uint8_t* entry = DebugInfo_FindEntry(&table, offset);
                DebugInfo_GetLine(entry, source);
                if (DebugInfo_SourceLineText(entry, source).size() > 255) std::abort();
            }
        }
    }
    DebugSideFile_Free();
    DebugInfo_ClearLineTables();
}
