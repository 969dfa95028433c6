// An address-keyed hash map in the C heap, holding the memory manager's records of its own large
// and aligned blocks. It never allocates through the manager and starts constant-initialised and
// empty, so it works before main and after main returns. It takes no lock: the manager's lock
// guards every use. Address 0 is never a key.
#pragma once

#include <cstdint>

class BlockMap {
public:
    // Adds or replaces the value for `key`; false, with the map unchanged, when it cannot grow.
    bool Insert(const void* key, uint64_t value);
    // `value` may be null when only membership matters.
    bool Find(const void* key, uint64_t* value) const;
    bool Remove(const void* key, uint64_t* value);
    uint64_t Count() const { return count_; }

private:
    struct Slot {
        uintptr_t key;  // 0 marks an empty slot
        uint64_t value;
    };

    uint64_t Home(uintptr_t key) const;
    int64_t IndexOf(uintptr_t key) const;
    bool Grow();

    Slot* slots_ = nullptr;
    uint64_t mask_ = 0;  // capacity minus one; the capacity is a power of two
    uint64_t count_ = 0;
    uint32_t shift_ = 64;
};
