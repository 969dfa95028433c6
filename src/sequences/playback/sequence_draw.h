// Drawing a sequence element: the room draw hands each sequence element here, which re-evaluates
// it when a script changed it and walks its tracks with the evaluation tree through the world
// transform: graphic tracks draw their sprites, instance tracks their instances, sequence tracks
// their nested sequences, clip masks cut their subjects through the stencil, and text tracks lay
// their text out in its frame, cut to it when wrapped text overflows. Main thread only.
// Invariant: the world matrix and the render states are as they were after every track.
#pragma once

#include <cstdint>

class CSprite;
class CTextTrackKey;
class TrackEvalNode;
struct SequenceElementView;

void SequenceDraw_Element(SequenceElementView& element);

// A text key drawn at the node's origin through the world transform, in its font and the node's
// colour times the element's blend and alpha; font, draw colour and alpha are kept. Wrapped text
// more than 2 pixels larger than the node's frame is cut to the frame through the stencil.
void SequenceDraw_Text(const CTextTrackKey& key, const TrackEvalNode& node, uint32_t blend, float elementAlpha);

// The frame of a sprite of `frames` frames at the truncated local frame `value`: negative values
// count back from the end, values past the end wrap.
int32_t SequenceDraw_WrapFrame(float value, int32_t frames);

// The clip-mask nesting depth: 0 when no clip mask is being drawn.
extern int32_t SequenceClipMaskDepth;
