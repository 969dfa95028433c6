/*
 * Implements named properties with attributes, prototype lookup and accessors on top of an
 * object's member map. The general operations (GetOwnProperty, DefineOwnProperty, DeleteProperty)
 * find a hook along the prototype chain and call it; Get, CanPut and Put are built on them. Arrays
 * and Arguments keep their elements in a backing object in slot 1, reached by names made of
 * digits. An unset value stands for "no such property" throughout, while undefined is a value a
 * property can hold. Values found by a lookup are borrowed until Get copies them.
 */
#include "core/methods/property_model.h"

#include "core/consoles/console.h"
#include "core/errors/script_error.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/methods/method_call.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/object_prototypes.h"
#include "core/objects/variable_names.h"
#include "core/text/number_truncation.h"
#include "core/text/shared_text.h"
#include "core/values/script_mode_conversion.h"
#include "core/values/value_copy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The largest index the arrays hold (their length is an int32).
constexpr int64_t kLastElementIndex = INT32_MAX - 1;

// The nearest hook wins, the object's own first, so an object without hooks behaves like its
// prototype. The limit ends the walk on a chain that loops.
template <typename Hook>
Hook FindHook(KWObjectBase* object, Hook KWObjectBase::* field)
{
    int32_t depth = 0;
    for (KWObjectBase* link = object; link && depth < PrototypeWalkLimit; link = link->prototype, ++depth)
        if (link->*field) return link->*field;
    return nullptr;
}

bool IsClass(const KWObjectBase* object, const char* name)
{
    return object->className && std::strcmp(object->className, name) == 0;
}

bool IsIndexedClass(const KWObjectBase* object) { return IsClass(object, "Array") || IsClass(object, "Arguments"); }

// Null when there is no slot 1 or it holds no object; callers then fall back to named members or
// report nothing found.
KWObjectBase* BackingOf(KWObjectBase* object)
{
    if (!object->HasSlot(1)) return nullptr;
    const RValue& slot = object->slotValues[1];
    return RValueKind(&slot) == ValueKind_Object ? slot.object : nullptr;
}

bool IsUnsetOrUndefined(const RValue* value)
{
    return RValueKind(value) == ValueKind_Unset || RValueKind(value) == ValueKind_Undefined;
}

// Slot 0 is the getter and slot 1 the setter. The property must already have passed
// IsScriptProperty, as its object is used unchecked.
const RValue* AccessorSlot(const RValue* property, int32_t slot)
{
    KWObjectBase* accessor = property->object;
    return accessor->HasSlot(slot) ? &accessor->slotValues[slot] : nullptr;
}

bool HasSetter(const RValue* property)
{
    const RValue* setter = AccessorSlot(property, 1);
    return setter && !IsUnsetOrUndefined(setter);
}

// Step 4 of the define algorithm: the same value (by SameValue) and the same attributes.
bool SameProperty(const RValue* current, const RValue* desc)
{
    return current->flags == desc->flags && SameValue(current, desc);
}

// Steps 5 to 8: the attributes to store, or false when the change is refused.
bool ResolveAttributes(const char* name, const RValue* current, const RValue* desc, uint32_t* attributes)
{
    const bool configurable = current->flags & PropertyFlag_Configurable;
    *attributes = desc->flags;
    // A property that is not configurable can be made neither configurable again nor enumerable
    // when it was not.
    if (!configurable) {
        if (desc->flags & PropertyFlag_Configurable) return false;
        if ((desc->flags & PropertyFlag_Enumerable) && !(current->flags & PropertyFlag_Enumerable)) return false;
    }
    const bool currentAccessor = IsScriptProperty(current), descAccessor = IsScriptProperty(desc);
    // Turning a data property into an accessor or back needs a configurable one. It keeps its
    // configurable and enumerable flags and takes only writable from desc: configurable alone,
    // redefined as writable and enumerable, becomes configurable and writable.
    if (currentAccessor != descAccessor) {
        if (!configurable) return false;
        *attributes = (current->flags & (PropertyFlag_Configurable | PropertyFlag_Enumerable)) |
                      (desc->flags & PropertyFlag_Writable);
        return true;
    }
    if (currentAccessor) {
        // Allowed, and only worth a line: the game goes on with the new accessor.
        DebugConsolePrintf("%s: %s\n", name, "these are both accessors i guess??");
        return true;
    }
    // A locked read-only property accepts nothing but its present value, still read-only. One that
    // is locked but writable may take a new value.
    if (!configurable && !(current->flags & PropertyFlag_Writable)) {
        if ((desc->flags & PropertyFlag_Writable) || !SameValue(current, desc)) return false;
    }
    return true;
}

void StoreMember(KWObjectBase* object, const char* name, const RValue* value, uint32_t attributes)
{
    // MemberByName also serves names the object does not have yet, as DefaultDefineOwnProperty
    // calls this for new properties.
    RValue* cell = object->MemberByName(name);
    GcOwnerScope owner(object);
    RValueAssign(cell, value);
    // Follows the assignment, so the attributes that were decided on replace any flags that came
    // with the value.
    cell->flags = attributes;
}

void SetBool(RValue* out, bool truth)
{
    out->real = truth ? 1.0 : 0.0;
    out->flags = 0;
    out->kind = ValueKind_Bool;
}

// The elements in use, as opposed to slotCapacity, the cells allocated.
int64_t ElementCount(KWObjectBase* backing) { return backing ? backing->slotCount : 0; }

bool GrowBacking(KWObjectBase* backing, int64_t index)
{
    // Grows by half, or up to the index when that is further: from capacity 10, index 10 gives 15
    // cells and index 100 gives 101. The cap keeps the length within an int32.
    const int64_t wanted = std::max<int64_t>(int64_t{backing->slotCapacity} * 3 / 2, index + 1);
    const int64_t capacity = std::min(wanted, kLastElementIndex + 1);
    RValue* slots = static_cast<RValue*>(MM_Realloc(backing->slotValues, sizeof(RValue) * uint64_t(capacity)));
    // The backing object has not been changed yet, so after a failed realloc it still holds its
    // old cells and capacity.
    if (!slots) return false;
    backing->NoteShapeChange();
    // Realloc leaves the new cells with arbitrary content; they must read as unset before anything
    // assigns to them or frees them.
    for (int64_t i = backing->slotCapacity; i < capacity; ++i) RValueSetUnset(&slots[i]);
    backing->slotValues = slots;
    backing->slotCapacity = static_cast<uint32_t>(capacity);
    return true;
}

// Fractions are cut off, so 2.7 means element 2, and bools count as 0 or 1. NaN and kinds that are
// not numeric are refused. The result may be negative; the caller checks the range.
bool ElementIndexOf(const RValue* index, int64_t* element)
{
    switch (RValueKind(index)) {
    case ValueKind_Int32:
    case ValueKind_Ref: *element = index->i32; return true;
    case ValueKind_Int64: *element = index->i64; return true;
    case ValueKind_Number:
    case ValueKind_Bool:
        if (std::isnan(index->real)) return false;
        *element = TruncateToInt64(index->real);
        return true;
    default: return false;
    }
}

void SetUndefined(RValue* out) { *out = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined}; }

}  // namespace

// Overwrites out without releasing its old value, so callers pass a fresh one or free it first.
KWObjectBase* InitPlainScriptObject(RValue* out)
{
    KWObjectBase* object = KWObjectBase::Allocate(0, ValueKind_Unset, ObjectKind_Struct, false);
    AttachObjectPrototype(object);
    out->object = object;
    out->flags = 0;
    out->kind = ValueKind_Object;
    return object;
}

void InstallDefaultPropertyHooks(KWObjectBase* object)
{
    object->objectFlags |= ObjectFlag_Extensible;
    object->getOwnPropertyHook = DefaultGetOwnProperty;
    object->deletePropertyHook = DefaultDeleteProperty;
    object->defineOwnPropertyHook = DefaultDefineOwnProperty;
}

// Tells accessor properties from data: the value is an object whose objectKind is
// ObjectKind_ScriptProperty. Native accessors, which have ObjectKind_Accessor, do not count.
bool IsScriptProperty(const RValue* value)
{
    return RValueKind(value) == ValueKind_Object && value->object &&
           value->object->objectKind == ObjectKind_ScriptProperty;
}

void GetOwnProperty(KWObjectBase* object, const char* name, RValue* out)
{
    // Set before the hook runs, so an object for which no hook is found reports the property as
    // absent.
    RValueSetUnset(out);
    if (GetOwnPropertyHook hook = FindHook(object, &KWObjectBase::getOwnPropertyHook)) hook(object, out, name);
}

void GetProperty(KWObjectBase* object, const char* name, RValue* out)
{
    int32_t depth = 0;
    for (KWObjectBase* link = object; link && depth < PrototypeWalkLimit; link = link->prototype, ++depth) {
        GetOwnProperty(link, name, out);
        // A member holding undefined ends the search too; only unset sends it on to the next
        // prototype.
        if (RValueKind(out) != ValueKind_Unset) return;
    }
    RValueSetUnset(out);
}

bool HasProperty(KWObjectBase* object, const char* name)
{
    // The value found is borrowed, so it is not freed here, and a getter is not run.
    RValue found;
    GetProperty(object, name, &found);
    return RValueKind(&found) != ValueKind_Unset;
}

void Get(KWObjectBase* object, const char* name, RValue* out)
{
    RValue found;
    GetProperty(object, name, &found);
    // A data property is copied with RValueSet, which makes out the caller's own. What out held
    // before is not released.
    if (!IsScriptProperty(&found)) {
        RValueSetUnset(out);
        RValueSet(out, &found);
        return;
    }
    const RValue* getter = AccessorSlot(&found, 0);
    if (!getter || IsUnsetOrUndefined(getter)) return SetUndefined(out);
    // The getter runs on the object asked, even when the property was found on one of its
    // prototypes.
    CallGetter(object, out, &found);
}

bool CanPut(KWObjectBase* object, const char* name)
{
    RValue own;
    GetOwnProperty(object, name, &own);
    // An own property decides alone: an accessor needs a setter, a data property the writable
    // flag.
    if (RValueKind(&own) != ValueKind_Unset)
        return IsScriptProperty(&own) ? HasSetter(&own) : (own.flags & PropertyFlag_Writable) != 0;
    RValue inherited;
    RValueSetUnset(&inherited);
    if (object->prototype) GetProperty(object->prototype, name, &inherited);
    if (RValueKind(&inherited) == ValueKind_Unset || IsScriptProperty(&inherited)) return object->IsExtensible();
    // An inherited read-only data property stops the object from getting one of its own by that
    // name.
    return (inherited.flags & PropertyFlag_Writable) != 0;
}

void Put(KWObjectBase* object, const char* name, const RValue* value, bool throwFlag)
{
    if (!CanPut(object, name)) {
        if (throwFlag) ScriptError("NoMessage");
        return;
    }
    RValue own;
    GetOwnProperty(object, name, &own);
    // No own data property: look for an accessor, here or up the chain, and leave the write to its
    // setter. Otherwise the object gets a new property with open attributes, which hides an
    // inherited data property and does not change it.
    if (RValueKind(&own) == ValueKind_Unset || IsScriptProperty(&own)) {
        RValue found = own;
        if (RValueKind(&found) == ValueKind_Unset && object->prototype) GetProperty(object->prototype, name, &found);
        if (IsScriptProperty(&found)) return CallSetter(object, value, &found);
        RValue stored = *value;
        stored.flags = PropertyFlags_Open;
        DefineOwnProperty(object, name, &stored, throwFlag);
        return;
    }
    RValue stored = *value;
    // Writing a value must not change the attributes, so the existing ones go along with it.
    stored.flags = own.flags;
    if (IsClass(object, "Array")) return ArrayPutElement(object, name, &stored);
    if (IsClass(object, "Arguments")) return ArgumentsPut(object, name, &stored);
    DefineOwnProperty(object, name, &stored, throwFlag);
}

int32_t DefineOwnProperty(KWObjectBase* object, const char* name, const RValue* value, bool throwFlag)
{
    DefineOwnPropertyHook hook = FindHook(object, &KWObjectBase::defineOwnPropertyHook);
    // Without a hook nothing can be defined; this is a plain rejection even when throwFlag is set.
    return hook ? hook(object, name, value, throwFlag) : DefineStatus_Rejected;
}

void DeleteProperty(KWObjectBase* object, const char* name, RValue* out, bool strict)
{
    // Deleting counts as successful unless a hook says otherwise, also when there is no hook.
    SetBool(out, true);
    if (DeletePropertyHook hook = FindHook(object, &KWObjectBase::deletePropertyHook)) hook(object, out, name, strict);
}

void DefaultGetOwnProperty(KWObjectBase* object, RValue* out, const char* name)
{
    RValueSetUnset(out);
    const int32_t id = VarName_FindMemberId(name);
    // A plain copy of the cell that takes no reference: it is good for looking at, and whoever
    // keeps it must copy it with RValueSet.
    if (const RValue* cell = id < 0 ? nullptr : object->FindMapMember(id)) *out = *cell;
}

int DefaultDefineOwnProperty(KWObjectBase* object, const char* name, const RValue* desc, bool throwFlag)
{
    const int reject = throwFlag ? DefineStatus_RejectedThrow : DefineStatus_Rejected;
    RValue current;
    // Asks through the hook, so a property that the object's class finds in its own way is seen as
    // existing.
    GetOwnProperty(object, name, &current);
    if (RValueKind(&current) == ValueKind_Unset) {
        if (!object->IsExtensible()) return reject;
        StoreMember(object, name, desc, desc->flags);
        return DefineStatus_Done;
    }
    // Nothing to change, which succeeds even on a locked property and therefore has to be tested
    // before the attributes are.
    if (RValueKind(desc) == ValueKind_Unset || SameProperty(&current, desc)) return DefineStatus_Done;
    uint32_t attributes;
    if (!ResolveAttributes(name, &current, desc, &attributes)) return reject;
    StoreMember(object, name, desc, attributes);
    return DefineStatus_Done;
}

void DefaultDeleteProperty(KWObjectBase* object, RValue* out, const char* name, bool strict)
{
    SetBool(out, true);
    int64_t index;
    // An empty name would parse as index 0, so it is kept out of the element path and treated as a
    // member name.
    if (IsIndexedClass(object) && *name && ParseElementIndex(name, &index)) {
        KWObjectBase* backing = BackingOf(object);
        if (!backing || index >= ElementCount(backing)) return SetBool(out, false);
        RValue* element = &backing->slotValues[index];
        // The element turns undefined and keeps its place; the count and the elements after it do
        // not move.
        RValueFree(element);
        SetUndefined(element);
        return;
    }
    const int32_t id = VarName_FindMemberId(name);
    RValue* cell = id < 0 ? nullptr : object->FindMapMember(id);
    // Deleting what does not exist succeeds.
    if (!cell || RValueKind(cell) == ValueKind_Unset) return;
    if (!(cell->flags & PropertyFlag_Configurable)) {
        SetBool(out, false);
        if (strict) ScriptError("Trying to delete a non-configurable variable in a strict mode script.");
        return;
    }
    RValueFree(cell);
    // The cell stays in the map, but unset makes it read as absent in every lookup here.
    RValueSetUnset(cell);
}

void ArgumentsGetOwnProperty(KWObjectBase* object, RValue* out, const char* name)
{
    int64_t index;
    KWObjectBase* backing = BackingOf(object);
    // Indices past the last element fall through to the named members, which is also where
    // ArgumentsPut stores them.
    if (backing && ParseElementIndex(name, &index) && index < ElementCount(backing)) {
        *out = backing->slotValues[index];
        return;
    }
    DefaultGetOwnProperty(object, out, name);
}

void ArgumentsPut(KWObjectBase* object, const char* name, const RValue* value)
{
    int64_t index;
    KWObjectBase* backing = BackingOf(object);
    if (backing && ParseElementIndex(name, &index) && index < ElementCount(backing)) {
        // The element lives in the backing object, so that one is the owner during the assignment,
        // not the Arguments object.
        GcOwnerScope owner(backing);
        RValueAssign(&backing->slotValues[index], value);
        return;
    }
    DefineOwnProperty(object, name, value, false);
}

void ArrayPutElement(KWObjectBase* object, const char* name, const RValue* value)
{
    int64_t index;
    KWObjectBase* backing = BackingOf(object);
    // Unlike ArgumentsPut this does not compare with the count: StoreElement grows the array as
    // needed.
    if (backing && ParseElementIndex(name, &index)) {
        StoreElement(backing, index, value);
        return;
    }
    DefineOwnProperty(object, name, value, false);
}

bool StoreElement(KWObjectBase* backing, int64_t index, const RValue* value)
{
    // Reports the size of an array of the greatest length, not the size that this index would
    // need.
    if (index < 0 || index > kLastElementIndex) {
        MemoryManager_ReportFailure(uint64_t(kLastElementIndex + 1) * sizeof(RValue));
        return false;
    }
    if (index >= backing->slotCapacity && !GrowBacking(backing, index)) return false;
    // Storing at index 6 with a count of 3 makes the unset cells 3, 4 and 5 undefined and the
    // count 7, so no cell below the count reads as absent.
    for (int64_t i = backing->slotCount; i < index; ++i)
        if (RValueKind(&backing->slotValues[i]) == ValueKind_Unset) SetUndefined(&backing->slotValues[i]);
    if (index >= backing->slotCount) backing->slotCount = static_cast<uint32_t>(index + 1);
    RValue* element = &backing->slotValues[index];
    GcOwnerScope owner(backing);
    RValueAssign(element, value);
    // Set after the assignment; elements stored this way are not enumerable.
    element->flags = PropertyFlag_Configurable | PropertyFlag_Writable;
    return true;
}

// Takes digits only, so "-1" and "1.5" are names and leave *index untouched, while "007" is 7.
bool ParseElementIndex(const char* name, int64_t* index)
{
    int64_t value = 0;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + (*c - '0');
        // Held to one past the last index after each digit, so a long run of digits cannot
        // overflow. "99999999999" ends as 2147483647, which StoreElement refuses and the lookups
        // find beyond the count.
        value = std::min(value, kLastElementIndex + 1);
    }
    *index = value;
    return true;
}

// For an Array the answer is true in every case, with undefined for an index that is out of range
// or not numeric. Other objects are asked for a member of their own named by the index as text,
// without prototypes or getters; false leaves out untouched.
bool GetElementOrMember(const RValue* value, const RValue* index, RValue* out)
{
    if (RValueKind(value) != ValueKind_Object || !value->object) return false;
    KWObjectBase* object = value->object;
    if (IsClass(object, "Array")) {
        KWObjectBase* backing = BackingOf(object);
        int64_t element;
        if (!backing || !ElementIndexOf(index, &element) || element < 0 || element >= ElementCount(backing)) {
            SetUndefined(out);
            return true;
        }
        RValueSetUnset(out);
        RValueSet(out, &backing->slotValues[element]);
        return true;
    }
    RValue name;
    RValueSetUnset(&name);
    ToString(&name, index);
    const char* text = RValueKind(&name) == ValueKind_String ? RValueStringText(&name) : nullptr;
    const int32_t id = text ? VarName_FindMemberId(text) : -1;
    const RValue* member = id < 0 ? nullptr : object->FindMapMember(id);
    // The text belongs to name, so it can be released only after the id has been looked up.
    RValueFree(&name);
    if (!member || RValueKind(member) == ValueKind_Unset) return false;
    RValueSetUnset(out);
    RValueSet(out, member);
    return true;
}
