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

struct InheritedMemberEntry {
    const KWObjectBase* prototype = nullptr;
    uint64_t serial = 0;
    uint64_t stamp = 0;
    KWObjectBase* holder = nullptr;
    RValue* cell = nullptr;
    int32_t id = 0;
};

// A power of two; direct-mapped, so a colliding pair only walks again.
constexpr size_t InheritedMemberEntryCount = 256;
extern InheritedMemberEntry InheritedMemberEntries[InheritedMemberEntryCount];
extern uint64_t InheritedMemberStamp;

// InheritedMembers_Find past a stale or colliding entry: walks the chain and keeps what it found
// in `entry` when it may.
RValue* InheritedMembers_Walk(InheritedMemberEntry* entry, KWObjectBase* prototype, int32_t id, KWObjectBase** holder);

inline size_t InheritedMembers_Index(const KWObjectBase* prototype, int32_t id)
{
    const auto address = reinterpret_cast<uintptr_t>(prototype);
    return ((address >> 4) ^ (address >> 12) ^ (static_cast<uint32_t>(id) * 0x9E3779B1u)) &
           (InheritedMemberEntryCount - 1);
}

// The cell of member `id` on the first object of the chain from `prototype` on that has it, with
// that object in `*holder`; null, with `*holder` untouched, when no object of the chain has it.
inline RValue* InheritedMembers_Find(KWObjectBase* prototype, int32_t id, KWObjectBase** holder)
{
    InheritedMemberEntry* entry = &InheritedMemberEntries[InheritedMembers_Index(prototype, id)];
    if (entry->prototype == prototype && entry->id == id && entry->stamp == InheritedMemberStamp &&
        entry->serial == prototype->serial) [[likely]] {
        *holder = entry->holder;
        return entry->cell;
    }
    return InheritedMembers_Walk(entry, prototype, id, holder);
}
