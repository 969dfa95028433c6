// The skeleton kit's setup data: bones, slots, skins with their attachments, events, transform
// constraints and animations, as the JSON reader (kit_json.cpp) builds them. One SkeletonData is
// shared, read-only, by every skeleton posed from it.
// Invariants the reader guarantees: every index (bone parent, slot bone, skin slot, mesh triangle
// and weighted bone, clipping end slot, timeline targets, draw-order permutations, event data)
// is in range; a bone's parent comes before it; every number is finite; timeline times never
// decrease.
#pragma once

#include "sprites/skeleton_kit/kit_atlas.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace skel {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    void Set(float red, float green, float blue, float alpha);  // clamped to 0..1
    void Clamp();
    bool operator==(const Color&) const = default;
};

enum class TransformMode : int32_t { Normal, OnlyTranslation, NoRotationOrReflection, NoScale, NoScaleOrReflection };
enum BlendMode : int32_t { BlendMode_Normal = 0, BlendMode_Additive = 1, BlendMode_Multiply = 2, BlendMode_Screen = 3 };

struct BoneData {
    int32_t index = 0;
    std::string name;
    int32_t parent = -1;  // always below index
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    TransformMode transformMode = TransformMode::Normal;
};

struct SlotData {
    int32_t index = 0;
    std::string name;
    int32_t bone = 0;
    Color color;
    bool hasDarkColor = false;
    Color darkColor{0, 0, 0, 1};
    std::string attachmentName;  // empty: no setup attachment
    int32_t blendMode = BlendMode_Normal;
};

enum class AttachmentType : int32_t { Region, Mesh, BoundingBox, Clipping };

// Reference-counted: skins, slots and custom attachment arrays each hold one reference.
struct Attachment {
    explicit Attachment(AttachmentType t, std::string n) : type(t), name(std::move(n)) {}
    virtual ~Attachment() = default;
    AttachmentType type;
    std::string name;
    int32_t references = 1;
};
void Attachment_AddRef(Attachment* attachment);
void Attachment_Release(Attachment* attachment);

struct RegionAttachment : Attachment {
    explicit RegionAttachment(std::string n) : Attachment(AttachmentType::Region, std::move(n)) {}
    std::string path;
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
    Color color;
    const AtlasRegion* region = nullptr;
    float offset[8] = {};  // the four corners in bone space
    float uvs[8] = {};
    void UpdateOffset();
    void SetRegion(const AtlasRegion* atlasRegion);
};

// Vertices: plain (x, y pairs, bones empty) or weighted (per vertex: bone count, then bone index
// into `bones` indices, x, y, weight per bone; `bones` holds the counts and indices).
struct VertexAttachment : Attachment {
    using Attachment::Attachment;
    std::vector<int32_t> bones;
    std::vector<float> vertices;
    int32_t worldVerticesLength = 0;  // 2 × vertex count
};

struct MeshAttachment : VertexAttachment {
    explicit MeshAttachment(std::string n) : VertexAttachment(AttachmentType::Mesh, std::move(n)) {}
    std::string path;
    Color color;
    const AtlasRegion* region = nullptr;
    std::vector<float> regionUVs;  // in the region, 0..1
    std::vector<float> uvs;        // in the page
    std::vector<uint16_t> triangles;
    int32_t hullLength = 0;
    void SetRegion(const AtlasRegion* atlasRegion);
};

struct BoundingBoxAttachment : VertexAttachment {
    explicit BoundingBoxAttachment(std::string n) : VertexAttachment(AttachmentType::BoundingBox, std::move(n)) {}
};

struct ClippingAttachment : VertexAttachment {
    explicit ClippingAttachment(std::string n) : VertexAttachment(AttachmentType::Clipping, std::move(n)) {}
    int32_t endSlot = -1;  // -1: clips to the end of the draw order
};

struct Skin {
    explicit Skin(std::string n) : name(std::move(n)) {}
    ~Skin();
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;
    std::string name;
    std::map<std::pair<int32_t, std::string>, Attachment*> attachments;  // (slot, name), one reference each
    std::vector<int32_t> bones;
    std::vector<int32_t> constraints;
    void SetAttachment(int32_t slot, const std::string& attachmentName, Attachment* attachment);  // takes a reference
    Attachment* GetAttachment(int32_t slot, const std::string& attachmentName) const;
    void AddSkin(const Skin& other);
};

struct EventData {
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

struct TransformConstraintData {
    std::string name;
    std::vector<int32_t> bones;
    int32_t target = 0;
    float mixRotate = 1, mixX = 1, mixY = 1;
    float offsetRotation = 0, offsetX = 0, offsetY = 0;
};

// Curves between one key and the next.
enum class CurveType : uint8_t { Linear, Stepped, Bezier };
struct Curve {
    CurveType type = CurveType::Linear;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
    float Percent(float t) const;  // t in 0..1
};

enum class TimelineType : uint8_t {
    Rotate, Translate, Scale, Shear, Attachment, Color, DarkColor, DrawOrder, Event, TransformMix
};

struct Event {
    const EventData* data = nullptr;
    float time = 0;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// One timeline: `times` ascending; `values` holds `width` numbers per key; curves per key.
struct Timeline {
    TimelineType type = TimelineType::Rotate;
    int32_t target = 0;  // bone, slot or constraint index
    int32_t width = 0;
    std::vector<float> times;
    std::vector<float> values;
    std::vector<Curve> curves;
    std::vector<std::string> names;                 // attachment keys ("" clears)
    std::vector<std::vector<int32_t>> drawOrders;   // draw-order keys (empty: setup order)
    std::vector<Event> events;                      // event keys
};

struct Animation {
    std::string name;
    float duration = 0;
    std::vector<Timeline> timelines;
};

struct SkeletonData {
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<std::unique_ptr<Skin>> skins;
    Skin* defaultSkin = nullptr;
    std::vector<EventData> events;
    std::vector<TransformConstraintData> transformConstraints;
    std::vector<Animation> animations;
    int32_t FindBone(const std::string& name) const;
    int32_t FindSlot(const std::string& name) const;
    Skin* FindSkin(const std::string& name) const;
    const Animation* FindAnimation(const std::string& name) const;
};

}  // namespace skel
