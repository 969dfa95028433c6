// The script properties of animation curves, their channels and their points. Every write moves
// the object's change stamp, so that samples and baked rows built from it are made again.
#include "core/arrays/array_value.h"
#include "core/errors/script_error.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/model/script_classes.h"
#include "sequences/properties/property_support.h"

#include <iterator>
#include <vector>

namespace {

CAnimCurve* CurveOf(KWObjectBase* self) { return static_cast<CAnimCurve*>(self); }
CAnimCurveChannel* ChannelOf(KWObjectBase* self) { return static_cast<CAnimCurveChannel*>(self); }
CCurvePoint* PointOf(KWObjectBase* self) { return static_cast<CCurvePoint*>(self); }

// A list read whole, or one entry of it.
template <typename Object>
RValue* AnswerList(RValue* result, Object* const* items, int32_t count, const RValue* indexArgument)
{
    // The index argument decides the form of the answer: ArrayIndex_None means the script named no
    // element and gets the whole list, while a real index gets one object or an error.
    const int32_t index = PropertyIndex(indexArgument);
    if (index == ArrayIndex_None) return Property_AnswerObjects(result, count, [&](int32_t i) { return items[i]; });
    // With three entries, indices 0 to 2 pass; 3 and -1 are both reported, and the result stays as
    // the caller prepared it.
    if (index < 0 || index >= count) {
        ScriptError("Trying to access entry %d in an array with %d elements", index, count);
        return result;
    }
    return Property_AnswerObject(result, items[index]);
}

// The objects of kind `objectKind` the written array holds; false (after `refusal` with the
// entry's index) when an entry is of another kind, or silently when no array came.
template <typename Object>
bool ObjectsOf(const RValue* value, int32_t objectKind, const char* property, const char* refusal,
    bool reportMissingStorage, std::vector<Object*>& objects)
{
    // The entries are gathered in the caller's vector, and the curve or channel is touched only
    // after this answers true. A single wrong entry therefore leaves the old list whole.
    int32_t count = 0;
    bool storageMissing = false;
    const RValue* elements = Property_Elements(value, count, storageMissing);
    // Missing storage is reported only for callers that ask for it: SetChannels does, SetPoints
    // does not. Either way the null elements pointer then ends the write.
    if (storageMissing && reportMissingStorage) ScriptError("Invalid array passed to %s property", property);
    if (elements == nullptr) return false;
    objects.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        objects[size_t(i)] = static_cast<Object*>(Property_ObjectOfKind(&elements[i], objectKind));
        // The first entry of another kind stops the loop. `refusal` is a format string that must
        // take exactly one integer, the entry's index: a wrong third entry is reported as entry 2.
        if (objects[size_t(i)] == nullptr) {
            ScriptError(refusal, i);
            return false;
        }
    }
    return true;
}

// True means that the write was refused and reported, so the setter must return at once. Lists are
// replaced only as a whole.
bool RefuseElementWrite(const RValue* indexArgument, const char* property)
{
    if (PropertyIndex(indexArgument) == ArrayIndex_None) return false;
    ScriptError("Can't currently set an individual element of the %s property", property);
    return true;
}

// The getters here find the element index in args[0]. The setters find the written value there and
// the index in args[1], which is why the two test different arguments. Property_RefuseIndex
// answering true ends the accessor with the result untouched.
RValue* GetCurveName(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerText(result, CurveOf(self)->name);
}

RValue* SetCurveName(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    CAnimCurve* curve = CurveOf(self);
    // The converted text is used within this one statement, so a temporary made by Property_Text
    // lives until SequenceText_Set has returned. Keeping the c_str() pointer in a variable for
    // later would break that.
    SequenceText_Set(curve->name, Property_Text(args[0]).c_str());
    curve->HasChangedSince(curve->modifiedStamp);
    curve->MarkChanged();
    return result;
}

RValue* GetChannels(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    return AnswerList(result, CurveOf(self)->channels, CurveOf(self)->channelCount, args[0]);
}

RValue* SetChannels(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (RefuseElementWrite(args[1], "channels")) return result;
    std::vector<CAnimCurveChannel*> channels;
    if (!ObjectsOf(args[0], ObjectKind_AnimCurveChannel, "channels",
            "Entry %d in array passed to channels property is not an animation curve channel", true, channels))
        return result;
    CAnimCurve* curve = CurveOf(self);
    // The vector dies when this setter returns, so the curve must take over the pointers during
    // the call and not hold on to data(). An empty list arrives as count 0, for which data() may
    // be null.
    curve->SetChannels(channels.data(), int32_t(channels.size()));
    curve->HasChangedSince(curve->modifiedStamp);
    curve->MarkChanged();
    return result;
}

RValue* GetChannelName(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerText(result, ChannelOf(self)->name);
}

RValue* SetChannelName(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    CAnimCurveChannel* channel = ChannelOf(self);
    SequenceText_Set(channel->name, Property_Text(args[0]).c_str());
    // A rename does not reset sampleCount, unlike a write of the type, the iterations or the
    // points. Only a rebuild that is already due is done, and it comes before the stamp moves.
    if (channel->NeedsRebuild()) channel->Rebuild();
    channel->MarkChanged();
    return result;
}

template <int32_t CAnimCurveChannel::*Field>
RValue* GetChannelInt(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    // The member pointer is a template argument, so one body serves both integer properties and
    // each table row picks its field at compile time. The integer is answered as a real.
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerReal(result, ChannelOf(self)->*Field);
}

// Type and iterations: the samples are made again at the next evaluation.
template <int32_t CAnimCurveChannel::*Field>
RValue* SetChannelInt(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    CAnimCurveChannel* channel = ChannelOf(self);
    channel->*Field = Property_Int32(args[0]);
    channel->sampleCount = 0;
    channel->MarkChanged();
    return result;
}

RValue* GetPoints(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    return AnswerList(result, ChannelOf(self)->points, ChannelOf(self)->pointCount, args[0]);
}

RValue* SetPoints(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (RefuseElementWrite(args[1], "points")) return result;
    std::vector<CCurvePoint*> points;
    if (!ObjectsOf(args[0], ObjectKind_CurvePoint, "points", "Entry %d in array passed to points property is not a point",
            false, points))
        return result;
    CAnimCurveChannel* channel = ChannelOf(self);
    channel->SetPoints(points.data(), int32_t(points.size()));
    // The existing samples were made from the old points, so they are dropped here in the same way
    // as after a change of type. Without this line the channel would keep a sample count that
    // belongs to the replaced list.
    channel->sampleCount = 0;
    channel->MarkChanged();
    return result;
}

template <float CCurvePoint::*Field>
RValue* GetPointFloat(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[0])) return result;
    return Property_AnswerReal(result, PointOf(self)->*Field);
}

template <float CCurvePoint::*Field>
RValue* SetPointFloat(KWObjectBase* self, KWObjectBase*, RValue* result, int32_t, RValue** args)
{
    if (Property_RefuseIndex(args[1])) return result;
    PointOf(self)->*Field = Property_Float(args[0]);
    // Only the point's own stamp moves. Nothing here reaches the channel that holds the point or
    // its sampleCount, so a change made through a point can be noticed only by way of the stamps.
    PointOf(self)->MarkChanged();
    return result;
}

// Each row holds the script name, the getter and the setter. The class objects at the end take the
// row count through std::size, so a new row needs no other edit.
const NativeAccessorEntry CurveAccessors[] = {
    {"name", GetCurveName, SetCurveName},
    {"channels", GetChannels, SetChannels},
};

const NativeAccessorEntry ChannelAccessors[] = {
    {"name", GetChannelName, SetChannelName},
    {"type", GetChannelInt<&CAnimCurveChannel::curveType>, SetChannelInt<&CAnimCurveChannel::curveType>},
    {"iterations", GetChannelInt<&CAnimCurveChannel::iterations>, SetChannelInt<&CAnimCurveChannel::iterations>},
    {"points", GetPoints, SetPoints},
};

// Both coordinates share one getter and one setter template, told apart by the member pointer.
const NativeAccessorEntry PointAccessors[] = {
    {"posx", GetPointFloat<&CCurvePoint::posx>, SetPointFloat<&CCurvePoint::posx>},
    {"value", GetPointFloat<&CCurvePoint::value>, SetPointFloat<&CCurvePoint::value>},
};

}  // namespace

// The accessor tables are local to this file; these class objects are what other code can link to,
// and they point into the tables, which live as long as the program.
SequenceScriptClass SequenceScriptClass_AnimCurve{"AnimationCurve", "AnimationCurvePrototype", CurveAccessors,
    int32_t(std::size(CurveAccessors)), nullptr};
SequenceScriptClass SequenceScriptClass_AnimCurveChannel{"AnimationCurveChannel", "AnimationCurveChannelPrototype",
    ChannelAccessors, int32_t(std::size(ChannelAccessors)), nullptr};
SequenceScriptClass SequenceScriptClass_CurvePoint{"CurvePoint", "CurvePointPrototype", PointAccessors,
    int32_t(std::size(PointAccessors)), nullptr};
