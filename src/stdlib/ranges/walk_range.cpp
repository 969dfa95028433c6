/*
 * Clamps offset and count as doubles before the integer casts, so huge or infinite numbers stay in
 * range.
 */
#include "stdlib/ranges/walk_range.h"

#include <algorithm>
#include <cmath>

WalkRange WalkRange_Of(int64_t length, double offset, double count, double defaultCount)
{
    if (length <= 0) return {0, 0, false};
    if (std::isnan(offset)) offset = 0;
    if (std::isnan(count)) count = defaultCount;
    const double lastIndex = double(length - 1);
    int64_t start = static_cast<int64_t>(std::trunc(std::min(lastIndex, std::max(offset, -double(length)))));
    if (start < 0) start += length;
    // Backwards, at most start + 1 elements remain down to index 0: length 5, offset -2, count -10
    // gives start 3, count 4.
    if (count < 0) return {start, static_cast<int64_t>(std::trunc(std::min(-count, double(start) + 1))), true};
    const double end = std::min(double(start) + count, double(length));
    return {start, static_cast<int64_t>(std::trunc(end)) - start, false};
}
