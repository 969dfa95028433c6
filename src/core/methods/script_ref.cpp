/*
 * Method values register with the collector when constructed, chain to the shared method
 * prototype, and add their scope, bound self and statics to the marking. Both ways of freeing end
 * in the destructor, which releases the two value fields. A released field is left unset, so a
 * second pass over it finds nothing to release.
 */
#include "core/methods/script_ref.h"

#include "core/gc/deferral_list.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/objects/object_prototypes.h"
#include "core/text/shared_text.h"
#include "core/text/text_routines.h"
#include "core/values/value_copy.h"

namespace {

void ReleaseField(RValue* value, DeferralList* list)
{
    DeferralList_Release(list, value);
    RValueSetUnset(value);
}

}  // namespace

CScriptRef::CScriptRef()
{
    objectKind = ObjectKind_Method;
    GcRegisterObject(this);
    SetPrototype(Method_GetPrototype());
    GcWriteBarrier(this, prototype);
}

CScriptRef::~CScriptRef()
{
    ReleaseField(&scope, nullptr);
    ReleaseField(&boundSelf, nullptr);
}

bool CScriptRef::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    GcMarkValue(&scope);
    GcMarkValue(&boundSelf);
    GcQueueForMark(prototypeObject, false);
    return true;
}

void CScriptRef::Free(bool keepMap)
{
    // Weak references lose their target before any member is released.
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    delete this;
}

// Gives scope and bound self to the deferral list before the delete, because the destructor
// releases with no list.
void CScriptRef::FreeOnThread(bool keepMap, DeferralList* list)
{
    FreeMembers(keepMap, list);
    ReleaseField(&scope, list);
    ReleaseField(&boundSelf, list);
    delete this;
}

void Method_ToText(RValue* result, const CScriptRef* method)
{
    if (!method->name) {
        RValueSetString(result, "function");
        return;
    }
    // The joined text is a temporary, freed once the result is set: a method named "foo" gives
    // "function foo".
    char* text = TextConcat("function ", method->name);
    RValueSetString(result, text);
    MemoryManager_Free(text);
}
