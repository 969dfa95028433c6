// Drawing a sequence element: the room draw hands each sequence element here, which re-evaluates
// it when a script changed it and walks its tracks with the evaluation tree through the world
// transform: graphic tracks draw their sprites, instance tracks their instances, sequence tracks
// their nested sequences, and clip masks cut their subjects through the stencil. Text tracks draw
// nothing yet: they wait for the text block layout. Main thread only.
// Invariant: the world matrix and the render states are as they were after every track.
#pragma once

#include <cstdint>

class CSprite;
struct SequenceElementView;

void SequenceDraw_Element(SequenceElementView& element);

// The frame of a sprite of `frames` frames at the truncated local frame `value`: negative values
// count back from the end, values past the end wrap.
int32_t SequenceDraw_WrapFrame(float value, int32_t frames);

// The clip-mask nesting depth: 0 when no clip mask is being drawn.
extern int32_t SequenceClipMaskDepth;
