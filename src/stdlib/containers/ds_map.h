// CDS_Map: the key/value container behind every ds_map handle and every async event's data. A
// chained hash table over RValue_Hash whose bucket count is fixed at creation: a key's bucket is
// its hash & mask and each bucket keeps insertion order, so iteration order (buckets in order,
// nodes in order) follows the hash and cannot change by growing. Keys compare with RValue_Compare
// under the ds precision among nodes of the same two hashes (RValue_Hash, RValue_SpreadHash, over
// the same bytes); keys that compare equal but hash apart are different keys. A key that compares
// unequal to itself (NaN) is stored anew by every add, and the colon text form stores a repeated
// key anew: such twins of the very same bits lie side by side, a new one right after the others.
// Values may carry the nested-container marks; keys carry none.
#pragma once

#include "stdlib/containers/ds_gc_proxy.h"

#include <cstdint>

class DsNestedDestroy;

struct DsMapPair {
    RValue key;
    RValue value;
};

// A key's two hashes: RValue_Hash places it in its bucket, RValue_SpreadHash in the lookup index.
struct DsMapKeyHash {
    uint32_t hash;
    uint32_t spread;
};

struct DsMapNode {
    DsMapNode* previous;
    DsMapNode* next;
    uint32_t hash;
    uint32_t spread;
    DsMapPair pair;
    DsMapNode* nextOfSlot;  // the lookup index's chain
};

struct DsMapBucket {
    DsMapNode* first;
    DsMapNode* last;
};

// Lookups go through a finer index over the same nodes: its slot is bits of the spread hash, and it
// doubles when the nodes outnumber half its slots, so a lookup passes one or two nodes where a
// bucket's chain holds a map's whole share of the fixed bucket count, and keys forged to share one
// CRC still spread over the slots. It holds one node of each run of twins, the last, so a slot
// stays short however many twins there are; nodes of one hash keep the buckets' order in a slot, so
// the index finds the key the bucket's walk would find.
struct DsMapHash {
    DsMapBucket* buckets;
    int32_t mask;
    int32_t count;
    DsMapNode** slots;
    int32_t slotMask;
};

// The buckets of a map made without a size.
constexpr int32_t kDsMapDefaultBuckets = 256;
// A script's bucket count is rounded up to a power of two within 1..kDsMapMaxBuckets.
constexpr int32_t kDsMapMaxBuckets = 1 << 20;

class CDS_Map {
public:
    explicit CDS_Map(int32_t bucketCount = kDsMapDefaultBuckets);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // False and no change when the key exists.
    bool Add(const RValue* key, const RValue* value);
    // Stores the pair as a new entry, beside the entries of the key's very bits if any: the colon
    // text form keeps a repeated key's entries apart.
    bool AddAnew(const RValue* key, const RValue* value);
    // True when the key existed and its value was replaced; otherwise the pair is added.
    bool Replace(const RValue* key, const RValue* value);
    // Stores the pair, replacing an equal key in place; `previous` receives the old value, or the
    // new one when the key is new. A key kind no map takes is a script error, then stored.
    void Set(const RValue* key, const RValue* value, RValue* previous);
    void Delete(const RValue* key);
    DsMapPair* Find(const RValue* key) const;
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    DsMapPair* FindFirst() const;
    DsMapPair* FindLast() const;
    DsMapPair* FindNext(const RValue* key) const;
    DsMapPair* FindPrevious(const RValue* key) const;
    int32_t Size() const { return table.count; }
    bool Empty() const { return table.count == 0; }
    void Clear();
    // Becomes a copy of the source (marks included) in its own bucket order; the marked
    // containers the old values name are not destroyed.
    void Assign(const CDS_Map* source);
    // Add of a string key and a string value, or a real value when `text` is null.
    bool AddFromCStrings(const char* key, double number, const char* text);

    char* Write() const;
    // Clears the map, then reads the text form or the colon form.
    bool Read(const char* text);

    void MarkValues() const;
    // Walks the values through a nested-destroy pass (none when null) and frees every entry.
    void ReleaseEntries(DsNestedDestroy* pass);

    // The runner's own walks in iteration order (json_encode, gpu_set_state, the debugger's view):
    // they leave the entry a script's walk remembers where it is, so they may run inside one.
    DsMapNode* First() const;
    DsMapNode* After(const DsMapNode* node) const;

    DsMapHash table;
    // Unique in the process: a new map at a destroyed one's address and handle is another map.
    const uint64_t serial;
    uint32_t stamp = 0;
    DS_GCProxy* proxy = nullptr;

private:
    DsMapNode* FindNode(const RValue* key, DsMapKeyHash hash) const;
    DsMapNode* FindNodeInOrder(const RValue* key, bool forward) const;
    // Remembers the entry a find handed out, for the next step of the walk.
    DsMapPair* Walked(DsMapNode* node) const;
    DsMapNode* Last() const;
    DsMapNode* Before(const DsMapNode* node) const;
    bool Append(const RValue* key, const RValue* value, DsMapKeyHash hash);
    void Unlink(DsMapNode* node);

    // The entry the last find-first, -last, -next or -previous handed out; null once it is freed.
    mutable DsMapNode* walked = nullptr;
};

// A new map of `bucketCount` buckets in the lowest free map handle; -1 when the table cannot grow.
int32_t DsMap_Create(int32_t bucketCount = kDsMapDefaultBuckets);
// Reserves the lowest free map handle and stores the map in it, both under "DsMutex".
int32_t DsMap_AllocIndex(CDS_Map* map);
// The map of a live handle, or null; read under "DsMutex".
CDS_Map* DsMap_FromIndex(int32_t handle);
// Destroys a valid map with the nested-destroy rule and frees its handle; false for an invalid one.
bool DsMap_Destroy(int32_t handle);
