// KWObjectBase: the base of every object a script value can hold (structs, instances, methods,
// arrays, weak references, accessors and the collector proxies of other subsystems). Members live
// in an optional slot array indexed by variable id and a member map of pool cells keyed by variable
// id; lookups walk the prototype chain. An instance keeps the instance variables the game declared
// in variable slots instead of the map, so that reading one by id is an index: the slots and the
// map together are the object's own members, an unset variable slot is an absent member, and an id
// of the slots' range never lives in the map. The collector (garbage_collector.h) owns every object:
// tableSlot is -1 exactly when the object is not in its table. Main thread only, except the
// FreeOnThread slot, which the collector thread runs on objects no script can reach any more.
#pragma once

#include "core/collections/robin_hood_map.h"
#include "core/methods/compiled_function.h"
#include "core/values/value.h"

#include <cstdint>

constexpr int32_t ObjectKind_Struct = 0;
constexpr int32_t ObjectKind_Instance = 1;
constexpr int32_t ObjectKind_ScriptProperty = 2;
constexpr int32_t ObjectKind_Method = 3;
constexpr int32_t ObjectKind_Accessor = 4;
constexpr int32_t ObjectKind_Array = 5;
constexpr int32_t ObjectKind_WeakRef = 6;
constexpr int32_t ObjectKind_Container = 7;
constexpr int32_t ObjectKind_Count = 26;  // one free list per kind, though only 0, 2 and 4 recycle

constexpr uint32_t ObjectFlag_Extensible = 1;
constexpr uint32_t ObjectFlag_Disposed = 2;  // the dispose method ran; cleared when marked again
constexpr uint32_t ObjectFlag_Constructor = 4;
constexpr uint32_t ObjectFlag_Queued = 16;  // sits on the collector's grey stack
// A cached inherited-member lookup passed through it (inherited_member_cache.h): a change of its
// members or its prototype renews the cache's stamp.
constexpr uint32_t ObjectFlag_LookedThrough = 64;

// Makes every entry of the inherited-member cache stale.
void InheritedMembers_Invalidate();

// The largest member map a recycled struct keeps.
constexpr int32_t KeptMemberMapCapacity = 8;

// Member attributes carried in a member cell's flags word.
constexpr uint32_t MemberFlags_Hidden = 6;  // configurable and writable, not enumerable

class CWeakRef;
class KWObjectBase;
struct DeferralList;

using MemberMap = IntHashMap<RValue*>;
using GetOwnPropertyHook = void (*)(KWObjectBase* object, RValue* out, const char* name);
using DeletePropertyHook = void (*)(KWObjectBase* object, RValue* out, const char* name, bool strict);
using DefineOwnPropertyHook = int (*)(KWObjectBase* object, const char* name, const RValue* value, bool throwFlag);

// One native member of a native class: a computed member made of a getter and a setter.
struct NativeAccessorEntry {
    const char* name;
    CompiledFn getter;
    CompiledFn setter;
};

// An object's prototype link: read as a plain pointer, written only through
// KWObjectBase::SetPrototype, so that no change of a prototype chain escapes the inherited-member
// cache.
class PrototypeLink {
public:
    operator KWObjectBase*() const { return link_; }
    KWObjectBase* operator->() const { return link_; }

private:
    friend class KWObjectBase;
    KWObjectBase* link_ = nullptr;
};

class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
    virtual RValue* GetMemberRef(int32_t id) = 0;
    virtual RValue* GetOrAddMapMember(int32_t id) = 0;
};

class KWObjectBase : public CInstanceBase {
public:
    KWObjectBase() = default;
    KWObjectBase(uint32_t slots, uint32_t memberKind);
    ~KWObjectBase() override;
    KWObjectBase(const KWObjectBase&) = delete;
    KWObjectBase& operator=(const KWObjectBase&) = delete;

    // The nine virtual operations, in slot order after the destructor.
    RValue* GetMemberRef(int32_t id) override;
    RValue* GetOrAddMapMember(int32_t id) final;
    virtual bool Mark(uint32_t* bitmap, int32_t bitCount);
    virtual void MarkSelf(uint32_t* bitmap, int32_t bitCount);
    virtual void MarkChildren(uint32_t* bitmap, int32_t bitCount);
    virtual void Free(bool keepMap);
    virtual void FreeOnThread(bool keepMap, DeferralList* list);
    virtual void PrepareFree();
    virtual RValue* FindDisposeMethod();

    void SetPrototype(KWObjectBase* link)
    {
        if (prototype.link_ != link) NoteShapeChange();
        prototype.link_ = link;
    }
    // Called before a change of which members this object has or of its prototype.
    void NoteShapeChange()
    {
        if (objectFlags & ObjectFlag_LookedThrough) [[unlikely]]
            InheritedMembers_Invalidate();
    }

    bool IsMethod() const { return objectKind == ObjectKind_Method; }
    bool IsExtensible() const { return (objectFlags & ObjectFlag_Extensible) != 0; }
    // slotCapacity is 0 whenever slotValues is null.
    bool HasSlot(int32_t id) const { return static_cast<uint32_t>(id) < slotCapacity; }

    RValue* GetOrAddMember(int32_t id);
    // The cell of the id in the slot array or the member map; null when it has none.
    RValue* FindMember(int32_t id) const { return HasSlot(id) ? &slotValues[id] : FindMapMember(id); }
    // The own member of the id, from the variable slots or the member map; null when absent.
    RValue* FindMapMember(int32_t id) const
    {
        if (RValue* slot = VariableSlot(id)) return RValueKind(slot) != ValueKind_Unset ? slot : nullptr;
        // Prototype walks pass many objects without a member: they cost no call. A recycled
        // struct keeps its emptied map, so an empty map counts as none.
        return memberMap != nullptr && memberMap->count != 0 ? FindInMap(id) : nullptr;
    }
    // The variable slot of the id, set or not; null when the id is outside the slots. Only instances
    // have variable slots, and they have no slot array, so a variable slot is the member itself.
    RValue* VariableSlot(int32_t id) const
    {
        return HasVariableSlot(id) ? &variableSlots[static_cast<uint32_t>(id) - static_cast<uint32_t>(variableBase)] : nullptr;
    }
    bool HasVariableSlot(int32_t id) const
    {
        return static_cast<uint32_t>(id) - static_cast<uint32_t>(variableBase) < variableCount;
    }
    // Gives a new object, before it has any member, `count` unset variable slots for the ids from
    // `firstId`.
    void CreateVariableSlots(int32_t firstId, uint32_t count);
    // Calls visit(id, cell) for every own member: the set variable slots in id order, then every
    // live entry of the member map.
    template <typename Visit>
    void ForEachOwnMember(Visit visit) const
    {
        for (uint32_t i = 0; i < variableCount; ++i)
            if (RValueKind(&variableSlots[i]) != ValueKind_Unset) visit(variableBase + int32_t(i), &variableSlots[i]);
        if (memberMap) memberMap->ForEachLive([&](MemberMap::Entry& entry) { visit(entry.key, entry.value); });
    }
    RValue* MemberByName(const char* name);
    RValue* FindMemberByName(const char* name);
    bool HasMember(const char* name) const;
    void CreateMemberMap();
    void AddWeakRef(CWeakRef* weakRef);

    // Makes this object an instance of a native class: extensible, with the default property
    // hooks, the class name, and the class's shared prototype, which is built on first use (a
    // root, with "toString" and one accessor per entry) and kept in `*holder`.
    void InitNativeClass(KWObjectBase** holder, const char* name, const char* prototypeName,
                         const NativeAccessorEntry* accessors, int32_t count);

    static void AddStringMember(KWObjectBase* object, const char* name, const char* text, uint32_t memberFlags);
    static void AddValueMember(KWObjectBase* object, const char* name, const RValue* value, uint32_t memberFlags);
    static void AddIntMember(KWObjectBase* object, const char* name, int32_t number, uint32_t memberFlags);
    static void AddRealMember(KWObjectBase* object, const char* name, double number, uint32_t memberFlags);
    static void AddObjectMember(KWObjectBase* object, const char* name, KWObjectBase* stored, uint32_t memberFlags);
    static void AddPtrMember(KWObjectBase* object, const char* name, void* pointer, uint32_t memberFlags);
    static void AddInt64Member(KWObjectBase* object, const char* name, int64_t number, uint32_t memberFlags);
    static void AddBoolMember(KWObjectBase* object, const char* name, int32_t truth, uint32_t memberFlags);

    static KWObjectBase* Allocate(uint32_t slots, uint32_t memberKind, int32_t kind, bool withSlotArray);
    // Frees an object on the main thread, running its "dispose" member first unless runDispose is
    // false.
    static void FreeObject(KWObjectBase* object, bool keepMap, bool runDispose = true);
    // A plain struct's callable "dispose" member (a struct with a slot array has none), or null.
    static RValue* FindDisposeMember(KWObjectBase* object);
    static void RunDisposeMember(KWObjectBase* object);
    static void RecycleOnThread(KWObjectBase* object, bool keepMap, DeferralList* list);
    // A plain struct whose members all live in a map its recycling keeps. The collector recycles
    // such a struct on the main thread as it sweeps (RecycleSmallStruct): on the collector thread
    // its strings and arrays would only be handed back here, and its next allocation here would
    // fetch every line the thread wrote.
    static bool IsSmallStruct(const KWObjectBase* object)
    {
        return object->objectKind == ObjectKind_Struct && !object->slotValues && !object->variableSlots &&
               (!object->memberMap || object->memberMap->capacity <= KeptMemberMapCapacity);
    }
    static void RecycleSmallStruct(KWObjectBase* object);
    static void FreeRecycledObjects();

    void FreeMembers(bool keepMap, DeferralList* list);

    RValue* slotValues = nullptr;
    KWObjectBase* freeListNext = nullptr;
    PrototypeLink prototype;
    const char* className = nullptr;
    GetOwnPropertyHook getOwnPropertyHook = nullptr;
    DeletePropertyHook deletePropertyHook = nullptr;
    DefineOwnPropertyHook defineOwnPropertyHook = nullptr;
    MemberMap* memberMap = nullptr;
    CWeakRef** weakRefs = nullptr;
    uint32_t weakRefCount = 0;
    uint32_t slotCount = 0;
    uint32_t objectFlags = 0;
    uint32_t slotCapacity = 0;
    uint32_t markStamp = 0;
    int32_t generation = 0;
    int32_t tableSlot = -1;
    uint64_t serial = 0;  // new at every registration with the collector, so no two lives share one
    int32_t objectKind = ObjectKind_Struct;
    uint32_t defaultMemberKind = ValueKind_Unset;
    RValue* variableSlots = nullptr;
    int32_t variableBase = 0;  // the id of the first variable slot
    uint32_t variableCount = 0;

private:
    RValue* FindInMap(int32_t id) const;
    // A new map cell of the default member kind, not yet in the map.
    RValue* NewMemberCell();
};

// The head of each kind's free list on the main thread (kinds 0, 2 and 4 use theirs).
extern KWObjectBase* ObjectFreeLists[ObjectKind_Count];
