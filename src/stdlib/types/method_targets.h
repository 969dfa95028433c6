// What the method builtins (method, method_get_index, is_instanceof) need of the scripts and the
// instances, which sit above the library: declared here, defined by the code layer
// (script/code/method_targets.cpp). A script is named by its function id, 100000 plus its number in
// the script table. Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class CScriptRef;
class KWObjectBase;

// The id of the script the method holds (its record, or the script whose compiled function it
// holds, the table searched from the end); -1 when it holds none.
int32_t MethodTarget_ScriptOfMethod(const CScriptRef* method);

// The id of the script a function index past the builtins names: below 100000 the script whose
// bytecode has that code index, from 100000 on the script of that number; -1 when none does.
int32_t MethodTarget_ScriptOfIndex(int32_t index);

// The script's name; null for an id that names no script.
const char* MethodTarget_ScriptName(int32_t id);

// result := a new method of the script (its statics made on first use and shared with its
// code), on the shared method prototype, bound to `self` unless that is null. The result holds
// nothing before.
void MethodTarget_MakeScriptMethod(RValue* result, int32_t id, KWObjectBase* self);

// The first instance an iteration over the id meets (self and other for their keywords); null
// when there is none.
KWObjectBase* MethodTarget_FindInstance(KWObjectBase* self, KWObjectBase* other, int32_t id);

// The name of the object an instance belongs to.
const char* MethodTarget_InstanceObjectName(const KWObjectBase* instance);
