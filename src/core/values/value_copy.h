// Copy, release and assign of values: the only places where a value's reference changes. They run
// on every variable access of the compiled code, so they are inline, test the kind once and do
// nothing more for kinds that hold no reference. A string value holds one reference of its
// record, an array value one copy-on-write reference of its array; an object value holds none.
#pragma once

#include "core/arrays/ref_dynamic_array.h"
#include "core/gc/garbage_collector.h"
#include "core/text/shared_text.h"
#include "core/values/value.h"

// Makes `destination` share the reference `source` holds. The caller has already copied the kind
// and flags, and copies the payload itself for kinds that hold no reference.
inline void RValueCopy(RValue* destination, const RValue* source)
{
    switch (RValueKind(source)) {
    case ValueKind_String:
        destination->text = source->text;
        if (source->text) SharedText_AddRef(source->text);
        break;
    case ValueKind_Array:
        destination->array = source->array;
        if (source->array) {
            source->array->IncRef();
            source->array->ClaimOwner();
            GcWriteBarrier(GcOwnerTop(), source->array);
        }
        break;
    case ValueKind_Object:
        destination->object = source->object;
        if (source->object) GcWriteBarrier(GcOwnerTop(), source->object);
        break;
    default:
        break;
    }
}

// Whether RValueFree has anything to drop for a value of this kind: one test for the kinds that
// hold nothing, which nearly every value freed is.
inline bool KindNeedsFree(uint32_t kind) { return kind - ValueKind_String <= ValueKind_Ptr - ValueKind_String; }

// RValueFree's work for a kind that holds something.
inline void RValueFreeHeld(RValue* value)
{
    switch (RValueKind(value)) {
    case ValueKind_String:
        if (value->text) SharedText_Release(value->text);
        value->text = nullptr;
        break;
    case ValueKind_Array:
        if (value->array) {
            value->array->DecRef();
            value->array->ClaimOwner();
        }
        break;
    case ValueKind_Ptr:
        if ((value->flags & ValueFlag_OwnedPointer) && value->ptr) delete static_cast<IOwnedPointer*>(value->ptr);
        break;
    default:
        break;
    }
}

// Drops what the value holds, an owned pointer's target included; the caller then overwrites it.
// The kind test is always inline, even where the compiler keeps the drop itself out of line: a
// builtin's numeric result is freed on every call and never holds anything.
[[gnu::always_inline]] inline void RValueFree(RValue* value)
{
    if (KindNeedsFree(RValueKind(value))) [[unlikely]]
        RValueFreeHeld(value);
}

// RValueFree for the reference kinds only: an owned pointer survives this release.
inline void RValueRelease(RValue* value)
{
    if (IsReferenceKind(value->kind)) RValueFree(value);
}

// Drops what the value held and makes it the number: how a builtin sets its numeric result.
inline void RValueSetReal(RValue* value, double number)
{
    RValueFree(value);
    *value = RValue_Real(number);
}

// Drops what the value held and makes it the truth value, a bool holding 1 or 0.
inline void RValueSetBool(RValue* value, bool truth)
{
    RValueFree(value);
    *value = RValue{.real = truth ? 1.0 : 0.0, .flags = 0, .kind = ValueKind_Bool};
}

inline void RValueSetUnset(RValue* value)
{
    value->i64 = 0;
    value->kind = ValueKind_Unset;
}

// Copies the words of a value as they are, adjusting no reference. Word by word, because the
// operators write a result's payload alone, and a 16-byte load of a value just written that way
// waits for the store to reach the cache instead of taking it from the store buffer.
inline void RValueCopyWords(RValue* destination, const RValue* source)
{
    const int64_t payload = source->i64;
    const uint32_t flags = source->flags;
    const uint32_t kind = source->kind;
    destination->i64 = payload;
    destination->flags = flags;
    destination->kind = kind;
}

// RValueCopyWords for a value holding no reference, its payload moved as a double: the inline
// access paths copy numbers this way, so arithmetic on the copy needs no move between registers.
inline void RValueCopyPlainWords(RValue* destination, const RValue* source)
{
    const double payload = source->real;
    const uint32_t flags = source->flags;
    const uint32_t kind = source->kind;
    destination->real = payload;
    destination->flags = flags;
    destination->kind = kind;
}

// Assignment for callers that never pass the same value twice and whose source does not depend on
// the destination's array reference.
inline RValue* RValueSet(RValue* destination, const RValue* source)
{
    RValue held;
    RValueCopyWords(&held, source);
    RValueRelease(destination);
    destination->kind = held.kind;
    destination->flags = held.flags;
    if (IsReferenceKind(held.kind))
        RValueCopy(destination, &held);
    else
        destination->i64 = held.i64;
    return destination;
}

// Releases the destination and makes it a copy of the source. Self-assignment changes nothing,
// and an array the two share keeps its true count while the destination's reference is dropped.
inline RValue* RValueAssign(RValue* destination, const RValue* source)
{
    if (destination == source) return destination;
    RefDynamicArrayOfRValue* shared = RValueKind(source) == ValueKind_Array ? source->array : nullptr;
    if (shared) shared->IncRef();
    RValueSet(destination, source);
    if (shared) shared->DecRef();
    return destination;
}

// A value slot that releases what it holds when it goes.
struct RValueSlot {
    RValue value = RValue_Undefined();
    RValueSlot() = default;
    explicit RValueSlot(const RValue* source) { RValueAssign(&value, source); }
    ~RValueSlot() { RValueFree(&value); }
    RValueSlot(const RValueSlot&) = delete;
    RValueSlot& operator=(const RValueSlot&) = delete;
};
