#include "core/memory/uncarved_elements.h"

#include "platform/system/c_heap.h"

#include <algorithm>
#include <cstring>

namespace {

// Large enough that the mapping call and the fill run over many pages at once, small enough that a
// pool touched once costs little.
constexpr uint64_t kWindowBytes = 64 * 1024;

}  // namespace

void* UncarvedElements_CarveWindow(UncarvedElements& range, uint64_t elementSize, uint8_t fill)
{
    const uint64_t left = static_cast<uint64_t>(range.top - range.low) / elementSize;
    if (left == 0) return nullptr;
    const uint64_t bytes = std::min(left, std::max<uint64_t>(kWindowBytes / elementSize, 1)) * elementSize;
    char* const low = range.top - bytes;
    CHeap_MapForWriting(low, bytes);
    std::memset(low, fill, bytes);
    void* below = nullptr;
    for (char* element = low; element < range.top; element += elementSize) {
        std::memcpy(element, &below, sizeof below);
        below = element;
    }
    range.top = low;
    return below;
}
