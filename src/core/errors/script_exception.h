// KWVSLException: the native exception that carries a thrown script value (a runtime-error
// struct or any value a throw statement threw) to the native code that catches it, and the state
// of a script exception on its way. A script exception crosses native frames only as a thrown
// KWVSLException holding one counted value; the propagation flag never leaves a VM run. Every
// native catch site ends the pending throw (ScriptStateAtTry::Restore). Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class KWObjectBase;

class KWVSLException {
public:
    RValue value;
};

struct ScriptExceptionState {
    bool throwPending = false;  // thrown and not yet finished by a catch
    bool propagating = false;   // a VM run is leaving normal execution for a handler
    RValue pendingValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};  // counted
};

extern ScriptExceptionState ScriptExceptions;

// The compiled tries that are open on the native stack (CompiledTryScope counts them).
extern int32_t OpenCompiledTries;

// The throw statement: the value (copied) becomes the pending exception and goes to its handler.
void Exception_Throw(const RValue* value);
// The end of a catch: the pending exception is handled.
void Exception_FinishCatch();
// The end of a finally: a still-pending exception goes on to the next handler; result := a
// counted copy of it.
void Exception_FinishFinally(RValue* result);
// The handler search. A handler in another VM run or a compiled try takes the pending value as a
// thrown KWVSLException; with none, a runtime-error struct is thrown as it is, and any other value
// is reported as unhandled (its text through ToString; an empty text ends silently).
void Exception_Propagate();
// A KWVSLException caught by a VM run with an active try becomes the pending exception.
void Exception_FromNative(const RValue* value);
// Clears the pending throw and releases its value: every native catch site does this.
void Exception_EndPending();

// out := a plain "Error" object with the name, the message (argument 0 as text, or "") and an
// empty "callstack", each with attributes 0; its key-0 member holds an object whose "constructor"
// leads back to it. Without a prototype it keeps that of plain objects.
void CreateErrorObject(const char* name, KWObjectBase* prototype, RValue* out, int32_t argc, RValue* args);
// A ReferenceError with the message, thrown as the throw statement throws.
void ThrowReferenceError(const char* message);
