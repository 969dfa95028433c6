// RefDynamicArrayOfRValue: the script array. Every kind-2 value holding it counts as one
// reference; the count only decides copy-on-write and never frees the array (the collector does).
// Counts, owner and elements are touched on the main thread only; the collector thread only
// empties a dead array into its deferral list and queues it for deletion.
#pragma once

#include "core/objects/kw_object_base.h"
#include "core/values/value.h"

constexpr uint32_t ArrayFlag_Immutable = 1;

class RefDynamicArrayOfRValue : public KWObjectBase {
public:
    RefDynamicArrayOfRValue();
    ~RefDynamicArrayOfRValue() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;

    void IncRef() { ++referenceCount; }
    void DecRef() { --referenceCount; }
    // The owner is known by its address and its serial together: a struct recycled, or any object
    // made at a dead owner's address, has the address but never the serial.
    void SetOwner(KWObjectBase* object)
    {
        owner = object;
        ownerSerial = object ? object->serial : 0;
    }
    bool OwnedBy(const KWObjectBase* object) const { return owner == object && (!object || ownerSerial == object->serial); }
    // Without an owner the serial is 0 already, so claiming for no owner changes nothing.
    void ClaimOwner()
    {
        if (!owner && CurrentArrayOwner) SetOwner(CurrentArrayOwner);
    }

    int32_t referenceCount = 0;
    uint32_t arrayFlags = 0;
    // A memory-manager block of `capacity` values; those past `length` are never read, and hold
    // anything until a growth of the length clears them.
    RValue* elements = nullptr;
    KWObjectBase* owner = nullptr;  // the writer allowed to change it in place; never read through
    uint64_t ownerSerial = 0;
    int32_t length = 0;
    int32_t capacity = 0;
};
