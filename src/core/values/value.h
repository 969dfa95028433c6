// RValue: the one tagged value of the script runtime (variables, arguments, results, elements,
// members, stack entries). It is a plain 16-byte struct moved by byte copies, zero-filled memory
// reads as the number 0, and references change only through the operations of value_copy.h.
// Every test of a kind masks the kind word with ValueKindMask; every write stores the whole word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SharedText;
class KWObjectBase;
class RefDynamicArrayOfRValue;

enum ValueKind : uint32_t {
    ValueKind_Number = 0,
    ValueKind_String = 1,
    ValueKind_Array = 2,
    ValueKind_Ptr = 3,
    ValueKind_Vec3 = 4,
    ValueKind_Undefined = 5,
    ValueKind_Object = 6,
    ValueKind_Int32 = 7,
    ValueKind_Vec4 = 8,
    ValueKind_Vec44 = 9,
    ValueKind_Int64 = 10,
    ValueKind_Accessor = 11,
    ValueKind_Null = 12,
    ValueKind_Bool = 13,
    ValueKind_Iterator = 14,
    ValueKind_Ref = 15,
    ValueKind_Unset = 0xFFFFFF,
};

constexpr uint32_t ValueKindMask = 0xFFFFFF;

// The kinds that hold no object, array, pointer or vector: a script sees them as primitives.
constexpr bool ValueKind_IsPrimitive(uint32_t kind)
{
    switch (kind) {
    case ValueKind_Number:
    case ValueKind_String:
    case ValueKind_Undefined:
    case ValueKind_Int32:
    case ValueKind_Int64:
    case ValueKind_Null:
    case ValueKind_Bool:
    case ValueKind_Ref: return true;
    default: return false;
    }
}

// A kind-3 value with this flag owns its target, which must be an IOwnedPointer.
constexpr uint32_t ValueFlag_OwnedPointer = 8;
// A kind-3 value with this flag is a reference the runtime made to a variable or element; a
// pointer without it (ptr() of a script number) is never followed as one.
constexpr uint32_t ValueFlag_RuntimeReference = 0x100;

struct RValue {
    union {
        double real;
        int32_t i32;  // the low 4 bytes; the high 4 are not part of the value
        int64_t i64;
        void* ptr;
        SharedText* text;
        RefDynamicArrayOfRValue* array;
        KWObjectBase* object;
    };
    uint32_t flags;
    uint32_t kind;
};

static_assert(sizeof(RValue) == 16);
static_assert(offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12);
static_assert(std::is_trivially_copyable_v<RValue>);

// A number value; numbers hold no reference, so it needs no release.
constexpr RValue RValue_Real(double number) { return RValue{.real = number, .flags = 0, .kind = ValueKind_Number}; }
constexpr RValue RValue_Undefined() { return RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined}; }
constexpr RValue RValue_Int64(int64_t number) { return RValue{.i64 = number, .flags = 0, .kind = ValueKind_Int64}; }
// A reference (kind 15) to the instance of `id`: the id sign-extended under the quiet-NaN bits.
constexpr RValue RValue_InstanceRef(int32_t id)
{
    return RValue{.i64 = int64_t{id} | int64_t{0x7FF8000000000000}, .flags = 0, .kind = ValueKind_Ref};
}

// The target of an owned pointer value. Store the IOwnedPointer* itself (not a pointer to a
// derived class converted straight to void*), because release deletes through this base.
class IOwnedPointer {
public:
    virtual ~IOwnedPointer() = default;
};

inline uint32_t RValueKind(const RValue* value) { return value->kind & ValueKindMask; }

// String, array and object: the kinds whose copies and releases must adjust references.
// Unset has low 5 bits 31, so it never tests as a reference kind.
inline bool IsReferenceKind(uint32_t kindWord) { return ((1u << (kindWord & 31)) & 0x46) != 0; }

// A general path's copy of a caller's value, written back on every exit, exceptions included. The
// inline fast paths hand the general ones such copies, so that the caller's value never has its
// address taken and may stay in registers. The payload goes back as a double, as the fast paths
// copy numbers: where both paths meet, the value then stays in a floating-point register, and
// arithmetic after it needs no move from an integer one.
struct RValueWriteBack {
    RValue* value;
    const RValue* copy;
    ~RValueWriteBack()
    {
        value->real = copy->real;
        value->flags = copy->flags;
        value->kind = copy->kind;
    }
};

// Set and holding no reference: a value whose words are the whole copy. One test, as unset's bit is
// the 32nd.
inline bool IsPlainSetKind(uint32_t kindWord) { return ((1u << (kindWord & 31)) & 0x80000046u) == 0; }

// The object that counts as the writer of arrays: compiled functions and the VM set it to their
// self, and array copy-on-write compares an array's owner against it. Main thread only.
extern KWObjectBase* CurrentArrayOwner;

// Makes `owner` the array writer for the life of the scope, then gives the one before back.
class ArrayOwnerScope {
public:
    explicit ArrayOwnerScope(KWObjectBase* owner) : saved_(CurrentArrayOwner) { CurrentArrayOwner = owner; }
    ~ArrayOwnerScope() { CurrentArrayOwner = saved_; }
    ArrayOwnerScope(const ArrayOwnerScope&) = delete;
    ArrayOwnerScope& operator=(const ArrayOwnerScope&) = delete;

private:
    KWObjectBase* saved_;
};

// The name every type error prints: "number", "string", ..., "method" or "struct" for objects,
// "unset" for the unset kind and "unknown" for any other kind word.
const char* RValueKindName(const RValue* value);

// The truth test of compiled code: the value compares greater than the number 0.5 under the
// comparison epsilon, with comparison errors reported.
bool RValueGreaterThanHalf(const RValue* value);

// Number: truncated toward zero; string: the CRC-32 register of its text (0 without a record);
// array: the low bits of its element storage (0 for null); undefined: 1; unset: reported, then
// like every other kind the low 32 bits of the payload.
int32_t RValueHash(const RValue* value);
