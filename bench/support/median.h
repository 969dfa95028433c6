// The median of a benchmark's repeated timings: the middle one (the upper middle of an even count),
// which one slow round on a shared machine cannot move.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

inline double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}
