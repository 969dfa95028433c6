// The skeleton JSON reader over json-c. json-c takes NaN, Infinity and numbers past the double
// range as numbers and reads "12abc" as 12 through its lenient getters, so every value's JSON
// type is checked first and every number for finiteness and its range; a fault is thrown as a
// text naming where it lies and turned into the reader's error at the top.
#include "sprites/skeleton_kit/kit_json.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace skel {
namespace {

// Used for angles and lengths as well as positions: rotation, shear and bone length share this
// bound with x and y.
constexpr float MaxCoordinate = 1e6f;
constexpr float MaxScale = 1e4f;
constexpr float MaxTime = 1e5f;
// Nesting deeper than this makes the tokener report an error, so a text of endless brackets cannot
// grow the parse without limit.
constexpr int JsonDepth = 64;

// Thrown by Fail from any depth of the reader and caught in SkeletonJson_ReadSkeletonData, which
// copies the text to reader->error.
struct Fault {
    std::string text;
};

// Being noreturn, it lets a function that must return a value end in Fail, as ConstraintNamed and
// ReadAttachment do.
[[noreturn]] void Fail(const std::string& where, const char* what) { throw Fault{where + ": " + what}; }

// Builds the dotted path used in fault texts: At("slots[2]", "color") gives "slots[2].color",
// while an empty where, as at the root, gives just "color".
std::string At(const std::string& where, const std::string& key) { return where.empty() ? key : where + "." + key; }

// json-c stands for a JSON null with a null pointer, so a member written as null looks the same
// here as one that is absent. Callers therefore take their fallback, or report it missing, in both
// cases.
json_object* Member(json_object* object, const char* key)
{
    json_object* member = nullptr;
    return json_object_object_get_ex(object, key, &member) ? member : nullptr;
}

// Absence is not a fault here: the result is null and the caller decides whether to use a default
// or to fail. Only a member that is present with the wrong type throws.
json_object* Typed(json_object* object, const char* key, json_type type, const std::string& where, const char* what)
{
    json_object* member = Member(object, key);
    if (member != nullptr && !json_object_is_type(member, type)) Fail(At(where, key), what);
    return member;
}

json_object* ObjectOf(json_object* object, const char* key, const std::string& where)
{
    return Typed(object, key, json_type_object, where, "is not an object");
}

json_object* ArrayOf(json_object* object, const char* key, const std::string& where)
{
    return Typed(object, key, json_type_array, where, "is not an array");
}

// The one gate for numbers: Float, IntValue, Numbers and the curve points all pass through it.
// Both bounds are inclusive.
double NumberValue(json_object* value, const std::string& where, double low, double high)
{
    // json-c gives 1 the int type and 1.0 the double type, so both are accepted. This must come
    // before the getter, which would also convert strings and booleans.
    if (!json_object_is_type(value, json_type_double) && !json_object_is_type(value, json_type_int)) Fail(where, "is not a number");
    const double number = json_object_get_double(value);
    // Has to come before the range test: NaN compares false with both bounds and would slip
    // through it.
    if (!std::isfinite(number)) Fail(where, "is not a finite number");
    if (number < low || number > high) Fail(where, "is out of range");
    return number;
}

// The fallback is returned as it is, without a range check. The value is checked as a double
// first, so the narrowing to float happens only once it is known to fit.
float Float(json_object* object, const char* key, float fallback, float low, float high, const std::string& where)
{
    json_object* member = Member(object, key);
    return member == nullptr ? fallback : float(NumberValue(member, At(where, key), low, high));
}

int32_t IntValue(json_object* value, const std::string& where, int32_t low, int32_t high)
{
    // The int32_t bounds convert to double exactly, so a value that passes is within int32_t and
    // the cast at the end cannot overflow.
    const double number = NumberValue(value, where, low, high);
    // The test is on the value and not on how it is written: 3.0 is taken as 3, while 3.5 is
    // refused.
    if (number != std::floor(number)) Fail(where, "is not a whole number");
    return int32_t(number);
}

int32_t Int(json_object* object, const char* key, int32_t fallback, int32_t low, int32_t high, const std::string& where)
{
    json_object* member = Member(object, key);
    return member == nullptr ? fallback : IntValue(member, At(where, key), low, high);
}

// An empty string that is present counts as given; only an absent or null member leads to the
// fallback or, when required, to the fault.
std::string String(json_object* object, const char* key, const std::string& where, bool required, const std::string& fallback = {})
{
    json_object* member = Typed(object, key, json_type_string, where, "is not a string");
    if (member == nullptr) {
        if (required) Fail(At(where, key), "is missing");
        return fallback;
    }
    // The length comes from json-c instead of a search for the terminator, so a string holding an
    // escaped NUL is kept whole.
    return std::string(json_object_get_string(member), size_t(json_object_get_string_len(member)));
}

// "rrggbbaa", or "rrggbb" for a colour without alpha.
Color ColorOf(json_object* object, const char* key, Color fallback, bool alpha, const std::string& where)
{
    json_object* member = Typed(object, key, json_type_string, where, "is not a colour text");
    if (member == nullptr) return fallback;
    const char* text = json_object_get_string(member);
    const size_t digits = alpha ? 8 : 6;
    // The exact length is settled first because the loop below indexes the text by digit pairs
    // without looking for its end. A colour with alpha must have eight digits, one without exactly
    // six.
    if (size_t(json_object_get_string_len(member)) != digits) Fail(At(where, key), "is not a colour of hexadecimal digits");
    // Alpha starts at 1 because a six-digit colour fills only the first three channels.
    float channels[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < digits / 2; ++i) {
        int value = 0;
        for (size_t j = 0; j < 2; ++j) {
            const char c = text[2 * i + j];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) Fail(At(where, key), "is not a colour of hexadecimal digits");
            // Two hexadecimal digits make one channel: "80" gives 8 * 16 + 0 = 128, stored as 128
            // / 255, about 0.502.
            value = value * 16 + digit;
        }
        channels[i] = float(value) / 255.0f;
    }
    return {channels[0], channels[1], channels[2], channels[3]};
}

// A null array counts as empty, so loops over an optional array need no test of their own and
// simply run zero times.
size_t Length(json_object* array) { return array == nullptr ? 0 : json_object_array_length(array); }

// Fills the caller's SkeletonData in place, part by part, resolving names to indices as it goes. A
// fault leaves that data half filled, so the caller must throw it away.
class Reader {
public:
    Reader(const Atlas* atlas, SkeletonData& data) : atlas_(atlas), data_(data) {}

    // The order is fixed by the lookups: slots and constraints name bones, skins name bones, slots
    // and constraints, and animations name all of those but skins, plus events. Each part must be
    // complete before a later one searches it. The parts are optional; an absent one stays empty.
    void Read(json_object* root)
    {
        if (!json_object_is_type(root, json_type_object)) Fail("skeleton", "is not an object");
        ReadBones(ArrayOf(root, "bones", ""));
        ReadSlots(ArrayOf(root, "slots", ""));
        ReadTransforms(ArrayOf(root, "transform", ""));
        ReadSkins(ArrayOf(root, "skins", ""));
        ReadEvents(ObjectOf(root, "events", ""));
        ReadAnimations(ObjectOf(root, "animations", ""));
    }

private:
    // Searches only the bones read so far. While ReadBones runs that means the earlier ones, which
    // is what makes a child listed before its parent fail.
    int32_t BoneNamed(const std::string& name, const std::string& where) const
    {
        const int32_t index = data_.FindBone(name);
        if (index < 0) Fail(where, "names no bone");
        return index;
    }

    int32_t SlotNamed(const std::string& name, const std::string& where) const
    {
        const int32_t index = data_.FindSlot(name);
        if (index < 0) Fail(where, "names no slot");
        return index;
    }

    void ReadBones(json_object* bones)
    {
        for (size_t i = 0; i < Length(bones); ++i) {
            json_object* item = json_object_array_get_idx(bones, i);
            const std::string where = "bones[" + std::to_string(i) + "]";
            if (!json_object_is_type(item, json_type_object)) Fail(where, "is not an object");
            BoneData bone;
            // One bone is pushed for each array item, so this index equals the bone's position in
            // data_.bones, the number that slots, weights and timelines refer to.
            bone.index = int32_t(i);
            bone.name = String(item, "name", where, true);
            if (data_.FindBone(bone.name) >= 0) Fail(where, "repeats a bone name");
            // A parent must come before its child, so world transforms run in one pass and cannot loop.
            if (Member(item, "parent") != nullptr) bone.parent = BoneNamed(String(item, "parent", where, true), At(where, "parent"));
            // Length may not be negative, unlike the position, angle and scale fields below, whose
            // ranges reach equally far below zero. A negative scale is a valid mirror.
            bone.length = Float(item, "length", 0, 0, MaxCoordinate, where);
            bone.x = Float(item, "x", 0, -MaxCoordinate, MaxCoordinate, where);
            bone.y = Float(item, "y", 0, -MaxCoordinate, MaxCoordinate, where);
            bone.rotation = Float(item, "rotation", 0, -MaxCoordinate, MaxCoordinate, where);
            bone.scaleX = Float(item, "scaleX", 1, -MaxScale, MaxScale, where);
            bone.scaleY = Float(item, "scaleY", 1, -MaxScale, MaxScale, where);
            bone.shearX = Float(item, "shearX", 0, -MaxCoordinate, MaxCoordinate, where);
            bone.shearY = Float(item, "shearY", 0, -MaxCoordinate, MaxCoordinate, where);
            const std::string mode = String(item, "transform", where, false, "normal");
            // The position in this list is cast straight to TransformMode, so the names must stay
            // in the enum's order; "noScale", for example, becomes the value 3.
            static const char* const modes[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale", "noScaleOrReflection"};
            const auto found = std::find_if(std::begin(modes), std::end(modes), [&](const char* m) { return mode == m; });
            if (found == std::end(modes)) Fail(At(where, "transform"), "is not a transform mode");
            bone.transformMode = TransformMode(found - std::begin(modes));
            data_.bones.push_back(std::move(bone));
        }
    }

    void ReadSlots(json_object* slots)
    {
        for (size_t i = 0; i < Length(slots); ++i) {
            json_object* item = json_object_array_get_idx(slots, i);
            const std::string where = "slots[" + std::to_string(i) + "]";
            if (!json_object_is_type(item, json_type_object)) Fail(where, "is not an object");
            SlotData slot;
            slot.index = int32_t(i);
            slot.name = String(item, "name", where, true);
            // Names must be unique because skins, animations and draw orders refer to slots by
            // name alone.
            if (data_.FindSlot(slot.name) >= 0) Fail(where, "repeats a slot name");
            slot.bone = BoneNamed(String(item, "bone", where, true), At(where, "bone"));
            slot.color = ColorOf(item, "color", Color{}, true, where);
            // Presence is recorded apart from the colour because the fallback black could also be
            // a colour the text really asks for.
            slot.hasDarkColor = Member(item, "dark") != nullptr;
            slot.darkColor = ColorOf(item, "dark", Color{0, 0, 0, 1}, false, where);
            slot.attachmentName = String(item, "attachment", where, false);
            slot.blendMode = Int(item, "blend", 0, 0, 3, where);
            data_.slots.push_back(std::move(slot));
        }
    }

    void ReadTransforms(json_object* constraints)
    {
        for (size_t i = 0; i < Length(constraints); ++i) {
            json_object* item = json_object_array_get_idx(constraints, i);
            const std::string where = "transform[" + std::to_string(i) + "]";
            if (!json_object_is_type(item, json_type_object)) Fail(where, "is not an object");
            TransformConstraintData constraint;
            constraint.name = String(item, "name", where, true);
            json_object* bones = ArrayOf(item, "bones", where);
            // The bones are stored as indices in the order listed. A fault names the exact entry,
            // such as "transform[0].bones[2]".
            for (size_t b = 0; b < Length(bones); ++b) {
                json_object* name = json_object_array_get_idx(bones, b);
                const std::string at = At(where, "bones[" + std::to_string(b) + "]");
                if (!json_object_is_type(name, json_type_string)) Fail(at, "is not a string");
                constraint.bones.push_back(BoneNamed(json_object_get_string(name), at));
            }
            constraint.target = BoneNamed(String(item, "target", where, true), At(where, "target"));
            constraint.mixRotate = Float(item, "mixRotate", 1, 0, 1, where);
            constraint.mixX = Float(item, "mixX", 1, 0, 1, where);
            constraint.mixY = Float(item, "mixY", 1, 0, 1, where);
            constraint.offsetRotation = Float(item, "rotation", 0, -MaxCoordinate, MaxCoordinate, where);
            constraint.offsetX = Float(item, "x", 0, -MaxCoordinate, MaxCoordinate, where);
            constraint.offsetY = Float(item, "y", 0, -MaxCoordinate, MaxCoordinate, where);
            data_.transformConstraints.push_back(std::move(constraint));
        }
    }

    // Returns the first constraint with this name. The result is a position in
    // data_.transformConstraints, and both skins and TransformMix timelines store it.
    int32_t ConstraintNamed(const std::string& name, const std::string& where) const
    {
        for (size_t i = 0; i < data_.transformConstraints.size(); ++i) {
            if (data_.transformConstraints[i].name == name) return int32_t(i);
        }
        Fail(where, "names no transform constraint");
    }

    std::vector<float> Numbers(json_object* array, const std::string& where, float low, float high, size_t limit)
    {
        // Tested before the vector is made, so an oversized array costs neither the allocation nor
        // the conversion of its numbers.
        if (Length(array) > limit) Fail(where, "has too many numbers");
        std::vector<float> numbers(Length(array));
        for (size_t i = 0; i < numbers.size(); ++i) {
            numbers[i] = float(NumberValue(json_object_array_get_idx(array, i), where + "[" + std::to_string(i) + "]", low, high));
        }
        return numbers;
    }

    // Plain x, y pairs when there are 2 × count numbers; otherwise weighted vertices, each a bone
    // count followed by that many (bone, x, y, weight) groups, which must use every number.
    void Vertices(json_object* item, VertexAttachment& attachment, int32_t count, const std::string& where)
    {
        json_object* array = ArrayOf(item, "vertices", where);
        if (array == nullptr) Fail(At(where, "vertices"), "is missing");
        const std::vector<float> numbers =
            Numbers(array, At(where, "vertices"), -MaxCoordinate, MaxCoordinate, size_t(MaxAttachmentVertices) * 64);
        // Counts coordinates, not vertices: 4 vertices give 8. It is the same for plain and
        // weighted vertices, however many numbers the weighted form takes.
        attachment.worldVerticesLength = count * 2;
        // The length alone tells the two forms apart without doubt: a weighted vertex takes at
        // least five numbers, a count and one group of four, so weighted data for count vertices
        // has at least 5 * count numbers and cannot be mistaken for 2 * count. Plain vertices
        // leave attachment.bones untouched.
        if (numbers.size() == size_t(count) * 2) {
            attachment.vertices = numbers;
            return;
        }
        size_t at = 0;
        for (int32_t v = 0; v < count; ++v) {
            if (at >= numbers.size()) Fail(At(where, "vertices"), "end before their vertex count");
            // Example of one weighted vertex: 2, 0, 10, 5, 0.25, 3, -4, 5, 0.75. The count 2 is
            // read here; bones then receives 2, 0, 3 and vertices receives 10, 5, 0.25, -4, 5,
            // 0.75, nine numbers in all.
            const float bones = numbers[at++];
            // The numbers arrive as floats, so a count must be shown to be whole and between 1 and
            // the number of bones before it is cast and used as a loop limit.
            if (bones != std::floor(bones) || bones < 1 || bones > float(data_.bones.size())) Fail(At(where, "vertices"), "hold a bad bone count");
            // The bone count is stored in the same list, in front of its bone indices, so whoever
            // walks the list knows how many entries belong to each vertex.
            attachment.bones.push_back(int32_t(bones));
            for (int32_t b = 0; b < int32_t(bones); ++b) {
                // The subtraction cannot wrap: at moves by one only after the check that a number
                // is left, and by four only after this check, so it stays at or below the size.
                if (numbers.size() - at < 4) Fail(At(where, "vertices"), "end inside a weighted vertex");
                const float bone = numbers[at];
                // A bone index runs from 0 to one less than the number of bones, while the bone
                // count above runs from 1 to that number itself.
                if (bone != std::floor(bone) || bone < 0 || bone >= float(data_.bones.size())) Fail(At(where, "vertices"), "name a bone past the bones");
                attachment.bones.push_back(int32_t(bone));
                attachment.vertices.insert(attachment.vertices.end(), {numbers[at + 1], numbers[at + 2], numbers[at + 3]});
                at += 4;
            }
        }
        // Numbers left over mean the vertex count and the data disagree, which would otherwise go
        // unnoticed.
        if (at != numbers.size()) Fail(At(where, "vertices"), "do not match the vertex count");
    }

    const AtlasRegion* Region(const std::string& path, const std::string& where) const
    {
        // Without an atlas no region can be found, so a skeleton with any region or mesh
        // attachment fails, while one with only bounding boxes and clipping polygons still reads.
        const AtlasRegion* region = atlas_ == nullptr ? nullptr : Atlas_FindRegion(*atlas_, path);
        if (region == nullptr) Fail(where, "names a region the atlas lacks");
        return region;
    }

    // Returns a raw pointer whose ownership passes to the caller. Until the final release a
    // unique_ptr holds the attachment, so a fault part way through frees it.
    Attachment* ReadAttachment(json_object* item, const std::string& name, const std::string& where)
    {
        if (!json_object_is_type(item, json_type_object)) Fail(where, "is not an object");
        const std::string type = String(item, "type", where, false, "region");
        if (type == "region") {
            auto region = std::make_unique<RegionAttachment>(name);
            // An attachment without a path uses its own name to look up the atlas region.
            region->path = String(item, "path", where, false, name);
            region->x = Float(item, "x", 0, -MaxCoordinate, MaxCoordinate, where);
            region->y = Float(item, "y", 0, -MaxCoordinate, MaxCoordinate, where);
            region->scaleX = Float(item, "scaleX", 1, -MaxScale, MaxScale, where);
            region->scaleY = Float(item, "scaleY", 1, -MaxScale, MaxScale, where);
            region->rotation = Float(item, "rotation", 0, -MaxCoordinate, MaxCoordinate, where);
            region->width = Float(item, "width", 32, 0, MaxCoordinate, where);
            region->height = Float(item, "height", 32, 0, MaxCoordinate, where);
            region->color = ColorOf(item, "color", Color{}, true, where);
            region->SetRegion(Region(region->path, At(where, "path")));
            // Comes last, after the placement, the size and the region have been set.
            region->UpdateOffset();
            return region.release();
        }
        if (type == "mesh") {
            auto mesh = std::make_unique<MeshAttachment>(name);
            mesh->path = String(item, "path", where, false, name);
            mesh->color = ColorOf(item, "color", Color{}, true, where);
            json_object* uvs = ArrayOf(item, "uvs", where);
            mesh->regionUVs = Numbers(uvs, At(where, "uvs"), 0, 1, size_t(MaxAttachmentVertices) * 2);
            // Six numbers are three u, v pairs, the least that can form a triangle; an odd amount
            // would leave a u without its v.
            if (mesh->regionUVs.size() < 6 || mesh->regionUVs.size() % 2 != 0) Fail(At(where, "uvs"), "are not three or more pairs");
            // The uvs fix the vertex count, and the vertices, the triangle indices and the hull
            // are all checked against it.
            const int32_t count = int32_t(mesh->regionUVs.size() / 2);
            Vertices(item, *mesh, count, where);
            json_object* triangles = ArrayOf(item, "triangles", where);
            // An absent triangles array has length 0 and so is refused along with an empty one.
            // The upper limit allows two triangles per vertex at the largest vertex count.
            if (Length(triangles) == 0 || Length(triangles) % 3 != 0 || Length(triangles) > size_t(MaxAttachmentVertices) * 6) {
                Fail(At(where, "triangles"), "are not a whole number of triangles");
            }
            for (size_t t = 0; t < Length(triangles); ++t) {
                // An index may not exceed count - 1, so each triangle corner points at a vertex
                // and a uv pair that exist.
                mesh->triangles.push_back(uint16_t(IntValue(json_object_array_get_idx(triangles, t), At(where, "triangles"), 0, count - 1)));
            }
            // The text counts hull vertices and the attachment counts coordinates: a hull of 4 is
            // stored as 8. With at most count vertices allowed, the result stays within
            // worldVerticesLength.
            mesh->hullLength = Int(item, "hull", 0, 0, count, where) * 2;
            mesh->SetRegion(Region(mesh->path, At(where, "path")));
            return mesh.release();
        }
        if (type == "boundingbox" || type == "clipping") {
            std::unique_ptr<VertexAttachment> polygon;
            if (type == "clipping") {
                auto clipping = std::make_unique<ClippingAttachment>(name);
                // When "end" is absent, endSlot keeps the value the attachment was constructed
                // with.
                if (Member(item, "end") != nullptr) clipping->endSlot = SlotNamed(String(item, "end", where, true), At(where, "end"));
                polygon = std::move(clipping);
            } else {
                polygon = std::make_unique<BoundingBoxAttachment>(name);
            }
            // A fallback skips the range check, so -1 can come back only when the member is
            // absent; a written -1 is already refused as below 3. The test that follows can thus
            // report it as missing.
            const int32_t count = Int(item, "vertexCount", -1, 3, type == "clipping" ? MaxClippingVertices : MaxAttachmentVertices, where);
            if (count < 0) Fail(At(where, "vertexCount"), "is missing");
            Vertices(item, *polygon, count, where);
            return polygon.release();
        }
        Fail(At(where, "type"), "is not an attachment type");
    }

    void ReadSkins(json_object* skins)
    {
        for (size_t i = 0; i < Length(skins); ++i) {
            json_object* item = json_object_array_get_idx(skins, i);
            const std::string where = "skins[" + std::to_string(i) + "]";
            if (!json_object_is_type(item, json_type_object)) Fail(where, "is not an object");
            const std::string name = String(item, "name", where, true);
            if (data_.FindSkin(name) != nullptr) Fail(where, "repeats a skin name");
            // The skin is stored before it is filled, so its attachments belong to the skeleton
            // data from the start and are freed with it after a fault. The reference below points
            // at the heap object, not at the vector's element.
            data_.skins.push_back(std::make_unique<Skin>(name));
            Skin& skin = *data_.skins.back();
            json_object* bones = ArrayOf(item, "bones", where);
            for (size_t b = 0; b < Length(bones); ++b) {
                json_object* bone = json_object_array_get_idx(bones, b);
                if (!json_object_is_type(bone, json_type_string)) Fail(At(where, "bones"), "holds a non-string");
                skin.bones.push_back(BoneNamed(json_object_get_string(bone), At(where, "bones")));
            }
            json_object* constraints = ArrayOf(item, "transform", where);
            for (size_t c = 0; c < Length(constraints); ++c) {
                json_object* constraint = json_object_array_get_idx(constraints, c);
                if (!json_object_is_type(constraint, json_type_string)) Fail(At(where, "transform"), "holds a non-string");
                skin.constraints.push_back(ConstraintNamed(json_object_get_string(constraint), At(where, "transform")));
            }
            json_object* slots = ObjectOf(item, "attachments", where);
            // A skin may list only bones or constraints, or nothing beyond its name.
            if (slots == nullptr) continue;
            json_object_object_foreach(slots, slotName, slotMap)
            {
                const std::string slotWhere = At(where, std::string("attachments.") + slotName);
                const int32_t slot = SlotNamed(slotName, slotWhere);
                if (!json_object_is_type(slotMap, json_type_object)) Fail(slotWhere, "is not an object");
                json_object_object_foreach(slotMap, attachmentName, attachment)
                {
                    // The new attachment goes straight from ReadAttachment to the skin, with no
                    // step in between that could throw and lose it.
                    skin.SetAttachment(slot, attachmentName, ReadAttachment(attachment, attachmentName, At(slotWhere, attachmentName)));
                }
            }
        }
        // Looked up once all skins are in; it is null when no skin is called "default".
        data_.defaultSkin = data_.FindSkin("default");
    }

    void ReadEvents(json_object* events)
    {
        if (events == nullptr) return;
        json_object_object_foreach(events, name, item)
        {
            const std::string where = std::string("events.") + name;
            if (!json_object_is_type(item, json_type_object)) Fail(where, "is not an object");
            EventData event;
            event.name = name;
            event.intValue = Int(item, "int", 0, INT32_MIN, INT32_MAX, where);
            // The bound lies just under the largest float, about 3.4e38, so the cast from double
            // cannot become infinite.
            event.floatValue = Float(item, "float", 0, -3.0e38f, 3.0e38f, where);
            event.stringValue = String(item, "string", where, false);
            data_.events.push_back(std::move(event));
        }
    }

    // The keys' times, rising, and their curves; each key's values through `values`.
    template <typename ValuesOf>
    void Keys(json_object* keys, Timeline& timeline, const std::string& where, ValuesOf values)
    {
        if (!json_object_is_type(keys, json_type_array)) Fail(where, "is not an array");
        // Times start from 0 and may repeat but not fall: 0, 0.5, 0.5 passes and 0, 0.5, 0.4
        // fails. This also leaves the latest time at the end of the list, where Add looks for it.
        float last = 0;
        for (size_t k = 0; k < Length(keys); ++k) {
            json_object* key = json_object_array_get_idx(keys, k);
            const std::string at = where + "[" + std::to_string(k) + "]";
            if (!json_object_is_type(key, json_type_object)) Fail(at, "is not an object");
            const float time = Float(key, "time", 0, 0, MaxTime, at);
            if (time < last) Fail(At(at, "time"), "goes back in time");
            last = time;
            // The time is stored before values runs, since the event reader takes its time from
            // the last entry here.
            timeline.times.push_back(time);
            Curve curve;
            // Without a curve the key keeps the type a new Curve starts with. Any text other than
            // "stepped", or an array not of four entries, is a fault and not a silent default.
            json_object* shape = Member(key, "curve");
            if (shape != nullptr) {
                if (json_object_is_type(shape, json_type_string) && std::strcmp(json_object_get_string(shape), "stepped") == 0) {
                    curve.type = CurveType::Stepped;
                } else if (json_object_is_type(shape, json_type_array) && Length(shape) == 4) {
                    curve.type = CurveType::Bezier;
                    // The x of both control points stays within 0 to 1, which keeps the curve's
                    // time from running backwards, so each moment has one value. The y may go
                    // outside that range to overshoot.
                    curve.cx1 = float(NumberValue(json_object_array_get_idx(shape, 0), At(at, "curve"), 0, 1));
                    curve.cy1 = float(NumberValue(json_object_array_get_idx(shape, 1), At(at, "curve"), -10, 10));
                    curve.cx2 = float(NumberValue(json_object_array_get_idx(shape, 2), At(at, "curve"), 0, 1));
                    curve.cy2 = float(NumberValue(json_object_array_get_idx(shape, 3), At(at, "curve"), -10, 10));
                } else {
                    Fail(At(at, "curve"), "is neither \"stepped\" nor four numbers");
                }
            }
            // One curve is added for each key, used or not, so times and curves can be read with
            // the same index.
            timeline.curves.push_back(curve);
            // Called exactly once per key. The callback must append the same amount each time,
            // such as width numbers, so that key k's values start at k * width.
            values(key, at);
        }
    }

    void Add(Animation& animation, Timeline&& timeline)
    {
        // A timeline without keys is dropped; besides being of no use, it has no last time to read
        // below.
        if (timeline.times.empty()) return;
        // Keys guarantees rising times, so the last one is the timeline's latest, and the
        // animation lasts as long as its longest timeline.
        animation.duration = std::max(animation.duration, timeline.times.back());
        animation.timelines.push_back(std::move(timeline));
    }

    void BoneTimelines(Animation& animation, json_object* bones, const std::string& where)
    {
        if (bones == nullptr) return;
        json_object_object_foreach(bones, boneName, kinds)
        {
            const std::string boneWhere = At(where, boneName);
            const int32_t bone = BoneNamed(boneName, boneWhere);
            if (!json_object_is_type(kinds, json_type_object)) Fail(boneWhere, "is not an object");
            json_object_object_foreach(kinds, kind, keys)
            {
                Timeline timeline;
                timeline.target = bone;
                const std::string kindName = kind;
                // The value for an x or y left out of a key: 0 for translate and shear, but 1 for
                // scale, where 0 would collapse the bone.
                float fallback = 0;
                if (kindName == "rotate") {
                    timeline.type = TimelineType::Rotate;
                    timeline.width = 1;
                    // The callback captures timeline by reference and runs only inside Keys, so
                    // moving the timeline into Add afterwards is sound.
                    Keys(keys, timeline, At(boneWhere, kind), [&](json_object* key, const std::string& at) {
                        timeline.values.push_back(Float(key, "value", 0, -MaxCoordinate, MaxCoordinate, at));
                    });
                    Add(animation, std::move(timeline));
                    continue;
                }
                if (kindName == "translate") {
                    timeline.type = TimelineType::Translate;
                } else if (kindName == "scale") {
                    timeline.type = TimelineType::Scale;
                    fallback = 1;
                } else if (kindName == "shear") {
                    timeline.type = TimelineType::Shear;
                } else {
                    Fail(At(boneWhere, kind), "is not a bone timeline");
                }
                timeline.width = 2;
                // Scale has a tighter limit than translation and shear, the same one ReadBones
                // applies to a bone's own scale.
                const float limit = timeline.type == TimelineType::Scale ? MaxScale : MaxCoordinate;
                Keys(keys, timeline, At(boneWhere, kind), [&](json_object* key, const std::string& at) {
                    timeline.values.push_back(Float(key, "x", fallback, -limit, limit, at));
                    timeline.values.push_back(Float(key, "y", fallback, -limit, limit, at));
                });
                Add(animation, std::move(timeline));
            }
        }
    }

    void SlotTimelines(Animation& animation, json_object* slots, const std::string& where)
    {
        if (slots == nullptr) return;
        json_object_object_foreach(slots, slotName, kinds)
        {
            const std::string slotWhere = At(where, slotName);
            const int32_t slot = SlotNamed(slotName, slotWhere);
            if (!json_object_is_type(kinds, json_type_object)) Fail(slotWhere, "is not an object");
            json_object_object_foreach(kinds, kind, keys)
            {
                Timeline timeline;
                timeline.target = slot;
                const std::string kindName = kind;
                if (kindName == "attachment") {
                    timeline.type = TimelineType::Attachment;
                    Keys(keys, timeline, At(slotWhere, kind), [&](json_object* key, const std::string& at) {
                        // A key without a name stores an empty string, so names still has one
                        // entry per key.
                        timeline.names.push_back(String(key, "name", at, false));
                    });
                } else if (kindName == "rgba" || kindName == "dark") {
                    const bool dark = kindName == "dark";
                    timeline.type = dark ? TimelineType::DarkColor : TimelineType::Color;
                    timeline.width = 4;
                    Keys(keys, timeline, At(slotWhere, kind), [&](json_object* key, const std::string& at) {
                        // Colour has no sensible default inside an animation, so unlike most key
                        // values it must be given.
                        if (Member(key, "color") == nullptr) Fail(At(at, "color"), "is missing");
                        const Color c = ColorOf(key, "color", Color{}, !dark, at);
                        // A dark colour has only six digits, yet four numbers are stored, the last
                        // being alpha 1, so both kinds share the width of 4. "ff8000" becomes 1,
                        // about 0.502, 0, 1.
                        timeline.values.insert(timeline.values.end(), {c.r, c.g, c.b, c.a});
                    });
                } else {
                    Fail(At(slotWhere, kind), "is not a slot timeline");
                }
                Add(animation, std::move(timeline));
            }
        }
    }

    // A draw-order key moves the named slots by their offsets and keeps the others in order; the
    // result must be a permutation of the slots.
    std::vector<int32_t> DrawOrder(json_object* offsets, const std::string& where)
    {
        const int32_t slotCount = int32_t(data_.slots.size());
        // order is indexed by draw position and holds slot indices, with -1 marking a place still
        // free. Example with four slots and slot 0 moved by 2: order[2] becomes 0, unchanged
        // collects 1, 2, 3, and filling the free places gives 1, 2, 0, 3.
        std::vector<int32_t> order(size_t(slotCount), -1), unchanged;
        int32_t original = 0;
        for (size_t i = 0; i < Length(offsets); ++i) {
            json_object* item = json_object_array_get_idx(offsets, i);
            const std::string at = where + "[" + std::to_string(i) + "]";
            if (!json_object_is_type(item, json_type_object)) Fail(at, "is not an object");
            const int32_t slot = SlotNamed(String(item, "slot", at, true), At(at, "slot"));
            // Entries must follow the slots' own order. After an entry original stands one past
            // its slot, so naming the same slot twice fails here too.
            if (slot < original) Fail(at, "names its slots out of order");
            while (original != slot) unchanged.push_back(original++);
            // At this point original equals slot, so the offset counts from the slot's own
            // position. Its range of one slot count either way keeps the sum far from overflow.
            const int32_t target = original + Int(item, "offset", 0, -slotCount, slotCount, at);
            // Refuses a target outside the list and one that an earlier entry has already taken.
            if (target < 0 || target >= slotCount || order[size_t(target)] != -1) Fail(At(at, "offset"), "does not make a permutation");
            order[size_t(target)] = original++;
        }
        while (original < slotCount) unchanged.push_back(original++);
        // Filled from the back because unchanged is used as a stack: its last slot goes to the
        // last free place, which keeps the unmoved slots in their original order. Each moved slot
        // takes one place, so the slots left match the places left.
        for (int32_t i = slotCount - 1; i >= 0; --i) {
            if (order[size_t(i)] != -1) continue;
            if (unchanged.empty()) Fail(where, "does not make a permutation");
            order[size_t(i)] = unchanged.back();
            unchanged.pop_back();
        }
        return order;
    }

    void ReadAnimations(json_object* animations)
    {
        if (animations == nullptr) return;
        json_object_object_foreach(animations, name, item)
        {
            const std::string where = std::string("animations.") + name;
            if (!json_object_is_type(item, json_type_object)) Fail(where, "is not an object");
            Animation animation;
            animation.name = name;
            BoneTimelines(animation, ObjectOf(item, "bones", where), At(where, "bones"));
            SlotTimelines(animation, ObjectOf(item, "slots", where), At(where, "slots"));
            // Draw order and events belong to the whole animation, so their timelines set no
            // target.
            if (json_object* keys = ArrayOf(item, "draworder", where)) {
                Timeline timeline;
                timeline.type = TimelineType::DrawOrder;
                Keys(keys, timeline, At(where, "draworder"), [&](json_object* key, const std::string& at) {
                    json_object* offsets = ArrayOf(key, "offsets", at);
                    // A key without offsets stores an empty list, whereas an empty offsets array
                    // goes through DrawOrder and stores the full order 0, 1, 2 and so on.
                    timeline.drawOrders.push_back(offsets == nullptr ? std::vector<int32_t>{} : DrawOrder(offsets, At(at, "offsets")));
                });
                Add(animation, std::move(timeline));
            }
            if (json_object* keys = ArrayOf(item, "events", where)) {
                Timeline timeline;
                timeline.type = TimelineType::Event;
                Keys(keys, timeline, At(where, "events"), [&](json_object* key, const std::string& at) {
                    const std::string eventName = String(key, "name", at, true);
                    const auto found = std::find_if(data_.events.begin(), data_.events.end(), [&](const EventData& e) { return e.name == eventName; });
                    if (found == data_.events.end()) Fail(At(at, "name"), "names no event");
                    Event event;
                    // Points into data_.events, so that vector must not grow or be reordered once
                    // animations are being read; ReadEvents has finished by then.
                    event.data = &*found;
                    event.time = timeline.times.back();
                    // Whatever the key leaves out is taken from the event's own definition, so a
                    // key with only a name repeats the defaults.
                    event.intValue = Int(key, "int", found->intValue, INT32_MIN, INT32_MAX, at);
                    event.floatValue = Float(key, "float", found->floatValue, -3.0e38f, 3.0e38f, at);
                    event.stringValue = String(key, "string", at, false, found->stringValue);
                    timeline.events.push_back(std::move(event));
                });
                Add(animation, std::move(timeline));
            }
            // Here "transform" is an object keyed by constraint name, unlike the root member of
            // the same name, which is an array of definitions.
            if (json_object* constraints = ObjectOf(item, "transform", where)) {
                json_object_object_foreach(constraints, constraintName, keys)
                {
                    Timeline timeline;
                    timeline.type = TimelineType::TransformMix;
                    timeline.width = 3;
                    const std::string at = At(At(where, "transform"), constraintName);
                    timeline.target = ConstraintNamed(constraintName, at);
                    Keys(keys, timeline, at, [&](json_object* key, const std::string& keyAt) {
                        // Three numbers per key to match the width, in the order rotate, x, y. A
                        // mix left out means 1, full effect, and not the value set in the
                        // constraint's definition.
                        timeline.values.push_back(Float(key, "mixRotate", 1, 0, 1, keyAt));
                        timeline.values.push_back(Float(key, "mixX", 1, 0, 1, keyAt));
                        timeline.values.push_back(Float(key, "mixY", 1, 0, 1, keyAt));
                    });
                    Add(animation, std::move(timeline));
                }
            }
            if (data_.FindAnimation(animation.name) != nullptr) Fail(where, "repeats an animation name");
            data_.animations.push_back(std::move(animation));
        }
    }

    const Atlas* atlas_;
    SkeletonData& data_;
};

}  // namespace

// Keeps the atlas pointer without copying the atlas, so the atlas must still exist whenever a
// skeleton is read. Null is allowed and limits which attachments can be read. The result is freed
// with SkeletonJson_Dispose.
SkeletonJson* SkeletonJson_Create(const Atlas* atlas)
{
    auto* reader = new SkeletonJson;
    reader->atlas = atlas;
    return reader;
}

void SkeletonJson_Dispose(SkeletonJson* reader) { delete reader; }

// Returns data the caller owns and frees with SkeletonData_Dispose, or null with the reason in
// reader->error. The error is cleared at the start of each call, so it describes the latest read
// only, and the reader can be used again after a failure.
SkeletonData* SkeletonJson_ReadSkeletonData(SkeletonJson* reader, const char* text, size_t length)
{
    reader->error.clear();
    // Checked before the text is copied; it also keeps the length within the int that the tokener
    // takes.
    if (length > MaxTextBytes) {
        reader->error = "the skeleton text is larger than 16 MiB";
        return nullptr;
    }
    // The tokener is handed the terminating NUL too, so a number at the very end is complete.
    const std::string copy(text, length);
    json_tokener* tokener = json_tokener_new_ex(JsonDepth);
    if (tokener == nullptr) {
        reader->error = "no memory for the JSON reader";
        return nullptr;
    }
    json_object* root = json_tokener_parse_ex(tokener, copy.c_str(), int(copy.size() + 1));
    // The status and the end position live in the tokener, so both must be fetched before it is
    // freed. The parsed tree is separate and outlives it.
    const json_tokener_error status = json_tokener_get_error(tokener);
    const size_t end = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    if (status != json_tokener_success) {
        reader->error = std::string("the skeleton text is not JSON: ") + json_tokener_error_desc(status);
        // json_object_put accepts null, so this is fine whether or not the failed parse left a
        // tree.
        json_object_put(root);
        return nullptr;
    }
    // The tokener stops after the first complete value, so the rest is examined here: trailing
    // spaces and line breaks pass, while "{} x" is refused at the x.
    for (size_t i = end; i < copy.size(); ++i) {
        if (copy[i] != ' ' && copy[i] != '\t' && copy[i] != '\r' && copy[i] != '\n') {
            reader->error = "the skeleton text goes on after its object";
            json_object_put(root);
            return nullptr;
        }
    }
    auto data = std::make_unique<SkeletonData>();
    try {
        Reader(reader->atlas, *data).Read(root);
    } catch (const Fault& fault) {
        reader->error = fault.text;
        // Drops the half-filled skeleton, so the release below returns null and the caller cannot
        // receive partial data.
        data.reset();
    }
    // Reached after success and after a fault alike, so the tree is released exactly once on
    // either path.
    json_object_put(root);
    return data.release();
}

void SkeletonData_Dispose(SkeletonData* data) { delete data; }

}  // namespace skel
