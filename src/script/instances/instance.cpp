/*
 * Builds and tears down an instance, and implements the circular links that place it in the
 * runner's lists. Teardown has two steps: PrepareFree cuts the ties to lists, tree, object and
 * physics body, then FreeMembers and the delete release what the instance owns. Free runs both,
 * while FreeOnThread runs only the second and so relies on an earlier PrepareFree. The linksCut
 * flag tells the destructor whether the first step is done.
 */
#include "script/instances/instance.h"

#include "core/gc/collector_services.h"
#include "core/gc/garbage_collector.h"
#include "core/objects/instance_id.h"
#include "core/objects/object_prototypes.h"
#include "core/objects/variable_names.h"
#include "core/runtime/runner_state.h"
#include "motion/physics/physics_object.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"
#include "sprites/skeletons/skeleton_instance.h"

CInstanceLink WithTargetList;

// Inserts at the tail, just before the sentinel. The link must be free, because its former
// neighbours are not repaired here.
void CInstanceLink::Append(CInstanceLink* sentinel)
{
    previous = sentinel->previous;
    next = sentinel;
    sentinel->previous->next = this;
    sentinel->previous = this;
    list = sentinel;
}

void CInstanceLink::Unlink()
{
    // A free link is its own neighbour, so unlinking it again changes nothing.
    next->previous = previous;
    previous->next = next;
    next = previous = this;
    list = nullptr;
}

CInstance::CInstance(float xPosition, float yPosition, int32_t instanceId, int32_t index, bool addToObjectList)
    : creationPassStamp(EventPassSerial), id(instanceId), x(xPosition), y(yPosition), xStart(xPosition),
      yStart(yPosition), xPrevious(xPosition), yPrevious(yPosition)
{
    updateLink.instance = checkLink.instance = withLink.instance = this;
    const VariableIdRange declared = VarName_DeclaredInstanceIds();
    CreateVariableSlots(declared.first, declared.count);
    SetObjectIndex(index, addToObjectList);
    GcRegisterObject(this);
    objectKind = ObjectKind_Instance;
    SetPrototype(Instance_GetPrototype());
    GcWriteBarrier(this, prototype);
}

// After PrepareFree every link is already cut, so on the collector thread this only frees what the
// instance owns; the pending lists belong to the main thread, which may be changing them meanwhile.
CInstance::~CInstance()
{
    if (!linksCut) CutLinks();
    delete pathAndTimeline;
    pathAndTimeline = nullptr;
}

bool CInstance::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    // The base class cannot know this field, so without the call the sequence could be collected
    // while the instance still points at it.
    GcQueueForMark(sequenceInstance, false);
    return true;
}

void CInstance::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void CInstance::FreeOnThread(bool keepMap, DeferralList* list)
{
    FreeMembers(keepMap, list);
    delete this;
}

void CInstance::PrepareFree()
{
    CutLinks();
    KWObjectBase::PrepareFree();
}

void CInstance::Unlink()
{
    if (flags & InstanceFlag_InCollisionTree) CollisionTree_RemoveInstance(this);
    updateLink.Unlink();
    checkLink.Unlink();
    if (objectDefinition != nullptr) objectDefinition->RemoveInstance(this);
    // Until a change of object completes, the instance is still listed under its former object.
    if (previousObjectDefinition != nullptr) previousObjectDefinition->RemoveInstance(this);
    objectDefinition = nullptr;
    previousObjectDefinition = nullptr;
}

void CInstance::CutLinks()
{
    linksCut = true;
    Unlink();
    RemoveInstanceFromPendingLists(this);
    // Cut here and not in Unlink, so that an instance that is only being moved stays a
    // with-statement target.
    withLink.Unlink();
    FreePhysicsObject();
    SkeletonInstance_Dispose(skeletonInstance);
    skeletonInstance = nullptr;
    sequenceInstance = nullptr;
}

void CInstance::SetSequenceInstance(KWObjectBase* sequence)
{
    sequenceInstance = sequence;
    GcWriteBarrier(this, sequence);
}

void CInstance::AddToWithList() { AddToWithListOnce(); }

bool CInstance::AddToWithListOnce()
{
    // Read before the relinking below, which moves a listed instance to the tail instead of
    // entering it twice.
    const bool listed = withLink.list == &WithTargetList;
    if (withLink.list) withLink.Unlink();
    withLink.Append(&WithTargetList);
    return listed;
}

void CInstance::FreePhysicsObject()
{
    delete physicsObject;
    // CutLinks may come here after the collector's release; the null turns that second delete into
    // a no-op.
    physicsObject = nullptr;
}

void Gc_ReleaseUnrootedInstance(KWObjectBase* instance) { static_cast<CInstance*>(instance)->FreePhysicsObject(); }

int32_t Instance_IdOf(const KWObjectBase* instance) { return static_cast<const CInstance*>(instance)->id; }
