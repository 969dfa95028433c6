// CObjectDef: one object of the game (the class its instances are made from) with its parent
// link, children, event map, physics settings and live-instance lists; CEvent, the handler of
// one event. The object table (object_table.h) owns the definitions and every CEvent.
// Invariant: after Object_LinkHierarchy the parents form no cycle, and each event map holds the
// own events, the inherited ones and the widened collision events, so a lookup is one probe.
#pragma once

#include "core/collections/linked_list.h"
#include "core/collections/robin_hood_map.h"
#include "core/runtime/runner_state.h"
#include "script/code/event_code.h"

#include <cstdint>
#include <vector>

class CInstance;
class DataImageReader;
class RecordClaims;

// Event types (the subtype's meaning depends on the type).
constexpr int32_t EventType_Create = 0;
constexpr int32_t EventType_Destroy = 1;
constexpr int32_t EventType_Alarm = 2;
constexpr int32_t EventType_Step = 3;
constexpr int32_t EventType_Collision = 4;  // subtype: the other object's index
constexpr int32_t EventType_Keyboard = 5;
constexpr int32_t EventType_Mouse = 6;
constexpr int32_t EventType_Other = 7;
constexpr int32_t OtherEvent_PathEnd = 8;  // of EventType_Other
constexpr int32_t EventType_Draw = 8;
constexpr int32_t EventType_KeyPress = 9;
constexpr int32_t EventType_KeyRelease = 10;
constexpr int32_t EventType_CleanUp = 12;
constexpr int32_t EventType_Gesture = 13;
constexpr int32_t EventType_PreCreate = 14;

constexpr uint32_t ObjectFlag_Solid = 0x1;
constexpr uint32_t ObjectFlag_Visible = 0x2;
constexpr uint32_t ObjectFlag_Persistent = 0x4;
constexpr uint32_t ObjectFlag_InCollisionEvents = 0x8;
constexpr uint32_t ObjectFlag_MayEnterTree = 0x10;
constexpr uint32_t ObjectFlag_CollisionTarget = 0x20;
constexpr uint32_t ObjectFlag_CollisionsWidened = 0x40;
constexpr uint32_t ObjectFlag_Managed = 0x80;
constexpr uint32_t ObjectFlags_New = ObjectFlag_Visible | ObjectFlag_MayEnterTree;

struct CEvent {
    int32_t codeIndex = -1;
    int32_t owner = -1;  // the object that defined it; inherited entries share the ancestor's
    uint64_t key = 0;    // the (type, subtype) it was defined under; widened entries share it

    // Runs the code with argument_relative cleared, restoring it however the code ends. Inline,
    // because the event passes run it for every instance.
    void Execute(CInstance* self, CInstance* other) const
    {
        struct Restore {
            bool saved = ArgumentRelative;
            ~Restore() { ArgumentRelative = saved; }
        } restore;
        ArgumentRelative = false;
        EventCode_Execute(self, other, codeIndex);
    }
};

inline uint64_t EventKey(uint32_t type, uint32_t subtype) { return uint64_t(type) << 32 | subtype; }
inline uint32_t EventKeyType(uint64_t key) { return uint32_t(key >> 32); }
inline uint32_t EventKeySubtype(uint64_t key) { return uint32_t(key); }

struct EventKeyTraits {
    static uint32_t Hash(uint64_t key) { return uint32_t((key * 0x9E3779B97F4A7C55ull) >> 32) + 1; }
    static bool Equals(uint64_t a, uint64_t b) { return a == b; }
};

using EventMap = RobinHoodMap<uint64_t, CEvent*, EventKeyTraits>;

struct PhysicsVertex {
    float x;
    float y;
};

class CObjectDef {
public:
    explicit CObjectDef(int32_t objectIndex);
    ~CObjectDef();
    CObjectDef(const CObjectDef&) = delete;
    CObjectDef& operator=(const CObjectDef&) = delete;

    // Back to the state of a new definition (the index stays).
    void Clear();
    // Clears, then reads the OBJT record at `record` (object_chunk.cpp); `events` holds the event
    // records the chunk's earlier objects reached.
    void LoadFromChunk(const DataImageReader& reader, uint32_t record, RecordClaims& events);
    void SetName(const char* text);
    void TakeName(char* text);  // adopts a memory-manager block

    CEvent* FindEvent(int32_t type, int32_t subtype) const;
    CEvent* FindOwnEvent(int32_t type, int32_t subtype) const;
    bool HasEvent(int32_t type, int32_t subtype) const { return FindEvent(type, subtype) != nullptr; }

    // True when `ancestor` is the index of a proper ancestor (walked by parentIndex).
    bool IsDescendantOf(int32_t ancestor) const;

    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);
    void ClearInstanceLists();

    void RemoveInheritedEvents();
    // Leaves only the events defined under their own key: inherited and widened entries go, and
    // the definition counts as not yet widened.
    void RemoveDerivedEvents();
    // Adds the entries of the ancestor's table that this table lacks. Given the parent's finished
    // table (its own events and all it inherited, the nearest ancestor's winning), the result is
    // the whole chain's, as if each ancestor were walked in turn.
    void InheritEventsFrom(CObjectDef& ancestor);
    void BuildCollisionEvents();
    void MarkCollisionTarget();

    char* name = nullptr;
    CObjectDef* parent = nullptr;
    IntHashMap<CObjectDef*> children{};
    EventMap events{};
    std::vector<PhysicsVertex> physicsVertices;
    bool usesPhysics = false;
    bool physicsSensor = false;
    bool physicsAwake = false;
    bool physicsKinematic = false;
    int32_t physicsShape = 0;
    int32_t physicsGroup = 0;
    float physicsDensity = 0;
    float physicsRestitution = 0;
    float physicsLinearDamping = 0;
    float physicsAngularDamping = 0;
    float physicsFriction = 0;
    SLinkedList<CInstance> instances;     // own instances, in creation order
    SLinkedList<CInstance> allInstances;  // own and descendants' instances, in the order added
    uint32_t flags = ObjectFlags_New;
    int32_t spriteIndex = -1;
    int32_t depth = 0;
    int32_t parentIndex = -1;
    int32_t maskIndex = -1;
    int32_t index;

private:
    void ResetFields();
    void AddChildCollisionEvents(CEvent* event, CObjectDef* target);
};
