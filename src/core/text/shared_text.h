// SharedText: the reference-counted record behind every string value, so that copying a string
// costs one increment. Any thread may take or drop a reference: the count is atomic, and the one
// thread that drops it from 1 to 0 frees the record (and its text, unless the text is borrowed).
// A record's text never changes after it is made.
#pragma once

#include "core/values/value.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct SharedText {
    const char* text;                     // NUL-terminated, or null (reads as "")
    std::atomic<int32_t> referenceCount;  // string values and globals holding the record
    int32_t length;                       // bytes without the NUL; bit 31: borrowed, never freed
};

static_assert(sizeof(SharedText) == 16);
static_assert(std::atomic<int32_t>::is_always_lock_free);

constexpr int32_t SharedText_Borrowed = INT32_MIN;

inline int32_t SharedText_Length(const SharedText* record) { return record->length & INT32_MAX; }
inline bool SharedText_IsBorrowed(const SharedText* record) { return (record->length & SharedText_Borrowed) != 0; }

// The bytes before the text's NUL, without measuring it: every record stores that count, except a
// text of 2 GiB or more, which keeps INT32_MAX and is measured. A record without text has none.
inline size_t SharedText_TextLength(const SharedText* record)
{
    if (!record->text) return 0;
    const int32_t stored = SharedText_Length(record);
    return stored < INT32_MAX ? static_cast<size_t>(stored) : std::strlen(record->text);
}

// The text of a string value; null for a string without record or text, which reads as "".
inline const char* RValueStringText(const RValue* value) { return value->text ? value->text->text : nullptr; }

// Frees the record and its owned text; only the thread that dropped the last reference calls it.
void SharedText_Destroy(SharedText* record);

// Taking a reference needs no ordering: the caller already holds one, which keeps the record alive.
inline void SharedText_AddRef(SharedText* record) { record->referenceCount.fetch_add(1, std::memory_order_relaxed); }

// Release orders this thread's reads of the text before the free; acquire makes the freeing
// thread see every other thread's last use.
inline void SharedText_Release(SharedText* record)
{
    if (record->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1) SharedText_Destroy(record);
}

// These make `value` a string whose new record has count 1; they do not release the old content.
// A borrowed text must outlive every copy of the value (the game's constant texts do). A text whose
// copy cannot be allocated (the failure is reported) gives a record without text.
void RValueInitConstString(RValue* value, const char* constantText);
void RValueInitString(RValue* value, const char* text);

// These release the old content, and are safe when `text` or `record` is the value's own.
void RValueSetString(RValue* value, const char* text);
// The `length` bytes at `text`, none of them a NUL, copied with their length known. A single
// ASCII character is not copied: every string of it alone shares one record that is never freed.
void RValueSetStringBytes(RValue* value, const char* text, size_t length);
void RValueSetStringRecordCopy(RValue* value, SharedText* record);
// Makes the value a string whose new record owns `text`, a managed text of `length` bytes before
// its NUL and none among them.
void RValueSetStringOwned(RValue* value, char* text, size_t length);

// The longest text a string holds. A builder sizes its result first and refuses a longer one
// before it writes a byte, however many times its arguments the result would be.
constexpr uint64_t SharedText_MaxBytes = INT32_MAX;
// A managed block for a text of `length` bytes and its NUL, its pages mapped in one call ahead of
// the caller's writing it whole, to be handed to RValueSetStringOwned; null when the length passes
// SharedText_MaxBytes or the block cannot be had, either reported as an allocation failure.
char* SharedText_NewText(uint64_t length);
