// A posed skeleton: bones with local values and world matrices, slots with colours and
// attachments, the draw order, the current skin and transform constraints' mixes, over one
// SkeletonData. World transforms run parents first (the data guarantees a parent's index is
// below its child's), so one pass in bone order is enough.
#pragma once

#include "sprites/skeleton_kit/kit_data.h"

#include <vector>

namespace skel {

struct Bone {
    const BoneData* data = nullptr;
    Bone* parent = nullptr;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    float appliedRotation = 0;
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
    void SetToSetupPose();
    float WorldRotationX() const;  // degrees
    float WorldRotationY() const;
    float WorldScaleX() const;
    float WorldScaleY() const;
    // A world point in this bone's local space; false (point untouched) for a singular matrix.
    bool WorldToLocal(float worldPointX, float worldPointY, float& localX, float& localY) const;
};

// Room y grows downwards: with the flag set, world transforms mirror y.
void Bone_SetYDown(bool yDown);
bool Bone_IsYDown();

struct Skeleton;

struct Slot {
    const SlotData* data = nullptr;
    const Skeleton* skeleton = nullptr;
    Bone* bone = nullptr;
    Color color;
    bool hasDarkColor = false;
    Color darkColor;
    Attachment* attachment = nullptr;  // one reference while shown
    void SetAttachment(Attachment* shown);
    void SetToSetupPose();
};

struct TransformConstraint {
    const TransformConstraintData* data = nullptr;
    float mixRotate = 1, mixX = 1, mixY = 1;
};

struct Skeleton {
    explicit Skeleton(const SkeletonData* skeletonData);
    ~Skeleton();
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    const SkeletonData* data;
    std::vector<Bone> bones;
    std::vector<Slot> slots;
    std::vector<Slot*> drawOrder;
    std::vector<TransformConstraint> constraints;
    const Skin* skin = nullptr;
    Color color;
    float x = 0, y = 0, scaleX = 1, scaleY = 1;

    Bone* RootBone() { return bones.empty() ? nullptr : &bones[0]; }
    Bone* FindBone(const std::string& name);
    Slot* FindSlot(const std::string& name);
    void UpdateWorldTransform();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    void SetToSetupPose();
    // The skin (or none); slots showing an attachment of the old skin take the new skin's of the
    // same name, and without an old skin the setup attachments of the new one are shown.
    void SetSkin(const Skin* newSkin);
    // False when the data has no skin of that name (nothing changes).
    bool SetSkinByName(const std::string& name);
    // The slot's attachment of that name in the current skin, else the default skin.
    Attachment* GetAttachment(int32_t slot, const std::string& name) const;
};

// World vertices of a region's four corners, or of a vertex attachment's points from `start`
// (in floats) for `count` floats, written at `out` + `offset` with `stride` floats per point.
void RegionAttachment_ComputeWorldVertices(const RegionAttachment& region, const Bone& bone, float* out, int32_t offset, int32_t stride);
void VertexAttachment_ComputeWorldVertices(const VertexAttachment& attachment, const Slot& slot, int32_t start, int32_t count,
    float* out, int32_t offset, int32_t stride);

}  // namespace skel
