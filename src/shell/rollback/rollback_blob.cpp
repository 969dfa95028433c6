/*
 * Turns the managed instances of the current room, the input bytes and the random generator into
 * one packed block, and such a block back into live state. Saving walks the instances with a
 * StateWriter; loading walks the same layout with a StateReader, so a change to order or width on
 * one side needs the same change on the other. Both number arrays and structs as they meet them,
 * which keeps shared and cyclic references intact. Instance records carry no id: saving fills a
 * separate id list, and loading matches records to it by position. A block can also be decoded
 * into instances outside the room, and single values can be encoded alone.
 */
#include "shell/rollback/rollback_blob.h"

#include "core/arrays/array_value.h"
#include "core/arrays/ref_dynamic_array.h"
#include "core/builtins/builtin_function_table.h"
#include "core/consoles/console.h"
#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "core/methods/script_ref.h"
#include "core/objects/kw_object_base.h"
#include "core/objects/struct_value.h"
#include "core/runtime/random.h"
#include "core/streams/buffer.h"
#include "core/streams/buffer_record.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "rooms/layers/layer.h"
#include "rooms/rooms/room.h"
#include "script/code/function_values.h"
#include "script/instances/collision_tree.h"
#include "script/instances/instance.h"
#include "script/instances/instance_table.h"
#include "script/instances/object_definition.h"
#include "script/instances/object_table.h"
#include "sequences/curves/anim_curve.h"
#include "shell/asset_builtins/builtin_checks.h"
#include "shell/frame/room_change.h"
#include "shell/frame/tick.h"
#include "shell/objects/instance_destroy.h"
#include "shell/rollback/rollback_session.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// A kind word is cut to its low 24 bits on reading, so bits above them do not hide the kind.
constexpr uint32_t kKindMask = 0xFFFFFF;
// These bytes are part of the format. New is followed by an id and the contents, seen by an id
// alone; anonymous contents have no id, so nothing later can refer back to them.
constexpr uint8_t kMarkerNew = 0, kMarkerSeen = 1, kMarkerSelf = 2, kMarkerAnonymous = 3;
// Never saved: which runner lists hold the instance is the runner's own business.
constexpr uint32_t kUnsavedFlags = InstanceFlag_OnLayer | InstanceFlag_InCollisionTree;
// Never taken from a record: the lists and counters that hold the instance decide them.
constexpr uint32_t kKeptFlags = InstanceFlag_OnLayer | InstanceFlag_InCollisionTree | InstanceFlag_ObjectChanged |
                                InstanceFlag_InInactiveList | InstanceFlag_Destroyed | InstanceFlag_DestroyStarted |
                                InstanceFlag_Deactivated;
// An instance record's fixed fields before the path, the path's fields, and the two after it.
constexpr int32_t kHeadBytes = 188, kPathBytes = 52, kTailBytes = 6;
// The smallest instance record: every fixed field, no path, no member.
constexpr int64_t kSmallestInstance = kHeadBytes + kTailBytes + 4;
// An id and a kind word, 4 + 4 bytes. An undefined value is its kind word alone, which gives the 4
// of the next constant.
constexpr int64_t kSmallestMember = 8;
constexpr int64_t kSmallestValue = 4;
// A channel is an empty name, its type, iterations and point count; a point six floats.
constexpr int64_t kSmallestChannel = 13;
constexpr int64_t kSmallestPoint = 24;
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
    // Asked after the constructor has counted the level: the 256th level passes, the 257th does
    // not.
    bool TooDeep() const { return depth_ > kMaxNesting; }

private:
    int32_t& depth_;
};

// A collector object stored into another is shown to the collector's write barrier.
void Barrier(KWObjectBase* owner, const RValue& stored)
{
    const uint32_t kind = RValueKind(&stored);
    // An array is reached through `object` too, since both pointers share the value's payload.
    if ((kind == ValueKind_Array || kind == ValueKind_Object) && stored.object != nullptr) GcWriteBarrier(owner, stored.object);
}

bool Saved(const CInstance* instance)
{
    // An instance still waiting for its managed destroy gets no record and no position, though it
    // is still in the room's list.
    return (instance->flags & InstanceFlag_Managed) &&
           !(instance->flags & (InstanceFlag_Destroyed | InstanceFlag_ManagedDestroyPending));
}

// The set members in ascending variable id, into `members`: the slots come in ascending id; the
// map's entries are sorted after them, since the map's own order differs between runs.
void SortedMembers(const KWObjectBase* object, std::vector<std::pair<int32_t, const RValue*>>& members)
{
    // The pairs point into the object's own cells, so the list is good only until the object's
    // members change.
    members.clear();
    object->ForEachOwnMember([&](int32_t id, const RValue* cell) {
        if (RValueKind(cell) != ValueKind_Unset) members.emplace_back(id, cell);
    });
    if (object->memberMap != nullptr)
        std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The state's bytes, little-endian and packed, written straight into a vector kept one step ahead
// of them (a state is saved every simulated frame, twice in a sync test); the vector is cut to the
// bytes written when the writer goes.
class ByteWriter {
public:
    // Writing starts after the bytes the vector already holds.
    explicit ByteWriter(std::vector<uint8_t>& bytes) : bytes_(bytes), used_(bytes.size()) {}
    ~ByteWriter() { bytes_.resize(used_); }
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;

    void Byte(uint8_t value) { Raw(&value, 1); }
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
    size_t Size() const { return used_; }

private:
    static_assert(std::endian::native == std::endian::little, "the state is written in the host's byte order");
    void Raw(const void* source, size_t count)
    {
        if (count == 0) return;  // an empty list may have no storage to copy from
        // Grows to the largest of the need, twice the size, the capacity and 256. An empty vector
        // goes to 256 on its first 8 bytes; at 250 used, 8 more need 258 and give 512. A cleared
        // vector that still has a capacity of 4096 goes there at once, so a state saved over an
        // earlier one seldom allocates.
        if (used_ + count > bytes_.size()) bytes_.resize(std::max<size_t>({used_ + count, 2 * bytes_.size(), bytes_.capacity(), 256}));
        std::memcpy(bytes_.data() + used_, source, count);
        used_ += count;
    }

    std::vector<uint8_t>& bytes_;
    size_t used_;
};

class StateWriter {
public:
    explicit StateWriter(std::vector<uint8_t>& bytes) : out_(bytes) {}

    // Must be filled before the first value is written, since a reference may name an instance
    // that comes later. While it is empty, references are written as plain ids.
    std::unordered_map<int32_t, int32_t> positions;  // instance id -> position among the saved
    // The instance being written, null between instances. A value that points to it is written as
    // id -1.
    const CInstance* self = nullptr;

    ByteWriter& Out() { return out_; }

    // Writes a kind word and then the payload the kind calls for. Plain kinds return from the
    // first switch; what can hold other values goes on to the nesting check.
    void Value(const RValue* value)
    {
        const uint32_t kind = RValueKind(value);
        switch (kind) {
        case ValueKind_Number:
        case ValueKind_Bool:
            out_.Word(kind);
            // A bool keeps its number in `real` as well, so both kinds take 4 + 8 = 12 bytes and
            // are read by one case.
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
            // Undefined has no payload, so the bytes after it still line up for the reader and
            // just this value is lost.
            out_.Word(ValueKind_Undefined);
            Rollback_Report("Can't serialize RValue with kind=%d (%s): nested more than %d deep.", int32_t(kind),
                   RValueKindName(value), kMaxNesting);
            return;
        }
        switch (kind) {
        case ValueKind_Array:
            out_.Word(kind);
            // The contents are written once. The array [1, 2] takes 4 for the kind, 1 for the
            // marker, 4 for its id, 4 for the length and 2 x 12 for the numbers, 37 bytes; met
            // again anywhere in the state, it takes 4 + 1 + 4 = 9.
            Array(value->array);
            return;
        case ValueKind_Object: Object(value->object); return;
        default:
            // A bare kind word, with no payload. The reader does not know the kind either: it
            // reports it, leaves the value undefined and goes on with the next one.
            out_.Word(kind);
            Rollback_Report("Can't serialize RValue with kind=%d (%s).", int32_t(kind), RValueKindName(value));
            return;
        }
    }

    void Members(const KWObjectBase* object)
    {
        // One list per level of nesting, kept between objects: a member's value may be an object,
        // and a deque keeps the outer levels' lists in place while an inner one is added.
        if (size_t(depth_) >= members_.size()) members_.resize(size_t(depth_) + 1);
        auto& members = members_[size_t(depth_)];
        SortedMembers(object, members);
        // The count comes from the collected list, as unset members are skipped and would make the
        // object's own count too high.
        out_.Int(int32_t(members.size()));
        for (size_t i = 0; i < members.size(); ++i) {
            out_.Int(members[i].first);
            Value(members[i].second);
        }
    }

    void Instance(CInstance* instance)
    {
        // Brings the box up to date before anything is written, so the bounds in the record belong
        // to the position and scale beside them.
        if (instance->flags & InstanceFlag_BoundingBoxDirty) instance->ComputeBoundingBox(true);
        self = instance;
        // From here to the path flag the fields must add up to kHeadBytes, because ReadInstance
        // takes them as one block: a field added here needs the constant and the reader changed
        // with it.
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
        // Also a bit in the flags word above; on reading, this field has the last word.
        out_.Int((instance->flags & InstanceFlag_Persistent) ? 1 : 0);
        for (int32_t alarm : instance->alarms) out_.Int(alarm);
        const CInstancePathAndTimeline* path = instance->pathAndTimeline;
        out_.Int(path != nullptr ? 1 : 0);
        if (path != nullptr) {
            // This block must stay at kPathBytes: 13 fields of 4 bytes, 52 in all.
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
        // With the float after it this makes kTailBytes, 2 + 4 = 6.
        out_.Short(int16_t(instance->mouseOverState));
        out_.Float(0.0f);  // the last image number, which the runner does not keep
        Members(instance);
        self = nullptr;
    }

private:
    // With instances 100010 and 100014 saved at positions 0 and 1, a reference to 100014 is
    // written as 1. Positions stay meaningful where the ids themselves differ.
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
        // Recorded before the contents are written: a struct that holds itself then finds its own
        // id and is written as seen, instead of being walked without end.
        ids_.emplace(object, id);
        out_.Byte(kMarkerNew);
        out_.Int(id);
        return true;
    }

    void Array(const RefDynamicArrayOfRValue* array)
    {
        if (array == nullptr) {
            // A null array is written as an anonymous one of length 0, so it reads back as an
            // empty array.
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
        // Checked before the kind word goes out, so that an object of another kind becomes a plain
        // undefined rather than a half-written record.
        if (object != nullptr && !Writable(object->objectKind)) {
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
            // Instances are named, not written inline, and so need no marker. The object index
            // after the id serves the reader's message when the instance cannot be found.
            out_.Int(instance == self ? -1 : instance->id);
            out_.Int(instance->objectIndex);
            return;
        }
        if (!Marker(object)) return;
        // The kind's own fields come first and the members last, the order the reader follows. A
        // struct has no fields of its own and goes straight to its members.
        switch (object->objectKind) {
        case ObjectKind_Method: Method(static_cast<const CScriptRef*>(object)); break;
        case ObjectKind_AnimCurve: Curve(static_cast<const CAnimCurve*>(object)); break;
        case ObjectKind_AnimCurveChannel: Channel(static_cast<const CAnimCurveChannel*>(object)); break;
        case ObjectKind_CurvePoint: Point(static_cast<const CCurvePoint*>(object)); break;
        default: break;
        }
        Members(object);
    }

    static bool Writable(int32_t kind)
    {
        return kind == ObjectKind_Struct || kind == ObjectKind_Instance || kind == ObjectKind_Method ||
               kind == ObjectKind_AnimCurve || kind == ObjectKind_AnimCurveChannel || kind == ObjectKind_CurvePoint;
    }

    void Method(const CScriptRef* method)
    {
        // The index stands for the function, as a pointer would mean nothing to another run.
        out_.Int(Method_GetFunctionIndex(method));
        const bool bound = RValueKind(&method->boundSelf) != ValueKind_Unset;
        out_.Int(bound ? 1 : 0);
        if (bound) Value(&method->boundSelf);
    }

    // A curve's channels and a channel's points are written inline, with no marker and no members.
    void Curve(const CAnimCurve* curve)
    {
        out_.Text(curve->name);
        // Null entries are dropped before counting, so the count written equals the channels that
        // follow.
        const auto channels = Present(curve->channels, curve->channelCount);
        out_.Int(int32_t(channels.size()));
        out_.Int(curve->isAsset ? 1 : 0);
        for (const CAnimCurveChannel* channel : channels) Channel(channel);
    }

    void Channel(const CAnimCurveChannel* channel)
    {
        out_.Text(channel->name);
        out_.Int(channel->curveType);
        out_.Int(channel->iterations);
        const auto points = Present(channel->points, channel->pointCount);
        out_.Int(int32_t(points.size()));
        for (const CCurvePoint* point : points) Point(point);
    }

    void Point(const CCurvePoint* point)
    {
        for (float value : {point->posx, point->value, point->inHandleX, point->inHandleY, point->outHandleX,
                            point->outHandleY})
            out_.Float(value);
    }

    // The entries of a curve's or channel's list that hold an object.
    template <typename Item>
    static std::vector<const Item*> Present(Item* const* list, int32_t count)
    {
        // Keeps the list's order; an empty or all-null list gives count 0.
        std::vector<const Item*> present;
        for (int32_t i = 0; i < count; ++i)
            if (list[i] != nullptr) present.push_back(list[i]);
        return present;
    }

    ByteWriter out_;
    std::deque<std::vector<std::pair<int32_t, const RValue*>>> members_;
    std::unordered_map<const KWObjectBase*, int32_t> ids_;  // looked up only, never walked
    // Numbers are given out in the order of the walk, so walking equal contents in the same order
    // gives equal bytes.
    int32_t next_ = 0;
    int32_t depth_ = 0;
};

// Reads what StateWriter writes, from bytes that may be damaged. Methods return false once the
// position in the block can no longer be relied on, and the callers then stop. A value that is
// merely unusable is reported, left undefined and read past, so the rest still loads.
class StateReader {
public:
    explicit StateReader(IBuffer* buffer) : buffer_(buffer), in_(buffer) {}
    ~StateReader()
    {
        // Each recorded value holds its own reference, taken in Record, and gives it up here. What
        // was stored elsewhere lives on through the references made there.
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
        // Out is already undefined at this point, so the caller has a valid value to store or free
        // whatever happens below.
        const uint32_t kind = uint32_t(in_.Int()) & kKindMask;
        if (!in_.Whole()) return false;
        switch (kind) {
        case ValueKind_Number:
        case ValueKind_Bool: *out = RValue{.real = in_.Double(), .flags = 0, .kind = kind}; break;
        case ValueKind_Ptr:
        case ValueKind_Int64: {
            // The payload is read before the test for a foreign state, because its 8 bytes must be
            // passed either way.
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
            char* text = Text();
            if (text == nullptr) return false;
            RValueInitString(out, text);
            // The value is made from the text first; the temporary is this reader's to free.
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
            // The writer puts undefined in place of anything this deep, so such nesting does not
            // come from a state it wrote.
            if (level.TooDeep()) return false;
            return kind == ValueKind_Array ? Array(out, owner) : Object(out, owner);
        }
        // The kind tells nothing about a payload, so none is skipped: reading goes on right after
        // the kind word.
        default: Rollback_Report("Invalid RValue in deserialisation."); break;
        }
        return in_.Whole();
    }

    bool Members(KWObjectBase* object)
    {
        const int32_t count = in_.Int();
        // Tested before the loop, so that a damaged count cannot start a long run of reads.
        if (!in_.CountFits(count, kSmallestMember)) return false;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t id = in_.Int();
            if (!in_.Whole() || id < 0) return false;
            RValue read;
            const bool whole = Value(&read, object);
            // An id without a slot is kept in the member map, which has to exist before the member
            // is added.
            if (!object->HasSlot(id) && object->memberMap == nullptr) object->CreateMemberMap();
            RValue* cell = object->GetOrAddMember(id);
            // The old value is released and the new one moved in without a copy, so `read` must
            // not be freed as well. It is stored even when the read failed, so that what was made
            // so far has an owner.
            RValueFree(cell);
            *cell = read;
            Barrier(object, read);
            if (!whole) return false;
        }
        return true;
    }

    bool foreign = false;

private:
    // A new memory-manager text; null when the bytes end before its terminator.
    char* Text()
    {
        // The terminator is looked for within the bytes left before the text is read, so a text
        // cut off at the end of the block cannot run past it.
        const uint8_t* start = buffer_->data + buffer_->cursor;
        if (in_.BytesLeft() <= 0 || std::memchr(start, 0, size_t(in_.BytesLeft())) == nullptr) return nullptr;
        return in_.Text();
    }

    bool Name(char*& field)
    {
        char* text = Text();
        if (text == nullptr) return false;
        // The field gets its text through the setter, after which the temporary is freed.
        SequenceText_Set(field, text);
        MemoryManager_Free(text);
        return true;
    }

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
            // A counted copy: both places then share one array or struct, as they did when the
            // state was saved.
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
        // A new entry starts as undefined, so that RValueSet has a valid old value to replace. An
        // id that comes twice takes the later value.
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
            // The new array is made with the object that will hold it set as owner. Out is put to
            // unset first, so Array_MakeEmpty has no earlier contents to deal with.
            ArrayOwnerScope scope(owner);
            out->kind = ValueKind_Unset;
            Array_MakeEmpty(out);
        }
        // Recorded while still empty, before the elements are read: an element that refers back to
        // this array must find it.
        if (marker == kMarkerNew) Record(id, out);
        const int32_t length = in_.Int();
        if (!in_.CountFits(length, kSmallestValue)) return false;
        RefDynamicArrayOfRValue* array = out->array;
        // The length is set at once and the elements then replaced one by one, so a read that
        // stops early leaves a valid array.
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
            // -1 is the instance whose record is being read, whatever id it has now; others are
            // looked up among the live ones.
            CInstance* instance = id == -1 ? self : Instance_FindById(id);
            if (instance == nullptr) {
                // Not a malformed block: the value stays undefined and reading goes on.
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
        // StateWriter names the instance itself by id -1 instead, but the marker is accepted too.
        if (marker == kMarkerSelf) {
            if (self != nullptr) *out = RValue{.object = self, .flags = 0, .kind = ValueKind_Object};
            return true;
        }
        // Makes the object empty. Its fields and members follow once it is recorded, so they can
        // refer to it.
        switch (kind) {
        case ObjectKind_Struct: Struct_Create(out); break;
        // The function index comes first among a method's fields, because the method cannot be
        // made without it. The rest is read in Fields.
        case ObjectKind_Method: MakeMethod(in_.Int(), out); break;
        case ObjectKind_AnimCurve: *out = ObjectValue(new CAnimCurve); break;
        case ObjectKind_AnimCurveChannel: *out = ObjectValue(new CAnimCurveChannel); break;
        case ObjectKind_CurvePoint: *out = ObjectValue(new CCurvePoint); break;
        default: Rollback_Report("No idea how to create OBJECT_KIND=%d.", kind); return false;
        }
        // An undefined left by MakeMethod is recorded too, so later references to this id read as
        // undefined instead of failing the load.
        if (marker == kMarkerNew) Record(id, out);
        if (!Fields(kind, out)) return false;
        if (RValueKind(out) == ValueKind_Object) return Members(out->object);
        // A method the state cannot make: its members are read and dropped.
        RValue dropped;
        Struct_Create(&dropped);
        const bool whole = Members(dropped.object);
        RValueFree(&dropped);
        return whole;
    }

    // A method of the function index, made unbound as the `method` builtin makes it; undefined when
    // the index names neither a script nor a builtin (a state from elsewhere may name anything).
    static void MakeMethod(int32_t index, RValue* out)
    {
        // The arguments of the `method` builtin: the self, here undefined for none, and the
        // function. The saved self is put in afterwards by Method, since reading it may need the
        // method to be recorded.
        RValue arguments[2] = {RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined}, RValue_Real(index)};
        const int32_t method = Builtin_FindIndex("method");
        if (!Value_IsFunction(&arguments[1]) || method < 0) {
            Rollback_Report("Function index %d names no script or builtin (malformed input?).", index);
            return;
        }
        // Called through the builtin table with no self or other, so the result is the same kind
        // of object a script would make.
        Builtin_Call(BuiltinFunctions.entries[method], *out, nullptr, nullptr, 2, arguments);
    }

    // The fields of a kind after its marker: a method's bound self, a curve's channels, a channel's
    // points, a point's six floats.
    bool Fields(int32_t kind, RValue* out)
    {
        switch (kind) {
        case ObjectKind_Method: return Method(out);
        case ObjectKind_AnimCurve: return Curve(static_cast<CAnimCurve*>(out->object));
        case ObjectKind_AnimCurveChannel: return Channel(static_cast<CAnimCurveChannel*>(out->object));
        case ObjectKind_CurvePoint: return Point(static_cast<CCurvePoint*>(out->object));
        default: return in_.Whole();
        }
    }

    bool Method(RValue* out)
    {
        const bool bound = in_.Flag();
        RValue self{.i64 = 0, .flags = 0, .kind = ValueKind_Unset};
        // A bound self is read even when no method could be made, to bring the reader to the
        // members that follow. It then has no owner and is freed below.
        const bool whole = in_.Whole() && (!bound || Value(&self, RValueKind(out) == ValueKind_Object ? out->object : nullptr));
        if (RValueKind(out) == ValueKind_Object) {
            auto* method = static_cast<CScriptRef*>(out->object);
            RValueFree(&method->boundSelf);
            method->boundSelf = self;
            // The store above went straight into the field, so the collector has to be told of it.
            Barrier(method, self);
        } else {
            RValueFree(&self);
        }
        return whole;
    }

    // The channels are read into the curve even when one is damaged, so the collector finds them.
    bool Curve(CAnimCurve* curve)
    {
        if (!Name(curve->name)) return false;
        const int32_t count = in_.Int();
        curve->isAsset = in_.Flag();
        // Each channel takes at least 13 bytes, so with 130 bytes left a count above 10 cannot be
        // right.
        if (!in_.CountFits(count, kSmallestChannel)) return false;
        std::vector<CAnimCurveChannel*> channels;
        bool whole = true;
        // Stops after the first damaged channel, which is still in the list that is handed to the
        // curve.
        for (int32_t i = 0; i < count && whole; ++i) {
            channels.push_back(new CAnimCurveChannel);
            whole = Channel(channels.back());
        }
        curve->SetChannels(channels.data(), int32_t(channels.size()));
        // Told after the fields and the channels have been put in.
        curve->MarkChanged();
        return whole;
    }

    bool Channel(CAnimCurveChannel* channel)
    {
        if (!Name(channel->name)) return false;
        channel->curveType = in_.Int();
        channel->iterations = in_.Int();
        const int32_t count = in_.Int();
        if (!in_.CountFits(count, kSmallestPoint)) return false;
        std::vector<CCurvePoint*> points;
        for (int32_t i = 0; i < count; ++i) {
            points.push_back(new CCurvePoint);
            // The result is not needed: the count was checked at 24 bytes a point, and Whole is
            // asked once at the end.
            Point(points.back());
        }
        channel->SetPoints(points.data(), int32_t(points.size()));
        channel->MarkChanged();
        return in_.Whole();
    }

    bool Point(CCurvePoint* point)
    {
        for (float* field : {&point->posx, &point->value, &point->inHandleX, &point->inHandleY, &point->outHandleX,
                             &point->outHandleY})
            *field = in_.Float();
        point->MarkChanged();
        return in_.Whole();
    }

    IBuffer* buffer_;
    BufferRecordReader in_;
    std::unordered_map<int32_t, RValue> objects_;
    int32_t depth_ = 0;
};

// Keeps PendingManagedDestroyCount in step with the pending bit whatever a record sets.
void SetFlags(CInstance* instance, uint32_t flags)
{
    // The counter moves only when the bit changes. Loading a live instance that became pending
    // after the save clears the bit, as the record does not have it, and takes one off the count;
    // loading one that was not pending leaves the count alone.
    const bool was = (instance->flags & InstanceFlag_ManagedDestroyPending) != 0;
    const bool is = (flags & InstanceFlag_ManagedDestroyPending) != 0;
    instance->flags = flags;
    if (was != is) PendingManagedDestroyCount += is ? 1 : -1;
}

// Fields taken in order from a block of the state read whole: an instance's fixed fields are read
// in three blocks rather than one by one.
class FieldBlock {
public:
    // Checks no bounds: the block must hold at least as many bytes as the calls to Next take from
    // it.
    explicit FieldBlock(const uint8_t* bytes) : at_(bytes) {}
    template <typename T>
    T Next()
    {
        T value;
        // Copied rather than cast, since a packed field need not sit at an address its type could
        // be read from.
        std::memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    float Float() { return Next<float>(); }
    int32_t Int() { return Next<int32_t>(); }

private:
    const uint8_t* at_;
};

// Fills an instance from one record. `isNew` is for one just made with the placeholder object;
// `detached` for one outside the room, which must not reach the pending counter or the depth list.
// On false the instance may be filled in part.
bool ReadInstance(StateReader& reader, CInstance* instance, bool isNew, bool detached = false)
{
    BufferRecordReader& in = reader.In();
    uint8_t head[kHeadBytes];
    if (!in.Bytes(head, kHeadBytes)) return false;
    FieldBlock fields(head);
    const uint32_t stored = fields.Next<uint32_t>();
    const int32_t object = fields.Int();
    // The record gives the flags outside kKeptFlags and the instance keeps its own for the rest.
    // An instance on a layer stays marked so, although the saved word has that bit cleared.
    const uint32_t flags = (stored & ~kKeptFlags) | (instance->flags & kKeptFlags);
    if (detached)
        instance->flags = flags & ~InstanceFlag_ManagedDestroyPending;  // counted by no room
    else
        SetFlags(instance, flags);
    if (isNew) {
        // A new instance takes its object from the record, which may name one this game does not
        // have.
        if (!Object_IndexValid(object)) return false;
        instance->SetObjectIndex(object, !detached && !(instance->flags & InstanceFlag_Deactivated));
    }
    instance->spriteIndex = fields.Int();
    // The three sequence fields are passed over to reach the image fields.
    for (int i = 0; i < 3; ++i) fields.Float();
    for (float* field : {&instance->imageIndex, &instance->imageSpeed, &instance->imageXScale, &instance->imageYScale,
                         &instance->imageAngle, &instance->imageAlpha})
        *field = fields.Float();
    instance->imageBlend = fields.Next<uint32_t>();
    instance->maskIndex = fields.Int();
    const float depth = fields.Float();
    // The sorted depth is read and dropped: the room's own sorting sets it.
    fields.Float();
    if (depth != instance->depth) {
        instance->depth = depth;
        // A changed depth means the instance sits at the wrong place in the room's order, so it is
        // queued to be moved rather than moved during the load.
        if (!detached) PendingList_Add(Run_DepthChangeList, instance);
    }
    // The box elements come in the order 0, 2, 1, 3, as Instance writes them.
    for (float* field : {&instance->x, &instance->y, &instance->xStart, &instance->yStart, &instance->xPrevious,
                         &instance->yPrevious, &instance->direction, &instance->speed, &instance->friction,
                         &instance->gravityDirection, &instance->gravity, &instance->hSpeed, &instance->vSpeed,
                         &instance->boundingBox[0], &instance->boundingBox[2], &instance->boundingBox[1],
                         &instance->boundingBox[3]})
        *field = fields.Float();
    const bool persistent = fields.Int() != 0;
    if (persistent)
        instance->flags |= InstanceFlag_Persistent;
    else
        instance->flags &= ~InstanceFlag_Persistent;
    for (int32_t& alarm : instance->alarms) alarm = fields.Int();
    if (fields.Int() == 1) {
        uint8_t pathBytes[kPathBytes];
        if (!in.Bytes(pathBytes, kPathBytes)) return false;
        FieldBlock path(pathBytes);
        // The fields go through the setters, as an instance may have no path and timeline block;
        // the writer tests for that.
        instance->SetPathIndex(path.Int());
        instance->SetPathPosition(path.Float());
        instance->SetPathPositionPrevious(path.Float());
        instance->SetPathSpeed(path.Float());
        instance->SetPathScale(path.Float());
        instance->SetPathOrientation(path.Float());
        instance->SetPathEndAction(path.Int());
        instance->SetPathXStart(path.Float());
        instance->SetPathYStart(path.Float());
        instance->SetTimelineIndex(path.Int());
        instance->SetTimelinePositionPrevious(path.Float());
        instance->SetTimelinePosition(path.Float());
        instance->SetTimelineSpeed(path.Float());
    }
    uint8_t tail[kTailBytes];
    if (!in.Bytes(tail, kTailBytes)) return false;
    // Takes the first 2 bytes; the other 4 are the image number, which has no field to go to.
    instance->mouseOverState = uint16_t(FieldBlock(tail).Next<int16_t>());
    // Set just around the members, where a value with id -1 means this instance.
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
    // The field is first made to agree with the lists, so an unknown layer id leaves the instance
    // where it really is.
    instance->layer = holding;
    if (named != nullptr) LayerAddInstance(room, named, instance);
}

CInstance* NewInstance(CRoom* room) { return room->CreateInstance(0, 0, Run_PlaceholderObjectIndex); }

// Brings the current room to the saved set of instances. With ids, records are matched by position
// to live instances, and those missing are made anew; without ids, each record becomes a new
// instance. The room changes as the records are read, so a false answer can come with part of the
// work done.
bool ReadInstances(StateReader& reader, const std::vector<int32_t>* instanceIds)
{
    CRoom* room = CurrentRoom;
    if (room == nullptr) return false;
    std::unordered_set<int32_t> listed;
    // Without ids the set stays empty, so no managed instance counts as one to keep.
    if (instanceIds != nullptr) listed.insert(instanceIds->begin(), instanceIds->end());
    std::unordered_map<int32_t, CInstance*> live;
    // Collected first and destroyed after the walk, because destroying takes instances out of the
    // list being walked.
    std::vector<CInstance*> gone;
    const int64_t rollbackFrame = Run_GetRollbackFrame();
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->depthNext) {
        if (!(instance->flags & InstanceFlag_Managed) || (instance->flags & InstanceFlag_Destroyed)) continue;
        // With a rollback frame of 100, an unlisted instance whose destroy was set for frame 98
        // stays pending and goes in its own time; one set for 103, or not pending at all, goes
        // now.
        if (listed.count(instance->id) != 0) {
            live[instance->id] = instance;
        } else if (!(instance->flags & InstanceFlag_ManagedDestroyPending) || instance->managedDestroyFrame > rollbackFrame) {
            gone.push_back(instance);
        }
    }
    // Made after the loaded frame: gone at once, without a destroy event.
    for (CInstance* instance : gone) {
        // The pending bits are cleared through SetFlags before the destroy, so the pending counter
        // does not keep counting an instance that is gone.
        SetFlags(instance, instance->flags & ~(InstanceFlag_ManagedDestroyPending | InstanceFlag_ManagedDestroyRunsEvent));
        DestroyInstanceNow(instance, false);
    }

    BufferRecordReader& in = reader.In();
    const int32_t count = in.Int();
    // A record takes at least 188 + 6 + 4 = 198 bytes, the last 4 being its member count.
    if (!in.CountFits(count, kSmallestInstance)) return false;
    if (instanceIds != nullptr || count == 0) {
        // Records and ids pair up by position, so with unequal counts no pairing can be relied on.
        if (instanceIds != nullptr && int32_t(instanceIds->size()) != count) return false;
        if (instanceIds == nullptr) return true;
        // Follows the order of the id list, not of the room, as that is the order in which the
        // records were written.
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

// Writes the frame (8 bytes), the room (4), the instance count and records, the inputs and the
// random state. `instanceIds` is filled in record order and has to be kept with the state, which
// does not hold the ids itself.
RollbackSaveFigures RollbackBlob_Save(std::vector<uint8_t>& state, std::vector<int32_t>& instanceIds, uint64_t frame,
                                      const std::vector<uint8_t>& inputs)
{
    RollbackSaveFigures figures;
    // Clearing keeps the vector's capacity for the writer to use again.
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
        // All positions are known before the first record is written, so references to later
        // instances can be written too.
        writer.positions.emplace(instance->id, int32_t(instanceIds.size()));
        instanceIds.push_back(instance->id);
    }
    const size_t start = out.Size();
    out.Int(int32_t(saved.size()));
    for (CInstance* instance : saved) writer.Instance(instance);
    figures.instanceBytes = int32_t(out.Size() - start);
    figures.instanceCount = int32_t(saved.size());
    // Written without a length: the reader must already know how many bytes to expect.
    out.Bytes(inputs.data(), inputs.size());
    RandomSnapshot random;
    Random_SaveState(&random);
    out.Bytes(&random, sizeof random);
    return figures;
}

// Reads just the first 8 + 4 = 12 bytes and changes nothing in the game.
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
    // Turns the positions in references back into ids.
    if (instanceIds != nullptr) reader.table = *instanceIds;
    BufferRecordReader& in = reader.In();
    RollbackBlobHeader header;
    header.frame = in.Long();
    header.room = in.Int();
    // The caller sees the header before any instance is touched and can still refuse the load.
    if (!in.Whole() || !onHeader(header)) return false;
    if (!ReadInstances(reader, instanceIds)) return false;
    // The size of `inputs` on entry tells how many bytes the state holds for them. They are read
    // into a copy, so inputs and random state are replaced together or not at all.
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
        // Taken off the lists and unlinked first. The root goes last, since the collector may take
        // the instance once nothing holds it.
        RemoveInstanceFromPendingLists(instance);
        instance->Unlink();
        GcRemoveRoot(instance);
    }
}

// Decodes without touching the room. True means the header could be read; `instancesWhole` and
// `tailWhole` tell how far the rest went, so a damaged state still gives the part before the
// damage.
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
        auto* instance = new CInstance(0, 0, 0, Run_PlaceholderObjectIndex, false);
        // No room holds this instance, so it is made a root before its members are read. It also
        // enters the list first, so that the destructor releases it even when its record is
        // damaged.
        GcAddRoot(instance);
        decoded.instances.push_back(instance);
        decoded.instancesWhole = ReadInstance(reader, instance, true, true);
        // Keeps the decoded instance out of collision checks against the live room.
        CollisionTree_RemoveInstance(instance);
    }
    if (!decoded.instancesWhole) return true;
    // A negative size counts as 0.
    decoded.inputs.assign(size_t(std::max(inputBytes, 0)), 0);
    decoded.tailWhole = in.Bytes(decoded.inputs.data(), int32_t(decoded.inputs.size())) &&
                        in.Bytes(&decoded.random, kRandomStateBytes);
    return true;
}

std::vector<uint8_t> RollbackValue_Encode(const RValue* value)
{
    std::vector<uint8_t> bytes;
    {
        // The scope ends the writer before the return, because its destructor cuts the vector down
        // to the bytes written. Without it the result could carry spare bytes at the end.
        StateWriter writer(bytes);
        writer.Value(value);
    }
    return bytes;
}

bool RollbackValue_Decode(const uint8_t* bytes, int32_t size, RValue* out)
{
    *out = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    if (bytes == nullptr || size <= 0) return false;
    Buffer_Standard buffer(const_cast<uint8_t*>(bytes), size, BufferKind_Fixed, 1, false);
    StateReader reader(&buffer);
    // The value may come from another run, so pointers in it are dropped; references are taken as
    // plain ids, since no table is set.
    reader.foreign = true;
    if (reader.Value(out, nullptr)) return true;
    // A failed read may have made part of an array or struct, which is released so that the caller
    // gets a plain undefined.
    RValueFree(out);
    *out = RValue{.i64 = 0, .flags = 0, .kind = ValueKind_Undefined};
    return false;
}
