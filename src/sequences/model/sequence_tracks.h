// Tracks: the rows of a sequence, each of one type (graphic, audio, real, colour, ...), linked
// into their sequence's or parent track's list, with their keyframe store when the type has keys,
// the curves the stored track embeds, and their tags. Every track has a unique id and sits in the
// track table under it until the collector frees it. Main thread only.
// Invariant: the lists are intrusive (next, prev, firstChild), so a track is in one list at a
// time; the writers refuse any list that would hold a track twice or put it under itself.
#pragma once

#include "core/collections/robin_hood_map.h"
#include "sequences/model/keyframe_store.h"
#include "sequences/model/sequence_object.h"

#include <cstdint>

class CAnimCurve;

enum TrackType : int32_t {
    TrackType_Graphic = 1,
    TrackType_Audio = 2,
    TrackType_Real = 3,
    TrackType_Colour = 4,
    TrackType_Bool = 5,
    TrackType_String = 6,
    TrackType_Sequence = 7,
    TrackType_ClipMask = 8,
    TrackType_ClipMaskMask = 9,
    TrackType_ClipMaskSubject = 10,
    TrackType_Group = 11,
    TrackType_SpriteFrames = 13,
    TrackType_Instance = 14,
    TrackType_Text = 17,
};

enum TrackTagType : int32_t {
    TrackTag_Link = 0,
    TrackTag_Invisible = 1,
    TrackTag_Disable = 2,
};

class CSequenceBaseTrack;

struct TrackTag {
    explicit TrackTag(int32_t type) : type(type) {}
    virtual ~TrackTag() = default;
    int32_t type;
};

// The track takes its keyframes from the linked track, found by id when used.
struct TagLink : TrackTag {
    TagLink() : TrackTag(TrackTag_Link) {}
    ~TagLink() override { linkedTrack = nullptr; }
    int32_t linkedTrackId = -1;
    CSequenceBaseTrack* linkedTrack = nullptr;
};

using TrackTagMap = IntHashMap<TrackTag*>;
using TrackMap = IntHashMap<CSequenceBaseTrack*>;

class CSequenceBaseTrack : public CSequenceBaseClass {
public:
    ~CSequenceBaseTrack() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Takes the owned curves out of the curve table and the track out of the track table.
    void PrepareFree() override;

    CKeyFrameStore* GetKeyframeStore() const { return keyframes; }
    // The owned curve of that id; null when none.
    CAnimCurve* FindOwnedCurve(int32_t curveId) const;
    void AddOwnedCurve(CAnimCurve* curve);
    // The tag of that type; null when the track has none.
    TrackTag* FindTag(int32_t tagType) const;
    // Takes over `tag`, replacing one of the same type.
    void SetTag(TrackTag* tag);
    void RemoveTag(int32_t tagType);
    // The keyframe count of the store in use; 0 without one.
    int32_t GetNumKeyframes();

    int32_t trackId = -1;
    int32_t type = 0;
    char* name = nullptr;
    int32_t subType = 0;
    int32_t traits = 0;
    bool trackFlag = false;
    int32_t ownedCurveCount = 0;
    int32_t ownedCurveCapacity = 0;
    CAnimCurve** ownedCurves = nullptr;
    CSequenceBaseTrack* parent = nullptr;
    CSequenceBaseTrack* firstChild = nullptr;
    CSequenceBaseTrack* lastChild = nullptr;
    TrackTagMap* tags = nullptr;
    CSequenceBaseTrack* next = nullptr;
    CSequenceBaseTrack* prev = nullptr;
    CKeyFrameStore* keyframes = nullptr;  // keyed types only

protected:
    // Enters the track in the track table; a keyed type gets its store.
    CSequenceBaseTrack(int32_t type, SequenceScriptClass& scriptClass);
    friend CSequenceBaseTrack* Track_Create(int32_t type);
};

struct CurveSample {
    float x, y;
};

// A row of baked samples of a parameter track; count -1 marks a row without samples.
struct SampleRow {
    int32_t count = -1;
    int32_t capacity = 0;
    CurveSample* samples = nullptr;
};

// The real and colour tracks: their keys' curves baked into rows of samples, one per channel of a
// real track and four (alpha, red, green, blue, each 0 to 1) for a colour track. The rows are
// baked again when anything under the store in use changed, checked at most once per movement of
// the change counter.
class CSequenceParameterTrack : public CSequenceBaseTrack {
public:
    ~CSequenceParameterTrack() override;
    // The row's value at `position`; false when the row has no samples.
    bool GetRowValue(int32_t row, float position, float sequenceLength, float& out);
    // Bakes one row from the keyframes of the store in use.
    void BakeCurve(int32_t row, float sequenceLength);
    // A real track's row, or a colour track's four rows packed (red in bits 0-7, alpha in 24-31);
    // false for a disabled track or an empty store.
    bool EvaluateReal(int32_t row, float position, float sequenceLength, float& out);
    bool EvaluateColour(float position, float sequenceLength, uint32_t& out);
    // A new zeroed sample at the end of the row.
    CurveSample& AddRowSample(int32_t row);
    // Makes `rows` rows, all without samples, keeping their storage for reuse.
    void ResetRows(int32_t rows);

    int32_t interpolation = 0;
    int32_t channelRowCount = 0;
    int32_t rowCapacity = 0;
    SampleRow* rows = nullptr;

protected:
    using CSequenceBaseTrack::CSequenceBaseTrack;
    friend CSequenceBaseTrack* Track_Create(int32_t type);
};

class CSequenceClipMaskTrack : public CSequenceBaseTrack {
public:
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    CSequenceBaseTrack* mask = nullptr;
    CSequenceBaseTrack* subject = nullptr;

protected:
    using CSequenceBaseTrack::CSequenceBaseTrack;
    friend CSequenceBaseTrack* Track_Create(int32_t type);
};

// The track a track's link tag names, looked up in the track table; null without a link tag or
// when the id names no track.
CSequenceBaseTrack* Track_GetLinkedTrack(CSequenceBaseTrack* track);
// The end of the track's link chain: the track itself without a link. A chain that comes back on
// itself ends where it would repeat.
CSequenceBaseTrack* Track_GetLinkRoot(CSequenceBaseTrack* track);
// The store of the link chain's end; null for tracks without keys.
CKeyFrameStore* Track_GetRootKeyframeStore(CSequenceBaseTrack* track);
bool Track_IsEnabled(const CSequenceBaseTrack* track);
bool Track_IsVisible(const CSequenceBaseTrack* track);

// What a parameter track gives: a real track fills `real`, a colour track `colour`.
struct ParameterValue {
    float real = 0;
    uint32_t colour = 0;
};

// Evaluates the end of the track's link chain; false when it is no parameter track or has no value.
bool Track_EvaluateRoot(CSequenceBaseTrack* track, int32_t row, float position, float sequenceLength,
    ParameterValue& out);

// The fractional image index a sprite-frames track gives at `position`; -1 when no keyframe
// holds it or the track has no such keys.
float SpriteFramesTrack_GetImageIndexAt(CSequenceBaseTrack* track, float position);

// A new track of that type code; null for a code that names no track type.
CSequenceBaseTrack* Track_Create(int32_t type);
// The key class of a type's keys; TrackKeyClass::Base for types without keys.
TrackKeyClass Track_KeyClass(int32_t type);

// Every live track by id, and the counter the next id comes from.
extern TrackMap g_TrackTable;
extern int32_t g_NextTrackId;

// Both work on any IntHashMap, the track table and the tag maps alike.
template <typename Value>
int32_t TrackTable_FindIndex(const IntHashMap<Value>& map, int32_t key)
{
    const auto* entry = map.Find(key);
    return entry != nullptr ? int32_t(entry - map.entries) : -1;
}

template <typename Value>
void TrackTable_Remove(IntHashMap<Value>& map, int32_t key)
{
    map.Remove(key);
}

// Forgets every track: the table empties and ids start from 0 again.
void TrackTable_Reset();
