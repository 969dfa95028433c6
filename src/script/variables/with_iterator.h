// The with-statement of compiled code: Begin turns a target into the instances to visit and makes
// the last of them self, the body runs for it, and each Next steps back to the one before, so the
// instances are visited last to first while other stays the statement's outer self. End restores
// self and other. The buffer is freed by End, or on unwinding by the iterator's destructor.
// Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class KWObjectBase;

// The caller's loop: n = Begin(...); if (n > 0) do { body } while (Next(...)); End(...).
struct WithIterator {
    KWObjectBase* savedSelf = nullptr;
    KWObjectBase* savedOther = nullptr;
    KWObjectBase** buffer = nullptr;  // a leading null, then the instances still to visit
    KWObjectBase** cursor = nullptr;  // one past the next entry to visit

    WithIterator() = default;
    ~WithIterator();
    WithIterator(const WithIterator&) = delete;
    WithIterator& operator=(const WithIterator&) = delete;
};

// The number of targets, 0 for none, -1 for a target that is not iterated (undefined, noone,
// global, -7, and "invalid with reference" kinds). Self and other are the caller's variables.
int32_t WithIterator_Begin(WithIterator* iterator, KWObjectBase** self, KWObjectBase** other, const RValue* target);

// Every instance of the object and its descendants that is active, through the with-list.
int32_t WithIterator_BeginObject(WithIterator* iterator, KWObjectBase** self, KWObjectBase** other, int32_t index);

// Makes the previous instance self; false at the end. Inline, as it runs once per instance visited.
inline bool WithIterator_Next(WithIterator* iterator, KWObjectBase** self)
{
    if (iterator->cursor == iterator->buffer) return false;  // also without a buffer: both are null
    --iterator->cursor;
    if (*iterator->cursor == nullptr) return false;
    *self = *iterator->cursor;
    return true;
}

void WithIterator_End(WithIterator* iterator, KWObjectBase** self, KWObjectBase** other);

void WithIterator_FreeBuffer(WithIterator* iterator);
