// World transforms, setup poses and skins of a posed skeleton, and the world points of
// attachments. Divisions by a scale guard against 0, so a skeleton scaled to nothing gives
// finite (collapsed) points rather than NaN.
#include "sprites/skeleton_kit/kit_skeleton.h"

#include <cmath>
#include <numbers>

namespace skel {
namespace {

// Turns the local values of bones into world matrices and carries attachment points through them.
// Setup values go into bones, slots and constraint mixes first; UpdateWorldTransform then builds
// each bone from its parent and lets the constraints adjust the result, and the
// ComputeWorldVertices functions read the finished matrices. A change to a local value, a mix, the
// skeleton's place or the shared y flag shows only after the next UpdateWorldTransform.
constexpr float DegRad = std::numbers::pi_v<float> / 180.0f;
constexpr float RadDeg = 180.0f / std::numbers::pi_v<float>;

bool YDown = false;

float CosDeg(float degrees) { return std::cos(degrees * DegRad); }
float SinDeg(float degrees) { return std::sin(degrees * DegRad); }
float Divide(float n, float d) { return d == 0 ? 0 : n / d; }

// A point (x, y) of the bone maps to (a*x + b*y + worldX, c*x + d*y + worldY). Each column comes
// from one axis angle, so shear turns a single axis: rotation 90 at scale 1 gives la 0, lc 1, lb
// -1, ld 0. The parent's matrix must already be current.
void UpdateBone(Bone& bone, const Skeleton& skeleton)
{
    const BoneData& data = *bone.data;
    const float sx = skeleton.scaleX, sy = skeleton.scaleY * (YDown ? -1.0f : 1.0f);
    const float rotationY = bone.rotation + 90 + bone.shearY;
    float la = CosDeg(bone.rotation + bone.shearX) * bone.scaleX, lb = CosDeg(rotationY) * bone.scaleY;
    float lc = SinDeg(bone.rotation + bone.shearX) * bone.scaleX, ld = SinDeg(rotationY) * bone.scaleY;
    bone.appliedRotation = bone.rotation;
    const Bone* parent = bone.parent;
    if (parent == nullptr) {
        // The skeleton's scale and position enter at the root and reach descendants through the
        // parent matrices.
        bone.a = la * sx;
        bone.b = lb * sx;
        bone.c = lc * sy;
        bone.d = ld * sy;
        bone.worldX = bone.x * sx + skeleton.x;
        bone.worldY = bone.y * sy + skeleton.y;
        return;
    }
    float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    bone.worldX = pa * bone.x + pb * bone.y + parent->worldX;
    bone.worldY = pc * bone.x + pd * bone.y + parent->worldY;
    switch (data.transformMode) {
    case TransformMode::Normal:
        bone.a = pa * la + pb * lc;
        bone.b = pa * lb + pb * ld;
        bone.c = pc * la + pd * lc;
        bone.d = pc * lb + pd * ld;
        // Skips the scaling at the end: the parent's matrix already holds the skeleton's scale,
        // and a scale of 2 would count as 4.
        return;
    case TransformMode::OnlyTranslation:
        bone.a = la;
        bone.b = lb;
        bone.c = lc;
        bone.d = ld;
        break;
    case TransformMode::NoRotationOrReflection: {
        float s = pa * pa + pc * pc, parentRotation = 0;
        // Keeps the parent's scale without its turn: the y axis is rebuilt square to the x axis,
        // fabs drops a mirror, and the parent's angle is taken off the bone's. Parent turned 90,
        // bone at 0: pa 0, pc 1, s 1, so pb 1, pd 0, rx -90, giving a 1 and c 0. A shorter x axis
        // has no usable direction to divide by.
        if (s > 0.0001f) {
            s = std::fabs(pa * pd - pb * pc) / s;
            pa = Divide(pa, sx);
            pc = Divide(pc, sy);
            pb = pc * s;
            pd = pa * s;
            parentRotation = std::atan2(pc, pa) * RadDeg;
        } else {
            pa = 0;
            pc = 0;
            parentRotation = 90 - std::atan2(pd, pb) * RadDeg;
        }
        const float rx = bone.rotation + bone.shearX - parentRotation, ry = bone.rotation + bone.shearY - parentRotation + 90;
        la = CosDeg(rx) * bone.scaleX;
        lb = CosDeg(ry) * bone.scaleY;
        lc = SinDeg(rx) * bone.scaleX;
        ld = SinDeg(ry) * bone.scaleY;
        bone.a = pa * la - pb * lc;
        bone.b = pa * lb - pb * ld;
        bone.c = pc * la + pd * lc;
        bone.d = pc * lb + pd * ld;
        break;
    }
    case TransformMode::NoScale:
    case TransformMode::NoScaleOrReflection: {
        const float cosine = CosDeg(bone.rotation), sine = SinDeg(bone.rotation);
        float za = Divide(pa * cosine + pb * sine, sx), zc = Divide(pc * cosine + pd * sine, sy);
        // Brings the x axis to unit length: (3, 4) has length 5 and becomes (0.6, 0.8). The second
        // measurement sets the y axis length, about 1 normally and near 0 for a collapsed axis,
        // whose length is not inverted.
        float s = std::sqrt(za * za + zc * zc);
        if (s > 0.00001f) s = 1 / s;
        za *= s;
        zc *= s;
        s = std::sqrt(za * za + zc * zc);
        // NoScale keeps a parent's mirror by flipping the y axis. The skeleton's own mirror is
        // discounted because the end scaling restores it: with sx 1 and sy -1 an unmirrored parent
        // has a negative determinant, both sides are true and nothing flips.
        if (data.transformMode == TransformMode::NoScale && ((pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0)))) s = -s;
        const float r = std::numbers::pi_v<float> / 2 + std::atan2(zc, za);
        const float zb = std::cos(r) * s, zd = std::sin(r) * s;
        la = CosDeg(bone.shearX) * bone.scaleX;
        lb = CosDeg(90 + bone.shearY) * bone.scaleY;
        lc = SinDeg(bone.shearX) * bone.scaleX;
        ld = SinDeg(90 + bone.shearY) * bone.scaleY;
        bone.a = za * la + zb * lc;
        bone.b = za * lb + zb * ld;
        bone.c = zc * la + zd * lc;
        bone.d = zc * lb + zd * ld;
        break;
    }
    }
    bone.a *= sx;
    bone.b *= sx;
    bone.c *= sy;
    bone.d *= sy;
}

// Moves the constrained bones' world rotation and position toward the target's by the mixes.
void ApplyConstraint(const TransformConstraint& constraint, Skeleton& skeleton, std::vector<bool>& moved)
{
    const TransformConstraintData& data = *constraint.data;
    const Bone& target = skeleton.bones[size_t(data.target)];
    // Angles run the other way in a mirrored target, so an offset of 30 degrees acts as -30 there.
    const float reflect = target.a * target.d - target.b * target.c > 0 ? DegRad : -DegRad;
    const float offsetRotation = data.offsetRotation * reflect;
    const float tx = data.offsetX * target.a + data.offsetY * target.b + target.worldX;
    const float ty = data.offsetX * target.c + data.offsetY * target.d + target.worldY;
    for (int32_t index : data.bones) {
        Bone& bone = skeleton.bones[size_t(index)];
        if (constraint.mixRotate != 0) {
            float r = std::atan2(target.c, target.a) - std::atan2(bone.c, bone.a) + offsetRotation;
            // Makes the mix take the short way round: from -170 to 170 degrees is 340, which
            // becomes -20, and a mix of 0.5 turns by -10.
            if (r > std::numbers::pi_v<float>) r -= 2 * std::numbers::pi_v<float>; else if (r < -std::numbers::pi_v<float>) r += 2 * std::numbers::pi_v<float>;
            r *= constraint.mixRotate;
            const float cosine = std::cos(r), sine = std::sin(r);
            const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
            bone.a = cosine * a - sine * c;
            bone.b = cosine * b - sine * d;
            bone.c = sine * a + cosine * c;
            bone.d = sine * b + cosine * d;
        }
        // A mix of 0 stays put and 1 lands on the target point: from 10 toward 30, 0.25 gives 15.
        bone.worldX += (tx - bone.worldX) * constraint.mixX;
        bone.worldY += (ty - bone.worldY) * constraint.mixY;
        // Keeps the later pass from rebuilding this bone out of its local values, which would undo
        // the constraint.
        moved[size_t(index)] = true;
    }
}

}  // namespace

void Bone_SetYDown(bool yDown) { YDown = yDown; }
bool Bone_IsYDown() { return YDown; }

void Bone::SetToSetupPose()
{
    x = data->x;
    y = data->y;
    rotation = data->rotation;
    scaleX = data->scaleX;
    scaleY = data->scaleY;
    shearX = data->shearX;
    shearY = data->shearY;
}

float Bone::WorldRotationX() const { return std::atan2(c, a) * RadDeg; }
float Bone::WorldRotationY() const { return std::atan2(d, b) * RadDeg; }
float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

bool Bone::WorldToLocal(float worldPointX, float worldPointY, float& localX, float& localY) const
{
    const float determinant = a * d - b * c;
    if (determinant == 0 || !std::isfinite(determinant)) return false;
    const float px = worldPointX - worldX, py = worldPointY - worldY;
    localX = (px * d - py * b) / determinant;
    localY = (py * a - px * c) / determinant;
    // A tiny determinant can still overflow the division, so the outputs are usable only when this
    // is true.
    return std::isfinite(localX) && std::isfinite(localY);
}

// The slot owns one reference to what it shows, so changes must come through here and not by
// writing the pointer. The new reference is taken before the old one is dropped, so the incoming
// attachment is held throughout the swap.
void Slot::SetAttachment(Attachment* shown)
{
    if (shown == attachment) return;
    Attachment_AddRef(shown);
    Attachment_Release(attachment);
    attachment = shown;
}

// The name is looked up in the current skin and then the default one, so the same setup name can
// show different attachments; a name found in neither empties the slot.
void Slot::SetToSetupPose()
{
    color = data->color;
    hasDarkColor = data->hasDarkColor;
    darkColor = data->darkColor;
    SetAttachment(data->attachmentName.empty() ? nullptr : skeleton->GetAttachment(data->index, data->attachmentName));
}

// Bones and slots are sized once, before addresses into them are taken; resizing either vector
// later would leave parent, bone and draw order pointers dangling. The data is only pointed to and
// must outlive the skeleton. World matrices are not built here.
Skeleton::Skeleton(const SkeletonData* skeletonData) : data(skeletonData)
{
    bones.resize(data->bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i].data = &data->bones[i];
        if (data->bones[i].parent >= 0) bones[i].parent = &bones[size_t(data->bones[i].parent)];
    }
    slots.resize(data->slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].data = &data->slots[i];
        slots[i].skeleton = this;
        slots[i].bone = &bones[size_t(data->slots[i].bone)];
        drawOrder.push_back(&slots[i]);
    }
    for (const TransformConstraintData& constraint : data->transformConstraints) constraints.push_back({&constraint});
    SetToSetupPose();
}

Skeleton::~Skeleton()
{
    for (Slot& slot : slots) slot.SetAttachment(nullptr);
}

Bone* Skeleton::FindBone(const std::string& name)
{
    const int32_t index = data->FindBone(name);
    return index < 0 ? nullptr : &bones[size_t(index)];
}

Slot* Skeleton::FindSlot(const std::string& name)
{
    const int32_t index = data->FindSlot(name);
    return index < 0 ? nullptr : &slots[size_t(index)];
}

void Skeleton::UpdateWorldTransform()
{
    for (Bone& bone : bones) UpdateBone(bone, *this);
    if (constraints.empty()) return;
    std::vector<bool> moved(bones.size(), false);
    // Constraints run in list order on world values, so a later one sees bones moved by an earlier
    // one, but their children are refreshed only after the last.
    for (const TransformConstraint& constraint : constraints) ApplyConstraint(constraint, *this, moved);
    // Children of a moved bone follow it; parents come first, so one pass in bone order suffices.
    for (Bone& bone : bones) {
        if (bone.parent == nullptr) continue;
        const size_t index = size_t(bone.data->index), parent = size_t(bone.parent->data->index);
        // Marking each rebuilt child carries the change down: with bones 0, 1, 2 in a chain and 0
        // constrained, 1 is rebuilt and marked, and so 2 follows.
        if (moved[parent] && !moved[index]) {
            UpdateBone(bone, *this);
            moved[index] = true;
        }
    }
}

void Skeleton::SetBonesToSetupPose()
{
    for (Bone& bone : bones) bone.SetToSetupPose();
    for (TransformConstraint& constraint : constraints) {
        constraint.mixRotate = constraint.data->mixRotate;
        constraint.mixX = constraint.data->mixX;
        constraint.mixY = constraint.data->mixY;
    }
}

void Skeleton::SetSlotsToSetupPose()
{
    for (size_t i = 0; i < slots.size(); ++i) drawOrder[i] = &slots[i];
    for (Slot& slot : slots) slot.SetToSetupPose();
}

void Skeleton::SetToSetupPose()
{
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetSkin(const Skin* newSkin)
{
    if (newSkin == skin) return;
    if (newSkin != nullptr) {
        if (skin != nullptr) {
            for (Slot& slot : slots) {
                if (slot.attachment == nullptr) continue;
                // The match is by name alone, whichever skin the shown attachment came from; a
                // slot with no match keeps what it shows.
                Attachment* replacement = newSkin->GetAttachment(slot.data->index, slot.attachment->name);
                if (replacement != nullptr) slot.SetAttachment(replacement);
            }
        } else {
            for (Slot& slot : slots) {
                if (slot.data->attachmentName.empty()) continue;
                Attachment* setup = newSkin->GetAttachment(slot.data->index, slot.data->attachmentName);
                if (setup != nullptr) slot.SetAttachment(setup);
            }
        }
    }
    // Clearing the skin leaves the shown attachments in place and affects only later lookups. The
    // skin is not owned.
    skin = newSkin;
}

bool Skeleton::SetSkinByName(const std::string& name)
{
    const Skin* found = data->FindSkin(name);
    if (found == nullptr) return false;
    SetSkin(found);
    return true;
}

Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const
{
    if (skin != nullptr) {
        if (Attachment* found = skin->GetAttachment(slot, name)) return found;
    }
    return data->defaultSkin == nullptr ? nullptr : data->defaultSkin->GetAttachment(slot, name);
}

void RegionAttachment_ComputeWorldVertices(const RegionAttachment& region, const Bone& bone, float* out, int32_t offset, int32_t stride)
{
    const float* o = region.offset;
    for (int32_t i = 0; i < 4; ++i) {
        const float ox = o[2 * i], oy = o[2 * i + 1];
        out[offset + i * stride] = ox * bone.a + oy * bone.b + bone.worldX;
        out[offset + i * stride + 1] = ox * bone.c + oy * bone.d + bone.worldY;
    }
}

// Without bones, the vertices are x, y pairs in the slot's bone. With them, each point has a count
// followed by that many bone indices, and each index has an x, y, weight triple in the vertices.
void VertexAttachment_ComputeWorldVertices(const VertexAttachment& attachment, const Slot& slot, int32_t start, int32_t count,
    float* out, int32_t offset, int32_t stride)
{
    const int32_t first = start / 2, points = count / 2;
    if (attachment.bones.empty()) {
        const Bone& bone = *slot.bone;
        for (int32_t p = 0; p < points; ++p) {
            const float vx = attachment.vertices[size_t(2 * (first + p))], vy = attachment.vertices[size_t(2 * (first + p) + 1)];
            out[offset + p * stride] = vx * bone.a + vy * bone.b + bone.worldX;
            out[offset + p * stride + 1] = vx * bone.c + vy * bone.d + bone.worldY;
        }
        return;
    }
    // Counts differ from point to point, so earlier points must be walked over. With bones {2, 0,
    // 1, 1, 3} and first 1, v becomes 3 and weights 2, so reading starts at vertices[6].
    size_t v = 0, weights = 0;
    for (int32_t p = 0; p < first; ++p) {
        const size_t n = size_t(attachment.bones[v]);
        v += n + 1;
        weights += n;
    }
    const std::vector<Bone>& bones = slot.skeleton->bones;
    for (int32_t p = 0; p < points; ++p) {
        float wx = 0, wy = 0;
        const size_t n = size_t(attachment.bones[v++]);
        for (size_t i = 0; i < n; ++i, ++v, ++weights) {
            const Bone& bone = bones[size_t(attachment.bones[v])];
            const float vx = attachment.vertices[3 * weights], vy = attachment.vertices[3 * weights + 1];
            const float weight = attachment.vertices[3 * weights + 2];
            // Each triple is a position in its own bone's space. The sum is not divided by the
            // total weight, so weights are expected to add up to 1.
            wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
            wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
        }
        out[offset + p * stride] = wx;
        out[offset + p * stride + 1] = wy;
    }
}

}  // namespace skel
