// The one way a double becomes an integer by truncation toward zero. A plain cast is undefined
// for NaN and out-of-range values (and GCC folds constants differently from what the processor
// does at run time), so every such conversion of the runtime goes through these helpers, which
// give the processor's answer, the type's minimum, for NaN and out-of-range values.
// On x86-64 the truncating instruction itself is issued: compiled code turns every cell index and
// handle into an integer, and the instruction alone gives the minimum for NaN and out-of-range
// values, where elsewhere the range tests do. It is written as assembly, which the compiler cannot
// fold (its intrinsic folds constants to the nearest end instead).
#pragma once

#include <cstdint>
#include <limits>

inline int32_t TruncateToInt32(double value)
{
#if defined(__x86_64__)
    int32_t result;
    asm("cvttsd2si %1, %0" : "=r"(result) : "x"(value));
    return result;
#else
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
    return std::numeric_limits<int32_t>::min();
#endif
}

// For values from the game data or a script that must land inside the range: NaN gives 0 and an
// out-of-range value the nearest end.
inline int32_t ClampToInt32(double value)
{
    if (value != value) return 0;
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

inline int64_t TruncateToInt64(double value)
{
#if defined(__x86_64__)
    int64_t result;
    asm("cvttsd2si %1, %0" : "=r"(result) : "x"(value));
    return result;
#else
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0) return static_cast<int64_t>(value);
    return std::numeric_limits<int64_t>::min();
#endif
}
