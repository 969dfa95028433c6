// The searches of a keyframe store: the keyframe under a head, how long it lasts, and the
// keyframes a head crossed in one step for each loop mode. Bisections over the keyframes, which
// the readers keep sorted; on a list a script wrote out of order they still stay inside it.
#include "sequences/model/keyframe_store.h"

#include <algorithm>

namespace {

// The keyframe index the halving scheme settles on: the last whose frame is before `at`
// (or at it, when `inclusive`), or 0 when none is.
int32_t LastStartingBefore(Keyframe* const* keyframes, int32_t n, float at, bool inclusive)
{
    int32_t lo = 0, hi = n, mid = n / 2;
    while (mid != lo) {
        const float frame = keyframes[mid]->frame;
        if (inclusive ? frame <= at : frame < at) lo = mid;
        else hi = mid;
        mid = (lo + hi) / 2;
    }
    return mid;
}

}  // namespace

bool CKeyFrameStore::InExtent(int32_t index, float position) const
{
    const Keyframe& keyframe = *keyframes[index];
    if (!(position >= keyframe.frame)) return false;
    if (!keyframe.stretch) return position < keyframe.frame + keyframe.length;
    return index == count - 1 || position < keyframes[index + 1]->frame;
}

namespace {

// Where the bisection for `position` ends: the index it tested last.
int32_t SettledIndex(const CKeyFrameStore& store, float position, bool& inExtent)
{
    const int32_t n = store.count;
    int32_t lo = 0, hi = n, mid = n / 2;
    while (mid != lo) {
        if (store.InExtent(mid, position)) {
            inExtent = true;
            return mid;
        }
        if (store.keyframes[mid]->frame <= position) lo = mid;
        else hi = mid;
        mid = (lo + hi) / 2;
    }
    inExtent = store.InExtent(mid, position);
    return mid;
}

}  // namespace

int32_t CKeyFrameStore::FindKeyframeUnder(float position) const
{
    if (count == 0) return -1;
    bool inExtent = false;
    const int32_t index = SettledIndex(*this, position, inExtent);
    return inExtent ? index : -1;
}

int32_t CKeyFrameStore::FindKeyframeAt(float position, float sequenceLength) const
{
    if (count == 0) return -1;
    bool inExtent = false;
    const int32_t mid = SettledIndex(*this, position, inExtent);
    if (inExtent) return mid;
    // A last keyframe that ends exactly where the sequence ends still holds the final frame.
    const Keyframe& keyframe = *keyframes[mid];
    if (mid == count - 1 && position == sequenceLength && keyframe.frame + keyframe.length == sequenceLength)
        return mid;
    return -1;
}

float CKeyFrameStore::GetKeyframeLength(int32_t index, float sequenceLength) const
{
    if (index < 0 || index >= count) return 0;
    const Keyframe& keyframe = *keyframes[index];
    if (!keyframe.stretch) return keyframe.length;
    if (index < count - 1) return keyframes[index + 1]->frame - keyframe.frame - 1;
    return sequenceLength - keyframe.frame - 1;
}

bool CKeyFrameStore::FindKeysInSpan(float from, float to, int32_t& first, int32_t& last, float direction,
    bool includeBoundary, float boundary) const
{
    const int32_t n = count;
    if (n == 0) return false;
    const float low = std::min(from, to);
    const float high = std::max(from, to);
    bool lowInclusive = true;
    bool highInclusive = true;
    if (direction > 0 && !(includeBoundary && high == boundary)) {
        highInclusive = false;
        if (keyframes[0]->frame >= high) return false;
    } else {
        lowInclusive = direction > 0 || (includeBoundary && low == 0);
        if (keyframes[0]->frame > high) return false;
    }
    const auto endsBeforeLow = [&](const Keyframe& keyframe) {
        const float end = keyframe.frame + keyframe.length;
        return low > end || (low == end && !lowInclusive);
    };
    const Keyframe& lastKeyframe = *keyframes[n - 1];
    if (!lastKeyframe.stretch && endsBeforeLow(lastKeyframe)) return false;

    int32_t m = LastStartingBefore(keyframes, n, low, true);
    if (endsBeforeLow(*keyframes[m])) ++m;
    const int32_t h = LastStartingBefore(keyframes, n, high, highInclusive);
    if (h < m) return false;
    first = from <= to ? m : h;
    last = from <= to ? h : m;
    return true;
}

bool CKeyFrameStore::FindKeysInRange(int32_t loopMode, float inverseStep, float sequenceLength, float from, float to,
    float direction, int32_t first[2], int32_t last[2], bool includeBoundary, bool wrapped) const
{
    first[0] = first[1] = last[0] = last[1] = -1;
    const auto span = [&](int32_t slot, float a, float b, float spanDirection, bool boundaryIncluded, float boundary) {
        return FindKeysInSpan(a, b, first[slot], last[slot], spanDirection, boundaryIncluded, boundary);
    };
    bool found = false;
    switch (loopMode) {
    case 0: return span(0, from, to, direction, includeBoundary, sequenceLength);
    case 1:
        if (direction > 0) {
            if (!wrapped && from <= to) return span(0, from, to, direction, includeBoundary, sequenceLength);
            if (!(includeBoundary && from == sequenceLength))
                found = span(0, from, sequenceLength, direction, includeBoundary, sequenceLength);
            return span(1, 0, to, direction, includeBoundary, sequenceLength) || found;
        }
        if (!wrapped && to <= from) return span(0, from, to, direction, includeBoundary, sequenceLength);
        if (!(includeBoundary && from == 0)) found = span(0, from, 0, direction, includeBoundary, sequenceLength);
        return span(1, sequenceLength, to, direction, includeBoundary, sequenceLength) || found;
    case 2: {
        // A step shorter than almost a whole step turned at an end.
        const float step = inverseStep > 0 ? 1 / inverseStep : 0;
        if (direction > 0) {
            if (!wrapped && from <= to && to - from >= 0.99f * step) return span(0, from, to, direction, false, -1);
            if (!(includeBoundary && from <= 0)) found = span(0, from, 0, -direction, false, -1);
            return span(1, 0, to, direction, includeBoundary, sequenceLength) || found;
        }
        if (!wrapped && to <= from && from - to >= 0.99f * step) return span(0, from, to, direction, false, -1);
        if (!(includeBoundary && sequenceLength <= from)) found = span(0, from, sequenceLength, -direction, false, -1);
        return span(1, sequenceLength, to, direction, includeBoundary, sequenceLength) || found;
    }
    default: return false;
    }
}
