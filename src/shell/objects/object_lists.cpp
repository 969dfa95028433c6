/*
 * Builds, for each event type and subtype, the list of object indices that have that event, and
 * gathers the pairs of objects joined by collision events. A rebuild reads the object table into
 * the file's static containers, rows first and pairs after, and the accessors then answer from
 * those without going back to the table. So the table must be filled before a rebuild, and later
 * changes to it show only after another one.
 */
#include "shell/objects/object_lists.h"

#include "core/consoles/console.h"
#include "core/data_image/game_header.h"
#include "platform/system/clock.h"
#include "script/instances/object_table.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr int32_t ListGrowth = 5;
constexpr uint64_t PairOptionBit = 1ull << 57;

// The last subtype listed for each type; -1 leaves the row empty and 0x7FFF leaves it untouched
// (types 11 and 12 are dispatched without lists).
constexpr int32_t Untouched = 0x7FFF;
constexpr int32_t LastSubtype[ObjectListTypes] = {0,  0,   12,  16,        -1,        128, 128, 128,
                                                  77, 128, 128, Untouched, Untouched, 128, 0};

std::vector<int32_t> Lists[ObjectListTypes][ObjectListSubtypes];

// Holds each key of PairSet once, in the order found, so callers can walk the pairs in a stable
// order while the set answers membership.
std::vector<uint64_t> PairOrder;
std::unordered_set<uint64_t> PairSet;

// The larger index goes in the high half, so both orders of a pair give one key: (3, 7) and (7, 3)
// both become 7 << 32 | 3.
uint64_t PairKey(int32_t a, int32_t b) { return uint64_t(uint32_t(std::max(a, b))) << 32 | uint32_t(std::min(a, b)); }

void FillRow(int32_t type)
{
    if (LastSubtype[type] == Untouched) return;
    for (std::vector<int32_t>& cell : Lists[type]) cell.clear();
    // The bound is inclusive: 12 fills 13 cells, 0 fills one and -1 none. Indices are appended in
    // ascending order.
    for (int32_t subtype = 0; subtype <= LastSubtype[type]; ++subtype) {
        std::vector<int32_t>& cell = Lists[type][subtype];
        for (int32_t index = 0; index < ObjectCount; ++index) {
            const CObjectDef* definition = ObjectHash_Find(index);
            if (definition == nullptr || !definition->HasEvent(type, subtype)) continue;
            if (cell.size() == cell.capacity()) cell.reserve(cell.size() + ListGrowth);
            cell.push_back(index);
        }
    }
}

bool PairsNeeded()
{
    if (AnyObjectManaged || (LoadedGameHeader.optionFlags & PairOptionBit)) return true;
    for (int32_t index = 0; index < ObjectCount; ++index) {
        const CObjectDef* definition = ObjectHash_Find(index);
        if (definition != nullptr && definition->usesPhysics) return true;
    }
    return false;
}

}  // namespace

void ObjectLists_Rebuild()
{
    for (int32_t type = 0; type < ObjectListTypes; ++type) FillRow(type);
    CreateColPairs();
}

void ObjectLists_Free()
{
    for (auto& row : Lists) {
        // Swapping with an empty vector gives the storage back, which clear() in FillRow keeps for
        // refilling.
        for (std::vector<int32_t>& cell : row) std::vector<int32_t>().swap(cell);
    }
    PairOrder.clear();
    PairSet.clear();
}

// The span views the cell itself, so a rebuild or free invalidates it. Out-of-range arguments give
// an empty span.
std::span<const int32_t> ObjectLists_Get(int32_t type, int32_t subtype)
{
    if (type < 0 || type >= ObjectListTypes || subtype < 0 || subtype >= ObjectListSubtypes) return {};
    return Lists[type][subtype];
}

void CreateColPairs()
{
    const int64_t start = MicrosecondClock();
    const bool pairs = PairsNeeded();
    int32_t physicsObjects = 0;
    for (int32_t index = 0; index < ObjectCount; ++index) {
        CObjectDef* definition = ObjectHash_Find(index);
        if (definition == nullptr) continue;
        bool counted = false;
        definition->events.ForEachLive([&](EventMap::Entry& entry) {
            if (EventKeyType(entry.key) != uint32_t(EventType_Collision)) return;
            // Flags are set even when no pairs are wanted, and before the target is looked up.
            definition->flags |= ObjectFlag_InCollisionEvents;
            if (pairs && !counted) {
                counted = true;
                ++physicsObjects;
            }
            const int32_t target = int32_t(EventKeySubtype(entry.key));
            CObjectDef* other = ObjectHash_Find(target);
            if (other == nullptr) return;
            other->flags |= ObjectFlag_InCollisionEvents;
            if (pairs && PairSet.insert(PairKey(index, target)).second) PairOrder.push_back(PairKey(index, target));
        });
    }
    const int64_t elapsed = MicrosecondClock() - start;
    // The integer division drops part milliseconds: 12345 microseconds print as 0.012 seconds.
    ErrorConsolePrintf(
        "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d "
        "final size %d\n",
        double(elapsed / 1000) / 1000.0, (long long)elapsed, ObjectCount, 0, physicsObjects, 0,
        int32_t(PairOrder.size()));
}

const std::vector<uint64_t>& CollisionPairs_Keys() { return PairOrder; }

bool CollisionPairs_Contains(int32_t a, int32_t b) { return PairSet.contains(PairKey(a, b)); }
