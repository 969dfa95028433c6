// The evaluation of a playing sequence at its head: one TrackEvalNode per drawable or active
// track, holding its local transform and animated parameters, while audio tracks start and move
// their voices, instance tracks pose their instances and sequence tracks evaluate their nested
// sequences at their own time. Main thread only.
// Invariant: nodes are matched to tracks by position, so the n-th evaluated track of a list always
// uses the n-th node of that list.
#pragma once

#include "gfx/state/matrix.h"

#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class TrackEvalNode;
struct SequenceElementView;

// Parameter ids of parameter tracks (their `subType`).
enum SequenceParameter : int32_t {
    SequenceParameter_Gain = 5,
    SequenceParameter_Pitch = 6,
    SequenceParameter_Falloff = 7,
    SequenceParameter_Rotation = 8,
    SequenceParameter_ColourAdd = 9,
    SequenceParameter_ColourMultiply = 10,
    SequenceParameter_Position = 14,
    SequenceParameter_Scale = 15,
    SequenceParameter_Origin = 16,
    SequenceParameter_ImageSpeed = 17,
    SequenceParameter_ImageIndex = 18,
    SequenceParameter_FrameSize = 20,
    SequenceParameter_CharacterSpacing = 21,
    SequenceParameter_LineSpacing = 22,
    SequenceParameter_ParagraphSpacing = 23,
};

struct SequenceEvaluation {
    SequenceElementView* element;
    CSequenceInstance* instance;
};

// The element's root transform: origin, scale, rotation and position, with or without the layer
// offset; the identity while everything has its default.
Matrix Sequence_RootTransform(const CSequence* sequence, const SequenceElementView& element, bool withLayerOffset);

// Builds or refreshes the nodes of one track list into `slot` and its siblings.
void TrackEvalNode_Evaluate(SequenceEvaluation& evaluation, const CSequence* sequence, TrackEvalNode** slot,
    TrackEvalNode* parent, const Matrix& world, CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first, float head,
    float previousHead, float direction, bool force, int32_t depth);

// Evaluates the parameter sub-tracks of `track` into its node.
void TrackEvalNode_EvaluateParameters(CSequenceBaseTrack* track, TrackEvalNode* node, float head, float sequenceLength,
    uint32_t inherited);

// The integral of a real track's baked channel over [from, to]; false (out -1) for a disabled
// track or one without samples on the channel.
bool RealTrack_IntegrateChannel(CSequenceBaseTrack* track, int32_t channel, float from, float to, float& out);

// The span of a sequence track's key: its length, or for a stretch key the distance to the next
// key's frame (to the sequence's length for the last key).
float SequenceKey_Span(const CSequenceBaseTrack* track, int32_t keyIndex, float sequenceLength);
