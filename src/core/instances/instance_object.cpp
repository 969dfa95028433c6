// Setting an instance's object: the instance joins the object's lists and takes its defaults.
#include "core/instances/instance.h"

#include "core/instances/instance_table.h"
#include "core/instances/object_table.h"

namespace {

constexpr uint32_t InstanceFlag_Visible = 0x10;
constexpr uint32_t InstanceFlag_Solid = 0x20;

// Sets or clears one bit and leaves the rest: flags 0x30 with Solid off become 0x10.
void Follow(uint32_t& flags, uint32_t instanceFlag, bool on)
{
    flags = on ? flags | instanceFlag : flags & ~instanceFlag;
}

}  // namespace

void CInstance::SetObjectIndex(int32_t index, bool addToObjectList)
{
    objectIndex = index == -1 ? 0 : index;
    // The old definition drops the instance before the pointer to it is replaced. Index -1 has
    // become object 0 by now. When no definition is found, the instance is in no object list and
    // keeps its earlier mask, depth, sprite and flags.
    if (objectDefinition != nullptr) objectDefinition->RemoveInstance(this);
    objectDefinition = ObjectHash_Find(objectIndex);
    if (objectDefinition == nullptr) return;
    if (addToObjectList) objectDefinition->AddInstance(this);
    const uint32_t objectFlags = objectDefinition->flags;
    maskIndex = objectDefinition->maskIndex;
    depth = float(objectDefinition->depth);
    spriteIndex = objectDefinition->spriteIndex;
    Follow(flags, InstanceFlag_Solid, objectFlags & ObjectFlag_Solid);
    Follow(flags, InstanceFlag_Visible, objectFlags & ObjectFlag_Visible);
    Follow(flags, InstanceFlag_Persistent, objectFlags & ObjectFlag_Persistent);
    Follow(flags, InstanceFlag_Managed, objectFlags & ObjectFlag_Managed);
    // Sprite and mask may have changed, so the stored box can no longer be relied on; Serialise
    // recomputes it when this bit is set.
    flags |= InstanceFlag_BoundingBoxDirty;
}
