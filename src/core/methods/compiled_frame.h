// What every compiled game function does on entry and exit: its trace frame, the array owner
// (the function's self while it runs), its argument pack and its local values. The guards here
// restore on return and on unwinding alike, so that after a script exception StackTraceHead and
// CurrentArrayOwner are what they were before the call and no argument or local keeps a reference.
// Main thread only.
#pragma once

#include "core/errors/script_exception.h"
#include "core/errors/stack_overflow.h"
#include "core/errors/stack_trace.h"
#include "core/values/value.h"
#include "core/values/value_copy.h"

#include <cstdint>

class KWObjectBase;

// StackTraceHead := the frame's previous frame.
inline void StackTraceFrame_Pop(StackTraceFrame* frame) { StackTraceHead = frame->previous; }

inline void RestoreArrayOwner(KWObjectBase* saved) { CurrentArrayOwner = saved; }

// Entry: saves the array owner, pushes a frame at line 0, makes self the owner and checks the
// native stack budget (unbounded recursion ends with the overflow report). Exit (return or
// unwinding): pops the frame and restores the owner.
class CompiledFrame {
public:
    CompiledFrame(const char* functionName, KWObjectBase* self)
        : frame_{StackTraceHead, functionName, 0}, savedOwner_(CurrentArrayOwner)
    {
        StackTraceHead = &frame_;
        CurrentArrayOwner = self;
        NativeStack_Check();
    }
    ~CompiledFrame()
    {
        StackTraceFrame_Pop(&frame_);
        RestoreArrayOwner(savedOwner_);
    }
    CompiledFrame(const CompiledFrame&) = delete;
    CompiledFrame& operator=(const CompiledFrame&) = delete;

    // Before each statement.
    void SetLine(int32_t line) { frame_.line = line; }

private:
    StackTraceFrame frame_;
    KWObjectBase* savedOwner_;
};

// Taken at a try that catches script exceptions; Restore, in the catch, puts back the trace
// head, the array owner, the running builtin's name and the collector's owner stack as they were,
// and ends the pending throw. Every native catch of KWVSLException calls it.
struct ScriptStateAtTry {
    StackTraceFrame* head;
    KWObjectBase* arrayOwner;
    const char* builtinName;
    int32_t ownerDepth;

    ScriptStateAtTry();
    void Restore() const;
};

// Held by the guarded part of a compiled try: while one is open, a throw with no VM handler
// travels to it as a KWVSLException instead of being reported on the spot. The count drops on
// unwinding, before the catch runs. A compiled try is:
//     const ScriptStateAtTry state;
//     try { CompiledTryScope scope; ... }
//     catch (KWVSLException& exception) { state.Restore(); <catch variable> := move(exception.value); ... }
class CompiledTryScope {
public:
    CompiledTryScope() { ++OpenCompiledTries; }
    ~CompiledTryScope() { --OpenCompiledTries; }
    CompiledTryScope(const CompiledTryScope&) = delete;
    CompiledTryScope& operator=(const CompiledTryScope&) = delete;
};

// The arguments of a compiled script: count pointers, each addressing its own value in the same
// block, so that argument0 and argument1 always exist. Freed by ScriptArgs_Free or on unwinding.
struct ScriptArgs {
    int32_t count = 0;
    RValue** pointers = nullptr;  // count pointers, then count values

    ScriptArgs() = default;
    ~ScriptArgs();
    ScriptArgs(const ScriptArgs&) = delete;
    ScriptArgs& operator=(const ScriptArgs&) = delete;
};

// max(argc, 2) slots: copies of the argc values argv points to, the rest undefined.
void ScriptArgs_Init(ScriptArgs* pack, int32_t argc, RValue** argv);

// Releases every slot and frees the block; a freed pack may be freed again.
void ScriptArgs_Free(ScriptArgs* pack);

// The local values of a compiled function: unset at entry, released at exit and on unwinding.
template <int32_t Count>
class CompiledLocals {
public:
    CompiledLocals()
    {
        for (RValue& value : values_) RValueSetUnset(&value);
    }
    ~CompiledLocals()
    {
        for (RValue& value : values_) RValueFree(&value);
    }
    CompiledLocals(const CompiledLocals&) = delete;
    CompiledLocals& operator=(const CompiledLocals&) = delete;

    RValue* operator[](int32_t index) { return &values_[index]; }

private:
    RValue values_[Count];
};
