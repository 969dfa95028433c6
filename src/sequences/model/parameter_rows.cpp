// The baked rows of real and colour tracks, the values they give, and the image index of a
// sprite-frames track.
#include "core/consoles/console.h"
#include "core/memory/memory_manager.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/model/sequence_tracks.h"

#include <algorithm>

namespace {

// One key reduced to what a row needs; curve points into the key itself, so it must not outlive
// that key.
struct BakeKey {
    float value = 0;  // a colour key's component, already 0 to 1
    const KeyCurve* curve = nullptr;
};

bool HasCurve(const KeyCurve& curve) { return curve.curveId != -1 || curve.embeddedCurve != nullptr; }

// Row 0 is alpha, then red, green and blue.
float ColourComponent(uint32_t colour, int32_t row)
{
    // Red sits in the lowest byte, so 0x80FF4020 gives 128/255 for row 0, 32/255 for row 1, 64/255
    // for row 2 and 1 for row 3.
    constexpr int32_t shifts[] = {24, 0, 8, 16};
    if (row < 0 || row > 3) return 0;
    return float((colour >> shifts[row]) & 0xFFu) / 255.0f;
}

// The key of `keyframe` the row takes; false to skip the keyframe. Keys of another class than
// the track's (a script may store any keyframe) are skipped.
bool KeyFor(const Keyframe* keyframe, int32_t row, bool colour, BakeKey& out)
{
    const KeyChannelMap::Entry* entry = keyframe->channels.Find(row);
    CTrackKeyBase* key = entry != nullptr ? entry->value : nullptr;
    const bool own = key != nullptr;
    // A row without a key of its own borrows the first key in map order. For colours that is
    // enough, since one key holds all four components.
    if (!own) key = Keyframe_FirstKey(keyframe);
    if (key == nullptr) return false;
    if (colour) {
        const CColorTrackKey* colourKey = key->As<CColorTrackKey>();
        if (colourKey == nullptr) return false;
        out = {ColourComponent(colourKey->colour, row), &colourKey->curve};
        return true;
    }
    const CRealTrackKey* realKey = key->As<CRealTrackKey>();
    // A borrowed real key counts only when it has a curve, because a curve can feed several rows;
    // its plain value belongs to its own channel and must not leak into this row.
    if (realKey == nullptr || (!own && !HasCurve(realKey->curve))) return false;
    out = {realKey->value, &realKey->curve};
    return true;
}

}  // namespace

void CSequenceParameterTrack::BakeCurve(int32_t row, float sequenceLength)
{
    if (row >= channelRowCount) {
        if (row >= rowCapacity) {
            MemoryManager_ReallocPtr(rows, sizeof(SampleRow) * uint64_t(row + 1), __FILE__, __LINE__);
            // Grown memory holds no usable counts or pointers, and AddRowSample and the destructor
            // rely on both, so the new rows are set to empty first.
            std::fill(rows + rowCapacity, rows + row + 1, SampleRow{});
            rowCapacity = row + 1;
        }
        for (int32_t r = channelRowCount; r <= row; ++r) rows[r].count = -1;
        channelRowCount = row + 1;
    }
    rows[row].count = 0;
    const CKeyFrameStore* store = Track_GetRootKeyframeStore(this);
    if (store == nullptr) return;
    const bool colour = type == TrackType_Colour;
    // The last stretched keyframe runs to one frame past the sequence: with 60 frames, one at
    // frame 10 spans 61 - 10 = 51.
    const float end = sequenceLength + 1;
    for (int32_t i = 0; i < store->count; ++i) {
        const Keyframe& keyframe = *store->keyframes[i];
        const Keyframe* next = i + 1 < store->count ? store->keyframes[i + 1] : nullptr;
        BakeKey key;
        if (!KeyFor(&keyframe, row, colour, key)) continue;
        if (HasCurve(*key.curve)) {
            // The keyframe's own length stands when it does not stretch, or when the next one is
            // not later, as a script's list allows.
            int32_t span = SequenceFloat_ToInt32(keyframe.length);
            if (keyframe.stretch && next == nullptr) {
                if (!(end > 0)) continue;
                span = SequenceFloat_ToInt32(double(end) - keyframe.frame);
            } else if (keyframe.stretch && next->frame > keyframe.frame) {
                span = SequenceFloat_ToInt32(double(next->frame) - keyframe.frame);
            }
            CAnimCurve* curve = key.curve->hasEmbeddedCurve != 0 ? key.curve->embeddedCurve
                                                                 : CAnimCurveManager::GetCurve(key.curve->curveId);
            if (curve == nullptr) {
                DebugConsolePrintf("Could not find anim curve.\n");
                continue;
            }
            // Rows past the curve's last channel repeat that channel: row 3 of a two-channel curve
            // reads channel 1. A curve without channels gives -1 and is skipped.
            const int32_t channel = row < curve->channelCount ? row : curve->channelCount - 1;
            if (channel < 0) continue;
            curve->AppendChannelToRow(this, channel, row, keyframe.frame, float(span), colour ? 1.0f / 255.0f : 1.0f);
            continue;
        }
        // A colour track's samples close one frame before the next keyframe, a real track's on it.
        const float closing = colour ? 1.0f : 0.0f;
        AddRowSample(row) = {keyframe.frame, key.value};
        // Two equal samples hold the value flat under interpolation. A keyframe at 10 of length 5
        // closes at 15 on a real track and at 14 on a colour track; one of length 1 or less keeps
        // its single sample.
        if (!keyframe.stretch) {
            if (keyframe.length > 1) AddRowSample(row) = {keyframe.frame + keyframe.length - closing, key.value};
        } else if (next != nullptr) {
            if (next->frame > keyframe.frame + 1) AddRowSample(row) = {next->frame - closing, key.value};
        } else if (end - keyframe.frame > 1) {
            AddRowSample(row) = {end, key.value};
        }
    }
}

bool CSequenceParameterTrack::GetRowValue(int32_t row, float position, float sequenceLength, float& out)
{
    if (row < 0) return false;
    CKeyFrameStore* store = Track_GetRootKeyframeStore(this);
    // A count of 0 means baked but empty, and the bake is tried again on each call. A row at -1
    // within channelRowCount is left alone and gives false.
    bool rebuild = row >= channelRowCount || rows[row].count == 0;
    // The store is asked only if the counter has moved since the last look. The track's
    // modifiedStamp tells which state of the store the rows were baked from.
    if (!rebuild && validatedStamp < g_SequenceChangeCounter) {
        rebuild = store != nullptr && store->HasChangedSince(modifiedStamp);
        validatedStamp = g_SequenceChangeCounter;
    }
    if (rebuild) {
        const int32_t oldRows = channelRowCount;
        const int32_t rowCount = std::max(channelRowCount, row + 1);
        for (int32_t r = 0; r < rowCount; ++r)
            if (r >= oldRows || rows[r].count != -1) BakeCurve(r, sequenceLength);
        if (store != nullptr) modifiedStamp = std::max(modifiedStamp, store->modifiedStamp);
    }
    const SampleRow& samples = rows[row];
    const int32_t n = samples.count;
    if (n <= 0) return false;
    const CurveSample* s = samples.samples;
    const float t = position;
    if (t < s[0].x) {
        out = s[0].y;
    } else if (t > s[n - 1].x) {
        out = s[n - 1].y;
    } else {
        // In a row sorted by x the halving ends on the last sample at or before t, so of two
        // samples on one frame the later wins. With x at 0, 10 and 20, t = 12 ends on 10, and
        // interpolation then weighs the samples at 10 and 20 by 0.8 and 0.2.
        int32_t lo = 0, hi = n, mid = n / 2;
        while (mid != lo) {
            if (t >= s[mid].x) lo = mid;
            else hi = mid;
            mid = (lo + hi) / 2;
        }
        if (interpolation != 0 && mid + 1 < n) {
            const float width = s[mid + 1].x - s[mid].x;
            const float h = width > 0 ? (t - s[mid].x) / width : 0;
            out = (1 - h) * s[mid].y + h * s[mid + 1].y;
        } else {
            out = s[mid].y;
        }
    }
    return true;
}

bool CSequenceParameterTrack::EvaluateReal(int32_t row, float position, float sequenceLength, float& out)
{
    // This looks at the track's own store, while GetRowValue reads the store at the end of the
    // link chain; for a track without a link they are the same.
    if (!Track_IsEnabled(this) || keyframes == nullptr || keyframes->count == 0) return false;
    return GetRowValue(row, position, sequenceLength, out);
}

bool CSequenceParameterTrack::EvaluateColour(float position, float sequenceLength, uint32_t& out)
{
    if (!Track_IsEnabled(this) || keyframes == nullptr || keyframes->count == 0) return false;
    float components[4];
    for (int32_t row = 0; row < 4; ++row)
        if (!GetRowValue(row, position, sequenceLength, components[row])) return false;
    out = SequenceColour_ComponentByte(components[0]) << 24 | SequenceColour_ComponentByte(components[3]) << 16 |
          SequenceColour_ComponentByte(components[2]) << 8 | SequenceColour_ComponentByte(components[1]);
    return true;
}

bool Track_EvaluateRoot(CSequenceBaseTrack* track, int32_t row, float position, float sequenceLength,
    ParameterValue& out)
{
    // From here on the root's Disable tag is the one that counts; a tag on the linking track is
    // not looked at.
    CSequenceBaseTrack* root = Track_GetLinkRoot(track);
    if (root->type == TrackType_Real)
        return static_cast<CSequenceParameterTrack*>(root)->EvaluateReal(row, position, sequenceLength, out.real);
    if (root->type == TrackType_Colour)
        return static_cast<CSequenceParameterTrack*>(root)->EvaluateColour(position, sequenceLength, out.colour);
    return false;
}

float SpriteFramesTrack_GetImageIndexAt(CSequenceBaseTrack* track, float position)
{
    const CKeyFrameStore* store = track->GetKeyframeStore();
    if (store == nullptr || store->keyClass != TrackKeyClass::SpriteFrames) return -1;
    const int32_t index = store->FindKeyframeUnder(position);
    if (index < 0) return -1;
    const Keyframe& r = *store->keyframes[index];
    const Keyframe* q = index + 1 < store->count ? store->keyframes[index + 1] : nullptr;
    const auto imageOf = [](const Keyframe* keyframe) -> const CSpriteFramesTrackKey* {
        CTrackKeyBase* key = keyframe != nullptr ? Keyframe_FirstKey(keyframe) : nullptr;
        return key != nullptr ? key->As<CSpriteFramesTrackKey>() : nullptr;
    };
    // With a key on both sides the index slides between them: image 2 at frame 0 and image 6 at
    // frame 10 give 2 + 0.5 * 4 = 4 at position 5.
    const CSpriteFramesTrackKey* rKey = imageOf(&r);
    const CSpriteFramesTrackKey* qKey = imageOf(q);
    // A following keyframe at or before r (a list a script wrote) cannot be blended towards.
    if (rKey != nullptr && qKey != nullptr && q->frame > r.frame)
        return float(rKey->imageIndex) +
               (position - r.frame) / (q->frame - r.frame) * float(qKey->imageIndex - rKey->imageIndex);
    if (rKey != nullptr) {
        const float start = r.frame;
        float finish = start + r.length;
        // A zero length would divide by zero, so it counts as one frame. The index climbs by one
        // over the length: image 2 at frame 10 with length 5 gives 2.4 at position 12.
        if (finish == start) finish += 1;
        return float(rKey->imageIndex) + (position - start) / (finish - start);
    }
    if (qKey != nullptr) return float(qKey->imageIndex);
    return -1;
}
