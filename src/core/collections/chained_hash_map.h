// `CHash`: the chained map with integer keys behind the instance-id table, object definitions,
// ds_map contents, surfaces and physics fixtures. The bucket count is a power of two fixed at
// construction and a key's bucket is key & mask; nodes are appended at their bucket's tail, so
// each bucket keeps insertion order and duplicate keys are allowed (find sees the first).
#pragma once

#include "core/collections/hash.h"
#include "core/memory/memory_manager.h"

#include <cstdint>

// With OwnsValues the map deletes the value of every node it drops.
template <typename T, bool OwnsValues = false>
class CHash {
public:
    struct Node {
        Node* previous;
        Node* next;
        int32_t key;
        T* value;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    // Bucket counts are untrusted (ds_map_create passes a script's number): they are rounded up
    // to a power of two between 1 and kMaxBuckets.
    static constexpr int32_t kMaxBuckets = 1 << 20;

    explicit CHash(int32_t bucketCount)
    {
        const int32_t clamped = bucketCount < 1 ? 1 : bucketCount > kMaxBuckets ? kMaxBuckets : bucketCount;
        mask = static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(clamped))) - 1;
        count = 0;
        buckets = static_cast<Bucket*>(MM_Alloc(sizeof(Bucket) * uint64_t(mask + 1), true));
    }

    ~CHash()
    {
        for (int32_t b = 0; b <= mask; ++b) {
            for (Node* node = buckets[b].first; node != nullptr;) {
                Node* next = node->next;
                DropNode(node);
                node = next;
            }
        }
        MemoryManager_Free(buckets);
    }

    CHash(const CHash&) = delete;
    CHash& operator=(const CHash&) = delete;

    T* Find(int32_t key) const
    {
        if (key < 0) return nullptr;
        for (Node* node = buckets[key & mask].first; node != nullptr; node = node->next)
            if (node->key == key) return node->value;
        return nullptr;
    }

    // Answers the new node, which a caller that keeps it may hand to Unlink.
    Node* Add(int32_t key, T* value)
    {
        Node* node = static_cast<Node*>(MM_Alloc(sizeof(Node), true));
        node->key = key;
        node->value = value;
        Bucket& bucket = buckets[key & mask];
        node->previous = bucket.last;
        if (bucket.last != nullptr) bucket.last->next = node;
        else bucket.first = node;
        bucket.last = node;
        ++count;
        return node;
    }

    // Unlinks and drops the first node with the key; nothing when there is none.
    void Remove(int32_t key)
    {
        Bucket& bucket = buckets[key & mask];
        Node* node = bucket.first;
        while (node != nullptr && node->key != key) node = node->next;
        if (node != nullptr) Unlink(node);
    }

    // Unlinks and drops a node of the map.
    void Unlink(Node* node)
    {
        Bucket& bucket = buckets[node->key & mask];
        (node->previous != nullptr ? node->previous->next : bucket.first) = node->next;
        (node->next != nullptr ? node->next->previous : bucket.last) = node->previous;
        DropNode(node);
        --count;
    }

    Bucket* buckets;
    int32_t mask;
    int32_t count;

private:
    static void DropNode(Node* node)
    {
        if constexpr (OwnsValues) delete node->value;
        MemoryManager_Free(node);
    }
};
