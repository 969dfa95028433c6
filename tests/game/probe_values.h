// How probes write what they read: a value as text, and a variable of an object as a line.
#pragma once

#include "core/objects/kw_object_base.h"
#include "core/text/shared_text.h"
#include "core/values/value.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "game/link/records.h"
#include "game/objects/object_indices.h"
#include "game/statements.h"
#include "stdlib/containers/ds_grid.h"
#include "stdlib/containers/ds_grid_access.h"

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

// A number as %g would print it, a string as its text, a truth value as true or false, any other
// value as its kind number in brackets; a missing value as "missing".
inline std::string ValueText(const RValue* value)
{
    if (value == nullptr) return "missing";
    std::ostringstream text;
    switch (RValueKind(value)) {
    case ValueKind_Number: text << value->real; break;
    case ValueKind_String: text << (RValueStringText(value) ? RValueStringText(value) : ""); break;
    case ValueKind_Bool: text << (value->real != 0 ? "true" : "false"); break;
    default: text << "[" << RValueKind(value) << "]"; break;
    }
    return text.str();
}

// A variable of the first instance of an object (an element of it with an index), as ValueText
// writes it.
inline std::string ObjectVariable(int32_t object, const LinkRecord& record, int32_t index = ArrayIndex_None)
{
    RValue value{};
    RValueSetUnset(&value);
    GetObjectVariable(object, record.id, index, &value);
    std::string text = ValueText(&value);
    RValueFree(&value);
    return text;
}

// The member of `object` with this variable id, or null when it has none.
inline const RValue* MemberOf(KWObjectBase* object, int32_t id)
{
    const RValue* member = object->GetMemberRef(id);
    return member && RValueKind(member) != ValueKind_Unset ? member : nullptr;
}

// A variable of one instance as ValueText writes it; "missing" for no instance.
inline std::string InstanceVariable(CInstance* instance, const LinkRecord& record)
{
    return ValueText(instance ? MemberOf(instance, record.id) : nullptr);
}

// The side of a fog cell in pixels.
inline constexpr int32_t FogCellSide = 16;

// A ds_grid of fog values as text, a row per line joined by '/': '0' for 0, 'h' for 0.5, '1' for
// 1, '?' for anything else; "missing" for no grid.
inline std::string FogGridText(int32_t handle)
{
    const CDS_Grid* grid = DsGrid_Find(handle);
    if (grid == nullptr) return "missing";
    std::string text;
    for (int32_t y = 0; y < grid->height; ++y) {
        if (y > 0) text += '/';
        for (int32_t x = 0; x < grid->width; ++x) {
            RValue cell{};
            DsGrid_ReadCell(&cell, handle, x, y, false);
            const bool number = RValueKind(&cell) == ValueKind_Number;
            text += number && cell.real == 0 ? '0' : number && cell.real == 0.5 ? 'h' : number && cell.real == 1 ? '1' : '?';
            RValueFree(&cell);
        }
    }
    return text;
}

// A variable of the first instance of an object as a number.
inline double ObjectNumber(int32_t object, const LinkRecord& record)
{
    RValue value{};
    ObjVar(object, record, &value);
    const double number = RValueToReal(&value);
    RValueFree(&value);
    return number;
}

// A variable of the player as a number.
inline double PlayerNumber(const LinkRecord& record) { return ObjectNumber(ObjectIndex_Player, record); }
