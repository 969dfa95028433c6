// RefDynamicArrayOfRValue: the script array. Every kind-2 value holding it counts as one
// reference; the count only decides copy-on-write and never frees the array (the collector
// does). Counts and owner are touched on the main thread only. For now the array carries just
// the fields the value layer uses; its elements' growth and cloning come with the objects.
#pragma once

#include "core/kw_object_base.h"
#include "core/value.h"

class RefDynamicArrayOfRValue : public KWObjectBase {
public:
    RefDynamicArrayOfRValue() { objectKind = ObjectKind_Array; }

    int32_t referenceCount = 0;
    RValue* elements = nullptr;
    KWObjectBase* owner = nullptr;  // the writer allowed to change it in place

    void IncRef() { ++referenceCount; }
    void DecRef() { --referenceCount; }
    void ClaimOwner()
    {
        if (!owner) owner = CurrentArrayOwner;
    }
};
