#include "shell/rollback/rollback_blob.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/consoles/console.h"
#include "core/gc/garbage_collector.h"
#include "core/instances/collision_tree.h"
#include "core/instances/instance.h"
#include "core/instances/instance_table.h"
#include "core/instances/object_definition.h"
#include "core/instances/object_table.h"
#include "core/memory/memory_manager.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/struct_value.h"
#include "core/runtime/random.h"
#include "core/streams/buffer.h"
#include "core/streams/buffer_record.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/room.h"
#include "shell/rollback/rollback_session.h"
#include "shell/frame/room_change.h"
#include "shell/frame/tick.h"
#include "shell/objects/instance_destroy.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

constexpr uint32_t kKindMask = 0xFFFFFF;
constexpr uint8_t kMarkerNew = 0, kMarkerSeen = 1, kMarkerSelf = 2, kMarkerAnonymous = 3;
// Never saved: which runner lists hold the instance is the runner's own business.
constexpr uint32_t kUnsavedFlags = InstanceFlag_OnLayer | InstanceFlag_InCollisionTree;
// Never taken from a record: the lists and counters that hold the instance decide them.
constexpr uint32_t kKeptFlags = InstanceFlag_OnLayer | InstanceFlag_InCollisionTree | InstanceFlag_ObjectChanged |
                                InstanceFlag_InInactiveList | InstanceFlag_Destroyed | InstanceFlag_DestroyStarted |
                                InstanceFlag_Deactivated;
// The smallest instance record: every fixed field, no path, no member.
constexpr int64_t kSmallestInstance = 198;
constexpr int64_t kSmallestMember = 8;
constexpr int64_t kSmallestValue = 4;
constexpr int32_t kRandomStateBytes = int32_t(sizeof(RandomSnapshot));
// Arrays and structs nest at most this deep in a state: deeper ones are not saved, and a blob that
// claims deeper ones is damaged, so neither walk can run out of stack.
constexpr int32_t kMaxNesting = 256;

// Counts one level of nesting for its scope.
struct NestingLevel {
    explicit NestingLevel(int32_t& depth) : depth_(depth) { ++depth_; }
    ~NestingLevel() { --depth_; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
    bool TooDeep() const { return depth_ > kMaxNesting; }

private:
    int32_t& depth_;
};

// A collector object stored into another is shown to the collector's write barrier.
void Barrier(KWObjectBase* owner, const RValue& stored)
{
    const uint32_t kind = RValueKind(&stored);
    if ((kind == ValueKind_Array || kind == ValueKind_Object) && stored.object != nullptr) GcWriteBarrier(owner, stored.object);
}

bool Saved(const CInstance* instance)
{
    return (instance->flags & InstanceFlag_Managed) &&
           !(instance->flags & (InstanceFlag_Destroyed | InstanceFlag_ManagedDestroyPending));
}

// The set members in ascending variable id: the slots and the map walked together, then sorted,
// since the map's own order differs between runs.
std::vector<std::pair<int32_t, const RValue*>> SortedMembers(const KWObjectBase* object)
{
    std::vector<std::pair<int32_t, const RValue*>> members;
    object->ForEachOwnMember([&](int32_t id, const RValue* cell) {
        if (RValueKind(cell) != ValueKind_Unset) members.emplace_back(id, cell);
    });
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return members;
}

// The state's bytes, little-endian and packed, appended straight to a vector: a state is saved
// every simulated frame, twice in a sync test.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    void Byte(uint8_t value) { bytes_.push_back(value); }
    void Short(int16_t value) { Raw(&value, 2); }
    void Word(uint32_t value) { Raw(&value, 4); }
    void Int(int32_t value) { Raw(&value, 4); }
    void Float(float value) { Raw(&value, 4); }
    void Double(double value) { Raw(&value, 8); }
    void Long(uint64_t value) { Raw(&value, 8); }
    void Bytes(const void* source, size_t count) { Raw(source, count); }
    // The text and its terminator; null is the empty text.
    void Text(const char* text)
    {
        const char* written = text != nullptr ? text : "";
        Raw(written, std::strlen(written) + 1);
    }
    size_t Size() const { return bytes_.size(); }

private:
    static_assert(std::endian::native == std::endian::little, "the state is written in the host's byte order");
    void Raw(const void* source, size_t count)
    {
        const auto* from = static_cast<const uint8_t*>(source);
        bytes_.insert(bytes_.end(), from, from + count);
    }

    std::vector<uint8_t>& bytes_;
};

class StateWriter {
public:
    explicit StateWriter(std::vector<uint8_t>& bytes) : out_(bytes) {}

    std::unordered_map<int32_t, int32_t> positions;  // instance id -> position among the saved
    const CInstance* self = nullptr;

    ByteWriter& Out() { return out_; }

    void Value(const RValue* value)
    {
        const uint32_t kind = RValueKind(value);
        switch (kind) {
        case ValueKind_Number:
        case ValueKind_Bool:
            out_.Word(kind);
            out_.Double(value->real);
            return;
        case ValueKind_String:
            out_.Word(kind);
            out_.Text(RValueStringText(value));
            return;
        case ValueKind_Ptr:
        case ValueKind_Int64:
            out_.Word(kind);
            out_.Long(uint64_t(value->i64));
            return;
        case ValueKind_Undefined:
        case ValueKind_Null: out_.Word(kind); return;
        case ValueKind_Int32:
            out_.Word(kind);
            out_.Int(value->i32);
            return;
        case ValueKind_Ref: Reference(int32_t(value->i64)); return;
        default: break;
        }
        const NestingLevel level(depth_);
        if (level.TooDeep() && (kind == ValueKind_Array || kind == ValueKind_Object)) {
            out_.Word(ValueKind_Undefined);
            Rollback_Report("Can't serialize RValue with kind=%d (%s): nested more than %d deep.", int32_t(kind),
                   RValueKindName(value), kMaxNesting);
            return;
        }
        switch (kind) {
        case ValueKind_Array:
            out_.Word(kind);
            Array(value->array);
            return;
        case ValueKind_Object: Object(value->object); return;
        default:
            out_.Word(kind);
            Rollback_Report("Can't serialize RValue with kind=%d (%s).", int32_t(kind), RValueKindName(value));
            return;
        }
    }

    void Members(const KWObjectBase* object)
    {
        const auto members = SortedMembers(object);
        out_.Int(int32_t(members.size()));
        for (const auto& [id, cell] : members) {
            out_.Int(id);
            Value(cell);
        }
    }

    void Instance(CInstance* instance)
    {
        if (instance->flags & InstanceFlag_BoundingBoxDirty) instance->ComputeBoundingBox(true);
        self = instance;
        out_.Word(instance->flags & ~kUnsavedFlags);
        out_.Int(instance->objectIndex);
        out_.Int(instance->spriteIndex);
        // The runner keeps no sequence play-head on instances: the fields hold its rest values.
        for (float value : {0.0f, 0.0f, 1.0f}) out_.Float(value);
        for (float value : {instance->imageIndex, instance->imageSpeed, instance->imageXScale, instance->imageYScale,
                            instance->imageAngle, instance->imageAlpha})
            out_.Float(value);
        out_.Word(instance->imageBlend);
        out_.Int(instance->maskIndex);
        out_.Float(instance->depth);
        out_.Float(instance->sortedDepth);
        for (float value : {instance->x, instance->y, instance->xStart, instance->yStart, instance->xPrevious,
                            instance->yPrevious, instance->direction, instance->speed, instance->friction,
                            instance->gravityDirection, instance->gravity, instance->hSpeed, instance->vSpeed,
                            instance->boundingBox[0], instance->boundingBox[2], instance->boundingBox[1],
                            instance->boundingBox[3]})
            out_.Float(value);
        out_.Int((instance->flags & InstanceFlag_Persistent) ? 1 : 0);
        for (int32_t alarm : instance->alarms) out_.Int(alarm);
        const CInstancePathAndTimeline* path = instance->pathAndTimeline;
        out_.Int(path != nullptr ? 1 : 0);
        if (path != nullptr) {
            out_.Int(path->pathIndex);
            for (float value : {path->pathPosition, path->pathPositionPrevious, path->pathSpeed, path->pathScale,
                                path->pathOrientation})
                out_.Float(value);
            out_.Int(path->pathEndAction);
            out_.Float(path->pathXStart);
            out_.Float(path->pathYStart);
            out_.Int(path->timelineIndex);
            for (float value : {path->timelinePositionPrevious, path->timelinePosition, path->timelineSpeed})
                out_.Float(value);
        }
        out_.Short(int16_t(instance->mouseOverState));
        out_.Float(0.0f);  // the last image number, which the runner does not keep
        Members(instance);
        self = nullptr;
    }

private:
    void Reference(int32_t id)
    {
        if (positions.empty()) {
            out_.Word(ValueKind_Ref);
            out_.Int(id);
            return;
        }
        auto found = positions.find(id);
        if (found == positions.end()) {
            out_.Int(ValueKind_Undefined);  // an instance the state does not hold reads back as undefined
            return;
        }
        out_.Word(ValueKind_Ref);
        out_.Int(found->second);
    }

    // Writes the marker; true when the contents follow.
    bool Marker(const KWObjectBase* object)
    {
        auto found = ids_.find(object);
        if (found != ids_.end()) {
            out_.Byte(kMarkerSeen);
            out_.Int(found->second);
            return false;
        }
        const int32_t id = next_++;
        ids_.emplace(object, id);
        out_.Byte(kMarkerNew);
        out_.Int(id);
        return true;
    }

    void Array(const RefDynamicArrayOfRValue* array)
    {
        if (array == nullptr) {
            out_.Byte(kMarkerAnonymous);
            out_.Int(0);
            return;
        }
        if (!Marker(array)) return;
        out_.Int(array->length);
        for (int32_t i = 0; i < array->length; ++i) Value(&array->elements[i]);
    }

    void Object(const KWObjectBase* object)
    {
        if (object != nullptr && object->objectKind != ObjectKind_Struct && object->objectKind != ObjectKind_Instance) {
            out_.Word(ValueKind_Undefined);
            Rollback_Report("Can't serialize RValue with kind=%d (%s).", ValueKind_Object, "object");
            return;
        }
        out_.Word(ValueKind_Object);
        if (object == nullptr) {
            out_.Int(1);
            return;
        }
        out_.Int(0);
        out_.Int(object->objectKind);
        if (object->objectKind == ObjectKind_Instance) {
            const auto* instance = static_cast<const CInstance*>(object);
            out_.Int(instance == self ? -1 : instance->id);
            out_.Int(instance->objectIndex);
            return;
        }
        if (!Marker(object)) return;
        Members(object);
    }

    ByteWriter out_;
    std::unordered_map<const KWObjectBase*, int32_t> ids_;  // looked up only, never walked
    int32_t next_ = 0;
    int32_t depth_ = 0;
};

class StateReader {
public:
    explicit StateReader(IBuffer* buffer) : buffer_(buffer), in_(buffer) {}
    ~StateReader()
    {
        for (auto& [id, value] : objects_) RValueFree(&value);
    }
    StateReader(const StateReader&) = delete;
    StateReader& operator=(const StateReader&) = delete;

    std::vector<int32_t> table;  // position -> instance id; empty reads references as ids
    CInstance* self = nullptr;

    BufferRecordReader& In() { return in_; }

    // out := the value read (undefined when it is damaged); false once the blob is malformed.
    bool Value(RValue* out, KWObjectBase* owner)
    {
        *out = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
        const uint32_t kind = uint32_t(in_.Int()) & kKindMask;
        if (!in_.Whole()) return false;
        switch (kind) {
        case ValueKind_Number:
        case ValueKind_Bool: *out = RValue{.real = in_.Double(), .flags = 0, .kind = kind}; break;
        case ValueKind_Ptr:
        case ValueKind_Int64: {
            const uint64_t payload = in_.Long();
            if (kind == ValueKind_Ptr && foreign) break;  // a foreign address means nothing here
            *out = RValue{.i64 = int64_t(payload), .flags = 0, .kind = kind};
            break;
        }
        case ValueKind_Int32:
            *out = RValue{.i64 = 0, .flags = 0, .kind = kind};
            out->i32 = in_.Int();
            break;
        case ValueKind_Undefined:
        case ValueKind_Null: out->kind = kind; break;
        case ValueKind_String: {
            // A text runs to its terminator: one cut off by the end of the bytes is damaged.
            const uint8_t* start = buffer_->data + buffer_->cursor;
            if (in_.BytesLeft() <= 0 || std::memchr(start, 0, size_t(in_.BytesLeft())) == nullptr) return false;
            char* text = in_.Text();
            if (text == nullptr) return false;
            RValueInitString(out, text);
            MemoryManager_Free(text);
            break;
        }
        case ValueKind_Ref: {
            int32_t id = in_.Int();
            if (!table.empty()) {
                if (id >= 0 && id < int32_t(table.size())) {
                    id = table[size_t(id)];
                } else {
                    Rollback_Report("Instance mapping is enabled but we tried to deserialise an out of range index. %d is not in "
                           "[0, %d].",
                           id, int32_t(table.size()));
                }
            }
            *out = RValue_InstanceRef(id);
            break;
        }
        case ValueKind_Array:
        case ValueKind_Object: {
            const NestingLevel level(depth_);
            if (level.TooDeep()) return false;
            return kind == ValueKind_Array ? Array(out, owner) : Object(out, owner);
        }
        default: Rollback_Report("Invalid RValue in deserialisation."); break;
        }
        return in_.Whole();
    }

    bool Members(KWObjectBase* object)
    {
        const int32_t count = in_.Int();
        if (!in_.CountFits(count, kSmallestMember)) return false;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t id = in_.Int();
            if (!in_.Whole() || id < 0) return false;
            RValue read;
            const bool whole = Value(&read, object);
            if (!object->HasSlot(id) && object->memberMap == nullptr) object->CreateMemberMap();
            RValue* cell = object->GetOrAddMember(id);
            RValueFree(cell);
            *cell = read;
            Barrier(object, read);
            if (!whole) return false;
        }
        return true;
    }

    bool foreign = false;

private:
    // Reads a marker: kMarkerNew and kMarkerAnonymous leave `id` (-1 for anonymous) for the caller
    // to record; kMarkerSeen copies the recorded value into out. False when malformed.
    bool Marker(uint8_t& marker, int32_t& id, RValue* out)
    {
        marker = uint8_t(in_.Next(BufferType_U8));
        id = -1;
        if (!in_.Whole()) return false;
        switch (marker) {
        case kMarkerNew:
            id = in_.Int();
            return in_.Whole();
        case kMarkerSeen: {
            id = in_.Int();
            if (!in_.Whole()) return false;
            auto found = objects_.find(id);
            if (found == objects_.end()) {
                Rollback_Report("RefID %d has no object (malformed input?).", id);
                return false;
            }
            RValueSet(out, &found->second);
            return true;
        }
        case kMarkerSelf:
        case kMarkerAnonymous: return true;
        default: Rollback_Report("Invalid ReferenceKind %d (malformed input?).", marker); return false;
        }
    }

    void Record(int32_t id, const RValue* value)
    {
        auto entry = objects_.try_emplace(id, RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined}).first;
        RValueSet(&entry->second, value);
    }

    bool Array(RValue* out, KWObjectBase* owner)
    {
        uint8_t marker = 0;
        int32_t id = -1;
        if (!Marker(marker, id, out)) return false;
        if (marker == kMarkerSeen) return true;
        if (marker == kMarkerSelf) return false;  // an instance is no array
        {
            ArrayOwnerScope scope(owner);
            out->kind = ValueKind_Unset;
            Array_MakeEmpty(out);
        }
        if (marker == kMarkerNew) Record(id, out);
        const int32_t length = in_.Int();
        if (!in_.CountFits(length, kSmallestValue)) return false;
        RefDynamicArrayOfRValue* array = out->array;
        if (!Array_SetLength(array, length)) return false;
        for (int32_t i = 0; i < length; ++i) {
            RValue read;
            const bool whole = Value(&read, array);
            RValueFree(&array->elements[i]);
            array->elements[i] = read;
            Barrier(array, read);
            if (!whole) return false;
        }
        return true;
    }

    bool Object(RValue* out, KWObjectBase*)
    {
        const int32_t empty = in_.Int();
        const int32_t kind = in_.Int();
        if (!in_.Whole()) return false;
        if (empty == 1) return true;
        if (kind == ObjectKind_Instance) {
            const int32_t id = in_.Int();
            const int32_t object = in_.Int();
            if (!in_.Whole()) return false;
            CInstance* instance = id == -1 ? self : Instance_FindById(id);
            if (instance == nullptr) {
                Rollback_Report("Couldn't find instance %d of object %d (%s) referenced in rollback data.", id, object,
                       Object_GetName(object));
                return true;
            }
            *out = RValue{.object = instance, .flags = 0, .kind = ValueKind_Object};
            return true;
        }
        uint8_t marker = 0;
        int32_t id = -1;
        if (!Marker(marker, id, out)) return false;
        if (marker == kMarkerSeen) return true;
        if (marker == kMarkerSelf) {
            if (self != nullptr) *out = RValue{.object = self, .flags = 0, .kind = ValueKind_Object};
            return true;
        }
        if (kind != ObjectKind_Struct) {
            Rollback_Report("No idea how to create OBJECT_KIND=%d.", kind);
            return false;
        }
        Struct_Create(out);
        if (marker == kMarkerNew) Record(id, out);
        return Members(out->object);
    }

    IBuffer* buffer_;
    BufferRecordReader in_;
    std::unordered_map<int32_t, RValue> objects_;
    int32_t depth_ = 0;
};

// Keeps PendingManagedDestroyCount in step with the pending bit whatever a record sets.
void SetFlags(CInstance* instance, uint32_t flags)
{
    const bool was = (instance->flags & InstanceFlag_ManagedDestroyPending) != 0;
    const bool is = (flags & InstanceFlag_ManagedDestroyPending) != 0;
    instance->flags = flags;
    if (was != is) PendingManagedDestroyCount += is ? 1 : -1;
}

bool ReadInstance(StateReader& reader, CInstance* instance, bool isNew, bool detached = false)
{
    BufferRecordReader& in = reader.In();
    const uint32_t stored = in.Word();
    const int32_t object = in.Int();
    if (!in.Whole()) return false;
    const uint32_t flags = (stored & ~kKeptFlags) | (instance->flags & kKeptFlags);
    if (detached)
        instance->flags = flags & ~InstanceFlag_ManagedDestroyPending;  // counted by no room
    else
        SetFlags(instance, flags);
    if (isNew) {
        if (!Object_IndexValid(object)) return false;
        instance->SetObjectIndex(object, !detached && !(instance->flags & InstanceFlag_Deactivated));
    }
    instance->spriteIndex = in.Int();
    for (int i = 0; i < 3; ++i) in.Float();
    for (float* field : {&instance->imageIndex, &instance->imageSpeed, &instance->imageXScale, &instance->imageYScale,
                         &instance->imageAngle, &instance->imageAlpha})
        *field = in.Float();
    instance->imageBlend = in.Word();
    instance->maskIndex = in.Int();
    const float depth = in.Float();
    in.Float();
    if (depth != instance->depth) {
        instance->depth = depth;
        if (!detached) DepthChangedInstances.push_back(instance);
    }
    for (float* field : {&instance->x, &instance->y, &instance->xStart, &instance->yStart, &instance->xPrevious,
                         &instance->yPrevious, &instance->direction, &instance->speed, &instance->friction,
                         &instance->gravityDirection, &instance->gravity, &instance->hSpeed, &instance->vSpeed,
                         &instance->boundingBox[0], &instance->boundingBox[2], &instance->boundingBox[1],
                         &instance->boundingBox[3]})
        *field = in.Float();
    const bool persistent = in.Int() != 0;
    if (persistent)
        instance->flags |= InstanceFlag_Persistent;
    else
        instance->flags &= ~InstanceFlag_Persistent;
    for (int32_t& alarm : instance->alarms) alarm = in.Int();
    const int32_t pathPresent = in.Int();
    if (!in.Whole()) return false;
    if (pathPresent == 1) {
        const int32_t pathIndex = in.Int();
        const float position = in.Float(), previous = in.Float(), speed = in.Float(), scale = in.Float();
        const float orientation = in.Float();
        const int32_t endAction = in.Int();
        const float xStart = in.Float(), yStart = in.Float();
        const int32_t timeline = in.Int();
        const float timelinePrevious = in.Float(), timelinePosition = in.Float(), timelineSpeed = in.Float();
        if (!in.Whole()) return false;
        instance->SetPathIndex(pathIndex);
        instance->SetPathPosition(position);
        instance->SetPathPositionPrevious(previous);
        instance->SetPathSpeed(speed);
        instance->SetPathScale(scale);
        instance->SetPathOrientation(orientation);
        instance->SetPathEndAction(endAction);
        instance->SetPathXStart(xStart);
        instance->SetPathYStart(yStart);
        instance->SetTimelineIndex(timeline);
        instance->SetTimelinePositionPrevious(timelinePrevious);
        instance->SetTimelinePosition(timelinePosition);
        instance->SetTimelineSpeed(timelineSpeed);
    }
    instance->mouseOverState = uint16_t(int16_t(in.Next(BufferType_S16)));
    in.Float();
    if (!in.Whole()) return false;
    reader.self = instance;
    const bool whole = reader.Members(instance);
    reader.self = nullptr;
    return whole;
}

// Puts an instance whose layer no longer holds it back on the layer it names.
void KeepOnItsLayer(CRoom* room, CInstance* instance)
{
    if (instance->layer == -1) return;
    const int32_t holding = LayerGetInstanceLayerId(room, instance->id);
    if (holding == instance->layer) return;
    RoomLayer* named = LayerFindById(room, instance->layer);
    instance->layer = holding;
    if (named != nullptr) LayerAddInstance(room, named, instance);
}

CInstance* NewInstance(CRoom* room) { return room->CreateInstance(0, 0, InternalObjectIndex); }

bool ReadInstances(StateReader& reader, const std::vector<int32_t>* instanceIds)
{
    CRoom* room = CurrentRoom;
    if (room == nullptr) return false;
    std::unordered_set<int32_t> listed;
    if (instanceIds != nullptr) listed.insert(instanceIds->begin(), instanceIds->end());
    std::unordered_map<int32_t, CInstance*> live;
    std::vector<CInstance*> gone;
    const int64_t rollbackFrame = Run_GetRollbackFrame();
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->depthNext) {
        if (!(instance->flags & InstanceFlag_Managed) || (instance->flags & InstanceFlag_Destroyed)) continue;
        if (listed.count(instance->id) != 0) {
            live[instance->id] = instance;
        } else if (!(instance->flags & InstanceFlag_ManagedDestroyPending) || instance->managedDestroyFrame > rollbackFrame) {
            gone.push_back(instance);
        }
    }
    // Made after the loaded frame: gone at once, without a destroy event.
    for (CInstance* instance : gone) {
        SetFlags(instance, instance->flags & ~(InstanceFlag_ManagedDestroyPending | InstanceFlag_ManagedDestroyRunsEvent));
        DestroyInstanceNow(instance, false);
    }

    BufferRecordReader& in = reader.In();
    const int32_t count = in.Int();
    if (!in.CountFits(count, kSmallestInstance)) return false;
    if (instanceIds != nullptr || count == 0) {
        if (instanceIds != nullptr && int32_t(instanceIds->size()) != count) return false;
        if (instanceIds == nullptr) return true;
        for (int32_t id : *instanceIds) {
            auto found = live.find(id);
            if (found != live.end()) {
                if (!ReadInstance(reader, found->second, false)) return false;
                KeepOnItsLayer(room, found->second);
            } else if (!ReadInstance(reader, NewInstance(room), true)) {
                return false;
            }
        }
        return true;
    }
    for (int32_t i = 0; i < count; ++i)
        if (!ReadInstance(reader, NewInstance(room), true)) return false;
    return true;
}

}  // namespace

RollbackSaveFigures RollbackBlob_Save(std::vector<uint8_t>& state, std::vector<int32_t>& instanceIds, uint64_t frame,
                                      const std::vector<uint8_t>& inputs)
{
    RollbackSaveFigures figures;
    state.clear();
    StateWriter writer(state);
    ByteWriter& out = writer.Out();
    out.Long(frame);
    out.Int(CurrentRoomIndex);
    std::vector<CInstance*> saved;
    if (CurrentRoom != nullptr)
        for (CInstance* instance = CurrentRoom->activeInstances.first; instance != nullptr; instance = instance->depthNext)
            if (Saved(instance)) saved.push_back(instance);
    instanceIds.clear();
    for (CInstance* instance : saved) {
        writer.positions.emplace(instance->id, int32_t(instanceIds.size()));
        instanceIds.push_back(instance->id);
    }
    const size_t start = out.Size();
    out.Int(int32_t(saved.size()));
    for (CInstance* instance : saved) writer.Instance(instance);
    figures.instanceBytes = int32_t(out.Size() - start);
    figures.instanceCount = int32_t(saved.size());
    out.Bytes(inputs.data(), inputs.size());
    RandomSnapshot random;
    Random_SaveState(&random);
    out.Bytes(&random, sizeof random);
    return figures;
}

bool RollbackBlob_ReadHeader(const uint8_t* state, int32_t size, RollbackBlobHeader& header)
{
    if (state == nullptr || size < 12) return false;
    std::memcpy(&header.frame, state, 8);
    std::memcpy(&header.room, state + 8, 4);
    return true;
}

bool RollbackBlob_Load(const uint8_t* state, int32_t size, const std::vector<int32_t>* instanceIds,
                       std::vector<uint8_t>& inputs, const std::function<bool(const RollbackBlobHeader&)>& onHeader)
{
    if (state == nullptr || size <= 0) return false;
    Buffer_Standard buffer(const_cast<uint8_t*>(state), size, BufferKind_Fixed, 1, false);
    StateReader reader(&buffer);
    reader.foreign = instanceIds == nullptr;
    if (instanceIds != nullptr) reader.table = *instanceIds;
    BufferRecordReader& in = reader.In();
    RollbackBlobHeader header;
    header.frame = in.Long();
    header.room = in.Int();
    if (!in.Whole() || !onHeader(header)) return false;
    if (!ReadInstances(reader, instanceIds)) return false;
    std::vector<uint8_t> snapshot(inputs.size());
    RandomSnapshot random;
    if (!in.Bytes(snapshot.data(), int32_t(snapshot.size())) || !in.Bytes(&random, kRandomStateBytes)) return false;
    inputs = std::move(snapshot);
    Random_RestoreState(&random);
    return true;
}

RollbackDecodedState::~RollbackDecodedState()
{
    for (CInstance* instance : instances) {
        RemoveInstanceFromPendingLists(instance);
        instance->Unlink();
        GcRemoveRoot(instance);
    }
}

bool RollbackBlob_Decode(const uint8_t* state, int32_t size, int32_t inputBytes, RollbackDecodedState& decoded)
{
    if (state == nullptr || size <= 0) return false;
    Buffer_Standard buffer(const_cast<uint8_t*>(state), size, BufferKind_Fixed, 1, false);
    StateReader reader(&buffer);
    reader.foreign = true;
    BufferRecordReader& in = reader.In();
    decoded.header.frame = in.Long();
    decoded.header.room = in.Int();
    if (!in.Whole()) return false;
    const int32_t count = in.Int();
    if (!in.CountFits(count, kSmallestInstance)) return true;
    decoded.instancesWhole = true;
    for (int32_t i = 0; i < count && decoded.instancesWhole; ++i) {
        auto* instance = new CInstance(0, 0, 0, InternalObjectIndex, false);
        GcAddRoot(instance);
        decoded.instances.push_back(instance);
        decoded.instancesWhole = ReadInstance(reader, instance, true, true);
        CollisionTree_RemoveInstance(instance);
    }
    if (!decoded.instancesWhole) return true;
    decoded.inputs.assign(size_t(std::max(inputBytes, 0)), 0);
    decoded.tailWhole = in.Bytes(decoded.inputs.data(), int32_t(decoded.inputs.size())) &&
                        in.Bytes(&decoded.random, kRandomStateBytes);
    return true;
}

std::vector<uint8_t> RollbackValue_Encode(const RValue* value)
{
    std::vector<uint8_t> bytes;
    StateWriter writer(bytes);
    writer.Value(value);
    return bytes;
}

bool RollbackValue_Decode(const uint8_t* bytes, int32_t size, RValue* out)
{
    *out = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    if (bytes == nullptr || size <= 0) return false;
    Buffer_Standard buffer(const_cast<uint8_t*>(bytes), size, BufferKind_Fixed, 1, false);
    StateReader reader(&buffer);
    reader.foreign = true;
    if (reader.Value(out, nullptr)) return true;
    RValueFree(out);
    *out = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    return false;
}
