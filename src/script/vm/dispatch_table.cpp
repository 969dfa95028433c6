/*
 * Turns a bytecode block into the arrays the VM runs from, refusing blocks whose instructions or
 * targets do not line up. A build goes over the words twice, first to find instruction starts and
 * choose handlers, then to check targets, and decodes last. Tables live in one process-wide cache,
 * and a VMBuffer only borrows pointers into them. BuildDispatchTable must therefore succeed before
 * DispatchTable_VerifyEntry can accept an offset, and raising the generation makes buffers fetch
 * their pointers again.
 */
#include "script/vm/dispatch_table.h"

#include "core/builtins/builtin_function_table.h"
#include "core/collections/little_endian.h"
#include "script/code/bytecode_words.h"
#include "script/code/code.h"
#include "script/vm/bytecode_verifier.h"
#include "script/vm/vm_breakpoints.h"

#include <cstdio>
#include <map>
#include <memory>
#include <utility>

namespace {

struct Cache {
    std::map<std::pair<const uint8_t*, int32_t>, std::unique_ptr<DispatchTable>> tables;
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

bool HasTarget(uint32_t word)
{
    switch (Bytecode_Opcode(word)) {
    case Op_Branch:
    case Op_BranchTrue:
    case Op_BranchFalse: return true;
    case Op_PushEnv: return true;  // the struct form too: a with over nothing skips its body
    // The exit form of PopEnv carries no target, so its low bits must not be checked as a branch
    // distance.
    case Op_PopEnv: return ((word >> 16) & 0xFF) != PopEnv_ExitTypeByte;
    default: return false;
    }
}

VMHandler ChooseHandler(uint32_t word, const uint8_t* operand)
{
    const uint32_t opcode = Bytecode_Opcode(word);
    if (opcode == Op_Conv && Bytecode_Mode(word) == 0 && ((word >> 16) & 0xFF) == 0x52) return VM_ConvIntToVariable;
    // The operand bit is tested before the operand is read: without it the pointer may already
    // stand at the end of the block.
    if (opcode == Op_Call && Bytecode_FirstType(word) == Type_Int32 && (word & Bytecode_OperandBit)) {
        const int32_t id = LittleEndian_Read<int32_t>(operand);
        if (id >= 0 && id < FunctionId_ScriptBase) return VM_CallBuiltinFast;
        if (id >= FunctionId_ScriptBase && id < FunctionId_ExtensionBase - 1) return VM_CallScriptFast;
    }
    if (opcode == Op_Push && Bytecode_FirstType(word) == Type_Variable && (word & Bytecode_OperandBit)) {
        const uint32_t reference = LittleEndian_Read<uint32_t>(operand);
        // Every reference bit outside the id must match exactly, so an indexed or otherwise scoped
        // reference falls through to the opcode's general handler.
        const bool plain = (reference & ~VarRef_IdMask) == (VarRef_NoIndex | VarRef_ImmediateScope);
        if (plain && Bytecode_Immediate(word) == Scope_Local) return VM_PushLocalFast;
        // Argument slots of the running code itself: no enclosing level in the id's second byte.
        if (plain && Bytecode_Immediate(word) == Scope_Argument && (reference & VarRef_IdMask) < 0x100) return VM_PushArgumentFast;
    }
    if (opcode == Op_Pop && ((word >> 16) & 0xFF) == 0x55 && (word & Bytecode_OperandBit) && Bytecode_Immediate(word) == Scope_Local) {
        return VM_PopLocalFast;
    }
    return VMOpcodeHandlers[opcode];
}

std::string Refusal(const char* format, int32_t offset, int32_t other)
{
    char text[160];
    std::snprintf(text, sizeof text, format, offset, other);
    return text;
}

}  // namespace

DispatchTable DispatchTable_Build(const uint8_t* bytes, int32_t size)
{
    DispatchTable table;
    if (size < 0 || size % 4 != 0) {
        // The format takes two numbers; %.0d given 0 prints nothing, which uses up the second one
        // unseen.
        table.error = Refusal("bytecode of %d bytes is not whole words%.0d", size, 0);
        return table;
    }
    // The extra element stands for the offset just past the last word. For 12 bytes holding a bare
    // instruction at 0 and one with a 4-byte operand at 4, the finished array is 0, 1, -1, 2 and
    // offsets is 0, 4, 12.
    table.indexOfOffset.assign(static_cast<size_t>(size / 4) + 1, -1);
    for (int32_t offset = 0; offset < size;) {
        const uint32_t word = LittleEndian_Read<uint32_t>(bytes + offset);
        // Summed in 64 bits so that an offset near the int32 limit cannot wrap and slip under the
        // size check.
        const int64_t end = int64_t{offset} + 4 + Bytecode_OperandSize(word);
        if (end > size) {
            table.error = Refusal("the operand of the instruction at %d runs past the bytecode's %d bytes", offset, size);
            return table;
        }
        table.indexOfOffset[static_cast<size_t>(offset / 4)] = static_cast<int32_t>(table.handlers.size());
        table.handlers.push_back(ChooseHandler(word, bytes + offset + 4));
        table.offsets.push_back(offset);
        offset = static_cast<int32_t>(end);
    }
    // The end offset maps to the null handler's slot, which makes a branch to exactly `size` a
    // valid target.
    table.indexOfOffset.back() = static_cast<int32_t>(table.handlers.size());
    table.handlers.push_back(nullptr);
    // Both shape arrays are sized before the block's size joins offsets, so they hold one element
    // per real instruction and none for the end.
    table.entryShape.assign(table.offsets.size(), -1);
    table.floorShape.assign(table.offsets.size(), -1);
    table.offsets.push_back(size);
    // Targets wait for a second pass because a forward branch can only be judged once
    // indexOfOffset is complete.
    for (size_t n = 0; n + 1 < table.offsets.size(); ++n) {
        const int32_t offset = table.offsets[n];
        const uint32_t word = LittleEndian_Read<uint32_t>(bytes + offset);
        const uint32_t opcode = Bytecode_Opcode(word);
        table.changesSelf = table.changesSelf || opcode == Op_PushEnv || opcode == Op_PopEnv;
        if (!HasTarget(word)) continue;
        const int64_t target = int64_t{offset} + 4 * int64_t{Bytecode_BranchWords(word)};
        // The range test comes first, since it is what keeps the lookup inside indexOfOffset.
        if (target < 0 || target > size || table.indexOfOffset[static_cast<size_t>(target / 4)] < 0) {
            table.error = Refusal("the instruction at %d leads to %d, which starts no instruction", offset, static_cast<int32_t>(target));
            return table;
        }
    }
    table.instructions = VMInstructions_Decode(bytes, table.offsets, table.indexOfOffset, table.handlers, table.locals);
    return table;
}

bool DispatchTable_IsInstructionStart(const VMBuffer& buffer, int32_t offset)
{
    return buffer.indexOfOffset && offset >= 0 && offset % 4 == 0 && offset <= buffer.size && buffer.indexOfOffset[offset / 4] >= 0;
}

namespace {

DispatchTable& CachedTable(const uint8_t* bytes, int32_t size)
{
    std::unique_ptr<DispatchTable>& slot = TheCache().tables[{bytes, size}];
    if (!slot) {
        // A table is built from the words the game has, never from breakpoints.
        BreakpointsDisarmed disarmed;
        // A refused table is kept too, so asking again returns the same error without another
        // build.
        slot = std::make_unique<DispatchTable>(DispatchTable_Build(bytes, size));
    }
    return *slot;
}

}  // namespace

const DispatchTable& DispatchTable_Get(const uint8_t* bytes, int32_t size) { return CachedTable(bytes, size); }

const char* DispatchTable_VerifyEntry(VMBuffer& buffer, int32_t offset)
{
    // A buffer is entered at the same offset call after call: the table's record is the answer
    // for any other.
    if (offset == buffer.checkedEntry) return nullptr;
    // Static because the caller receives a pointer into the string.
    static const std::string notAStart = "it starts at an offset that starts no instruction";
    if (!DispatchTable_IsInstructionStart(buffer, offset)) return notAStart.c_str();
    DispatchTable& table = CachedTable(buffer.bytes, buffer.size);
    // The verdict is stored per offset, refusals included, and the returned text stays valid as
    // long as the table does.
    auto [entry, added] = table.entries.try_emplace(offset);
    if (added) {
        BreakpointsDisarmed disarmed;
        entry->second = BytecodeVerifier_Check(table, buffer.bytes, offset);
    }
    if (!entry->second.empty()) return entry->second.c_str();
    buffer.checkedEntry = offset;
    return nullptr;
}

void DispatchTable_Forget(const uint8_t* bytes, int32_t size) { TheCache().tables.erase({bytes, size}); }

void DispatchTable_Clear()
{
    TheCache().tables.clear();
    // Buffers still hold pointers into the freed tables; the new number makes their next
    // BuildDispatchTable replace them.
    ++DispatchTableGeneration;
}

uint32_t DispatchTableGeneration = 1;

const char* VMBuffer::BuildDispatchTable()
{
    if (handlers != nullptr && tableGeneration == DispatchTableGeneration) return nullptr;
    const DispatchTable& table = DispatchTable_Get(bytes, size);
    // Leaves before any field is assigned, so a refused block never becomes the buffer's current
    // table.
    if (!table.error.empty()) return table.error.c_str();
    handlers = table.handlers.data();
    indexOfOffset = table.indexOfOffset.data();
    instructionOffsets = table.offsets.data();
    instructions = table.instructions.data();
    firstSlotLocal = table.locals.first;
    localSlotCount = table.locals.count;
    changesSelf = table.changesSelf;
    // An entry accepted under an earlier table says nothing about this one.
    checkedEntry = -1;
    tableGeneration = DispatchTableGeneration;
    return nullptr;
}

void VMBuffer::ReleaseDispatchTable()
{
    handlers = nullptr;
    indexOfOffset = nullptr;
    instructionOffsets = nullptr;
    instructions = nullptr;
    checkedEntry = -1;
}
