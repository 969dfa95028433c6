/*
 * Answers inherited lookups from a direct-mapped table, else walks the chain and records a find
 * that may be kept. The objects walked are flagged, so a later change to one renews the stamp,
 * which makes all entries stale at once.
 */
#include "core/objects/inherited_member_cache.h"

#include "core/objects/kw_object_base.h"

InheritedMemberEntry InheritedMemberEntries[InheritedMemberEntryCount];
// Starts above the zero of empty entries.
uint64_t InheritedMemberStamp = 1;

namespace {

// An object whose cells appear and vanish by being set and unset, which the stamp does not follow.
bool HasSlotCells(const KWObjectBase* object) { return object->slotValues != nullptr || object->variableCount != 0; }

}  // namespace

void InheritedMembers_Invalidate() { ++InheritedMemberStamp; }

// The prototype must not be null, since its serial is read before the walk.
InheritedMember InheritedMembers_Find(KWObjectBase* prototype, int32_t id)
{
    if (const InheritedMember cached = InheritedMembers_Cached(prototype, id); cached.cell != nullptr) return cached;
    bool keep = prototype->serial != 0;
    InheritedMember found{prototype, nullptr};
    for (; found.holder != nullptr; found.holder = found.holder->prototype) {
        // Tested before the lookup, so the holder counts as well as the objects passed: its own
        // slot cell could vanish too.
        keep = keep && !HasSlotCells(found.holder);
        found.cell = found.holder->FindMember(id);
        if (found.cell != nullptr) break;
    }
    // An absent member is never recorded, so each lookup of it walks the whole chain again.
    if (found.cell == nullptr || !keep) return found;
    for (KWObjectBase* passed = prototype; passed != found.holder; passed = passed->prototype)
        passed->objectFlags |= ObjectFlag_LookedThrough;
    found.holder->objectFlags |= ObjectFlag_LookedThrough;
    InheritedMemberEntries[InheritedMembers_Index(prototype, id)] = InheritedMemberEntry{
        .prototype = prototype, .serial = prototype->serial, .stamp = InheritedMemberStamp, .found = found, .id = id};
    return found;
}
