// The kind numbers of the ds_* containers, shared by the handle tables, the collector proxies, the
// debugger and scripts (ds_exists), and the nested-container marks a stored value's kind word may
// carry: the top byte is never part of the value's kind.
#pragma once

#include "core/values/value.h"

#include <cstdint>

enum DsKind : int32_t {
    DsKind_Map = 1,
    DsKind_List = 2,
    DsKind_Stack = 3,
    DsKind_Queue = 4,
    DsKind_Grid = 5,
    DsKind_Priority = 6,
};

constexpr int32_t DsKind_First = DsKind_Map;
constexpr int32_t DsKind_Last = DsKind_Priority;

// A value marked so names a nested container by its handle; clearing the holder destroys it.
constexpr uint32_t DsMark_Map = 0x80000000u;
constexpr uint32_t DsMark_List = 0x40000000u;

// Arrays, objects and accessors: the kinds the collector must see inside a container.
inline bool Ds_IsCollectable(const RValue* value)
{
    const uint32_t kind = RValueKind(value);
    return kind == ValueKind_Array || kind == ValueKind_Object || kind == ValueKind_Accessor;
}

inline bool Ds_IsKind(int32_t kind) { return kind >= DsKind_First && kind <= DsKind_Last; }
