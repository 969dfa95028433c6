// The setup data's own operations: colours, attachment references and placement, skins and
// curves. Everything here works on data the reader has already checked.
#include "sprites/skeleton_kit/kit_data.h"

#include <algorithm>
#include <cmath>

namespace skel {
namespace {

// Turns setup data into what posing and drawing use: corner offsets, page texture coordinates,
// skin contents and curve fractions. A region attachment needs SetRegion before UpdateOffset,
// which reads the region's trimmed size, and UpdateOffset again after a placement change.
// Attachments are shared through a reference count that starts at one; skins give up their
// references when destroyed, and the last release deletes the attachment. The lookups scan in
// order and return the first match.
constexpr float DegreesToRadians = 3.14159265358979323846f / 180.0f;

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

}  // namespace

void Color::Set(float red, float green, float blue, float alpha)
{
    r = red;
    g = green;
    b = blue;
    a = alpha;
    Clamp();
}

void Color::Clamp()
{
    r = Clamp01(r);
    g = Clamp01(g);
    b = Clamp01(b);
    a = Clamp01(a);
}

void Attachment_AddRef(Attachment* attachment)
{
    if (attachment != nullptr) ++attachment->references;
}

// The caller must not use the pointer afterwards unless it holds another reference. The count is a
// plain integer, so threads must not change it at the same time.
void Attachment_Release(Attachment* attachment)
{
    if (attachment != nullptr && --attachment->references == 0) delete attachment;
}

// The four corners (bottom left, top left, top right, bottom right) in the bone's space, from
// the attachment's placement and the region's trimmed rectangle.
void RegionAttachment::UpdateOffset()
{
    float regionScaleX = 1, regionScaleY = 1, left = 0, bottom = 0, w = width, h = height;
    if (region != nullptr && region->originalWidth > 0 && region->originalHeight > 0) {
        // Units per pixel of the untrimmed image. With width 100, originalWidth 50 and scaleX 1
        // this is 2; an offsetX of 5 and a region width of 40 then give left -40 and w 80.
        regionScaleX = width / float(region->originalWidth) * scaleX;
        regionScaleY = height / float(region->originalHeight) * scaleY;
        left = -width / 2 * scaleX + float(region->offsetX) * regionScaleX;
        bottom = -height / 2 * scaleY + float(region->offsetY) * regionScaleY;
        w = float(region->width) * regionScaleX;
        h = float(region->height) * regionScaleY;
    } else {
        // Without a region or its original size, the full rectangle is centred on the placement
        // point.
        left = -width / 2 * scaleX;
        bottom = -height / 2 * scaleY;
        w = width * scaleX;
        h = height * scaleY;
    }
    const float right = left + w, top = bottom + h;
    const float radians = rotation * DegreesToRadians;
    const float c = std::cos(radians), s = std::sin(radians);
    const float corners[8] = {left, bottom, left, top, right, top, right, bottom};
    for (int i = 0; i < 8; i += 2) {
        // Rotation comes first and the move by x, y last, so the attachment turns about its own
        // placement point.
        offset[i] = corners[i] * c - corners[i + 1] * s + x;
        offset[i + 1] = corners[i] * s + corners[i + 1] * c + y;
    }
}

void RegionAttachment::SetRegion(const AtlasRegion* atlasRegion)
{
    region = atlasRegion;
    if (region == nullptr) return;
    // The corners follow the order of offset. For a turned region the same page corners are taken
    // one step further round, so the image appears upright. A null region leaves the old uvs in
    // place.
    if (region->degrees == 90) {
        const float corners[8] = {region->u2, region->v2, region->u, region->v2, region->u, region->v, region->u2, region->v};
        std::copy(corners, corners + 8, uvs);
    } else {
        const float corners[8] = {region->u, region->v2, region->u, region->v, region->u2, region->v, region->u2, region->v2};
        std::copy(corners, corners + 8, uvs);
    }
}

void MeshAttachment::SetRegion(const AtlasRegion* atlasRegion)
{
    region = atlasRegion;
    // Sized before the null check, so uvs matches regionUVs even without a region, with zeros.
    uvs.assign(regionUVs.size(), 0);
    if (region == nullptr) return;
    const float width = region->u2 - region->u, height = region->v2 - region->v;
    for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        if (region->degrees == 90) {
            // For a turned region the axes swap and one is reversed: the region's (0,0) lands at
            // (u, v2), as the top left corner does in RegionAttachment.
            uvs[i] = region->u + regionUVs[i + 1] * width;
            uvs[i + 1] = region->v + (1 - regionUVs[i]) * height;
        } else {
            uvs[i] = region->u + regionUVs[i] * width;
            uvs[i + 1] = region->v + regionUVs[i + 1] * height;
        }
    }
}

Skin::~Skin()
{
    for (auto& [key, attachment] : attachments) Attachment_Release(attachment);
}

void Skin::SetAttachment(int32_t slot, const std::string& attachmentName, Attachment* attachment)
{
    // The caller's reference passes to the map, so no count is added here. If the key exists, the
    // old attachment is released first; setting the same pointer again is fine, since the caller's
    // own reference keeps it alive.
    auto [it, inserted] = attachments.try_emplace({slot, attachmentName}, attachment);
    if (!inserted) {
        Attachment_Release(it->second);
        it->second = attachment;
    }
}

// The pointer is borrowed: a caller that keeps it must add a reference.
Attachment* Skin::GetAttachment(int32_t slot, const std::string& attachmentName) const
{
    const auto it = attachments.find({slot, attachmentName});
    return it == attachments.end() ? nullptr : it->second;
}

void Skin::AddSkin(const Skin& other)
{
    for (int32_t bone : other.bones) {
        if (std::find(bones.begin(), bones.end(), bone) == bones.end()) bones.push_back(bone);
    }
    for (int32_t constraint : other.constraints) {
        if (std::find(constraints.begin(), constraints.end(), constraint) == constraints.end()) constraints.push_back(constraint);
    }
    for (const auto& [key, attachment] : other.attachments) {
        // SetAttachment takes over a reference, and the other skin keeps its own, so one is added
        // first. Entries with the same slot and name are replaced.
        Attachment_AddRef(attachment);
        SetAttachment(key.first, key.second, attachment);
    }
}

// The bezier's y at the x equal to t, found by halving: x(u) rises monotonically for control
// points inside 0..1, which the reader guarantees for x.
float Curve::Percent(float t) const
{
    // A stepped curve holds the earlier key's value until the next key is reached.
    if (type == CurveType::Stepped) return 0;
    if (type == CurveType::Linear) return t;
    float low = 0, high = 1, u = t;
    // Each round halves the interval, so 24 rounds narrow u to about 6e-8, close to the precision
    // of a float.
    for (int i = 0; i < 24; ++i) {
        u = (low + high) / 2;
        const float v = 1 - u;
        const float x = 3 * v * v * u * cx1 + 3 * v * u * u * cx2 + u * u * u;
        if (x < t) low = u; else high = u;
    }
    const float v = 1 - u;
    // Nothing here limits cy1 and cy2, so values outside 0..1 can carry the result past either
    // key.
    return 3 * v * v * u * cy1 + 3 * v * u * u * cy2 + u * u * u;
}

int32_t SkeletonData::FindBone(const std::string& name) const
{
    for (const BoneData& bone : bones) {
        if (bone.name == name) return bone.index;
    }
    return -1;
}

int32_t SkeletonData::FindSlot(const std::string& name) const
{
    for (const SlotData& slot : slots) {
        if (slot.name == name) return slot.index;
    }
    return -1;
}

// The skin stays owned by this data and must not be deleted by the caller.
Skin* SkeletonData::FindSkin(const std::string& name) const
{
    for (const std::unique_ptr<Skin>& skin : skins) {
        if (skin->name == name) return skin.get();
    }
    return nullptr;
}

// Points into the animations vector, so adding or removing animations can invalidate it.
const Animation* SkeletonData::FindAnimation(const std::string& name) const
{
    for (const Animation& animation : animations) {
        if (animation.name == name) return &animation;
    }
    return nullptr;
}

}  // namespace skel
