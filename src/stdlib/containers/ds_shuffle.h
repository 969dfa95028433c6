// The shuffles of lists and grids: a number of swaps, each of two values drawn at random from the
// game's sequence, made in the order drawn, which a game's seed makes the same on every run. The
// cost is the swaps' count, and in a large container each swap reads two places far apart; the
// draws are taken a batch ahead and their values fetched into the cache while the earlier swaps
// are made. Main thread.
#pragma once

#include "core/values/value.h"

#include <algorithm>
#include <cstdint>
#include <utility>

// `draw()` gives the two values of the next swap, as pointers into the container.
template <typename Draw>
void DsShuffle_Swap(int64_t swaps, Draw draw)
{
    constexpr int64_t kBatch = 64;
    std::pair<RValue*, RValue*> drawn[kBatch];
    for (int64_t first = 0; first < swaps; first += kBatch) {
        const int64_t count = std::min(kBatch, swaps - first);
        for (int64_t i = 0; i < count; ++i) {
            drawn[i] = draw();
            __builtin_prefetch(drawn[i].first, 1);
            __builtin_prefetch(drawn[i].second, 1);
        }
        for (int64_t i = 0; i < count; ++i) {
            if (drawn[i].first != drawn[i].second) std::swap(*drawn[i].first, *drawn[i].second);
        }
    }
}
