/*
 * Stops script code for a debugger by swapping instruction words in the bytecode for a break word
 * and keeping the originals in a fixed table. A patched word leads to VM_Breakpoint, while line
 * steps and pause requests arrive through two calls from the debug loop; all three stop the run
 * through Hold, which restores the code and waits in the debugger's break loop. Afterwards the
 * words are patched again only if the debugger is still connected and no restart was requested.
 */
#include "script/vm/vm_breakpoints.h"

#include "core/collections/little_endian.h"
#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "core/runtime/profiler.h"
#include "net/debugger/debugger_link.h"
#include "script/code/bytecode_words.h"
#include "script/code/code.h"
#include "script/code/debug_info.h"
#include "script/vm/dispatch_table.h"
#include "script/vm/vm_debugger_code.h"

#include <array>

bool (*VMBreakpointCondition)(const std::string& condition) = nullptr;
const std::vector<std::string>* VMFragmentStrings = nullptr;
int32_t VMDebugInstructionCount = 0;

namespace {

struct Breakpoint {
    uint32_t savedWord = 0;
    uint8_t* at = nullptr;  // null when the entry is free
    std::string condition;
};

std::array<Breakpoint, kBreakpointLimit> table;
bool armed = false;
// Where the held run stands: the instruction it runs next.
int32_t heldOffset = -1;

// Holds the run in the debugger's break loop on clean code. The debugger's own code is never
// held: the debugger waits for its answer. The link was served all through the hold, so the
// count towards the next service starts again.
void Hold(int32_t offset)
{
    if (VMDebuggerCodeDepth > 0) return;
    VM_DisarmBreakpoints();
    // Kept and put back so that a hold inside another leaves the outer offset in place; after the
    // outermost it is -1 again.
    const int32_t outer = heldOffset;
    heldOffset = offset;
    Profiler::SetPaused(true);
    Debugger_BreakLoop();
    Profiler::SetPaused(false);
    heldOffset = outer;
    VMDebugInstructionCount = 0;
}

bool StepPosition(int32_t* line, const void** source, int32_t* depth)
{
    const VMExec* run = CurrentVMRun;
    // Answers only during a hold: outside one heldOffset is -1 and the outputs stay untouched.
    if (run == nullptr || run->code == nullptr || heldOffset < 0) return false;
    *line = VM_SourceLineAt(run, heldOffset);
    *source = run->code->source;
    *depth = VM_TotalDepth(run);
    return true;
}

// The code block holding `address` at an instruction start, its table built first.
bool IsInstructionOfKnownBlock(uint64_t address)
{
    for (CCode* code = CodeListHead; code != nullptr; code = code->next) {
        VMBuffer* buffer = code->code;
        if (buffer == nullptr || buffer->bytes == nullptr || buffer->size <= 0) continue;
        const auto start = reinterpret_cast<uint64_t>(buffer->bytes);
        if (address < start || address >= start + uint64_t(buffer->size)) continue;
        if (buffer->BuildDispatchTable() != nullptr) return false;
        const auto offset = int32_t(address - start);
        return offset < buffer->size && DispatchTable_IsInstructionStart(*buffer, offset);
    }
    return false;
}

Breakpoint* Find(const uint8_t* at)
{
    for (Breakpoint& entry : table)
        if (entry.at != nullptr && entry.at == at) return &entry;
    return nullptr;
}

}  // namespace

void VM_ClearBreakpoints()
{
    // Has to come first: resetting an entry loses its saved word, and a patched instruction could
    // not be restored.
    VM_DisarmBreakpoints();
    for (Breakpoint& entry : table) entry = {};
}

bool VM_AddBreakpoint(uint64_t address, const std::string& condition)
{
    auto* at = reinterpret_cast<uint8_t*>(address);
    if (Find(at) != nullptr) return true;
    // Until this scope ends the code holds its original words, so the block check and savedWord
    // see the real instruction. If breakpoints were armed, the destructor runs after the entry is
    // filled and patches it too.
    BreakpointsDisarmed disarmed;
    if (!IsInstructionOfKnownBlock(address)) {
        DebugConsolePrintf("Debugger: breakpoint at %llx refused\n", static_cast<unsigned long long>(address));
        return false;
    }
    for (Breakpoint& entry : table) {
        if (entry.at != nullptr) continue;
        entry.at = at;
        entry.savedWord = LittleEndian_Read<uint32_t>(at);
        entry.condition = condition;
        return true;
    }
    // Every entry is taken; unlike a refused address, this prints nothing.
    return false;
}

void VM_RemoveBreakpoint(uint64_t address)
{
    Breakpoint* entry = Find(reinterpret_cast<const uint8_t*>(address));
    if (entry == nullptr) return;
    if (armed) LittleEndian_Write<uint32_t>(entry->at, entry->savedWord);
    *entry = {};
}

void VM_ArmBreakpoints()
{
    for (Breakpoint& entry : table)
        if (entry.at != nullptr) LittleEndian_Write<uint32_t>(entry.at, Bytecode_ArmedBreakWord);
    armed = true;
}

void VM_DisarmBreakpoints()
{
    if (!armed) return;
    for (Breakpoint& entry : table)
        if (entry.at != nullptr) LittleEndian_Write<uint32_t>(entry.at, entry.savedWord);
    armed = false;
}

bool VM_BreakpointsArmed() { return armed; }

int32_t VM_BreakpointCount()
{
    int32_t count = 0;
    for (const Breakpoint& entry : table) count += entry.at != nullptr;
    return count;
}

// In nested scopes the inner one finds armed false and rearms nothing, so the code stays disarmed
// until the outermost ends.
BreakpointsDisarmed::BreakpointsDisarmed() : rearm_(armed) { VM_DisarmBreakpoints(); }

BreakpointsDisarmed::~BreakpointsDisarmed()
{
    if (rearm_) VM_ArmBreakpoints();
}

uint8_t* VM_Breakpoint(uint8_t* sp, VMExec* run)
{
    // dispatchIndex is already past the break, so the instruction is one back.
    const int32_t n = run->dispatchIndex - 1;
    uint8_t* at = run->buffer->bytes + run->buffer->instructionOffsets[n];
    const Breakpoint* entry = Find(at);
    bool hold = true;
    // With no condition, no runner installed or NewRuntime false, hold stays true and the
    // breakpoint stops.
    if (entry != nullptr && !entry->condition.empty() && NewRuntime && VMBreakpointCondition != nullptr)
        hold = VMBreakpointCondition(entry->condition);
    // Needed even when the condition said not to hold: the read below would otherwise fetch the
    // break word, not the instruction.
    VM_DisarmBreakpoints();
    if (hold && Debugger_IsConnected()) Hold(int32_t(at - run->buffer->bytes));
    // The instruction the breakpoint stood in for, as the loop would have run it.
    const uint32_t word = LittleEndian_Read<uint32_t>(at);
    CurrentVMRun = run;
    sp = VMOpcodeHandlers[Bytecode_Opcode(word)](word, sp, at + 4, run);
    if (!DebuggerRestartRequested && Debugger_IsConnected()) VM_ArmBreakpoints();
    return sp;
}

int32_t VM_SourceLineAt(const VMExec* run, int32_t offset)
{
    if (run->code == nullptr || run->code->source == nullptr) return -1;
    return DebugInfo_GetLine(DebugInfo_FindEntry(run->code->lineTable, offset), run->code->source);
}

int32_t VM_HeldOffset() { return heldOffset; }

int32_t VM_TotalDepth(const VMExec* run)
{
    int32_t depth = 0;
    // A run at callDepth 1 called by one at callDepth 0 gives 2 + 1 = 3.
    for (const VMExec* at = run; at != nullptr; at = at->caller) depth += at->callDepth + 1;
    return depth;
}

void VM_DebugBeforeInstruction(VMExec* run, int32_t offset)
{
    DebuggerStepState& step = Debugger_Step();
    if (step.mode < 0 || run->code == nullptr || run->code->source == nullptr) return;
    const int32_t line = VM_SourceLineAt(run, offset);
    if (line < 0) return;
    const bool sameSource = run->code->source == step.code;
    // A step ends on a change of line or source; more instructions of the same line run on,
    // whatever their depth.
    if (line == step.line && sameSource) return;
    const bool shallower = VM_TotalDepth(run) <= step.depth;
    // Mode 0 stops at any new position, mode 1 only at the step's depth or shallower, and mode 2
    // also needs another source. With step.depth 3, a script called at depth 4 runs on in modes 1
    // and 2.
    const bool stops = step.mode == 0 || (step.mode == 1 && shallower) || (step.mode == 2 && shallower && !sameSource);
    if (!stops) return;
    // Cleared before the hold, so that a step asked for during it is not wiped out afterwards.
    step.mode = -1;
    if (!Debugger_IsConnected()) return;
    Hold(offset);
    if (!DebuggerRestartRequested && Debugger_IsConnected()) VM_ArmBreakpoints();
}

void VM_DebugKeepAlive(VMExec* run, int32_t offset)
{
    if (!Debugger_IsConnected()) return;
    Debugger_KeepAlive();
    if (!DebuggerPaused || !Debugger_IsConnected()) return;
    // A pause replaces a step still under way.
    Debugger_Step().mode = -1;
    CurrentVMRun = run;
    Hold(offset);
    if (!DebuggerRestartRequested && Debugger_IsConnected()) VM_ArmBreakpoints();
}

void VM_InstallDebuggerServices()
{
    DebuggerServices& services = Debugger_Services();
    services.stepPosition = StepPosition;
    services.setBreakpoint = [](const DebuggerBreakpointRequest& request) {
        if (request.set) VM_AddBreakpoint(request.address, request.condition);
        else VM_RemoveBreakpoint(request.address);
    };
    services.clearBreakpoints = VM_ClearBreakpoints;
    services.armBreakpoints = VM_ArmBreakpoints;
    services.disarmBreakpoints = VM_DisarmBreakpoints;
    // While a debugger is connected every run reads its words, so a patched word is seen; leaving
    // puts the fast loop back.
    services.connectionChanged = [](bool connected) {
        VMUseDebugLoop = connected;
        // Also restores the patched words, since clearing disarms first.
        if (!connected) VM_ClearBreakpoints();
    };
}
