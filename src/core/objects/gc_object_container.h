// GCObjectContainer: an object that keeps a set of other objects alive. The collector's global
// root container is one; instances placed in rooms, shared prototypes and the proxies of other
// subsystems are entered into it with GcAddRoot. Main thread only.
#pragma once

#include "core/objects/kw_object_base.h"

using ObjectSet = PtrHashMap<KWObjectBase*, KWObjectBase*>;

class GCObjectContainer : public KWObjectBase {
public:
    GCObjectContainer();
    ~GCObjectContainer() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;

    ObjectSet objects{};  // keys and values are both the object
};
