// CWeakRef: a weak reference (object kind 6) whose "ref" member reads its target, or undefined
// once the target is freed. The target is not a reference: the collector never marks through it,
// and the target's weak-reference list names this object so that freeing the target clears it.
// Main thread only.
#pragma once

#include "core/objects/kw_object_base.h"
#include "core/values/value.h"

class CWeakRef : public KWObjectBase {
public:
    CWeakRef();
    ~CWeakRef() override;

    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;
    void PrepareFree() override;

    // Leaves the old target's list when the target changes; the caller enters the new target's
    // list with KWObjectBase::AddWeakRef.
    void SetTarget(KWObjectBase* newTarget);

    // The getter of "ref": the target as an object value, or undefined when it is gone.
    static RValue* GetRef(KWObjectBase* self, KWObjectBase* other, RValue* result, int32_t argc, RValue** args);

    KWObjectBase* target = nullptr;

private:
    void LeaveTargetList();
};
