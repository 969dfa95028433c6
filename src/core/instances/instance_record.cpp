// The binary record of one instance in a buffer, as saved games and stored rooms keep it: no
// header, version or length; every field a typed write, so the buffer's alignment applies.
// Reading treats the record as outside input and answers false once it ends early.
#include "core/instances/instance.h"

#include "core/instances/instance_table.h"
#include "core/streams/buffer.h"
#include "core/streams/value_stream.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"

#include <vector>

namespace {

// The bits that say which runner lists hold the instance: a record never decides them.
constexpr uint32_t kLiveListFlags =
    InstanceFlag_OnLayer | InstanceFlag_InCollisionTree | InstanceFlag_ObjectChanged | InstanceFlag_InInactiveList;
// A member is at least its variable id and a value's kind word.
constexpr int64_t kSmallestMemberBytes = 8;

void Put(IBuffer* buffer, int32_t type, double value)
{
    const RValue number = RValue_Real(value);
    buffer->Write(type, &number);
}

void PutFloat(IBuffer* buffer, float value) { Put(buffer, BufferType_F32, value); }
void PutInt(IBuffer* buffer, int32_t value) { Put(buffer, BufferType_S32, value); }

// Reads typed fields and remembers the first failure. After that each read gives 0 without
// touching the buffer, so a caller can read a run of fields and check Whole once at the end.
class RecordReader {
public:
    explicit RecordReader(IBuffer* buffer) : buffer_(buffer) {}
    bool Whole() const { return whole_; }
    int64_t BytesLeft() const { return int64_t{buffer_->size} - buffer_->cursor; }

    double Next(int32_t type)
    {
        RValue value{};
        if (!whole_ || buffer_->Read(type, &value) != 0) {
            whole_ = false;
            return 0;
        }
        return RValueToReal(&value);
    }
    float Float() { return float(Next(BufferType_F32)); }
    int32_t Int() { return int32_t(Next(BufferType_S32)); }
    // Goes through int64_t so that a negative number wraps to 32 bits instead of being an
    // undefined conversion: -1 becomes 0xFFFFFFFF.
    uint32_t Word() { return uint32_t(int64_t(Next(BufferType_U32))); }

private:
    IBuffer* buffer_;
    bool whole_ = true;
};

}  // namespace

// The record has no field tags, so the order and type of each write must match the reads in
// Deserialise; a change to one needs the same change in the other.
void CInstance::Serialise(IBuffer* buffer)
{
    // The box is part of the record, so a stale one is brought up to date first.
    if (flags & InstanceFlag_BoundingBoxDirty) ComputeBoundingBox(true);
    PutInt(buffer, id);
    Put(buffer, BufferType_U32, flags);
    PutInt(buffer, objectIndex);
    PutInt(buffer, spriteIndex);
    for (float value : {imageIndex, imageSpeed, imageXScale, imageYScale, imageAngle, imageAlpha}) PutFloat(buffer, value);
    Put(buffer, BufferType_U32, imageBlend);
    PutInt(buffer, maskIndex);
    for (float value : {depth, x, y, xStart, yStart, xPrevious, yPrevious, direction, speed, friction, gravityDirection,
                        gravity, hSpeed, vSpeed, boundingBox[0], boundingBox[2], boundingBox[1], boundingBox[3]})
        PutFloat(buffer, value);
    // Written apart from the flags because SetObjectIndex replaces that bit with the object's
    // default on reading; this field then restores the instance's own setting.
    PutInt(buffer, (flags & InstanceFlag_Persistent) ? 1 : 0);
    for (int32_t alarm : alarms) PutInt(buffer, alarm);
    PutInt(buffer, pathAndTimeline != nullptr ? 1 : 0);
    if (const CInstancePathAndTimeline* p = pathAndTimeline) {
        PutInt(buffer, p->pathIndex);
        for (float value : {p->pathPosition, p->pathPositionPrevious, p->pathSpeed, p->pathScale, p->pathOrientation})
            PutFloat(buffer, value);
        PutInt(buffer, p->pathEndAction);
        PutFloat(buffer, p->pathXStart);
        PutFloat(buffer, p->pathYStart);
        PutInt(buffer, p->timelineIndex);
        for (float value : {p->timelinePositionPrevious, p->timelinePosition, p->timelineSpeed}) PutFloat(buffer, value);
    }
    PutInt(buffer, layer);
    // The ids are gathered first because the count has to precede the members, and so that
    // GetOrAddMember is not called while the members are being walked.
    std::vector<int32_t> ids;
    ForEachOwnMember([&ids](int32_t id, const RValue*) { ids.push_back(id); });
    PutInt(buffer, int32_t(ids.size()));
    for (int32_t member : ids) {
        PutInt(buffer, member);
        RValue_WriteToBuffer(GetOrAddMember(member), buffer);
    }
}

// Fills the instance as it reads, so a false answer can leave it partly overwritten.
bool CInstance::Deserialise(IBuffer* buffer, bool relink)
{
    RecordReader in(buffer);
    id = in.Int();
    const uint32_t stored = in.Word();
    // List bits come from the live instance and the others from the record. A stored 0x8010 read
    // into an instance outside the collision tree gives 0x10, as 0x8000 is a list bit.
    flags = (stored & ~kLiveListFlags) | (flags & kLiveListFlags);
    const int32_t object = in.Int();
    if (!in.Whole()) return false;
    // Must come before the fields below: it sets sprite, mask and depth from the object, and the
    // saved values then replace them. A deactivated instance does not join the object's list, even
    // when relinking.
    SetObjectIndex(object, relink && !(stored & InstanceFlag_Deactivated));
    skeletonFrameCount = -1.0f;
    spriteIndex = in.Int();
    for (float* field : {&imageIndex, &imageSpeed, &imageXScale, &imageYScale, &imageAngle, &imageAlpha}) *field = in.Float();
    imageBlend = in.Word();
    maskIndex = in.Int();
    for (float* field : {&depth, &x, &y, &xStart, &yStart, &xPrevious, &yPrevious, &direction, &speed, &friction,
                         &gravityDirection, &gravity, &hSpeed, &vSpeed, &boundingBox[0], &boundingBox[2],
                         &boundingBox[1], &boundingBox[3]})
        *field = in.Float();
    flags = in.Int() != 0 ? flags | InstanceFlag_Persistent : flags & ~InstanceFlag_Persistent;
    for (int32_t& alarm : alarms) alarm = in.Int();
    if (in.Int() != 0 && in.Whole()) {
        const int32_t pathIndex = in.Int();
        const float position = in.Float(), previous = in.Float(), pathSpeed = in.Float(), scale = in.Float();
        const float orientation = in.Float();
        const int32_t endAction = in.Int();
        const float xStartPath = in.Float(), yStartPath = in.Float();
        const int32_t timeline = in.Int();
        const float timelinePrevious = in.Float(), timelinePosition = in.Float(), timelineSpeed = in.Float();
        // The whole block is read into locals before a setter runs, so a record cut short here
        // leaves the path and timeline untouched.
        if (!in.Whole()) return false;
        SetPathIndex(pathIndex);
        SetPathPosition(position);
        SetPathPositionPrevious(previous);
        SetPathSpeed(pathSpeed);
        SetPathScale(scale);
        SetPathOrientation(orientation);
        SetPathEndAction(endAction);
        SetPathXStart(xStartPath);
        SetPathYStart(yStartPath);
        SetTimelineIndex(timeline);
        SetTimelinePositionPrevious(timelinePrevious);
        SetTimelinePosition(timelinePosition);
        SetTimelineSpeed(timelineSpeed);
    }
    layer = in.Int();
    const int32_t members = in.Int();
    // Refuses a count the remaining bytes cannot hold before looping on it: with 80 bytes left, at
    // most 10 members are accepted.
    if (!in.Whole() || members < 0 || members > in.BytesLeft() / kSmallestMemberBytes) return false;
    for (int32_t i = 0; i < members; ++i) {
        const int32_t member = in.Int();
        if (!in.Whole()) return false;
        // An id without a slot of its own needs the member map, which is made on first need.
        if (!HasSlot(member) && memberMap == nullptr) CreateMemberMap();
        RValue* cell = GetOrAddMember(member);
        RValue read{};
        // Reads from the buffer directly, past the reader, so this result needs its own check. The
        // value is stored even after a failed read, so that whatever it already holds belongs to
        // the instance; the cell's old value is freed first.
        const bool whole = RValue_ReadFromBuffer(&read, buffer);
        RValueFree(cell);
        *cell = read;
        if (!whole) return false;
    }
    return true;
}
