// Calls of method values: the bound self, arguments filled up to the method's declared count, the
// "Arguments" object, and the three kinds of callee (bytecode through the VM, builtins, compiled
// functions); getters and setters of accessor properties; native function objects and their
// `instanceof`. A script exception leaves every call here as a thrown KWVSLException; the status
// 2 only reports a propagation inside one VM run. Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"
#include "core/methods/property_model.h"
#include "core/values/value.h"

#include <cstdint>

class CScriptRef;
class KWObjectBase;

constexpr int32_t CallStatus_Done = 0;
constexpr int32_t CallStatus_NotCallable = 1;
constexpr int32_t CallStatus_Propagating = 2;

// The most arguments an argument word declares: a script-set "length" is held to 0..this.
constexpr int32_t DeclaredArgumentLimit = 8191;

// True only for an object value holding a method; kinds that can never be called answer false,
// any other kind is reported.
bool JS_IsCallable(const RValue* value);

// Runs the method with `self` (its bound self when it has one) and `other`; the callee writes
// `out`. Bytecode and compiled scripts see at least the method's declared argument count, the
// missing ones undefined.
int32_t CallMethodObject(KWObjectBase* self, KWObjectBase* other, RValue* out, KWObjectBase* method, int32_t argc,
                         RValue* args);

// CallMethodObject with self as self and other when value holds a method; else CallStatus_NotCallable.
int32_t CallMethodIfCallable(KWObjectBase* self, RValue* out, const RValue* value, int32_t argc, RValue* args);

// The getter (no arguments) or setter (one) of an accessor property value, with the object as self
// and other; a missing getter gives undefined, a missing setter does nothing.
void CallGetter(KWObjectBase* object, RValue* out, const RValue* accessor);
void CallSetter(KWObjectBase* object, const RValue* value, const RValue* accessor);

// Calls the method with `self` as self and other and no arguments, for callers that must go on
// whatever the script does (the collector's dispose calls): a script exception is reported and
// dropped, and the trace head, array owner, builtin name and owner stack are put back as they
// were before the call. False after an exception.
bool CallMethodGuarded(KWObjectBase* self, RValue* out, KWObjectBase* method);

// The method's "length" member held to 0..DeclaredArgumentLimit (NaN and absent as 0).
int32_t Method_DeclaredArgumentCount(KWObjectBase* method);

// The "Arguments" object of a call: "length" argc, the elements (at least the declared count,
// missing ones undefined) in a backing object, and "callee" unless it is left out.
KWObjectBase* Arguments_Create(KWObjectBase* method, int32_t argc, const RValue* args, bool withCallee);

// A native function object: class "Function" on the native-function prototype, the builtin, an
// `instanceof` hook, member "length" = argc (attributes 0), and with `withConstructor` a construct
// hook that makes a plain object.
CScriptRef* JS_CreateNativeFunction(BuiltinFn function, int32_t argc, bool withConstructor = false);

// The construct hook of native functions made with a constructor.
void ConstructPlainObject(RValue* result, KWObjectBase* function, KWObjectBase* other, int32_t argc, RValue* args);

// Whether value's prototype chain holds the function's prototype object (its key-0 or first slot
// member): 1 yes, 0 no or not an object, 2 the function has no prototype object.
int32_t OrdinaryHasInstance(KWObjectBase* function, const RValue* value);
