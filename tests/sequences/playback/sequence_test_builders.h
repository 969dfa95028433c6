// Keys and sequences made in memory for the tests that play them: a key in a new keyframe, a
// message key, and the looping sprite-frames sequence a sprite carries as its own, with the sprite.
#pragma once

#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "sequences/model/keyframe_store.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/model/track_keys.h"
#include "sequences/playback/sequence_manager.h"
#include "sprites/table/sprite.h"
#include "sprites/table/sprite_table.h"

#include <string>
#include <vector>

// One key, on channel 0, in a new keyframe of the store.
template <typename Key>
void TestSequence_AddKey(CKeyFrameStore* store, float frame, float length, Key* key, bool stretch = false)
{
    KeyChannelMap channels{};
    channels.Init(1);
    key->channel = 0;
    channels.Insert(0, key);
    store->AddKeyframe(frame, length, stretch, false, channels);
}

inline void TestSequence_AddMessage(CSequence* sequence, float frame, const std::vector<std::string>& texts)
{
    auto* key = new CMessageEventKey;
    auto** copies = static_cast<char**>(MemoryManager_Alloc(sizeof(char*) * (texts.size() + 1), __FILE__, __LINE__, true));
    for (size_t i = 0; i < texts.size(); ++i) copies[i] = MemoryManager_StrDup(texts[i].c_str());
    key->SetEvents(copies, int32_t(texts.size()));
    TestSequence_AddKey(sequence->messageEventKeyframes, frame, 0, key);
}

// A looping sequence outside the table whose first track shows frame k from frame k to k + 1, at
// `speed` frames per second; a sprite takes it as its own.
inline CSequence* TestSequence_SpriteFrames(int32_t frames, float speed)
{
    auto* sequence = new CSequence;
    sequence->length = float(frames);
    sequence->loopMode = 1;
    sequence->playbackSpeed = speed;
    CSequenceBaseTrack* track = Track_Create(TrackType_SpriteFrames);
    for (int32_t frame = 0; frame < frames; ++frame) {
        auto* key = new CSpriteFramesTrackKey;
        key->imageIndex = frame;
        TestSequence_AddKey(track->GetKeyframeStore(), float(frame), 1, key);
    }
    sequence->firstTrack = sequence->lastTrack = track;
    GcWriteBarrier(sequence, track);
    return sequence;
}

// A new sprite of `frames` frames without textures, `speed` frames per second, carrying such a
// sequence of its own; its index.
inline int32_t TestSequence_SpriteWithOwnSequence(int32_t frames, float speed)
{
    const int32_t index = Sprite_CreateEmpty();
    CSprite* sprite = Sprite_GetByIndex(index);
    sprite->frameCount = frames;
    sprite->playbackSpeed = speed;
    sprite->sequence = TestSequence_SpriteFrames(frames, speed);
    return index;
}
