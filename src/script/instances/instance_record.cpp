// The binary record of one instance in a buffer, as saved games and stored rooms keep it: no
// header, version or length; every field a typed write, so the buffer's alignment applies.
// Reading treats the record as outside input and answers false once it ends early.
#include "script/instances/instance.h"

#include "core/streams/buffer_record.h"
#include "core/streams/value_stream.h"
#include "core/values/value_conversion.h"
#include "core/values/value_copy.h"
#include "script/instances/instance_table.h"

#include <vector>

namespace {

// The bits that say which runner lists hold the instance: a record never decides them.
constexpr uint32_t kLiveListFlags =
    InstanceFlag_OnLayer | InstanceFlag_InCollisionTree | InstanceFlag_ObjectChanged | InstanceFlag_InInactiveList;
// A member is at least its variable id and a value's kind word.
constexpr int64_t kSmallestMemberBytes = 8;

}  // namespace

// The order of these writes is the format, and Deserialise reads in the same order, so a field
// added or moved here has to change there too. Two parts vary in size: a 1 or 0 announces the path
// state, and a count announces the members.
void CInstance::Serialise(IBuffer* buffer)
{
    BufferRecordWriter out(buffer);
    // The stored box has to match the position and scale written beside it.
    if (flags & InstanceFlag_BoundingBoxDirty) ComputeBoundingBox(true);
    out.Int(id);
    out.Word(flags);
    out.Int(objectIndex);
    out.Int(spriteIndex);
    for (float value : {imageIndex, imageSpeed, imageXScale, imageYScale, imageAngle, imageAlpha}) out.Float(value);
    out.Word(imageBlend);
    out.Int(maskIndex);
    for (float value : {depth, x, y, xStart, yStart, xPrevious, yPrevious, direction, speed, friction, gravityDirection,
                        gravity, hSpeed, vSpeed, boundingBox[0], boundingBox[2], boundingBox[1], boundingBox[3]})
        out.Float(value);
    // Already a bit of the flags word, but SetObjectIndex resets that bit from the object during
    // reading, so the value is stored again for use afterwards.
    out.Int((flags & InstanceFlag_Persistent) ? 1 : 0);
    for (int32_t alarm : alarms) out.Int(alarm);
    out.Int(pathAndTimeline != nullptr ? 1 : 0);
    if (const CInstancePathAndTimeline* p = pathAndTimeline) {
        out.Int(p->pathIndex);
        for (float value : {p->pathPosition, p->pathPositionPrevious, p->pathSpeed, p->pathScale, p->pathOrientation})
            out.Float(value);
        out.Int(p->pathEndAction);
        out.Float(p->pathXStart);
        out.Float(p->pathYStart);
        out.Int(p->timelineIndex);
        for (float value : {p->timelinePositionPrevious, p->timelinePosition, p->timelineSpeed}) out.Float(value);
    }
    out.Int(layer);
    // The count goes ahead of the members, so their ids are gathered first.
    std::vector<int32_t> ids;
    ForEachOwnMember([&ids](int32_t id, const RValue*) { ids.push_back(id); });
    out.Int(int32_t(ids.size()));
    for (int32_t member : ids) {
        out.Int(member);
        RValue_WriteToBuffer(GetOrAddMember(member), buffer);
    }
}

// Fields are filled as they are read, so after false the instance is left partly changed.
bool CInstance::Deserialise(IBuffer* buffer, bool relink)
{
    BufferRecordReader in(buffer);
    id = in.Int();
    const uint32_t stored = in.Word();
    flags = (stored & ~kLiveListFlags) | (flags & kLiveListFlags);
    const int32_t object = in.Int();
    // Checked before linking, so a record cut off this early doesn't put the instance into an
    // object's list.
    if (!in.Whole()) return false;
    // The object's defaults go in first, and the record's sprite, mask and depth then replace
    // them. In the other order the saved values would be lost.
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
        // Declarators are initialised from left to right, so these reads follow the record's
        // order. They go into locals so that a record cut off here creates no path state.
        const float position = in.Float(), previous = in.Float(), pathSpeed = in.Float(), scale = in.Float();
        const float orientation = in.Float();
        const int32_t endAction = in.Int();
        const float xStartPath = in.Float(), yStartPath = in.Float();
        const int32_t timeline = in.Int();
        const float timelinePrevious = in.Float(), timelinePosition = in.Float(), timelineSpeed = in.Float();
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
    // Weighing the count against the data left keeps a damaged count from driving the loop: 80
    // bytes can hold 10 members at most.
    if (!in.CountFits(members, kSmallestMemberBytes)) return false;
    for (int32_t i = 0; i < members; ++i) {
        const int32_t member = in.Int();
        if (!in.Whole()) return false;
        if (!HasSlot(member) && memberMap == nullptr) CreateMemberMap();
        RValue* cell = GetOrAddMember(member);
        // The cell takes over what this local holds, so the local isn't freed, while the cell's
        // old value is. That happens before the check for a cut-off value, so whatever was read
        // has an owner.
        RValue read{};
        const bool whole = RValue_ReadFromBuffer(&read, buffer);
        RValueFree(cell);
        *cell = read;
        if (!whole) return false;
    }
    return true;
}
