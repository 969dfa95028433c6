// Each thread's cache of free elements in front of the manager's small pools (8 to 512 bytes): a
// thread takes and frees elements there without the manager's lock. A size that runs empty or full
// exchanges a chain of half its capacity with the chains other caches handed over, under a lock of
// the size's own, or with its pool, under the manager's lock. While threads exchange chains, the
// statistics may count a chain in passing twice or not at all. A thread may free an element another
// thread took. A cache holds at most 64 elements and 8 KB per size, and hands everything back to
// the pools when its thread ends; later calls on that thread go straight to the pools.
#pragma once

#include <cstdint>

class CBucketBase;

// The largest element the caches take: the manager's pools of this size and below pass through
// them, the 16384-byte pool's elements are too big to hoard.
constexpr uint64_t ThreadCache_LargestElement = 512;

// An element of the small manager pool `bucket`; null when no page can be had. `clear`
// zero-fills the whole element.
void* ThreadCache_Take(CBucketBase* bucket, bool clear);
// Takes back an element of the small manager pool `bucket`.
void ThreadCache_Give(CBucketBase* bucket, void* element);
// The elements of `bucket` that every thread's cache holds, for a caller that holds the lock.
int32_t ThreadCache_HeldLocked(const CBucketBase* bucket);
