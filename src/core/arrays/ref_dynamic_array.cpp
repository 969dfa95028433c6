#include "core/arrays/ref_dynamic_array.h"

#include "core/gc/deferral_list.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/values/value_copy.h"

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue()
{
    objectKind = ObjectKind_Array;
    GcRegisterObject(this);
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue()
{
    for (int32_t i = 0; i < length; ++i) RValueFree(&elements[i]);
    MemoryManager_Free(elements);
}

bool RefDynamicArrayOfRValue::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < length; ++i) GcMarkValue(&elements[i]);
    return true;
}

void RefDynamicArrayOfRValue::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    delete this;
}

// The array itself waits on the list: a deferred value of this same batch may point at it, and
// the main thread releases those before the next hand-off.
void RefDynamicArrayOfRValue::FreeOnThread(bool keepMap, DeferralList* list)
{
    FreeMembers(keepMap, list);
    for (int32_t i = 0; i < length; ++i) {
        if (list && DeferralList_MustDefer(&elements[i])) {
            DeferralList_DeferValue(list, &elements[i]);
        } else {
            RValueFree(&elements[i]);
        }
        elements[i].kind = ValueKind_Undefined;
    }
    length = 0;
    if (list) {
        DeferralList_QueueArray(list, this);
    } else {
        delete this;
    }
}
