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

RValue* InheritedMembers_Walk(InheritedMemberEntry* entry, KWObjectBase* prototype, int32_t id, KWObjectBase** holder)
{
    bool keep = prototype->serial != 0;
    RValue* cell = nullptr;
    KWObjectBase* link = prototype;
    for (; link != nullptr; link = link->prototype) {
        keep = keep && !HasSlotCells(link);
        cell = link->FindMember(id);
        if (cell != nullptr) break;
    }
    if (cell == nullptr) return nullptr;
    *holder = link;
    if (!keep) return cell;
    for (KWObjectBase* passed = prototype; passed != link; passed = passed->prototype)
        passed->objectFlags |= ObjectFlag_LookedThrough;
    link->objectFlags |= ObjectFlag_LookedThrough;
    *entry = InheritedMemberEntry{.prototype = prototype,
                                  .serial = prototype->serial,
                                  .stamp = InheritedMemberStamp,
                                  .holder = link,
                                  .cell = cell,
                                  .id = id};
    return cell;
}
