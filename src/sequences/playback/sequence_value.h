// How a script value names a sequence asset (the sequence object itself, a text naming it, or
// its index) or a track (the track object or its id). Main thread only.
#pragma once

#include "core/values/value.h"

class CSequence;
class CSequenceBaseTrack;

// Null when the value names no sequence; an index goes through ArgInt32 and its type errors.
CSequence* SequenceFromValue(const RValue* args, int32_t i);
// A track struct, or a track id (through ArgInt32) looked up in the track table; null when the
// value names no track, and for a struct of another kind.
CSequenceBaseTrack* SequenceTrack_GetFromValue(const RValue* args, int32_t i);

// For a sprite whose own sequence has a sprite-frames track with keyframes: wraps `index` into
// that keyframe count, sets `headPosition` to the matching place in the sequence and answers true.
// False, with nothing changed, for every other sprite.
bool Sprite_PlaceOnFramesTrack(int32_t sprite, float& index, float& headPosition);
// The frame the sprite-frames key covering `head` shows (-1 when none covers it); false, with
// nothing set, when the sequence's first track is not a sprite-frames track.
bool Sequence_SpriteFrameAt(const CSequence* sequence, float head, int32_t& frame);
// The frame of the first keyframe of the sprite's sprite-frames track; false for a sprite without
// one with keyframes.
bool Sprite_FirstFramesKeyframe(int32_t sprite, float& frame);
