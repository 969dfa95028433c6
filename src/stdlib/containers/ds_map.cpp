#include "stdlib/containers/ds_map.h"

#include "core/collections/checksum_crc32.h"
#include "core/collections/hash.h"
#include "core/errors/script_error.h"
#include "core/memory/memory_manager.h"
#include "core/text/shared_text.h"
#include "core/values/value_compare.h"
#include "core/values/value_copy.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_nested_destroy.h"
#include "stdlib/containers/ds_storage.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

int32_t RoundedBucketCount(int32_t requested)
{
    const int32_t clamped = std::clamp(requested, 1, kDsMapMaxBuckets);
    return static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(clamped)));
}

bool IsKeyKind(uint32_t kind)
{
    switch (kind) {
    case ValueKind_Number: case ValueKind_String: case ValueKind_Array: case ValueKind_Ptr:
    case ValueKind_Undefined: case ValueKind_Object: case ValueKind_Int32: case ValueKind_Int64:
    case ValueKind_Bool: case ValueKind_Ref:
        return true;
    default:
        return false;
    }
}

void FreeNode(DsMapNode* node)
{
    RValueFree(&node->pair.key);
    RValueFree(&node->pair.value);
    MemoryManager_Free(node);
}

constexpr int32_t kFirstSlotCount = 16;
constexpr int32_t kMaxSlotCount = 1 << 30;

DsMapNode** NewSlots(int32_t count)
{
    return static_cast<DsMapNode**>(MM_Alloc(sizeof(DsMapNode*) * uint64_t(count), true));
}

// The same kind and the same bits, or for strings the same bytes: the one key a walk resumes by.
bool SameBits(const RValue* key, const RValue* stored)
{
    if (key == stored) return true;
    if (RValueKind(key) != RValueKind(stored)) return false;
    if (RValueKind(key) != ValueKind_String || key->text == stored->text) return key->i64 == stored->i64;
    if (key->text == nullptr || stored->text == nullptr) return false;
    const int64_t length = SharedText_Length(key->text);
    return length == SharedText_Length(stored->text) && std::memcmp(key->text->text, stored->text->text, size_t(length)) == 0;
}

// Twins: nodes whose keys have the very same bits. A key that compares unequal to itself (a NaN)
// is stored anew by every add, and the colon text form stores a repeated key anew.
bool Twins(const DsMapNode* a, const DsMapNode* b)
{
    return a != nullptr && b != nullptr && a->hash == b->hash && a->spread == b->spread && SameBits(&a->pair.key, &b->pair.key);
}

// A node the index holds: the last of its run of twins.
bool Indexed(const DsMapNode* node) { return !Twins(node, node->next); }

// The index link that holds the run of the key's very bits, or the null link ending its slot.
DsMapKeyHash HashOf(const RValue* key) { return {RValue_Hash(key), RValue_SpreadHash(key)}; }

bool SameHash(const DsMapNode* node, DsMapKeyHash hash) { return node->hash == hash.hash && node->spread == hash.spread; }

DsMapNode** SlotOf(const DsMapHash* table, uint32_t spread) { return &table->slots[spread & static_cast<uint32_t>(table->slotMask)]; }

DsMapNode** IndexLink(const DsMapHash* table, DsMapKeyHash hash, const RValue* key)
{
    DsMapNode** link = SlotOf(table, hash.spread);
    while (*link != nullptr && !(SameHash(*link, hash) && SameBits(key, &(*link)->pair.key))) link = &(*link)->nextOfSlot;
    return link;
}

// Pushing the buckets' nodes from the last to the first leaves each slot in the buckets' order.
// When the larger index cannot be had, the present one still finds every node.
void GrowSlots(DsMapHash* table)
{
    const int32_t slotCount = table->slotMask + 1;
    if (table->count <= slotCount / 2 || slotCount >= kMaxSlotCount) return;
    DsMapNode** slots = NewSlots(slotCount * 2);
    if (slots == nullptr) return;
    MemoryManager_Free(table->slots);
    table->slots = slots;
    table->slotMask = slotCount * 2 - 1;
    for (int32_t b = table->mask; b >= 0; --b) {
        for (DsMapNode* node = table->buckets[b].last; node != nullptr; node = node->previous) {
            if (!Indexed(node)) continue;
            DsMapNode** slot = SlotOf(table, node->spread);
            node->nextOfSlot = *slot;
            *slot = node;
        }
    }
}

// Links a node whose key is set: right after the run of its twins, taking the run's place in the
// index, or at its bucket's end and its slot's end. Either costs the few nodes of one slot, so
// keys of a NaN's bits add in constant time however many there are.
void LinkNode(DsMapHash* table, DsMapNode* node)
{
    DsMapBucket& bucket = table->buckets[node->hash & static_cast<uint32_t>(table->mask)];
    DsMapNode** link = IndexLink(table, {node->hash, node->spread}, &node->pair.key);
    DsMapNode* after = *link != nullptr ? *link : bucket.last;
    node->previous = after;
    node->next = after != nullptr ? after->next : nullptr;
    (after != nullptr ? after->next : bucket.first) = node;
    (node->next != nullptr ? node->next->previous : bucket.last) = node;
    node->nextOfSlot = *link != nullptr ? (*link)->nextOfSlot : nullptr;
    if (*link != nullptr) (*link)->nextOfSlot = nullptr;
    *link = node;
    ++table->count;
    GrowSlots(table);
}

// A run's last node hands its place in the index to the twin before it.
void UnlinkNode(DsMapHash* table, DsMapNode* node)
{
    if (Indexed(node)) {
        DsMapNode** link = SlotOf(table, node->spread);
        while (*link != node) link = &(*link)->nextOfSlot;
        DsMapNode* heir = Twins(node->previous, node) ? node->previous : nullptr;
        if (heir != nullptr) heir->nextOfSlot = node->nextOfSlot;
        *link = heir != nullptr ? heir : node->nextOfSlot;
    }
    DsMapBucket& bucket = table->buckets[node->hash & static_cast<uint32_t>(table->mask)];
    (node->previous != nullptr ? node->previous->next : bucket.first) = node->next;
    (node->next != nullptr ? node->next->previous : bucket.last) = node->previous;
    --table->count;
}

uint64_t NextMapSerial()
{
    static std::atomic<uint64_t> serials{0};
    return ++serials;
}

}  // namespace

CDS_Map::CDS_Map(int32_t bucketCount) : serial(NextMapSerial())
{
    Crc32_InitTable();
    const int32_t buckets = RoundedBucketCount(bucketCount);
    table.mask = buckets - 1;
    table.count = 0;
    table.buckets = static_cast<DsMapBucket*>(MM_Alloc(sizeof(DsMapBucket) * uint64_t(buckets), true));
    table.slotMask = kFirstSlotCount - 1;
    table.slots = NewSlots(kFirstSlotCount);
}

CDS_Map::~CDS_Map()
{
    Clear();
    MemoryManager_Free(table.buckets);
    MemoryManager_Free(table.slots);
}

namespace {

// A key holding the very string record the stored key holds is that key, without reading a byte.
bool SameRecord(const RValue* stored, const RValue* key)
{
    return RValueKind(stored) == ValueKind_String && RValueKind(key) == ValueKind_String && stored->text && stored->text == key->text;
}

}  // namespace

// Of twins that compare equal (a key the colon form repeats, a NaN at precision 0) the first is
// the key's entry, as the bucket's walk meets it first.
DsMapNode* CDS_Map::FindNode(const RValue* key, DsMapKeyHash hash) const
{
    const double tolerance = DsTolerance();
    for (DsMapNode* node = *SlotOf(&table, hash.spread); node; node = node->nextOfSlot) {
        if (!SameHash(node, hash)) continue;
        if (!SameRecord(&node->pair.key, key) && RValue_Compare(&node->pair.key, key, tolerance, false) != 0) continue;
        while (Twins(node->previous, node)) node = node->previous;
        return node;
    }
    return nullptr;
}

DsMapNode* CDS_Map::First() const
{
    for (int32_t b = 0; b <= table.mask; ++b) {
        if (table.buckets[b].first != nullptr) return table.buckets[b].first;
    }
    return nullptr;
}

DsMapNode* CDS_Map::Last() const
{
    for (int32_t b = table.mask; b >= 0; --b) {
        if (table.buckets[b].last != nullptr) return table.buckets[b].last;
    }
    return nullptr;
}

DsMapNode* CDS_Map::After(const DsMapNode* node) const
{
    if (node->next != nullptr) return node->next;
    for (int32_t b = int32_t(node->hash & uint32_t(table.mask)) + 1; b <= table.mask; ++b) {
        if (table.buckets[b].first != nullptr) return table.buckets[b].first;
    }
    return nullptr;
}

DsMapNode* CDS_Map::Before(const DsMapNode* node) const
{
    if (node->previous != nullptr) return node->previous;
    for (int32_t b = int32_t(node->hash & uint32_t(table.mask)) - 1; b >= 0; --b) {
        if (table.buckets[b].last != nullptr) return table.buckets[b].last;
    }
    return nullptr;
}

// The find-next and find-previous walks go on from an entry holding the key's very bits: the one
// a find handed out last when it holds them, else the one the index holds. Twins lie side by side,
// and a walk goes on from the last of them (going backward, the first), so every step lands past
// the entry a walk handed out: each walk ends however walks of the map nest or break, and an
// undisturbed walk visits every entry but the other twins of one it visits. A key no entry holds
// bit for bit (its entry deleted) goes on from the first entry whose key compares equal.
DsMapNode* CDS_Map::FindNodeInOrder(const RValue* key, bool forward) const
{
    DsMapNode* node = walked != nullptr && SameBits(key, &walked->pair.key) ? walked : *IndexLink(&table, HashOf(key), key);
    const double tolerance = DsTolerance();
    for (DsMapNode* equal = First(); node == nullptr && equal != nullptr; equal = After(equal)) {
        if (RValue_Compare(key, &equal->pair.key, tolerance, false) == 0) node = equal;
    }
    while (node != nullptr && Twins(node, forward ? node->next : node->previous)) node = forward ? node->next : node->previous;
    return node;
}

DsMapPair* CDS_Map::Walked(DsMapNode* node) const
{
    walked = node;
    return node != nullptr ? &node->pair : nullptr;
}

bool CDS_Map::Append(const RValue* key, const RValue* value, DsMapKeyHash hash)
{
    if (!DsProxy_Prepare(&proxy, DsKind_Map, this, key) || !DsProxy_Prepare(&proxy, DsKind_Map, this, value))
        return false;
    auto* node = static_cast<DsMapNode*>(MM_Alloc(sizeof(DsMapNode), true));
    if (node == nullptr) return false;
    node->hash = hash.hash;
    node->spread = hash.spread;
    node->pair.key = DsUndefined();
    node->pair.value = DsUndefined();
    DsProxy_Store(proxy, &node->pair.key, key);
    DsProxy_Store(proxy, &node->pair.value, value);
    LinkNode(&table, node);
    return true;
}

void CDS_Map::Unlink(DsMapNode* node)
{
    UnlinkNode(&table, node);
    if (walked == node) walked = nullptr;
}

bool CDS_Map::AddAnew(const RValue* key, const RValue* value) { return Append(key, value, HashOf(key)); }

bool CDS_Map::Add(const RValue* key, const RValue* value)
{
    const DsMapKeyHash hash = HashOf(key);
    if (FindNode(key, hash) != nullptr) return false;
    return Append(key, value, hash);
}

bool CDS_Map::Replace(const RValue* key, const RValue* value)
{
    DsMapNode* node = FindNode(key, HashOf(key));
    if (node == nullptr) {
        Add(key, value);
        return false;
    }
    if (DsProxy_Prepare(&proxy, DsKind_Map, this, value)) DsProxy_Store(proxy, &node->pair.value, value);
    return true;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* previous)
{
    if (!IsKeyKind(RValueKind(key))) ScriptError("Illegal key type for ds_map");
    if (!DsProxy_Prepare(&proxy, DsKind_Map, this, key) || !DsProxy_Prepare(&proxy, DsKind_Map, this, value)) return;
    const DsMapKeyHash hash = HashOf(key);
    DsMapNode* node = FindNode(key, hash);
    if (node == nullptr) {
        if (previous != nullptr) RValueAssign(previous, value);
        Append(key, value, hash);
        return;
    }
    if (previous != nullptr) RValueAssign(previous, &node->pair.value);
    // A key of other bits keeps the entry in place, unless that would part twins or leave them
    // apart (a NaN is equal to any number at precision 0): the entry then moves beside its twins.
    const bool rejoins = !SameBits(key, &node->pair.key) &&
                         (!Indexed(node) || Twins(node->previous, node) || *IndexLink(&table, hash, key) != nullptr);
    if (rejoins) UnlinkNode(&table, node);
    DsProxy_Store(proxy, &node->pair.key, key);
    DsProxy_Store(proxy, &node->pair.value, value);
    if (rejoins) LinkNode(&table, node);
}

void CDS_Map::Delete(const RValue* key)
{
    DsMapNode* node = FindNode(key, HashOf(key));
    if (node == nullptr) return;
    Unlink(node);
    FreeNode(node);
}

DsMapPair* CDS_Map::Find(const RValue* key) const
{
    DsMapNode* node = FindNode(key, HashOf(key));
    return node != nullptr ? &node->pair : nullptr;
}

DsMapPair* CDS_Map::FindFirst() const { return Walked(First()); }

DsMapPair* CDS_Map::FindLast() const { return Walked(Last()); }

DsMapPair* CDS_Map::FindNext(const RValue* key) const
{
    DsMapNode* node = FindNodeInOrder(key, true);
    return Walked(node != nullptr ? After(node) : nullptr);
}

DsMapPair* CDS_Map::FindPrevious(const RValue* key) const
{
    DsMapNode* node = FindNodeInOrder(key, false);
    return Walked(node != nullptr ? Before(node) : nullptr);
}

void CDS_Map::ReleaseEntries(DsNestedDestroy* pass)
{
    if (pass != nullptr) {
        for (DsMapNode* node = First(); node != nullptr; node = After(node)) pass->Collect(&node->pair.value);
    }
    for (int32_t b = table.mask; b >= 0; --b) {
        for (DsMapNode* node = table.buckets[b].first; node != nullptr;) {
            DsMapNode* next = node->next;
            node->pair.value.kind &= ValueKindMask;
            FreeNode(node);
            node = next;
        }
        table.buckets[b] = {};
    }
    std::fill_n(table.slots, table.slotMask + 1, nullptr);
    table.count = 0;
    walked = nullptr;
    DsProxy_Detach(&proxy);
}

void CDS_Map::Clear()
{
    DsNestedDestroy pass;
    pass.Stamp(&stamp);
    ReleaseEntries(&pass);
    pass.Finish();
}

void CDS_Map::Assign(const CDS_Map* source)
{
    if (source == this) return;
    ReleaseEntries(nullptr);
    DsProxy_Inherit(&proxy, DsKind_Map, this, source->proxy);
    for (DsMapNode* node = source->First(); node != nullptr; node = source->After(node))
        Append(&node->pair.key, &node->pair.value, {node->hash, node->spread});
}

bool CDS_Map::AddFromCStrings(const char* key, double number, const char* text)
{
    RValue keyValue, value = RValue_Real(number);
    keyValue.flags = 0;
    RValueInitString(&keyValue, key);
    if (text != nullptr) RValueInitString(&value, text);
    const bool added = Add(&keyValue, &value);
    RValueFree(&keyValue);
    RValueFree(&value);
    return added;
}

void CDS_Map::MarkValues() const
{
    for (DsMapNode* node = First(); node != nullptr; node = After(node)) {
        GcMarkValue(&node->pair.key);
        GcMarkValue(&node->pair.value);
    }
}

int32_t DsMap_Create(int32_t bucketCount)
{
    auto* map = new CDS_Map(bucketCount);
    const int32_t handle = DsMap_AllocIndex(map);
    if (handle < 0) delete map;
    return handle;
}

int32_t DsMap_AllocIndex(CDS_Map* map) { return DsTable_Issue(DsKind_Map, map); }

CDS_Map* DsMap_FromIndex(int32_t handle) { return static_cast<CDS_Map*>(DsTable_Find(DsKind_Map, handle)); }

bool DsMap_Destroy(int32_t handle)
{
    DsMutexLock lock;
    auto* map = static_cast<CDS_Map*>(DsTable_Take(DsKind_Map, handle));
    if (map == nullptr) return false;
    delete map;
    return true;
}
