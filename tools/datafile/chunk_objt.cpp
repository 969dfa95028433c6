// OBJT: object definitions. From format version 6 a physics block follows the nine fixed
// fields (with friction, awake and kinematic from version 9); then the event lists: one list per
// event type, each listing event records whose first action holds the event's code index. The
// loader reads an object or an event once per slot naming it, so no two slots may reach one.
#include "datafile/chunks.h"

#include <algorithm>
#include <stdexcept>

namespace datafile {

namespace {

constexpr uint32_t fixedSize = 36;
constexpr uint32_t eventSize = 12;  // subtype, action count and the first action's offset
constexpr uint32_t actionSize = 36;
constexpr uint32_t actionCodeIndex = 32;

uint32_t PhysicsSize(uint8_t formatVersion)
{
    if (formatVersion >= 9) return 48;
    if (formatVersion >= 6) return 36;
    return 0;
}

void WritePhysics(ImageWriter& writer, const ObjectPhysics& physics, uint8_t formatVersion)
{
    writer.Bool(physics.enabled);
    writer.Bool(physics.sensor);
    writer.I32(physics.shape);
    writer.F32(physics.density);
    writer.F32(physics.restitution);
    writer.I32(physics.group);
    writer.F32(physics.linearDamping);
    writer.F32(physics.angularDamping);
    writer.I32(static_cast<int32_t>(physics.vertices.size()));
    if (formatVersion >= 9) {
        writer.F32(physics.friction);
        writer.Bool(physics.awake);
        writer.Bool(physics.kinematic);
    }
    for (const PhysicsVertex& vertex : physics.vertices) {
        writer.F32(vertex.x);
        writer.F32(vertex.y);
    }
}

// One list per event type from 0 to the highest type used; a type without events gets an
// empty list. Only the first action of an event is read, and of it only the code index at +32:
// each event gets one action record whose other bytes are zeros.
void WriteEvents(ImageWriter& writer, const std::vector<ObjectEvent>& events)
{
    int32_t typeCount = 0;
    for (const ObjectEvent& event : events) {
        if (event.type < 0) throw std::invalid_argument("event type " + std::to_string(event.type) + " is negative");
        typeCount = std::max(typeCount, event.type + 1);
    }
    uint32_t typeSlots = writer.List(static_cast<uint32_t>(typeCount));
    for (int32_t type = 0; type < typeCount; ++type) {
        writer.PointHere(typeSlots + 4 * type);
        auto ofType = [type](const ObjectEvent& event) { return event.type == type; };
        uint32_t eventSlots = writer.List(static_cast<uint32_t>(std::count_if(events.begin(), events.end(), ofType)));
        for (const ObjectEvent& event : events) {
            if (!ofType(event)) continue;
            writer.PointHere(eventSlots);
            eventSlots += 4;
            writer.I32(event.subtype);
            writer.PointHere(writer.List(1));
            writer.Zeros(actionCodeIndex);
            writer.U32(event.codeIndex);
        }
    }
}

void WriteObject(ImageWriter& writer, const Object& object, uint8_t version)
{
    writer.TextRef(object.name);
    writer.I32(object.sprite);
    writer.Bool(object.visible);
    writer.Bool(object.managed);
    writer.Bool(object.solid);
    writer.I32(object.depth);
    writer.Bool(object.persistent);
    writer.I32(object.parent);
    writer.I32(object.mask);
    if (version >= 6) WritePhysics(writer, object.physics, version);
    WriteEvents(writer, object.events);
}

void WriteObjt(ImageWriter& writer, const Game& game)
{
    uint8_t version = game.header.formatVersion;
    WriteRecordSlots(writer, game.objects, [version](ImageWriter& out, const Object& object) { WriteObject(out, object, version); });
}

void CheckEvents(ImageChecker& checker, uint32_t lists)
{
    CheckRecords(checker, lists, "event type", 4, [&](uint32_t list) {
        CheckRecords(checker, list, "event", eventSize, [&](uint32_t event) {
            checker.ClaimRecord("event", event, eventSize, "event record");
            if (checker.Count(event + 4, 4, "action count") == 0) {
                checker.Fail(event + 4, "action count", "is 0, but the loader reads the first action");
            }
            checker.RecordRef(event + 8, actionSize, "action 0");
        });
    });
}

void CheckObject(ImageChecker& checker, uint32_t object, uint8_t version)
{
    checker.TextRef(object, "name");
    checker.facts.objectParents.push_back({checker.I32(object + 28, "parent"), checker.Here(object + 28, "parent")});
    uint32_t lists = object + fixedSize;
    if (version >= 6) {
        int32_t vertexCount = checker.I32(object + 68, "vertex count");
        if (vertexCount < 0) checker.Fail(object + 68, "vertex count", Format("%d is negative", vertexCount));
        uint32_t vertices = object + fixedSize + PhysicsSize(version);
        checker.NeedAt(vertices, 8 * uint64_t(vertexCount), object + 68, "vertex count");
        lists = vertices + 8 * static_cast<uint32_t>(vertexCount);
    }
    CheckEvents(checker, lists);
}

void CheckObjt(ImageChecker& checker, const ChunkView& chunk)
{
    uint8_t version = checker.facts.formatVersion;
    uint32_t count = checker.Count(chunk.data, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t object = checker.OptionalRecordRef(chunk.data + 4 + 4 * i, fixedSize + PhysicsSize(version) + 4, Format("object %u", i));
        checker.facts.objects.push_back(object != 0);
        if (object == 0) {
            checker.facts.objectParents.push_back({-1, {}});
            continue;
        }
        ImageChecker::Record record(checker, "object", i);
        checker.ClaimRecord("object", object, fixedSize + PhysicsSize(version) + 4, "object record");
        CheckObject(checker, object, version);
    }
}

// A parent chain that comes back to an object would make every walk up the hierarchy endless.
void CheckObjtLinks(ImageChecker& checker)
{
    const Facts& facts = checker.facts;
    auto linkedParent = [&](size_t object) -> int64_t {
        int64_t parent = facts.objectParents[object].value;
        return parent >= 0 && parent < static_cast<int64_t>(facts.objects.size()) && facts.objects[parent] ? parent : -1;
    };
    std::vector<uint8_t> state(facts.objects.size(), 0);  // 0 unseen, 1 on the walk, 2 leads to no cycle
    for (size_t start = 0; start < facts.objects.size(); ++start) {
        std::vector<size_t> walk;
        for (int64_t object = start; object >= 0 && state[object] != 2; object = linkedParent(object)) {
            if (state[object] == 1) ImageChecker::FailAt(facts.objectParents[walk.back()].site, Format("closes a cycle of parents through object %lld", static_cast<long long>(object)));
            state[object] = 1;
            walk.push_back(object);
        }
        for (size_t object : walk) state[object] = 2;
    }
}

}  // namespace

const ChunkKind chunkObjt = {
    "OBJT",
    4,
    [](const Game& game) { return !game.objects.empty(); },
    WriteObjt,
    CheckObjt,
    CheckObjtLinks,
};

}  // namespace datafile
