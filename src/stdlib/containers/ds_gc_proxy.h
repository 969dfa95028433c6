// DS_GCProxy: the collector object through which the collector sees the arrays, structs and
// methods held by a ds_* container, which is no collector object itself. A container makes its
// proxy at its first store of such a value; the proxy is a root and the owner the write barrier
// sees while the container stores. Clearing or destroying the container detaches it (kind -1, no
// longer a root), and the collector frees it like any other object.
// Proxies are created, rooted and unrooted on the main thread only: the collector's roots and
// object table are main-thread state.
#pragma once

#include "core/objects/kw_object_base.h"
#include "stdlib/containers/ds_kinds.h"

class DS_GCProxy : public KWObjectBase {
public:
    DS_GCProxy(int32_t kind, void* owner);

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;

    int32_t containerKind;  // DsKind, or -1 once detached
    void* container;
};

// Makes sure the container has a proxy before it stores `value`. Nothing is needed for a value
// the collector does not follow. Off the main thread no proxy may be made: the store is refused
// with a console line, and the caller stores nothing.
bool DsProxy_Prepare(DS_GCProxy** proxy, int32_t kind, void* container, const RValue* value);

// The copy of a container that has a proxy gets its own.
void DsProxy_Inherit(DS_GCProxy** proxy, int32_t kind, void* container, const DS_GCProxy* sourceProxy);

void DsProxy_Detach(DS_GCProxy** proxy);

// Releases the slot and makes it a copy of the value, with the proxy as the write barrier's owner.
void DsProxy_Store(DS_GCProxy* proxy, RValue* slot, const RValue* value);
