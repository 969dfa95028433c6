/*
 * Maps non-zero addresses to 64-bit values. Insert grows the table before it could pass half full,
 * so a probe, which starts at Home and walks forward with wrap-around, meets an empty slot and
 * ends. Find and Remove both rely on that through IndexOf.
 */
#include "core/memory/memory_block_map.h"

#include <cstdlib>

// Open addressing with linear probing; removal shifts the following entries back instead of
// leaving markers, so lookups stay short however many blocks come and go.

namespace {

constexpr uint64_t kFirstCapacity = 64;
constexpr uint64_t kFibonacciMultiplier = 0x9E3779B97F4A7C15ull;

}  // namespace

uint64_t BlockMap::Home(uintptr_t key) const
{
    // Keeps the product's top bits: with 64 slots shift_ is 58, which leaves 6 bits, 0 to 63.
    // Needs a table, as shifting by the initial 64 is undefined.
    return (key * kFibonacciMultiplier) >> shift_;
}

int64_t BlockMap::IndexOf(uintptr_t key) const
{
    if (!slots_) return -1;
    for (uint64_t i = Home(key);; i = (i + 1) & mask_) {
        if (slots_[i].key == key) return static_cast<int64_t>(i);
        if (slots_[i].key == 0) return -1;
    }
}

bool BlockMap::Grow()
{
    uint64_t capacity = slots_ ? (mask_ + 1) * 2 : kFirstCapacity;
    Slot* slots = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
    // No member has changed yet, so a failure leaves the old table in use.
    if (!slots) return false;
    Slot* old = slots_;
    uint64_t oldCapacity = old ? mask_ + 1 : 0;
    slots_ = slots;
    mask_ = capacity - 1;
    shift_ = static_cast<uint32_t>(64 - __builtin_ctzll(capacity));
    for (uint64_t i = 0; i < oldCapacity; ++i) {
        if (old[i].key == 0) continue;
        uint64_t j = Home(old[i].key);
        while (slots_[j].key != 0) j = (j + 1) & mask_;
        slots_[j] = old[i];
    }
    std::free(old);
    return true;
}

bool BlockMap::Insert(const void* key, uint64_t value)
{
    uintptr_t k = reinterpret_cast<uintptr_t>(key);
    // Counts the key as new even when it replaces one: 64 slots take 32 entries, and the next
    // Insert doubles them.
    if ((count_ + 1) * 2 > (slots_ ? mask_ + 1 : 0) && !Grow()) return false;
    uint64_t i = Home(k);
    while (slots_[i].key != 0 && slots_[i].key != k) i = (i + 1) & mask_;
    if (slots_[i].key == 0) ++count_;
    slots_[i] = {k, value};
    return true;
}

bool BlockMap::Find(const void* key, uint64_t* value) const
{
    int64_t i = IndexOf(reinterpret_cast<uintptr_t>(key));
    if (i < 0) return false;
    if (value) *value = slots_[i].value;
    return true;
}

bool BlockMap::Remove(const void* key, uint64_t* value)
{
    int64_t found = IndexOf(reinterpret_cast<uintptr_t>(key));
    if (found < 0) return false;
    if (value) *value = slots_[found].value;
    uint64_t hole = static_cast<uint64_t>(found);
    for (uint64_t j = (hole + 1) & mask_; slots_[j].key != 0; j = (j + 1) & mask_) {
        // An entry may fill the hole only when its home does not lie cyclically in (hole, j].
        uint64_t home = Home(slots_[j].key);
        // With the hole at 62 and j at 1, homes 63, 0 and 1 stay, while home 60 moves back.
        bool homeBetween = hole < j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (homeBetween) continue;
        slots_[hole] = slots_[j];
        hole = j;
    }
    slots_[hole].key = 0;
    --count_;
    return true;
}
