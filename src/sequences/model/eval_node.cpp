/*
 * Sets up the node of an evaluated track, reports its links to the collector and turns its
 * transform values into a local matrix.
 */
#include "sequences/model/eval_node.h"

#include "core/gc/garbage_collector.h"
#include "sequences/model/script_classes.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/playback/sequence_manager.h"

TrackEvalNode::TrackEvalNode()
{
    objectKind = ObjectKind_EvalNode;
    BecomeScriptClass(SequenceScriptClass_EvalNode);
}

// Links run both up and down the tree, so they are queued only when the base class's marking
// returns true.
bool TrackEvalNode::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    GcQueueForMark(track, false);
    GcQueueForMark(sequence, false);
    GcQueueForMark(nextSibling, false);
    GcQueueForMark(parent, false);
    GcQueueForMark(firstChild, false);
    return true;
}

void SequenceMatrix_Build(Matrix* out, float originX, float originY, float scaleX, float scaleY, float degrees, float x,
    float y)
{
    // The product T(-origin) S R T(position) written out: the rotation is the device's, whose
    // rows are (cos, -sin) and (sin, cos).
    Matrix rotate;
    Matrix_BuildRotationZ(&rotate, degrees);
    const float c = rotate.m[0], s = rotate.m[4];
    *out = Matrix{};
    out->m[0] = scaleX * c;
    out->m[1] = -scaleX * s;
    out->m[4] = scaleY * s;
    out->m[5] = scaleY * c;
    out->m[10] = out->m[15] = 1.0f;
    // Moves the scaled and rotated origin onto the position. With origin (8, 8), scale 2, no
    // rotation and position (100, 50), the translation is (84, 34), and the point (8, 8) lands on
    // (100, 50).
    out->m[12] = -originX * out->m[0] - originY * out->m[4] + x;
    out->m[13] = -originX * out->m[1] - originY * out->m[5] + y;
}

void TrackEvalNode::RebuildMatrix()
{
    SequenceMatrix_Build(&localMatrix, originX, originY, scaleX, scaleY, rotation, positionX, positionY);
}
