/*
 * Carries a thrown script value to whatever can handle it. A throw stores a counted copy in
 * ScriptExceptions, then either leaves as a native KWVSLException, when a VM or compiled try is
 * open, or ends in the unhandled report. The pending flag outlives the native throw, which is how
 * the end of a finally knows to send the same value on again. The error-object builder feeds the
 * same path through ThrowReferenceError.
 */
#include "core/errors/script_exception.h"

#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/methods/property_model.h"
#include "core/methods/vm.h"
#include "core/objects/kw_object_base.h"
#include "core/text/shared_text.h"
#include "core/text/text_buffer.h"
#include "core/values/script_mode_conversion.h"
#include "core/values/value_copy.h"
#include "core/values/value_text.h"

#include <cstring>
#include <string>

ScriptExceptionState ScriptExceptions;
int32_t OpenCompiledTries;

namespace {

constexpr uint32_t kHiddenLink = PropertyFlag_Configurable | PropertyFlag_Writable;

bool IsRuntimeErrorStruct(const RValue* value)
{
    return RValueKind(value) == ValueKind_Object && value->object && value->object->className &&
           std::strcmp(value->object->className, "KWVSLException") == 0;
}

// The caller owns the one count taken here and must release it or hand it on.
RValue CountedCopy(const RValue* value)
{
    RValue copy{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    RValueSet(&copy, value);
    return copy;
}

// Nothing can take the value: a runtime-error struct goes on as the native exception it was, any
// other value is reported by its text.
void ReportUnhandled(const RValue* value)
{
    if (IsRuntimeErrorStruct(value)) throw KWVSLException{CountedCopy(value)};
    RValue text{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    ToString(&text, value);
    // The characters are copied out first because the free below may release the string they
    // belong to.
    const std::string message = RValueKind(&text) == ValueKind_String && RValueStringText(&text) ? RValueStringText(&text) : "";
    RValueFree(&text);
    if (message.empty()) return;
    const RValue* callstack = nullptr;
    if (RValueKind(value) == ValueKind_Object && value->object && value->object->HasMember("callstack"))
        callstack = value->object->FindMemberByName("callstack");
    if (!callstack) return ScriptError("Unable to find a handler for exception %s\n", message.c_str());
    ScopedTextBuffer stack;
    RValueToText(&stack.buffer, callstack);
    ScriptError("Unable to find a handler for exception %s\n%s\n", message.c_str(),
                stack.buffer.data ? stack.buffer.data : "");
}

// Inline in each caller, so that a throw statement's value leaves from the frame that took it:
// every native frame between the throw and its catch costs the unwinder a lookup in both phases.
[[gnu::always_inline]] inline void PropagatePending()
{
    ScriptExceptions.propagating = false;
    // The exception gets a count of its own, so its catcher can free it while pendingValue stays
    // valid for a later rethrow.
    if (VM_HasActiveTryBlock() || OpenCompiledTries > 0) throw KWVSLException{CountedCopy(&ScriptExceptions.pendingValue)};
    ReportUnhandled(&ScriptExceptions.pendingValue);
}

}  // namespace

void Exception_Throw(const RValue* value)
{
    // Copy before freeing: value may be pendingValue itself, or something that only pendingValue
    // keeps alive.
    RValue copy = CountedCopy(value);
    RValueFree(&ScriptExceptions.pendingValue);
    // Plain assignment hands over the count of copy, so copy is not freed here.
    ScriptExceptions.pendingValue = copy;
    ScriptExceptions.throwPending = true;
    PropagatePending();
}

// Only the flag is cleared; the value stays held until the next throw or Exception_EndPending
// frees it.
void Exception_FinishCatch() { ScriptExceptions.throwPending = false; }

void Exception_FinishFinally(RValue* result)
{
    if (!ScriptExceptions.throwPending) return;
    Exception_Propagate();
    // Reached only when no try was open and the report returned; otherwise the throw has already
    // left and result is untouched.
    RValueSet(result, &ScriptExceptions.pendingValue);
}

void Exception_Propagate() { PropagatePending(); }

void Exception_FromNative(const RValue* value) { Exception_Throw(value); }

void Exception_EndPending()
{
    ScriptExceptions.throwPending = false;
    ScriptExceptions.propagating = false;
    RValueFree(&ScriptExceptions.pendingValue);
    ScriptExceptions.pendingValue = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
}

// out must hold a valid value, since it is freed first, and must not be the same cell as args[0],
// which is read later.
void CreateErrorObject(const char* name, KWObjectBase* prototype, RValue* out, int32_t argc, RValue* args)
{
    RValueFree(out);
    KWObjectBase* error = InitPlainScriptObject(out);
    if (prototype) {
        error->SetPrototype(prototype);
        GcWriteBarrier(error, prototype);
    }
    error->className = "Error";
    RValue link;
    KWObjectBase* constructor = InitPlainScriptObject(&link);
    KWObjectBase::AddObjectMember(constructor, "constructor", error, kHiddenLink);
    RValue* cell = error->GetOrAddMapMember(0);
    *cell = RValue{.object = constructor, .flags = kHiddenLink, .kind = ValueKind_Object};
    // The cell was written directly, so the collector has to be told here that error now holds
    // constructor.
    GcWriteBarrier(error, constructor);
    ScopedTextBuffer message;
    if (argc >= 1) RValueToText(&message.buffer, &args[0]);
    KWObjectBase::AddStringMember(error, "message", message.buffer.data ? message.buffer.data : "", 0);
    KWObjectBase::AddStringMember(error, "name", name, 0);
    KWObjectBase::AddStringMember(error, "callstack", "", 0);
}

void ThrowReferenceError(const char* message)
{
    RValue text{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    RValueSetString(&text, message);
    RValue error{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    CreateErrorObject("ReferenceError", nullptr, &error, 1, &text);
    RValueFree(&text);
    Exception_Throw(&error);
}
