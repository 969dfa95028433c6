/*
 * Ties curves, channels and points to the garbage collector and to change stamps. A parent owns
 * only its array of pointers; the objects in it are left to the collector, which learns of them
 * through a write barrier when they are stored and through Mark when it traces. Stamps travel
 * upward from points to channel to curve, and a changed point makes its channel rebuild.
 */
#include "sequences/curves/anim_curve.h"

#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/model/script_classes.h"

#include <algorithm>

namespace {

// Replaces an owned array of collector objects with a copy of `list`, telling the collector.
template <typename Object>
void ReplaceList(KWObjectBase* owner, Object**& items, int32_t& itemCount, Object* const* list, int32_t count)
{
    // `list` must not be the array being replaced, because reallocating may move or shrink it
    // before the copy.
    MemoryManager_ReallocPtr(items, sizeof(Object*) * uint64_t(count), __FILE__, __LINE__);
    itemCount = count;
    for (int32_t i = 0; i < count; ++i) {
        items[i] = list[i];
        GcWriteBarrier(owner, list[i]);
    }
}

}  // namespace

CCurvePoint::CCurvePoint()
{
    objectKind = ObjectKind_CurvePoint;
    BecomeScriptClass(SequenceScriptClass_CurvePoint);
}

CAnimCurveChannel::CAnimCurveChannel()
{
    objectKind = ObjectKind_AnimCurveChannel;
    BecomeScriptClass(SequenceScriptClass_AnimCurveChannel);
}

CAnimCurveChannel::~CAnimCurveChannel()
{
    SequenceText_Free(name);
    MemoryManager_Free(points);
    MemoryManager_Free(samples);
}

bool CAnimCurveChannel::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < pointCount; ++i) GcQueueForMark(points[i], false);
    return true;
}

// One rebuild serves all changed points. With the channel at 5 and points at 4, 7 and 9, the
// second point triggers it, and the stamp then rises to at least 9.
void CAnimCurveChannel::UpdateChangeStamp()
{
    for (int32_t i = 0; i < pointCount; ++i) {
        if (points[i] == nullptr || !points[i]->HasChangedSince(modifiedStamp)) continue;
        Rebuild();
        for (int32_t j = 0; j < pointCount; ++j)
            if (points[j] != nullptr) modifiedStamp = std::max(modifiedStamp, points[j]->modifiedStamp);
        return;
    }
}

// Swaps the pointers without rebuilding or marking the channel, so the caller does the marking, as
// ReadChannel does.
void CAnimCurveChannel::SetPoints(CCurvePoint* const* list, int32_t count)
{
    ReplaceList(this, points, pointCount, list, count);
}

CAnimCurve::CAnimCurve()
{
    objectKind = ObjectKind_AnimCurve;
    BecomeScriptClass(SequenceScriptClass_AnimCurve);
}

CAnimCurve::~CAnimCurve()
{
    SequenceText_Free(name);
    MemoryManager_Free(channels);
}

bool CAnimCurve::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < channelCount; ++i) GcQueueForMark(channels[i], false);
    return true;
}

void CAnimCurve::UpdateChangeStamp()
{
    // Channels are compared with the stamp from before the loop, which raises modifiedStamp as it
    // goes. From 5, channels at 9 and 7 are both tested against 5, and the result is 9.
    const int64_t start = modifiedStamp;
    for (int32_t i = 0; i < channelCount; ++i)
        if (channels[i] != nullptr && channels[i]->HasChangedSince(start))
            modifiedStamp = std::max(modifiedStamp, channels[i]->modifiedStamp);
}

void CAnimCurve::PrepareFree()
{
    CAnimCurveManager::DestroyCurve(this);
    KWObjectBase::PrepareFree();
}

void CAnimCurve::SetChannels(CAnimCurveChannel* const* list, int32_t count)
{
    ReplaceList(this, channels, channelCount, list, count);
}
