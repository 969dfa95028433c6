#include "core/arrays/array_value.h"

#include "core/arrays/array_value_internal.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/objects/global_object.h"
#include "core/values/value_copy.h"
#include "platform/system/c_heap.h"

#include <algorithm>
#include <cstring>

ArrayIndexErrorRecord ArrayIndexError;
bool ArrayCopyOnWrite = true;
RefDynamicArrayOfRValue* LastElementContainer = nullptr;

namespace {

// Where a refused write lands, so that compiled code never writes through null. A string it still
// holds is released; an array or object in it belongs to the collector and is only forgotten.
RValue* DiscardedElement()
{
    static RValue cell;
    if (RValueKind(&cell) == ValueKind_String) RValueFree(&cell);
    cell = RValue_Real(0.0);
    return &cell;
}

// The object that receives a new array when no store names one: the top of the owner stack, else
// the global-variables struct.
KWObjectBase* ArrayBarrierOwner()
{
    KWObjectBase* top = GcOwnerTop();
    return top ? top : GlobalObject;
}

int64_t GrownCapacity(int32_t capacity) { return std::min<int64_t>(INT32_MAX, int64_t{capacity} + capacity / 2); }

// Moves the storage into a block of `capacity` values; false, the storage kept, when there is no
// such block. The values it gains are left uncleared: a value past the length is cleared when
// the length comes to cover it.
bool SetCapacity(RefDynamicArrayOfRValue* array, int64_t capacity)
{
    if (capacity == 0) {
        MemoryManager_Free(array->elements);
        array->elements = nullptr;
        array->capacity = 0;
        return true;
    }
    void* block = MemoryManager_ReallocUncleared(array->elements, static_cast<uint64_t>(capacity) * sizeof(RValue));
    if (block == nullptr) return false;
    array->elements = static_cast<RValue*>(block);
    // The values gained are written soon: a growth is for a write past the end, which clears
    // the values before it or is one of an ascending fill. One call maps their pages, where each
    // page's first write would fault on its own.
    if (capacity > array->capacity)
        CHeap_MapForWriting(array->elements + array->capacity, static_cast<uint64_t>(capacity - array->capacity) * sizeof(RValue));
    array->capacity = static_cast<int32_t>(capacity);
    return true;
}

}  // namespace

void MakeArrayValue(RValue* value)
{
    RValueRelease(value);
    RefDynamicArrayOfRValue* array = Array_Create();
    array->SetOwner(CurrentArrayOwner);
    value->array = array;
    value->kind = ValueKind_Array;
    GcWriteBarrier(ArrayBarrierOwner(), array);
}

void HoldArrayForWriting(RValue* value)
{
    if (RValueKind(value) != ValueKind_Array || !value->array) return MakeArrayValue(value);
    RefDynamicArrayOfRValue* array = value->array;
    if (!ArrayCopyOnWrite || array->OwnedBy(CurrentArrayOwner) || array->referenceCount == 1) return;
    value->array = Array_CloneRange(array, CurrentArrayOwner, 0, ArrayCount_All);
    GcWriteBarrier(ArrayBarrierOwner(), value->array);
}

// Storage grows by half again at least, so that filling an array in ascending order copies it a
// logarithmic number of times. The values between the old length and the index may be left from
// a longer past (or from a reused pool element), so they are cleared here.
bool GrowToCover(RefDynamicArrayOfRValue* array, int32_t index)
{
    if (index < array->length) return true;
    if (index == INT32_MAX) {
        MemoryManager_ReportFailure((static_cast<uint64_t>(index) + 1) * sizeof(RValue));
        return false;
    }
    if (index >= array->capacity && !SetCapacity(array, std::max<int64_t>(int64_t{index} + 1, GrownCapacity(array->capacity))) &&
        !SetCapacity(array, int64_t{index} + 1))
        return false;
    // An append clears its one value in place, without a call.
    if (index == array->length)
        array->elements[index] = RValue{};
    else
        std::memset(static_cast<void*>(array->elements + array->length), 0,
                    (static_cast<size_t>(index) + 1 - static_cast<size_t>(array->length)) * sizeof(RValue));
    array->length = index + 1;
    return true;
}

void FillIndexError(int32_t index, int32_t length)
{
    // Member by member: the record also holds the variable reads' flag, which an index error
    // leaves as it was.
    ArrayIndexError.set = true;
    ArrayIndexError.index = index;
    ArrayIndexError.secondIndex = 0;
    ArrayIndexError.length = length;
    ArrayIndexError.secondLength = -1;
}

void Array_MakeEmpty(RValue* value) { MakeArrayValue(value); }

RefDynamicArrayOfRValue* Array_Create()
{
    RefDynamicArrayOfRValue* array = new RefDynamicArrayOfRValue();
    array->referenceCount = 1;
    return array;
}

RefDynamicArrayOfRValue* Array_CloneRange(RefDynamicArrayOfRValue* source, KWObjectBase* owner, int32_t start,
                                          int32_t count)
{
    if (!source) return nullptr;
    start = std::clamp(start, 0, source->length);
    count = std::clamp(count, 0, source->length - start);
    RefDynamicArrayOfRValue* clone = Array_Create();
    clone->SetOwner(owner);
    if (count > 0) clone->elements = static_cast<RValue*>(MM_Alloc(static_cast<uint64_t>(count) * sizeof(RValue), false));
    if (clone->elements) {
        clone->capacity = count;
        GcOwnerScope receiver(clone);
        for (int32_t i = 0; i < count; ++i) {
            clone->elements[i] = source->elements[start + i];
            RValueCopy(&clone->elements[i], &source->elements[start + i]);
        }
        clone->length = count;
    }
    source->DecRef();
    return clone;
}

RValue* Array_WritableElement(RValue* value, int32_t index)
{
    HoldArrayForWriting(value);
    RefDynamicArrayOfRValue* array = value->array;
    if (array->arrayFlags & ArrayFlag_Immutable) {
        ScriptError("Unable to write to immutable array");
        return DiscardedElement();
    }
    if (index < 0) {
        FillIndexError(index, array->length);
        ScriptError("Variable Index [%d] out of range [%d]", index, array->length);
        return DiscardedElement();
    }
    if (!GrowToCover(array, index)) return DiscardedElement();
    return &array->elements[index];
}

// The length drops before the releases, so that nothing they reach sees the released elements.
// Storage shrinks once the length falls below half of it, so popping stays cheap.
bool Array_SetLength(RefDynamicArrayOfRValue* array, int32_t length)
{
    length = std::max(length, 0);
    if (length > array->length) return GrowToCover(array, length - 1);
    const int32_t oldLength = array->length;
    array->length = length;
    for (int32_t i = length; i < oldLength; ++i) RValueFree(&array->elements[i]);
    if (length < array->capacity / 2 || length == 0) SetCapacity(array, length);
    return true;
}

RValue* Array_ElementAddress(RValue* value, int32_t index)
{
    const uint32_t kind = RValueKind(value);
    if (kind == ValueKind_Unset) {
        ScriptError("ARRAY argument is unset");
        return nullptr;
    }
    if (kind != ValueKind_Array || !value->array || index < 0 || index >= value->array->length) return nullptr;
    return &value->array->elements[index];
}
