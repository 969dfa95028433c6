/*
 * Implements method values: objects that carry a callable together with a scope and a bound self.
 * A new one registers with the collector and takes the shared method prototype; marking extends
 * the base walk to the fields that are not members. Those fields are released by the destructor on
 * the main thread, or through a deferral list when the collector thread frees the object. The
 * remaining functions translate between methods and function ids, test whether a value is
 * callable, and give a method's text.
 */
#include "core/objects/script_ref.h"

#include "core/gc/deferral_list.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/objects/object_prototypes.h"
#include "core/values/shared_text.h"
#include "core/values/text_routines.h"
#include "core/values/value_copy.h"

namespace {

// Leaves the field unset, so that a second release, as when the destructor follows FreeOnThread,
// finds nothing to give up.
void ReleaseField(RValue* value, DeferralList* list)
{
    DeferralList_Release(list, value);
    RValueSetUnset(value);
}

}  // namespace

CScriptRef::CScriptRef()
{
    // IsMethod reads this kind, and F_MethodToText relies on it before casting an object to
    // CScriptRef.
    objectKind = ObjectKind_Method;
    GcRegisterObject(this);
    prototype = Method_GetPrototype();
    GcWriteBarrier(this, prototype);
}

// KWObjectBase::FreeObject deletes methods directly without calling Free, so the two fields have
// to be released here.
CScriptRef::~CScriptRef()
{
    ReleaseField(&scope, nullptr);
    ReleaseField(&boundSelf, nullptr);
}

bool CScriptRef::Mark(uint32_t* bitmap, int32_t bitCount)
{
    // False means already marked or too old for this collection; the extra fields are then left
    // alone too.
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    GcMarkValue(&scope);
    GcMarkValue(&boundSelf);
    GcQueueForMark(prototypeObject, false);
    return true;
}

void CScriptRef::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void CScriptRef::FreeOnThread(bool keepMap, DeferralList* list)
{
    FreeMembers(keepMap, list);
    // Both fields go to the list before the delete, because the destructor would release them with
    // no list, on the collector's thread.
    ReleaseField(&scope, list);
    ReleaseField(&boundSelf, list);
    delete this;
}

// Gives ScriptIdBase plus the index for a script, the bare table index for a builtin, and -1 when
// nothing matches. Both searches run from the end, so among duplicates the highest index wins. A
// method with a script or compiled function never falls through to the builtins.
int32_t Method_GetFunctionIndex(const CScriptRef* method)
{
    if (method->script || method->compiledFunction) {
        for (int32_t i = Script_Count() - 1; i >= 0; --i) {
            const CScript* script = Script_Get(i);
            if (!script) continue;
            // A script with code is matched by identity, one without by its compiled function.
            const bool matches = script->code ? script == method->script
                                              : script->compiledEntry &&
                                                    script->compiledEntry->function == method->compiledFunction;
            if (matches) return ScriptIdBase + i;
        }
        return -1;
    }
    for (int32_t i = Function_Count() - 1; i >= 0; --i) {
        const char* name = nullptr;
        BuiltinFn function = nullptr;
        int32_t argumentCount = 0;
        Function_GetEntry(i, &name, &function, &argumentCount);
        if (function == method->nativeFunction) return i;
    }
    return -1;
}

bool Value_IsFunction(const RValue* value)
{
    int64_t n;
    switch (RValueKind(value)) {
    case ValueKind_Object: return value->object && value->object->IsMethod();
    case ValueKind_Number:
    case ValueKind_Bool:
        // Out of every id range, and not representable as an integer: never a function.
        if (!(value->real >= 0 && value->real < 2147483648.0)) return false;
        // The range test above has to come first, since casting an out-of-range double is
        // undefined; its negated form also rejects NaN. The fraction is dropped, so 12.7 is tested
        // as id 12.
        n = static_cast<int64_t>(value->real);
        break;
    case ValueKind_Int32: n = value->i32; break;
    case ValueKind_Int64: n = value->i64; break;
    default: return false;
    }
    if (n < 0) return false;
    if (n < Function_Count()) return true;
    // Ids between the last builtin and ScriptIdBase are no function. The sum is taken in 64 bits
    // so that it cannot overflow.
    return n >= ScriptIdBase && n < ScriptIdBase + int64_t{Script_Count()} && Script_IndexValid(int32_t(n));
}

void Method_ToText(RValue* result, const CScriptRef* method)
{
    if (!method->name) {
        RValueSetString(result, "function");
        return;
    }
    // The joined text, such as "function jump" for a method named "jump", belongs to this function
    // and is freed once the result is set.
    char* text = TextConcat("function ", method->name);
    RValueSetString(result, text);
    MemoryManager_Free(text);
}
