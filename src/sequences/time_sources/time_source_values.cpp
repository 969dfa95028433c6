/*
 * Holds a callback and its arguments as a rooted collector object, from registration in the
 * constructor, through marking, to Release, after which the collector may free it.
 */
#include "sequences/time_sources/time_source_values.h"

#include "core/gc/deferral_list.h"
#include "core/gc/garbage_collector.h"
#include "core/values/value_copy.h"

namespace {

void ReleaseField(RValue* value, DeferralList* list)
{
    DeferralList_Release(list, value);
    RValueSetUnset(value);
}

}  // namespace

TSCallback_GCProxy::TSCallback_GCProxy(const RValue* source, const RValue* values, int32_t count)
{
    objectKind = ObjectKind_Container;
    GcRegisterObject(this);
    RValueSet(&callback, source);
    // Every slot starts as a proper undefined value, so RValueSet never writes over raw memory.
    arguments.resize(size_t(count), RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined});
    for (int32_t i = 0; i < count; ++i) RValueSet(&arguments[size_t(i)], &values[i]);
    GcAddRoot(this);
}

bool TSCallback_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    GcMarkValue(&callback);
    for (const RValue& value : arguments) GcMarkValue(&value);
    return true;
}

void TSCallback_GCProxy::Free(bool keepMap) { FreeOnThread(keepMap, nullptr); }

void TSCallback_GCProxy::FreeOnThread(bool keepMap, DeferralList* list)
{
    // With a deferral list PrepareFree is not called here. Nothing may touch the object once the
    // last line has deleted it.
    if (list == nullptr) PrepareFree();
    FreeMembers(keepMap, list);
    ReleaseField(&callback, list);
    for (RValue& value : arguments) ReleaseField(&value, list);
    delete this;
}

void TSCallback_GCProxy::Release() { GcRemoveRoot(this); }
