// Calls of method values and the default property hooks of plain objects: what the object
// runtime and the collector need of the struct property model. Main thread only.
#pragma once

#include "core/builtins/builtin_function_table.h"
#include "core/values/value.h"

#include <cstdint>

class CScriptRef;
class KWObjectBase;

// True only for an object value holding a method; kinds that can never be called answer false,
// any other kind is reported.
bool JS_IsCallable(const RValue* value);

// Runs the method with `self` (its bound self when it has one) and `other`; the callee writes
// `out`. Returns 0.
int32_t CallMethodObject(KWObjectBase* self, KWObjectBase* other, RValue* out, KWObjectBase* method, int32_t argc,
                         RValue* args);

// Calls the method with `self` as self and other and no arguments, for callers that must go on
// whatever the script does (the collector's dispose calls): a script exception is reported and
// dropped, and the trace head, array owner, builtin name and owner stack are put back as they
// were before the call. False after an exception.
bool CallMethodGuarded(KWObjectBase* self, RValue* out, KWObjectBase* method);

// A method value wrapping a builtin, with member "length" = argc.
CScriptRef* JS_CreateNativeFunction(BuiltinFn function, int32_t argc);

// Makes the object extensible, with the three default hooks below.
void InstallDefaultPropertyHooks(KWObjectBase* object);

// The default own-property, delete and define hooks of plain objects.
void DefaultGetOwnProperty(KWObjectBase* object, RValue* out, const char* name);
void DefaultDeleteProperty(KWObjectBase* object, RValue* out, const char* name, bool strict);
int DefaultDefineOwnProperty(KWObjectBase* object, const char* name, const RValue* value, bool throwFlag);
