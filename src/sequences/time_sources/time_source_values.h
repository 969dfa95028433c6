// What a time source calls: the callback value and the copies of its arguments, held by one
// collector object that is a root for as long as its source holds it, so that a method, an array
// or a struct among them lives while the source may still call it. A source drops its holder when
// it is reconfigured or deleted; each firing takes a holder of its own for the call. Main thread only.
#pragma once

#include "core/objects/kw_object_base.h"

#include <cstdint>
#include <vector>

class TSCallback_GCProxy : public KWObjectBase {
public:
    // Copies of the callback and of `count` arguments; registered with the collector and rooted.
    TSCallback_GCProxy(const RValue* callback, const RValue* arguments, int32_t count);

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;

    // No longer a root: the collector frees it when nothing else holds it.
    void Release();

    RValue callback{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    std::vector<RValue> arguments;
};
