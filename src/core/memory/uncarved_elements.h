// The elements of a pool page that no free list holds yet. A page is carved from its top down, one
// window at a time, as its pool runs dry: the order elements are handed out in is the order a page
// carved whole would give, but a page costs memory only as far as its elements are used, where
// carving a page whole wrote (and so faulted in) every byte of it the first time a pool was touched.
#pragma once

#include <cstdint>

struct UncarvedElements {
    char* low;  // the page's lowest element
    char* top;  // one past the highest element not carved yet; equal to `low` when all are carved
};

// Carves the elements of the next window below `range.top` (at least one): fills them with `fill`
// and links each to the one below it through its first 8 bytes, the lowest to null. Returns the
// highest, the first to hand out; null when the range is empty.
void* UncarvedElements_CarveWindow(UncarvedElements& range, uint64_t elementSize, uint8_t fill);
