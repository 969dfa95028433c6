// Element reads and writes on array values for compiled code, the VM and the builtins: making a
// value hold an array when it is indexed for writing, copy-on-write clones, growth, and the
// out-of-range record that callers turn into their own messages. Array objects belong to the
// collector; a value holding one counts as one reference, and a write through a value whose array
// others share (and another object owns) first gives that value a clone. Main thread only.
#pragma once

#include "core/values/value.h"

#include <cstdint>

class KWObjectBase;
class RefDynamicArrayOfRValue;

// The index that means "no index": the operation applies to the value itself.
constexpr int32_t ArrayIndex_None = INT32_MIN;

// Asks Array_CloneRange for the source's whole length.
constexpr int32_t ArrayCount_All = 0x7FFFFFFF;

// Filled by the element routines instead of a report; the second index and length are 0 and -1.
// The variable reads' flag of a missing instance (VariableInstanceNotFound) lies beside `set`: a
// read resets both, and side by side the two resets are one store.
struct ArrayIndexErrorRecord {
    bool set;
    bool instanceNotFound;
    int32_t index;
    int32_t secondIndex;
    int32_t length;
    int32_t secondLength;
};
extern ArrayIndexErrorRecord ArrayIndexError;

// The runner's copy-on-write option; on unless the runner turns it off.
extern bool ArrayCopyOnWrite;

// The array whose element the last reference-mode read handed out, for nested writes; a
// read-mode read clears it.
extern RefDynamicArrayOfRValue* LastElementContainer;

// Reference count 1, no owner, length 0.
RefDynamicArrayOfRValue* Array_Create();
// Releases the value and makes it hold a new empty array with the current array owner, as a
// builtin's new array result.
void Array_MakeEmpty(RValue* value);

// A new array with reference count 1 and the given owner holding copies of `count` elements from
// `start` (ArrayCount_All: to the end); the range is cut to the source. One reference of the
// source is dropped. Null for a null source.
RefDynamicArrayOfRValue* Array_CloneRange(RefDynamicArrayOfRValue* source, KWObjectBase* owner, int32_t start,
                                          int32_t count);

// The element `index` of the array the value holds once it holds one of its own (made, or cloned
// for writing) grown to cover the index. Never null: an immutable array, a negative index or a
// failed growth is reported, and the write then lands in a cell that no array holds.
RValue* Array_WritableElement(RValue* value, int32_t index);

// Sets the length to max(length, 0): dropped elements are released, new ones are the number 0.
// False after the out-of-memory report when the storage cannot grow.
bool Array_SetLength(RefDynamicArrayOfRValue* array, int32_t length);

// The element's address when the value is an array and 0 <= index < length, else null.
RValue* Array_ElementAddress(RValue* value, int32_t index);

// Reads element `index` of `value` (or the value itself for ArrayIndex_None) into `result`, which
// holds a value already. In reference mode the result is a pointer value to the element, made an
// array; with `grow` the array first grows to cover the index. An accessor answers through its
// getter with `self` as the self of an unbound accessor. False, with the result the number 0 and
// ArrayIndexError filled, when the index lies outside the array.
bool Array_GetValue(RValue* result, RValue* value, KWObjectBase* self, int32_t index, bool referenceMode, bool grow);

// Stores a copy of `value` at `index` of the array `target` holds, making or cloning the array as
// a write needs; with ArrayIndex_None, into `target` itself. Accessors call their setter.
void Array_SetValue(RValue* target, const RValue* value, KWObjectBase* self, int32_t index);

// The store of Array_SetValue into an array already resolved for writing.
void Array_SetValueDirect(RefDynamicArrayOfRValue* array, const RValue* value, KWObjectBase* self, int32_t index);

// Calls the setter when the cell holds an accessor, else assigns.
void RValue_AssignOrSet(RValue* cell, const RValue* value, KWObjectBase* self, int32_t index);
