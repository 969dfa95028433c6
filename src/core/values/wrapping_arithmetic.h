// Integer arithmetic of script values: two's-complement wrapping, computed through unsigned types
// so that no overflow is undefined behaviour (GCC would otherwise fold or trap it). Division and
// remainder take a divisor their callers have checked for zero; -1 never reaches the processor's
// divide, so the minimum divided by -1 gives the minimum and its remainder is 0.
#pragma once

#include <cstdint>

inline int32_t WrapAdd32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t WrapSub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t WrapMul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int32_t WrapDiv32(int32_t a, int32_t b) { return b == -1 ? WrapSub32(0, a) : a / b; }
inline int32_t WrapMod32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }

inline int64_t WrapAdd64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t WrapSub64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t WrapMul64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
inline int64_t WrapDiv64(int64_t a, int64_t b) { return b == -1 ? WrapSub64(0, a) : a / b; }
inline int64_t WrapMod64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }
