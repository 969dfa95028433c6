// The value makers and the kind checks the builtin tests share.
#pragma once

#include "core/values/value.h"

inline RValue Real(double number) { return RValue_Real(number); }
inline RValue Typed(uint32_t kind, int64_t payload = 0) { return RValue{.i64 = payload, .flags = 0, .kind = kind}; }
inline bool IsUndefined(const RValue& value) { return RValueKind(&value) == ValueKind_Undefined; }
inline bool IsBool(const RValue& value, bool truth) { return value.kind == ValueKind_Bool && value.real == (truth ? 1 : 0); }
