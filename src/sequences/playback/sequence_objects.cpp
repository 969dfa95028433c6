/*
 * Gathers the object indices named by a sequence's instance keys, going down through sub-tracks,
 * clip mask halves and nested sequences. Sequence and Tracks call each other: the first keeps a
 * sequence from being walked twice, the second reads the keys and opens what lies below, and Add
 * collects the results in one list.
 */
#include "sequences/playback/sequence_objects.h"

#include "sequences/model/keyframe_store.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/model/track_keys.h"
#include "sequences/playback/sequence_manager.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

struct ObjectWalk {
    std::unordered_set<const CSequence*> walked;
    std::vector<int32_t> objects;

    void Add(int32_t object)
    {
        // The linear search keeps the order of first meeting: keys naming 4, 7, 4 and -1 give 4,
        // 7.
        if (object != -1 && std::find(objects.begin(), objects.end(), object) == objects.end()) objects.push_back(object);
    }

    void Sequence(const CSequence* sequence, int32_t depth)
    {
        // Depth is tested before the insert, so a sequence refused for its depth is not marked as
        // walked and can still be reached by a shorter route.
        if (sequence != nullptr && depth <= SequenceNestingLimit && walked.insert(sequence).second)
            Tracks(sequence->firstTrack, depth);
    }

    // Nesting, of sub-tracks and of sequences alike, is bounded as in every other walk of the tracks.
    void Tracks(CSequenceBaseTrack* tracks, int32_t depth)
    {
        if (depth > SequenceNestingLimit) return;
        for (CSequenceBaseTrack* track = tracks; track != nullptr; track = track->next) {
            // Other track types get a null store, which the loop tests before reading its count.
            const CKeyFrameStore* store = track->type == TrackType_Instance || track->type == TrackType_Sequence
                                              ? Track_GetRootKeyframeStore(track)
                                              : nullptr;
            for (int32_t k = 0; store != nullptr && k < store->count; ++k) {
                store->keyframes[k]->channels.ForEachLive([&](KeyChannelMap::Entry& entry) {
                    if (entry.value == nullptr) return;
                    if (auto* instance = entry.value->As<CInstanceTrackKey>()) Add(instance->objectIndex);
                    else if (auto* nested = entry.value->As<CSequenceTrackKey>())
                        Sequence(CSequenceManager::GetSequence(nested->sequence), depth + 1);
                });
            }
            if (track->type == TrackType_ClipMask) {
                const auto* clip = static_cast<const CSequenceClipMaskTrack*>(track);
                Tracks(clip->mask, depth + 1);
                Tracks(clip->subject, depth + 1);
            }
            Tracks(track->firstChild, depth + 1);
        }
    }
};

}  // namespace

std::vector<int32_t> Sequence_CollectObjects(const CSequence* sequence)
{
    ObjectWalk walk;
    walk.Sequence(sequence, 0);
    // A member of a local is not moved implicitly on return, so std::move saves copying the list.
    return std::move(walk.objects);
}
