// The range rule the ranged string and array builtins share: a walk over a sequence of `length`
// elements from an offset and a count that scripts give as numbers. A negative offset counts from
// the end and is held inside the sequence; a negative count walks backwards. A NaN offset counts
// as 0 and a NaN count as `defaultCount`, so no walk starts outside the sequence.
#pragma once

#include <cstdint>

struct WalkRange {
    int64_t start;
    int64_t count;
    bool backwards;

    int64_t At(int64_t step) const { return backwards ? start - step : start + step; }
};

WalkRange WalkRange_Of(int64_t length, double offset, double count, double defaultCount);
