// The instance id map (id -> CInstance, a CHash of 512 buckets that the room code keeps up to
// date, found and removed through an index of each id's first node), the pass-wide arrays of
// instances whose object, activation or depth changed, and InstanceIterator, which walks whatever
// a target code names: self, other, all, an object with its descendants, or one id. Main thread
// only.
// Invariant: instances leave the room and object lists only between passes (destroyed ones at the
// end of the frame, changed ones when the pending changes are applied), never under a live
// iterator; an iterator may see appended instances and leaves filtering to its caller. Instances in
// the room's deactivated list are not in their object's lists.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class CObjectDef;
class KWObjectBase;
template <typename T>
struct SLinkedListNode;

constexpr int32_t Target_Self = -1;
constexpr int32_t Target_Other = -2;
constexpr int32_t Target_All = -3;
constexpr int32_t Target_Noone = -4;
constexpr int32_t Target_Global = -5;
constexpr int32_t InstanceIdBase = 100000;

// The flags word of CInstance.
constexpr uint32_t InstanceFlag_Destroyed = 0x1;
constexpr uint32_t InstanceFlag_Deactivated = 0x2;
constexpr uint32_t InstanceFlag_Created = 0x4;  // the create event has run
constexpr uint32_t InstanceFlag_BoundingBoxDirty = 0x8;
constexpr uint32_t InstanceFlag_Visible = 0x10;
constexpr uint32_t InstanceFlag_Solid = 0x20;
constexpr uint32_t InstanceFlag_Persistent = 0x40;
// The destroy has begun (its events run once); rooms mark the clean-up done with it too.
constexpr uint32_t InstanceFlag_DestroyStarted = 0x80;
// Carried into the room being started, which then runs no creation events for it.
constexpr uint32_t InstanceFlag_CarriedIn = 0x100;
constexpr uint32_t InstanceFlag_PreciseMask = 0x200;
// Carried by an instance element of a layer.
constexpr uint32_t InstanceFlag_OnLayer = 0x400;
constexpr uint32_t InstanceFlag_TimelineRunning = 0x800;
constexpr uint32_t InstanceFlag_TimelineLoops = 0x1000;
constexpr uint32_t InstanceFlag_OutsideRoom = 0x2000;
// Scale 1, angle 0, blend white, alpha 1.
constexpr uint32_t InstanceFlag_SimpleDraw = 0x4000;
constexpr uint32_t InstanceFlag_InCollisionTree = 0x8000;
// Driven by a sequence's track.
constexpr uint32_t InstanceFlag_InSequence = 0x20000;
constexpr uint32_t InstanceFlag_ObjectChanged = 0x40000;
constexpr uint32_t InstanceFlag_InInactiveList = 0x80000;
constexpr uint32_t InstanceFlag_ManagedDestroyPending = 0x100000;
// The instance's object is managed by a rollback session.
constexpr uint32_t InstanceFlag_Managed = 0x200000;
// The scheduled managed destroy runs the destroy event.
constexpr uint32_t InstanceFlag_ManagedDestroyRunsEvent = 0x400000;
// Posed by a sequence's instance track: set with InSequence, cleared when the sequence lets go.
constexpr uint32_t InstanceFlag_SequenceControlled = 0x800000;
constexpr uint32_t InstanceFlag_DrawnBySequence = 0x1000000;
// Made by a sequence: the three bits a sequence's instance carries.
constexpr uint32_t InstanceFlags_MadeBySequence = 0x830000;
constexpr uint32_t InstanceFlags_Inactive = 0x100003;
// Skipped through an instance id: a deactivated instance stays reachable by its id.
constexpr uint32_t InstanceFlags_GoneById = InstanceFlag_Destroyed | InstanceFlag_ManagedDestroyPending;

// Instances whose object changed this pass (still in their old object's lists), and instances
// whose activation changed this pass; both emptied by the pending-instance processing.
extern std::vector<CInstance*> ChangedObjectInstances;
extern std::vector<CInstance*> Run_ActivationChangeList;
// Instances whose depth changed this step, for the step's depth re-sort; rooms take the ones they
// remove out of it.
extern std::vector<CInstance*> Run_DepthChangeList;
// Set whenever an instance's deactivated flag changes, for whoever keeps snapshots of the lists.
extern bool ActiveInstancesChanged;
extern bool DeactivatedInstancesChanged;
// Destroyed instances waiting for the room to remove them, and managed destroys waiting for
// their rollback frame to be confirmed.
extern int32_t DestroyedInstanceCount;
extern int32_t PendingManagedDestroyCount;
// Takes the instance out of the three lists above, as rooms do with an instance they free.
void RemoveInstanceFromPendingLists(CInstance* instance);
// The three lists change only through these, which keep each instance's mark of the lists that
// hold it (CInstance::pendingLists), so that adding once and leaving cost no search of a list.
// Add appends the instance unless the list holds it; Take empties the list into the answer.
void PendingList_Add(std::vector<CInstance*>& list, CInstance* instance);
std::vector<CInstance*> PendingList_Take(std::vector<CInstance*>& list);
void PendingList_Clear(std::vector<CInstance*>& list);
// Drops from each list, in one pass, the instances whose mark for it is cleared: a caller that
// lets go of many instances clears their marks and drops them all at once.
void PendingLists_DropUnmarked();
// The instance's mark for the list, cleared or not.
uint8_t PendingList_Mark(const std::vector<CInstance*>& list);

void InstanceIdMap_Add(CInstance* instance);
void InstanceIdMap_Remove(int32_t id);
void InstanceIdMap_Clear();
CInstance* Instance_FindById(int32_t id);
// Every instance of the id map, in bucket order.
std::vector<CInstance*> InstanceIdMap_Instances();

// True when the instance's object, or one of its ancestors, has the index.
bool Instance_IsOfObject(const CInstance* instance, int32_t objectIndex);

struct InstanceIterator {
    SLinkedListNode<CInstance>* node = nullptr;
    CInstance* roomCursor = nullptr;
    CInstance* deactivatedCursor = nullptr;
    CObjectDef* object = nullptr;
    KWObjectBase* single = nullptr;
    int32_t target = Target_Noone;
    enum Stage : int32_t { All = -2, Single = -1, ObjectList = 0, Changed = 1, ActivationChanged = 2, Deactivated = 3 };

    int32_t stage = Single;
    int32_t index = 0;
    bool includeDeactivated = false;

    static void Init(InstanceIterator& it, int32_t target, KWObjectBase* self, KWObjectBase* other,
                     bool includeDeactivated);
    // The current object, or null at the end; repeated calls answer the same one.
    static KWObjectBase* Next(InstanceIterator& it);
    static void Advance(InstanceIterator& it);
};

// The first instance an iteration over the target (object index, instance id or keyword) meets,
// with self and other for the keywords; null when there is none.
KWObjectBase* FirstInstanceOf(KWObjectBase* self, KWObjectBase* other, int32_t target);

// instance_number: the instances a target names that are not inactive (0 without a room).
uint32_t Command_InstanceCount(int32_t target);
bool InstanceExistsDirect(CInstance* self, CInstance* other, int32_t target);

// instance_activate_*: activates the deactivated instances a target names. Destroyed instances and
// those with a managed destroy pending stay as they are; -4, -5 and other codes do nothing.
void ActivateInstances(CInstance* self, CInstance* other, int32_t target);
