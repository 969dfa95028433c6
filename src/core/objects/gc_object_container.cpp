/*
 * Marks the objects of a set whenever the container itself is marked, so an entry stays alive
 * while it is in the set and the container is reached. Both freeing paths release the members,
 * then delete the container, whose destructor frees the set.
 */
#include "core/objects/gc_object_container.h"

#include "core/gc/garbage_collector.h"

GCObjectContainer::GCObjectContainer()
{
    objects.Init(8);
    objectKind = ObjectKind_Container;
    GcRegisterObject(this);
}

GCObjectContainer::~GCObjectContainer() { objects.Free(); }

bool GCObjectContainer::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    objects.ForEachLive([](ObjectSet::Entry& entry) { GcQueueForMark(entry.value, false); });
    return true;
}

void GCObjectContainer::Free(bool keepMap)
{
    PrepareFree();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void GCObjectContainer::FreeOnThread(bool keepMap, DeferralList* list)
{
    FreeMembers(keepMap, list);
    delete this;
}
