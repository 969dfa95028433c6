// CDS_Stack: last in, first out, behind every ds_stack handle. Elements fill slots 0..count-1,
// bottom first. A popped value leaves its slot (real 0 stays behind), so nothing beyond the count
// names a value the collector no longer sees.
#pragma once

#include "stdlib/containers/ds_gc_proxy.h"

#include <cstdint>

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const RValue* value);
    // Moves the top value into `out` (released first); false when empty.
    bool Pop(RValue* out);
    RValue* Top() { return count > 0 ? &items[count - 1] : nullptr; }
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    void Clear();
    void Assign(const CDS_Stack* source);

    char* Write() const;
    bool Read(const char* text, bool legacy);

    void MarkValues() const;

    int32_t count = 0;
    int32_t capacity = 0;
    RValue* items = nullptr;
    DS_GCProxy* proxy = nullptr;
};
