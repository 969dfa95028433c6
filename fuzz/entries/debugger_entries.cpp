// The debugger's commands: a received stream, split by the packet splitter as the debug server
// splits it, each debugger packet through the dispatcher and the shell's read commands on a small
// host. The link's state and the host's containers are put back after each input.
#include "fuzz/entries/reader_entries.h"

#include "core/collections/little_endian.h"
#include "core/consoles/debug_messages.h"
#include "net/debugger/debug_packet.h"
#include "net/debugger/debugger_link.h"
#include "net/sockets/framed_packets.h"
#include "script/code/code.h"
#include "script/code/debug_info.h"
#include "script/code/debug_side_file.h"

#include "core/arrays/array_results.h"
#include "core/builtins/builtin_variable_table.h"
#include "core/data_image/data_file_format.h"
#include "core/gc/garbage_collector.h"
#include "core/objects/gc_object_container.h"
#include "core/objects/global_object.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/variable_names.h"
#include "core/runtime/profiler.h"
#include "core/streams/buffer.h"
#include "core/streams/buffer_table.h"
#include "core/values/value_copy.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "shell/debugger/debug_fragments.h"
#include "shell/debugger/debug_values.h"
#include "shell/debugger/debugger_commands.h"
#include "shell/frame/frame_driver.h"
#include "shell/variables/instance_variables.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_list.h"
#include "stdlib/containers/ds_map.h"
#include "stdlib/containers/ds_priority.h"
#include "stdlib/containers/ds_queue.h"
#include "stdlib/containers/ds_stack.h"
#include "stdlib/containers/ds_teardown.h"

#include <cstdlib>

namespace {

// The host the commands read: the collector's globals, an instance with a member, a struct and an
// array held by the global object, a container of every ds kind and a buffer. The containers and
// the buffer are made for each input and destroyed after it, so a set element never lasts.
void MakeHost()
{
    static bool made = false;
    if (made) return;
    made = true;
    DataFileFormat15 = true;
    Variable_InitBuiltins(InstanceVariables_Register);
    KWObjectBase* global = KWObjectBase::Allocate(0, ValueKind_Unset, ObjectKind_Struct, false);
    auto* root = new GCObjectContainer();
    KWObjectBase::AddObjectMember(global, "ObjectContainer", root, 0);
    GcRegisterGlobals(global, root);
    GlobalObject = global;
    KWObjectBase* record = KWObjectBase::Allocate(0, ValueKind_Unset, ObjectKind_Struct, false);
    KWObjectBase::AddRealMember(record, "hp", 3, 0);
    KWObjectBase::AddObjectMember(global, "record", record, 0);
    RValue array{};
    CreateArray(&array, 3, 1.0, 2.0, 3.0);
    KWObjectBase::AddValueMember(global, "list", &array, 0);
    RValueFree(&array);
    auto* instance = new CInstance(10, 20, 100001, 0, false);
    KWObjectBase::AddRealMember(instance, "score", 7, 0);
    KWObjectBase::AddObjectMember(global, "player", instance, 0);
    InstanceIdMap_Add(instance);
}

void MakeContainers()
{
    RValue value = RValue_Real(1);
    DsList_FromIndex(DsList_Create())->Add(&value);
    auto* stack = new CDS_Stack();
    stack->Push(&value);
    DsTable_Issue(DsKind_Stack, stack);
    auto* queue = new CDS_Queue();
    queue->Enqueue(&value);
    DsTable_Issue(DsKind_Queue, queue);
    auto* priority = new CDS_Priority();
    priority->Add(&value, &value);
    DsTable_Issue(DsKind_Priority, priority);
    DsMap_FromIndex(DsMap_Create())->Add(&value, &value);
    DsGrid_Create(4, 3);
    Buffer_Create(3000, BufferKind_Fixed, 1);
}

// The read commands as installed, except that watches are only read and fixed up: their code
// would run in a VM that an input could keep busy for ever.
void ReadCommand(uint32_t command, DebugPacketReader& in, DebugReply& out)
{
    if (command != 10) return DebuggerCommands_Handle(command, in, out);
    const uint32_t count = in.Count(16);
    for (uint32_t i = 0; i < count && !in.Short(); ++i) {
        out.U32(in.U32());
        in.Bytes(in.U32());
        DebugFragment fragment;
        DebugFragment_Read(in, false, &fragment);
    }
}

uint64_t breakpointsSeen = 0;

}  // namespace

void FuzzRead_DebuggerCommands(std::span<const uint8_t> bytes)
{
    MakeHost();
    MakeContainers();
    DebuggerServices& services = Debugger_Services();
    services = {};
    services.command = ReadCommand;
    services.setBreakpoint = [](const DebuggerBreakpointRequest& request) {
        if (request.condition.size() > kPacketLengthLimit) std::abort();
        ++breakpointsSeen;
    };
    const bool framePacing = FramePacingOn;
    std::vector<uint8_t> pending;
    std::vector<uint8_t> reply;
    SplitPackets(pending, bytes.data(), bytes.size(), [&](const SplitPacket& packet) {
        if (packet.framed || packet.length < 8 || LittleEndian_Read<uint32_t>(packet.bytes) != kDebuggerMagic ||
            LittleEndian_Read<uint32_t>(packet.bytes + 4) != kDebuggerHeaderWord)
            return;
        ProcessDebugPacket(reply, packet.bytes, packet.length);
        // Every reply is whole.
        if (!reply.empty() && (reply.size() < 8 || LittleEndian_Read<uint32_t>(reply.data() + 4) != reply.size())) std::abort();
    });
    Debugger_Shutdown();
    services = {};
    DebuggerRestartRequested = false;
    DebugMessages.clear();
    DebugMessagesOverflowed = false;
    DebugVariableLimit = VariableId_InstanceBase;
    FramePacingOn = framePacing;
    Profiler_SetEnabled(false);
    Buffer_FreeAll();
    Ds_DestroyAll();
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
