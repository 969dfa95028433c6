// The open-addressing (Robin Hood) maps keyed by integers, pointers or texts: struct members,
// the collector's object sets and the runtime's name and id tables. Invariants: the capacity is a
// power of two; a slot is empty exactly when its hash is 0 (a key whose 31-bit hash is 0 is
// stored under hash 1, so keys are compared as well as hashes); along every probe run, residents
// sit no closer to home than the entries before them, which lets a search stop early.
// A zero-filled map is a valid empty map: Find and Remove see nothing, Insert initialises it.
#pragma once

#include "core/collections/hash.h"
#include "core/memory/memory_manager.h"

#include <cstdint>
#include <type_traits>

inline uint32_t IntHashMap_Hash(int32_t key) { return 1u - static_cast<uint32_t>(key) * 0x61C8864Fu; }
inline bool IntHashMap_KeyEquals(int32_t a, int32_t b) { return a == b; }

inline uint32_t PtrHashMap_Hash(const void* key)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) >> 6) * 7 + 1);
}

struct IntKeyTraits {
    static uint32_t Hash(int32_t key) { return IntHashMap_Hash(key); }
    static bool Equals(int32_t a, int32_t b) { return IntHashMap_KeyEquals(a, b); }
};

struct PtrKeyTraits {
    static uint32_t Hash(const void* key) { return PtrHashMap_Hash(key); }
    static bool Equals(const void* a, const void* b) { return a == b; }
};

struct StrKeyTraits {
    static uint32_t Hash(const char* key) { return String_Hash(key); }
    static bool Equals(const char* a, const char* b) { return String_Equals(a, b); }
};

template <typename Key, typename Value, typename KeyTraits>
struct RobinHoodMap {
    struct Entry {
        Value value;
        Key key;
        int32_t hash;  // 0: empty slot
    };

    // Called on an entry that is replaced, removed, or discarded by Clear.
    using ElementCallback = void (*)(Key* key, Value* value);

    int32_t capacity;
    int32_t count;
    int32_t mask;
    int32_t growThreshold;
    Entry* entries;
    ElementCallback elementCallback;

    // The stored hash of a key: bit 31 cleared, and 0 (the empty mark) taken to 1.
    static int32_t HashOf(Key key)
    {
        const uint32_t hash = KeyTraits::Hash(key) & 0x7FFFFFFFu;
        return static_cast<int32_t>(hash == 0 ? 1 : hash);
    }

    static bool IsLive(const Entry& entry) { return entry.hash > 0; }

    // Allocates a cleared entry array; the capacity is rounded up to a power of two (at least 1).
    void Init(int32_t initialCapacity)
    {
        capacity = static_cast<int32_t>(NextPowerOfTwo(initialCapacity < 1 ? 1u : uint32_t(initialCapacity)));
        mask = capacity - 1;
        count = 0;
        growThreshold = ThresholdFor(capacity);
        entries = static_cast<Entry*>(MM_Alloc(sizeof(Entry) * uint64_t(capacity), true));
    }

    Entry* Find(Key key) const
    {
        if (entries == nullptr) return nullptr;
        const int32_t hash = HashOf(key);
        for (int32_t i = hash & mask, d = 0;; i = (i + 1) & mask, ++d) {
            Entry& entry = entries[i];
            if (entry.hash == 0 || ProbeDistance(i) < d) return nullptr;
            if (entry.hash == hash && KeyTraits::Equals(entry.key, key)) return &entry;
        }
    }

    // Inserts, or replaces the value of an equal key (the old entry goes to the callback).
    void Insert(Key key, Value value)
    {
        if (entries == nullptr) Init(capacity);
        if (count > growThreshold) Resize(capacity * 2);
        Place(Entry{value, key, HashOf(key)}, true);
    }

    // The value of the key, else the value `make()` gives, inserted as Insert would place it. The
    // search and the placement share one probe run: where the search stops is where the entry goes.
    template <typename Make>
    Value FindOrInsert(Key key, Make make)
    {
        if (entries == nullptr || count > growThreshold) {
            if (Entry* found = Find(key)) return found->value;
            const Value value = make();
            Insert(key, value);
            return value;
        }
        const int32_t hash = HashOf(key);
        for (int32_t i = hash & mask, d = 0;; i = (i + 1) & mask, ++d) {
            const Entry& entry = entries[i];
            if (entry.hash == 0 || ProbeDistance(i) < d) {
                const Value value = make();
                ++count;
                PlaceFrom(i, d, Entry{value, key, hash}, false);
                return value;
            }
            if (entry.hash == hash && KeyTraits::Equals(entry.key, key)) return entry.value;
        }
    }

    // Backward-shift deletion: the run after the removed entry moves one slot towards home.
    void Remove(Key key)
    {
        Entry* found = Find(key);
        if (found == nullptr) return;
        Discard(*found);
        int32_t hole = static_cast<int32_t>(found - entries);
        for (int32_t next = (hole + 1) & mask; IsLive(entries[next]) && ProbeDistance(next) != 0;
             next = (next + 1) & mask) {
            entries[hole] = entries[next];
            hole = next;
        }
        entries[hole].hash = 0;
        --count;
    }

    // Hands every live entry to the callback and starts again empty at the same capacity.
    void Clear()
    {
        ForEachLive([this](Entry& entry) { Discard(entry); });
        MemoryManager_Free(entries);
        Init(capacity);
    }

    // Moves the entries into a smaller power-of-two array. A capacity that is larger, not a power
    // of two, or too small to hold the entries under its grow threshold is ignored. The entries
    // live on in the new array, so the callback does not see them.
    void Rebuild(int32_t smallerCapacity)
    {
        if (entries == nullptr || smallerCapacity < 1 || smallerCapacity > capacity ||
            (smallerCapacity & (smallerCapacity - 1)) != 0 ||
            count > ThresholdFor(smallerCapacity))
            return;
        Resize(smallerCapacity);
    }

    // Frees the entry array without calling the callback, leaving a zero-filled map.
    void Free()
    {
        MemoryManager_Free(entries);
        *this = RobinHoodMap{};
    }

    template <typename Visit>
    void ForEachLive(Visit visit)
    {
        for (int32_t i = 0; entries != nullptr && i < capacity; ++i)
            if (IsLive(entries[i])) visit(entries[i]);
    }

private:
    // The load factor 0.6 as a 32-bit float product, truncated.
    static int32_t ThresholdFor(int32_t slots) { return static_cast<int32_t>(static_cast<float>(slots) * 0.6f); }

    int32_t ProbeDistance(int32_t slot) const { return (capacity + slot - (entries[slot].hash & mask)) & mask; }

    void Discard(Entry& entry)
    {
        if (elementCallback != nullptr) elementCallback(&entry.key, &entry.value);
    }

    // Re-inserts every live entry, in slot order, into a fresh array that can hold them all.
    void Resize(int32_t newCapacity)
    {
        Entry* old = entries;
        const int32_t oldCapacity = capacity;
        Init(newCapacity);
        for (int32_t i = 0; i < oldCapacity; ++i)
            if (IsLive(old[i])) Place(old[i], false);
        MemoryManager_Free(old);
    }

    void Place(Entry carried, bool mayReplace)
    {
        ++count;
        PlaceFrom(carried.hash & mask, 0, carried, mayReplace);
    }

    // Carries the entry on from slot i, d slots past its home, displacing richer residents.
    void PlaceFrom(int32_t i, int32_t d, Entry carried, bool mayReplace)
    {
        for (;; i = (i + 1) & mask, ++d) {
            Entry& resident = entries[i];
            if (resident.hash == 0) {
                resident = carried;
                return;
            }
            const int32_t r = ProbeDistance(i);
            if (r < d) {
                Entry displaced = resident;
                resident = carried;
                carried = displaced;
                d = r;
            } else if (mayReplace && r == d && resident.hash == carried.hash &&
                       KeyTraits::Equals(resident.key, carried.key)) {
                Discard(resident);
                resident = carried;
                --count;
                return;
            }
        }
    }
};

template <typename Value>
using IntHashMap = RobinHoodMap<int32_t, Value, IntKeyTraits>;

template <typename Key, typename Value>
    requires std::is_pointer_v<Key>
using PtrHashMap = RobinHoodMap<Key, Value, PtrKeyTraits>;

// Keys are not owned: each text must outlive its entry.
template <typename Value>
using StrHashMap = RobinHoodMap<const char*, Value, StrKeyTraits>;
