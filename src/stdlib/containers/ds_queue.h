// CDS_Queue: first in, first out, behind every ds_queue handle: a growing array with a moving
// start. Elements occupy slots start..end-1; the other slots are vacant but part of the storage
// and of the text form: real 0 after a dequeue, a compaction or never used, undefined after a
// clear. Invariant: 0 <= start <= end <= capacity.
#pragma once

#include "stdlib/containers/ds_gc_proxy.h"

#include <cstdint>

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const RValue* value);
    // Moves the head value into `out` (released first), leaving real 0 in its slot; false when empty.
    bool Dequeue(RValue* out);
    RValue* Head() { return start < end ? &items[start] : nullptr; }
    RValue* Tail() { return start < end ? &items[end - 1] : nullptr; }
    int32_t Size() const { return end - start; }
    bool Empty() const { return start == end; }
    // Every slot becomes undefined; the storage stays for the next enqueue, which takes 16 slots.
    void Clear();
    void Assign(const CDS_Queue* source);

    char* Write() const;
    bool Read(const char* text, bool legacy);

    void MarkValues() const;

    int32_t end = 0;
    int32_t start = 0;
    int32_t capacity = 0;
    RValue* items = nullptr;
    int32_t storageSlots = 0;  // what the storage holds, from capacity up; a clear keeps it while capacity is 0
    DS_GCProxy* proxy = nullptr;

private:
    bool GrowSlots();
};
