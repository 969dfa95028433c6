// CDS_Priority: the priority queue behind every ds_priority handle: parallel arrays of values and
// priorities in no order, searched linearly. Removal moves the last entry into the gap.
#pragma once

#include "stdlib/containers/ds_gc_proxy.h"

#include <cstdint>

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    void ChangePriority(const RValue* value, const RValue* priority);
    RValue* FindPriority(const RValue* value);
    void DeleteValue(const RValue* value);
    // The value of the entry of highest / lowest priority; ties keep the lower index.
    RValue* FindMax();
    RValue* FindMin();
    // `out` becomes real 0, then the value of that entry, which leaves the queue.
    void DeleteMax(RValue* out);
    void DeleteMin(RValue* out);
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    void Clear();
    void Assign(const CDS_Priority* source);

    char* Write() const;
    bool Read(const char* text, bool legacy);

    void MarkValues() const;

    int32_t count = 0;
    int32_t valueCapacity = 0;
    RValue* values = nullptr;
    int32_t priorityCapacity = 0;
    RValue* priorities = nullptr;
    DS_GCProxy* proxy = nullptr;

private:
    int32_t FindEntry(const RValue* value) const;
    int32_t Extreme(bool maximum) const;
    void RemoveEntry(int32_t index, RValue* out);
    bool Store(RValue* slot, const RValue* value);
};
