// Where member reads found inherited members: for a prototype and a member id, the first object
// of the chain from that prototype on that has the member, and the member's cell. Reads through
// the same prototypes (a method's shared values, statics) then skip the walk.
// Invariant: an entry answers only while the stamp it was made under stands, and every object its
// walk passed carries ObjectFlag_LookedThrough, whose member additions and removals, slot changes
// and prototype changes renew the stamp (KWObjectBase::NoteShapeChange). An entry also names the
// serial of its prototype, so an object made later at the same address never meets it. Walks that
// pass an object with a slot array or variable slots are not kept: those cells come and go by
// being set and unset. Main thread only.
#pragma once

#include "core/objects/kw_object_base.h"

#include <cstddef>
#include <cstdint>

// A member cell and the object that holds it; a null cell for a member found nowhere.
struct InheritedMember {
    KWObjectBase* holder;
    RValue* cell;
};

struct InheritedMemberEntry {
    const KWObjectBase* prototype = nullptr;
    uint64_t serial = 0;
    uint64_t stamp = 0;
    InheritedMember found{nullptr, nullptr};
    int32_t id = 0;
};

// A power of two; direct-mapped, so a colliding pair only walks again.
constexpr size_t InheritedMemberEntryCount = 256;
extern InheritedMemberEntry InheritedMemberEntries[InheritedMemberEntryCount];
extern uint64_t InheritedMemberStamp;

inline size_t InheritedMembers_Index(const KWObjectBase* prototype, int32_t id)
{
    const auto address = reinterpret_cast<uintptr_t>(prototype);
    return ((address >> 4) ^ (address >> 12) ^ (static_cast<uint32_t>(id) * 0x9E3779B1u)) &
           (InheritedMemberEntryCount - 1);
}

// What the entry for member `id` from `prototype` holds; a null cell when it holds nothing true.
// Calls nothing, so a read that finds its member here saves no registers for the walk.
inline InheritedMember InheritedMembers_Cached(KWObjectBase* prototype, int32_t id)
{
    const InheritedMemberEntry& entry = InheritedMemberEntries[InheritedMembers_Index(prototype, id)];
    if (entry.prototype == prototype && entry.id == id && entry.stamp == InheritedMemberStamp &&
        entry.serial == prototype->serial) [[likely]]
        return entry.found;
    return {nullptr, nullptr};
}

// Member `id` of the first object of the chain from `prototype` on that has it: the entry's, or
// found by walking the chain, and then kept in the entry when it may be.
InheritedMember InheritedMembers_Find(KWObjectBase* prototype, int32_t id);
