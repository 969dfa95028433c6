#include "shell/objects/object_chunk.h"

#include "core/data_image/event_record.h"
#include "core/data_image/game_header.h"
#include "core/data_image/record_claims.h"
#include "script/instances/object_table.h"

#include <bit>
#include <memory>

namespace {

constexpr uint32_t FixedSize = 36;
constexpr uint32_t PhysicsSize = 36;       // format versions 6 to 8
constexpr uint32_t PhysicsSizeLater = 48;  // from format version 9: friction, awake and kinematic
constexpr uint32_t DefaultFriction = 0x3E4CCCCD;  // 0.2f
// Every object keeps a whole event map, its ancestors' events and widened collision events
// included, so a long chain under a root of many events asks for the square of the file's size
// (4,000 objects under 4,000 events: 16 million entries from 652 KB). Deriving an entry costs
// about half a microsecond and 60 bytes, so the maps may hold about a million entries, what the
// largest real games hold, and two more for each byte of the chunk: the longest chain a file of
// that size describes (about 1,400 objects under 1,000 events in 180 KB) links in under a second.
constexpr uint64_t kDerivedEventFloor = uint64_t(1) << 20;
constexpr uint64_t kDerivedEventsPerByte = 2;

uint32_t PhysicsBlockSize(uint8_t version)
{
    if (version >= 9) return PhysicsSizeLater;
    return version >= 6 ? PhysicsSize : 0;
}

bool Bool(const DataImageReader& reader, uint32_t at, const char* field) { return reader.U32(at, field) != 0; }
float Float(const DataImageReader& reader, uint32_t at, const char* field) { return reader.Read<float>(at, field); }

void SetDefinitionFlag(CObjectDef& definition, uint32_t flag, bool on)
{
    definition.flags = on ? definition.flags | flag : definition.flags & ~flag;
}

// Bit 31 of a sprite field is a marker, unless the field is a negative index such as -1.
int32_t SpriteField(int32_t value)
{
    if (uint32_t(value) & 0x70000000u) return value;
    ObjectSpriteFlags |= uint32_t(value) & 0x80000000u;
    return int32_t(uint32_t(value) & 0x7FFFFFFFu);
}

// Answers where the event lists begin.
uint32_t ReadPhysics(const DataImageReader& reader, uint32_t record, uint8_t version, CObjectDef& definition)
{
    definition.usesPhysics = Bool(reader, record + 36, "uses physics");
    definition.physicsSensor = Bool(reader, record + 40, "sensor");
    definition.physicsShape = reader.I32(record + 44, "shape");
    definition.physicsDensity = Float(reader, record + 48, "density");
    definition.physicsRestitution = Float(reader, record + 52, "restitution");
    definition.physicsGroup = reader.I32(record + 56, "collision group");
    definition.physicsLinearDamping = Float(reader, record + 60, "linear damping");
    definition.physicsAngularDamping = Float(reader, record + 64, "angular damping");
    const int32_t vertexCount = reader.I32(record + 68, "vertex count");
    if (version >= 9) {
        definition.physicsFriction = Float(reader, record + 72, "friction");
        definition.physicsAwake = Bool(reader, record + 76, "awake");
        definition.physicsKinematic = Bool(reader, record + 80, "kinematic");
    } else {
        definition.physicsFriction = std::bit_cast<float>(DefaultFriction);
        definition.physicsAwake = true;
        definition.physicsKinematic = false;
    }
    if (vertexCount < 0) reader.Fail(record + 68, "vertex count", "%d is negative", vertexCount);
    const uint32_t vertices = record + FixedSize + PhysicsBlockSize(version);
    reader.NeedInChunk(vertices, 8 * uint64_t(vertexCount), "vertices");
    definition.physicsVertices.resize(size_t(vertexCount));
    for (int32_t i = 0; i < vertexCount; ++i) {
        definition.physicsVertices[size_t(i)] = {Float(reader, vertices + 8 * i, "vertex x"),
                                                 Float(reader, vertices + 8 * i + 4, "vertex y")};
    }
    return vertices + 8 * uint32_t(vertexCount);
}

// An event without actions has no code, so it gets no handler.
void ReadEvent(const DataImageReader& reader, uint32_t type, uint32_t record, CObjectDef& definition)
{
    const int32_t subtype = reader.I32(record, "subtype");
    const std::optional<int32_t> codeIndex = EventRecord_FirstCodeIndex(reader, record);
    if (!codeIndex) return;
    const uint64_t key = EventKey(type, uint32_t(subtype));
    definition.events.Insert(key, Object_NewEvent(*codeIndex, definition.index, key));
}

void ReadEvents(const DataImageReader& reader, uint32_t lists, CObjectDef& definition, RecordClaims& events)
{
    const uint32_t typeCount = reader.Count(lists, 4, "event type count");
    for (uint32_t type = 0; type < typeCount; ++type) {
        const uint32_t list = reader.RecordRef(lists + 4 + 4 * type, 4, "event list");
        const uint32_t count = reader.Count(list, 4, "event count");
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t slot = list + 4 + 4 * i;
            const uint32_t record = reader.RecordRef(slot, EventRecordSize, "event");
            events.Claim(reader, slot, record, EventRecordSize, "event");
            ReadEvent(reader, type, record, definition);
        }
    }
}

}  // namespace

void CObjectDef::LoadFromChunk(const DataImageReader& reader, uint32_t record, RecordClaims& events)
{
    Clear();
    const uint8_t version = LoadedGameHeader.formatVersion;
    SetName(reader.Text(record, "name"));
    spriteIndex = SpriteField(reader.I32(record + 4, "sprite"));
    SetDefinitionFlag(*this, ObjectFlag_Visible, Bool(reader, record + 8, "visible"));
    const bool managed = Bool(reader, record + 12, "managed");
    SetDefinitionFlag(*this, ObjectFlag_Managed, managed);
    AnyObjectManaged = AnyObjectManaged || managed;
    SetDefinitionFlag(*this, ObjectFlag_Solid, Bool(reader, record + 16, "solid"));
    depth = reader.I32(record + 20, "depth");
    SetDefinitionFlag(*this, ObjectFlag_Persistent, Bool(reader, record + 24, "persistent"));
    parentIndex = reader.I32(record + 28, "parent");
    maskIndex = reader.I32(record + 32, "mask");
    const uint32_t lists = version >= 6 ? ReadPhysics(reader, record, version, *this) : record + FixedSize;
    ReadEvents(reader, lists, *this, events);
}

void Object_Load(DataImageReader& reader)
{
    ObjectTable_Init();
    const uint32_t list = reader.Chunk().data;
    const uint32_t count = reader.Count(list, 4, "count");
    if (count >= uint32_t(ObjectIndexLimit)) {
        reader.Fail(list, "count", "%u objects, but object indices end at %d", count, ObjectIndexLimit - 1);
    }
    ObjectCount = int32_t(count);
    const uint32_t recordSize = FixedSize + PhysicsBlockSize(LoadedGameHeader.formatVersion) + 4;
    RecordClaims objects, events;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t slot = list + 4 + 4 * i;
        if (reader.U32(slot, "object") == 0) continue;
        reader.SetRecord("object", i);
        const uint32_t record = reader.RecordRef(slot, recordSize, "object");
        objects.Claim(reader, slot, record, recordSize, "object");
        auto definition = std::make_unique<CObjectDef>(int32_t(i));
        definition->LoadFromChunk(reader, record, events);
        Object_Insert(definition.release());
    }
    reader.SetRecord(nullptr, 0);
    const uint64_t eventLimit = kDerivedEventFloor + kDerivedEventsPerByte * uint64_t(reader.Chunk().length);
    if (!Object_LinkHierarchy(eventLimit)) {
        reader.Fail(list, "parents",
                    "the objects' inherited events would take more than %llu entries, the most a chunk of %u bytes may",
                    static_cast<unsigned long long>(eventLimit), reader.Chunk().length);
    }
    Object_InsertNamed(int32_t(count));
    Run_PlaceholderObjectIndex = int32_t(count);
    ObjectCount = int32_t(count) + 1;
}
