// The locals objects of script calls. A call's locals die when it returns, and a script calling
// others makes and frees one per call, so the freed ones wait in a pool with their member map
// emptied but kept: the next call takes one back without allocating. A pooled object is out of
// the collector's table and gets a new serial when taken, so an array that named the old call's
// locals as its owner never takes the new call's for it. Main thread only.
#include "core/vm/vm_run.h"

#include "core/gc/garbage_collector.h"
#include "core/objects/kw_object_base.h"
#include "core/values/value.h"

#include <cstdint>

namespace {

// Deeper recursion than this frees the rest of its locals the ordinary way.
constexpr int32_t LocalsPoolLimit = 64;

KWObjectBase* LocalsPool = nullptr;
int32_t LocalsPoolCount = 0;

// Only an object member can be a "dispose" method, which the ordinary free runs.
bool HoldsObject(const KWObjectBase* locals)
{
    bool found = false;
    locals->ForEachOwnMember([&found](int32_t, const RValue* cell) { found = found || RValueKind(cell) == ValueKind_Object; });
    return found;
}

// In the sanitizer build locals are deleted instead, as every recycled object is there, so that a
// stale pointer to a call's locals is a fault the sanitizer sees.
bool Poolable(const KWObjectBase* locals)
{
#ifdef ZOROVE_SANITIZE
    (void)locals;
    return false;
#else
    return LocalsPoolCount < LocalsPoolLimit && !(HoldsObject(locals) && KWObjectBase::FindDisposeMember(const_cast<KWObjectBase*>(locals)));
#endif
}

KWObjectBase* TakePooled(int32_t count)
{
    KWObjectBase* locals = LocalsPool;
    LocalsPool = locals->freeListNext;
    --LocalsPoolCount;
    locals->freeListNext = nullptr;
    locals->slotCount = static_cast<uint32_t>(count);
    GcRegisterObject(locals);
    locals->objectFlags = ObjectFlag_Extensible;
    return locals;
}

}  // namespace

KWObjectBase* VM_MakeLocals(int32_t count)
{
    if (count < 0) count = 0;
    KWObjectBase* locals = LocalsPool ? TakePooled(count) : KWObjectBase::Allocate(static_cast<uint32_t>(count), ValueKind_Unset, ObjectKind_Struct, false);
    locals->className = "Locals";
    return locals;
}

void VM_FreeLocals(KWObjectBase* locals)
{
    GcForgetObject(locals);
    if (!Poolable(locals)) {
        KWObjectBase::FreeObject(locals, false);
        return;
    }
    locals->Free(true);
    locals->generation = 0;
    locals->freeListNext = LocalsPool;
    LocalsPool = locals;
    ++LocalsPoolCount;
}
