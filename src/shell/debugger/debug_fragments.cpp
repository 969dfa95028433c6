/*
 * Runs small pieces of bytecode that the debugger sends, for watches and for conditions.
 * DebugFragment_Read takes the code and then patches this run's variable ids, function ids and
 * string pushes into it, in the order the packet lists them. Debug_RunCode executes the patched
 * code in the context of the current script frame, or of a scratch instance when there is none,
 * and turns a failure into the text "Unable to evaluate". DebugFragment_Watch sends the result
 * back; Debug_RunCodeFromBuffer reduces it to true or false.
 */
#include "shell/debugger/debug_fragments.h"

#include "core/collections/little_endian.h"
#include "core/objects/variable_names.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "net/debugger/debug_packet.h"
#include "net/debugger/debugger_link.h"
#include "script/code/code.h"
#include "script/code/function_lookup.h"
#include "script/instances/instance.h"
#include "script/instances/object_table.h"
#include "script/vm/dispatch_table.h"
#include "script/vm/vm_breakpoints.h"
#include "script/vm/vm_debugger_code.h"
#include "script/vm/vm_run.h"
#include "shell/debugger/debug_values.h"

namespace {

// Besides being shown, this text is how Debug_RunCodeFromBuffer recognises a failed run, so both
// uses must share the constant.
constexpr char kUnableToEvaluate[] = "Unable to evaluate";
constexpr uint32_t kStringPushWord = 0xC0070000;
constexpr uint32_t kVariableIdMask = 0x07FFFFFF;

// The word at `offset` of the fragment, when all four bytes lie inside it.
bool PatchWord(DebugFragment* fragment, int64_t offset, uint32_t value, uint32_t keepMask)
{
    // In 12 bytes of code, offset 8 is the last accepted. The signed 64-bit offset lets a caller's
    // subtraction fall below 0 and be refused here.
    if (offset < 0 || offset + 4 > int64_t(fragment->code.size()) || offset % 4 != 0) return false;
    uint8_t* at = fragment->code.data() + offset;
    LittleEndian_Write<uint32_t>(at, (LittleEndian_Read<uint32_t>(at) & keepMask) | value);
    return true;
}

std::string Debug_ReadString(DebugPacketReader& in) { return in.Bytes(in.U32()); }

// Variable groups: {name, count, count x {kind, offset}}; the id goes into the low 27 bits of the
// word after the offset.
bool FixVariables(DebugPacketReader& in, DebugFragment* fragment)
{
    // After a failed patch the loops go on reading while && stops further patching, so the reader
    // still moves past the groups.
    bool fine = true;
    const uint32_t groups = in.Count(8);
    for (uint32_t group = 0; group < groups && !in.Short(); ++group) {
        const std::string name = Debug_ReadString(in);
        const uint32_t count = in.Count(8);
        for (uint32_t i = 0; i < count && !in.Short(); ++i) {
            const auto kind = int32_t(in.U32());
            const uint32_t offset = in.U32();
            const int32_t id = VarName_FindByKind(name.c_str(), kind);
            // With offset 12 the id lands in bytes 16 to 19, and the mask keeps that word's top 5
            // bits.
            fine = fine && id >= 0 && PatchWord(fragment, int64_t(offset) + 4, uint32_t(id) & kVariableIdMask, ~kVariableIdMask);
        }
    }
    return fine && !in.Short();
}

// Function groups: {name, count, count x offset}; the id goes into the word at the offset (a
// condition's: the word after it).
bool FixFunctions(DebugPacketReader& in, bool condition, DebugFragment* fragment)
{
    bool fine = true;
    const uint32_t groups = in.Count(8);
    for (uint32_t group = 0; group < groups && !in.Short(); ++group) {
        const std::string name = Debug_ReadString(in);
        int32_t id = -1;
        const bool found = Function_Find(name.c_str(), &id);
        const uint32_t count = in.Count(4);
        for (uint32_t i = 0; i < count && !in.Short(); ++i) {
            const int64_t offset = int64_t(in.U32()) + (condition ? 4 : 0);
            // An unknown function fails the fragment only when there is an offset to patch.
            fine = fine && found && PatchWord(fragment, offset, uint32_t(id), 0);
        }
    }
    return fine && !in.Short();
}

// The strings, then the offsets whose word before becomes a push of the string the word names.
bool FixStrings(DebugPacketReader& in, DebugFragment* fragment)
{
    const uint32_t count = in.Count(4);
    if (count > kDebugFragmentStringLimit) return false;
    for (uint32_t i = 0; i < count && !in.Short(); ++i) fragment->strings.push_back(Debug_ReadString(in));
    bool fine = true;
    const uint32_t fixups = in.Count(4);
    for (uint32_t i = 0; i < fixups && !in.Short(); ++i) {
        const uint32_t offset = in.U32();
        // For offset 8 the word at 4 becomes the push and the word at 8 stays to name the string,
        // which is why that word must lie inside the code too.
        fine = fine && offset + int64_t(4) <= int64_t(fragment->code.size()) &&
               PatchWord(fragment, int64_t(offset) - 4, kStringPushWord, 0);
    }
    return fine && !in.Short();
}

// The self and other of a fragment run while no script frame runs, made on first use.
CInstance* ScratchInstance()
{
    if (DebuggerInstance == nullptr) DebuggerInstance = new CInstance(0, 0, 0, Run_PlaceholderObjectIndex, false);
    return DebuggerInstance;
}

void SetUnable(RValue* result)
{
    RValueFree(result);
    RValueSetString(result, kUnableToEvaluate);
}

}  // namespace

bool DebugFragment_Read(DebugPacketReader& in, bool condition, DebugFragment* fragment)
{
    const uint32_t length = in.U32();
    std::string code = in.Bytes(length);
    if (in.Short() || length > kDebugFragmentLimit) return false;
    fragment->code.assign(code.begin(), code.end());
    // Every part is read, so that a refused fragment leaves the reader after it.
    const bool variables = FixVariables(in, fragment);
    const bool functions = FixFunctions(in, condition, fragment);
    const bool strings = FixStrings(in, fragment);
    return variables && functions && strings && !fragment->code.empty();
}

void Debug_RunCode(const DebugFragment* fragment, RValue* result)
{
    // A null fragment is how the callers pass on a failed read.
    if (fragment == nullptr || Debugger_InDialogThread()) return SetUnable(result);
    // The run works on a copy, so the fragment stays as it was read; the VMBuffer points into this
    // vector, which must outlive the run.
    std::vector<uint8_t> bytes = fragment->code;
    CCode code(0x7FFFFFF0, 0);
    code.name = "watch";
    code.code = new VMBuffer();
    code.code->bytes = bytes.data();
    code.code->size = int32_t(bytes.size());
    // Null means no fault here: the code runs only after its dispatch table is built and its entry
    // at 0 is verified.
    const bool accepted = code.code->BuildDispatchTable() == nullptr &&
                          DispatchTable_VerifyEntry(*code.code, 0) == nullptr;
    if (accepted) {
        // Borrowing the running frame's self, other and locals lets the fragment see the variables
        // of the script that is being debugged.
        VMExec* held = CurrentVMRun;
        KWObjectBase* self = held != nullptr ? held->self : ScratchInstance();
        KWObjectBase* other = held != nullptr ? held->other : ScratchInstance();
        KWObjectBase* locals = held != nullptr ? VM_LocalsOf(held) : nullptr;
        const std::vector<std::string>* outerStrings = VMFragmentStrings;
        VMFragmentStrings = &fragment->strings;
        const bool ran = VM_RunDebuggerCode([&] { return VM_Exec(&code, self, other, result, locals, 0, nullptr); });
        // The earlier string table is put back so that an outer fragment keeps its own strings.
        VMFragmentStrings = outerStrings;
        if (!ran) SetUnable(result);
    } else {
        SetUnable(result);
    }
    code.code->ReleaseDispatchTable();
    // This has to come while the vector is alive, since its address may be reused afterwards.
    DispatchTable_Forget(bytes.data(), int32_t(bytes.size()));
}

bool Debug_RunCodeFromBuffer(const std::string& condition)
{
    DebugPacketReader in(reinterpret_cast<const uint8_t*>(condition.data()), condition.size());
    DebugFragment fragment;
    const bool read = DebugFragment_Read(in, true, &fragment);
    RValue result{};
    result.kind = ValueKind_Unset;
    Debug_RunCode(read ? &fragment : nullptr, &result);
    const bool failed = RValueKind(&result) == ValueKind_String && RValueStringText(&result) != nullptr &&
                        std::string(RValueStringText(&result)) == kUnableToEvaluate;
    // A condition that cannot be evaluated counts as true. Otherwise a result of 1 holds and 0.5
    // does not.
    const bool holds = failed || Debug_NumberOf(result) > 0.5;
    RValueFree(&result);
    return holds;
}

void DebugFragment_Watch(DebugPacketReader& in, DebugReply& out)
{
    const uint32_t id = in.U32();
    // The string is not used, but it must be read to reach the fragment behind it.
    Debug_ReadString(in);
    DebugFragment fragment;
    const bool read = DebugFragment_Read(in, false, &fragment);
    RValue result{};
    result.kind = ValueKind_Unset;
    Debug_RunCode(read ? &fragment : nullptr, &result);
    out.U32(id);
    Debug_WriteValue(out, result);
    RValueFree(&result);
}
