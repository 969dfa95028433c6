// Maps keyed by a snapshot of the track path: one entry per key channel of one track inside one
// nested sequence, however deep. Each entry owns a copy of the path's pointers, which serve only
// for hashing and equality and are never followed (the collector may free what they named).
#pragma once

#include "core/collections/robin_hood_map.h"
#include "core/memory/memory_manager.h"
#include "sequences/model/track_path.h"

#include <cstdint>
#include <cstring>

struct TrackPathKey {
    int32_t count = 0;
    void* const* items = nullptr;
};

struct TrackPathKeyTraits {
    static uint32_t Hash(TrackPathKey key)
    {
        uint32_t hash = 0;
        for (int32_t i = 0; i < key.count; ++i) {
            const uint32_t a = uint32_t(reinterpret_cast<uintptr_t>(key.items[i]));
            const uint32_t k = uint32_t(i + 7) % 32;
            hash ^= (a << (31 - k)) | (a >> k);
        }
        return hash & 0x7FFFFFFFu;
    }
    static bool Equals(TrackPathKey a, TrackPathKey b)
    {
        return a.count == b.count && std::memcmp(a.items, b.items, sizeof(void*) * size_t(a.count)) == 0;
    }
};

template <typename Value>
struct TrackPathMap {
    using Map = RobinHoodMap<TrackPathKey, Value, TrackPathKeyTraits>;
    Map map{};

    static TrackPathKey Current() { return {TrackPath.count, TrackPath.items}; }

    // The entry of the current track path; null when none.
    Value* FindCurrent() const
    {
        auto* entry = map.Find(Current());
        return entry != nullptr ? &entry->value : nullptr;
    }
    // Inserts under a copy of the current path, replacing an entry of the same path.
    Value* InsertCurrent(const Value& value)
    {
        if (map.entries == nullptr) {
            map.Init(8);
            map.elementCallback = FreeKey;
        }
        void** copy = static_cast<void**>(MemoryManager_Alloc(sizeof(void*) * uint64_t(TrackPath.count + 1),
            __FILE__, __LINE__, false));
        if (TrackPath.count > 0) std::memcpy(copy, TrackPath.items, sizeof(void*) * size_t(TrackPath.count));
        map.Insert(TrackPathKey{TrackPath.count, copy}, value);
        return FindCurrent();
    }
    void RemoveCurrent() { map.Remove(Current()); }

    template <typename Visit>
    void ForEach(Visit visit)
    {
        map.ForEachLive([&](typename Map::Entry& entry) { visit(entry.value); });
    }

    // Frees every entry and the table.
    void Free()
    {
        if (map.entries == nullptr) return;
        map.ForEachLive([](typename Map::Entry& entry) { FreeKey(&entry.key, &entry.value); });
        map.Free();
    }

private:
    static void FreeKey(TrackPathKey* key, Value*)
    {
        MemoryManager_Free(const_cast<void**>(key->items));
        key->items = nullptr;
    }
};
