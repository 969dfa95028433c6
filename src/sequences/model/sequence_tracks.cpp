/*
 * Creates tracks, keeps them in a table by id, and resolves the links through which one track uses
 * another's keyframes. Track_Create picks the class, and the constructor enters the track in the
 * table and gives keyed types a store. Evaluation and counting go through Track_GetLinkRoot, which
 * looks up each linked id in that table anew. On freeing, PrepareFree must run before the
 * destructor, since it takes the track and its curves out of the shared tables while the
 * destructor releases only the track's own buffers.
 */
#include "sequences/model/sequence_tracks.h"

#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/model/script_classes.h"

#include <algorithm>

TrackMap g_TrackTable{};
int32_t g_NextTrackId = 0;

namespace {

// How far a chain of links is followed before it is taken as a loop.
constexpr int32_t MaxLinkDepth = 64;

SequenceScriptClass& ScriptClassOf(int32_t type)
{
    switch (type) {
    case TrackType_Real: return SequenceScriptClass_RealTrack;
    case TrackType_Colour: return SequenceScriptClass_ColourTrack;
    case TrackType_ClipMask: return SequenceScriptClass_ClipMaskTrack;
    default: return SequenceScriptClass_Track;
    }
}

}  // namespace

TrackKeyClass Track_KeyClass(int32_t type)
{
    switch (type) {
    case TrackType_Graphic: return TrackKeyClass::Graphic;
    case TrackType_Audio: return TrackKeyClass::Audio;
    case TrackType_Real: return TrackKeyClass::Real;
    case TrackType_Colour: return TrackKeyClass::Colour;
    case TrackType_Bool: return TrackKeyClass::Bool;
    case TrackType_String: return TrackKeyClass::String;
    case TrackType_Sequence: return TrackKeyClass::Sequence;
    case TrackType_SpriteFrames: return TrackKeyClass::SpriteFrames;
    case TrackType_Instance: return TrackKeyClass::Instance;
    case TrackType_Text: return TrackKeyClass::Text;
    // Clip masks, their mask and subject tracks and groups end up here, and the constructor then
    // gives them no store.
    default: return TrackKeyClass::Base;
    }
}

CSequenceBaseTrack* Track_Create(int32_t type)
{
    switch (type) {
    case TrackType_Real:
    case TrackType_Colour: return new CSequenceParameterTrack(type, ScriptClassOf(type));
    case TrackType_ClipMask: return new CSequenceClipMaskTrack(type, ScriptClassOf(type));
    case TrackType_Graphic:
    case TrackType_Audio:
    case TrackType_Bool:
    case TrackType_String:
    case TrackType_Sequence:
    case TrackType_ClipMaskMask:
    case TrackType_ClipMaskSubject:
    case TrackType_Group:
    case TrackType_SpriteFrames:
    case TrackType_Instance:
    case TrackType_Text: return new CSequenceBaseTrack(type, ScriptClassOf(type));
    default: return nullptr;
    }
}

CSequenceBaseTrack::CSequenceBaseTrack(int32_t type, SequenceScriptClass& scriptClass) : type(type)
{
    objectKind = ObjectKind_SequenceTrack;
    // Ids come from a running counter and are not reused until TrackTable_Reset starts it again.
    trackId = g_NextTrackId++;
    g_TrackTable.Insert(trackId, this);
    BecomeScriptClass(scriptClass);
    const TrackKeyClass keyClass = Track_KeyClass(type);
    if (keyClass != TrackKeyClass::Base) {
        keyframes = new CKeyFrameStore(keyClass);
        GcWriteBarrier(this, keyframes);
    }
}

CSequenceBaseTrack::~CSequenceBaseTrack()
{
    // Only the array of pointers goes; the curves are collected objects of their own and may not
    // be touched from a destructor.
    MemoryManager_Free(ownedCurves);
    if (tags != nullptr) {
        tags->ForEachLive([](TrackTagMap::Entry& entry) { delete entry.value; });
        tags->Free();
        delete tags;
    }
    SequenceText_Free(name);
}

bool CSequenceBaseTrack::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    // lastChild is not queued, as an intact child list reaches it through firstChild and the next
    // links.
    for (int32_t i = 0; i < ownedCurveCount; ++i) GcQueueForMark(ownedCurves[i], false);
    GcQueueForMark(parent, false);
    GcQueueForMark(firstChild, false);
    GcQueueForMark(next, false);
    GcQueueForMark(keyframes, false);
    // The linked track marks the store it lends.
    GcQueueForMark(Track_GetLinkedTrack(this), false);
    return true;
}

void CSequenceBaseTrack::PrepareFree()
{
    for (int32_t i = 0; i < ownedCurveCount; ++i) CAnimCurveManager::DestroyCurve(ownedCurves[i]);
    // After TrackTable_Reset ids start from 0 again, so a newer track may sit under this id.
    // Without the comparison, freeing the old track would drop the new one from the table.
    if (g_TrackTable.Find(trackId) != nullptr && g_TrackTable.Find(trackId)->value == this)
        TrackTable_Remove(g_TrackTable, trackId);
    KWObjectBase::PrepareFree();
}

CAnimCurve* CSequenceBaseTrack::FindOwnedCurve(int32_t curveId) const
{
    for (int32_t i = 0; i < ownedCurveCount; ++i)
        if (ownedCurves[i]->id == curveId) return ownedCurves[i];
    return nullptr;
}

void CSequenceBaseTrack::AddOwnedCurve(CAnimCurve* curve)
{
    if (ownedCurveCount == ownedCurveCapacity) {
        // Capacity goes 0, 1, 2, 4 and so on, so adding many curves copies the array only a few
        // times.
        ownedCurveCapacity = ownedCurveCapacity == 0 ? 1 : ownedCurveCapacity * 2;
        MemoryManager_ReallocPtr(ownedCurves, sizeof(CAnimCurve*) * uint64_t(ownedCurveCapacity), __FILE__, __LINE__);
    }
    ownedCurves[ownedCurveCount++] = curve;
    GcWriteBarrier(this, curve);
}

TrackTag* CSequenceBaseTrack::FindTag(int32_t tagType) const
{
    if (tags == nullptr) return nullptr;
    const TrackTagMap::Entry* entry = tags->Find(tagType);
    return entry != nullptr ? entry->value : nullptr;
}

void CSequenceBaseTrack::SetTag(TrackTag* tag)
{
    if (tags == nullptr) {
        tags = new TrackTagMap{};
        tags->Init(8);
    }
    // The old tag is deleted before the new one is stored, so the caller must not pass the tag the
    // track already holds.
    if (TrackTagMap::Entry* entry = tags->Find(tag->type)) {
        delete entry->value;
        entry->value = tag;
        return;
    }
    tags->Insert(tag->type, tag);
}

void CSequenceBaseTrack::RemoveTag(int32_t tagType)
{
    // The pointer is fetched first because removing the entry loses it, and the map does not own
    // the tag.
    TrackTag* tag = FindTag(tagType);
    if (tag == nullptr) return;
    TrackTable_Remove(*tags, tagType);
    delete tag;
}

CSequenceBaseTrack* Track_GetLinkedTrack(CSequenceBaseTrack* track)
{
    auto* link = static_cast<TagLink*>(track->FindTag(TrackTag_Link));
    if (link == nullptr) return nullptr;
    // Looked up on every use: a cached pointer would outlive a linked track the collector freed.
    const TrackMap::Entry* entry = g_TrackTable.Find(link->linkedTrackId);
    // The stored pointer is refreshed here, to null as well when the id is no longer in the table.
    link->linkedTrack = entry != nullptr ? entry->value : nullptr;
    return link->linkedTrack;
}

CSequenceBaseTrack* Track_GetLinkRoot(CSequenceBaseTrack* track)
{
    // A chain A to B to C gives C, and a track linked to itself gives itself. A longer loop is
    // left after 64 steps at whichever track was reached: two tracks that name each other give
    // back the starting one.
    for (int32_t depth = 0; depth < MaxLinkDepth; ++depth) {
        CSequenceBaseTrack* linked = Track_GetLinkedTrack(track);
        if (linked == nullptr || linked == track) return track;
        track = linked;
    }
    return track;
}

CKeyFrameStore* Track_GetRootKeyframeStore(CSequenceBaseTrack* track)
{
    // The root may be of a type without keys, so callers must expect null.
    return Track_GetLinkRoot(track)->GetKeyframeStore();
}

int32_t CSequenceBaseTrack::GetNumKeyframes()
{
    const CKeyFrameStore* store = Track_GetRootKeyframeStore(this);
    return store != nullptr ? store->GetCount() : 0;
}

bool Track_IsEnabled(const CSequenceBaseTrack* track) { return track->FindTag(TrackTag_Disable) == nullptr; }
bool Track_IsVisible(const CSequenceBaseTrack* track) { return track->FindTag(TrackTag_Invisible) == nullptr; }

CSequenceParameterTrack::~CSequenceParameterTrack()
{
    // Runs over the capacity, not channelRowCount, because rows beyond the count in use can still
    // hold storage.
    for (int32_t i = 0; i < rowCapacity; ++i) MemoryManager_Free(rows[i].samples);
    MemoryManager_Free(rows);
}

void CSequenceParameterTrack::ResetRows(int32_t rowCount)
{
    if (rowCount > rowCapacity) {
        MemoryManager_ReallocPtr(rows, sizeof(SampleRow) * uint64_t(rowCount), __FILE__, __LINE__);
        std::fill(rows + rowCapacity, rows + rowCount, SampleRow{});
        rowCapacity = rowCount;
    }
    // Spare rows are cleared too, while capacity and samples stay, so later samples refill the old
    // buffers.
    for (int32_t i = 0; i < rowCapacity; ++i) rows[i].count = -1;
    channelRowCount = rowCount;
}

// The reference holds only until the next sample is added to the same row, since growing may move
// the buffer. A row at -1 starts from 0 here.
CurveSample& CSequenceParameterTrack::AddRowSample(int32_t row)
{
    SampleRow& target = rows[row];
    if (target.count < 0) target.count = 0;
    if (target.count == target.capacity) {
        target.capacity = target.capacity == 0 ? 1 : target.capacity * 2;
        MemoryManager_ReallocPtr(target.samples, sizeof(CurveSample) * uint64_t(target.capacity), __FILE__, __LINE__);
    }
    CurveSample& sample = target.samples[target.count++];
    sample = CurveSample{};
    return sample;
}

bool CSequenceClipMaskTrack::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!CSequenceBaseTrack::Mark(bitmap, bitCount)) return false;
    // A track with a link tag does not keep its own mask and subject alive; the base has already
    // queued the linked track, which marks its own.
    if (FindTag(TrackTag_Link) == nullptr) {
        GcQueueForMark(mask, false);
        GcQueueForMark(subject, false);
    }
    return true;
}

void TrackTable_Reset()
{
    // Only the table is emptied; the tracks themselves are not deleted, and PrepareFree copes with
    // finding its id gone or taken.
    g_TrackTable.Free();
    g_NextTrackId = 0;
}
