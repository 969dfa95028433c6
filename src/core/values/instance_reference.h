// The instance reference value (kind 15) that builtins finding or making an instance return. It
// reads as the instance's id wherever a number or a target is expected.
#pragma once

#include "core/values/value.h"

#include <cstdint>

constexpr RValue RValue_InstanceReference(int32_t id)
{
    RValue value{};
    value.i64 = static_cast<int64_t>(id) | static_cast<int64_t>(0x7FF8000000000000);
    value.kind = ValueKind_Ref;
    return value;
}
