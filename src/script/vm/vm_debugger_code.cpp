/*
 * Runs a callback under temporary VM settings and reports whether it finished without an error. A
 * scope object saves the run link, limits, step mode and error flags, replaces them for the
 * callback and restores them in its destructor. The loop in the VM reads those same globals, so
 * the limits reach nested runs without being passed along. Exceptions are caught while the scope
 * is still open.
 */
#include "script/vm/vm_debugger_code.h"

#include "core/errors/script_error.h"
#include "core/errors/script_exception.h"
#include "core/errors/stack_overflow.h"
#include "core/methods/compiled_frame.h"
#include "core/values/value_copy.h"
#include "net/debugger/debugger_link.h"
#include "script/vm/vm_breakpoints.h"
#include "script/vm/vm_run.h"

#include <algorithm>

int32_t VMDebuggerCodeDepth = 0;

namespace {

// Everything the debugger's code changes of the VM's state for its run, put back on every way out.
class DebuggerCodeScope {
public:
    DebuggerCodeScope()
        : run_(CurrentVMRun), debugLoop_(VMUseDebugLoop), instructionsLeft_(VMInstructionsLeft),
          callDepthLimit_(VMCallDepthLimit), stepMode_(Debugger_Step().mode),
          suppressed_(ScriptErrors.suppressed), pending_(ScriptErrors.pending)
    {
        ++VMDebuggerCodeDepth;
        // A negative mode keeps the loop from calling the step check before each instruction.
        Debugger_Step().mode = -1;
        ScriptErrors.suppressed = true;
        // Cleared so that an error already pending outside is not taken for one of the body's.
        ScriptErrors.pending = false;
        // Only the reference loop counts instructions and checks levels.
        VMUseDebugLoop = true;
        VMInstructionsLeft = instructionsLeft_ >= 0 ? std::min(instructionsLeft_, kDebuggerCodeInstructionBudget)
                                                    : kDebuggerCodeInstructionBudget;
        // The level a run started now would get as its outerDepth. With outerDepth 2 and callDepth
        // 3 it is 6, making the bound 1030.
        const int32_t ownLevel = run_ != nullptr ? run_->outerDepth + run_->callDepth + 1 : 0;
        const int32_t bound = ownLevel + kDebuggerCodeCallLevels;
        VMCallDepthLimit = callDepthLimit_ >= 0 ? std::min(callDepthLimit_, bound) : bound;
    }
    ~DebuggerCodeScope()
    {
        CurrentVMRun = run_;
        VMUseDebugLoop = debugLoop_;
        VMInstructionsLeft = instructionsLeft_;
        VMCallDepthLimit = callDepthLimit_;
        Debugger_Step().mode = stepMode_;
        ScriptErrors.suppressed = suppressed_;
        ScriptErrors.pending = pending_;
        --VMDebuggerCodeDepth;
    }
    DebuggerCodeScope(const DebuggerCodeScope&) = delete;
    DebuggerCodeScope& operator=(const DebuggerCodeScope&) = delete;

private:
    VMExec* run_;
    bool debugLoop_;
    int64_t instructionsLeft_;
    int32_t callDepthLimit_;
    int32_t stepMode_;
    bool suppressed_;
    bool pending_;
    // The code reads the game as it has it, and meets no breakpoint, however it was armed.
    BreakpointsDisarmed disarmed_;
};

}  // namespace

bool VM_RunDebuggerCode(const std::function<bool()>& body)
{
    const DebuggerCodeScope scope;
    const ScriptStateAtTry state;
    try {
        const NativeStackBound bound;
        // A clean answer is not enough: VM_Error under suppression only marks the error pending
        // and ends its run, which the body might overlook. The flag must be read here, before the
        // scope puts the old one back.
        return body() && !ScriptErrors.pending;
    } catch (KWVSLException& exception) {
        state.Restore();
        // The caught exception's value ends here, as nothing passes it on.
        RValueFree(&exception.value);
        return false;
    } catch (...) {
        state.Restore();
        return false;
    }
}
