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

void TrackEvalNode::RebuildMatrix()
{
    Matrix origin, scale, rotate, translate, first, second;
    Matrix_SetIdentity(&origin);
    origin.m[12] = -originX;
    origin.m[13] = -originY;
    Matrix_SetIdentity(&scale);
    scale.m[0] = scaleX;
    scale.m[5] = scaleY;
    Matrix_BuildRotationZ(&rotate, rotation);
    Matrix_SetIdentity(&translate);
    translate.m[12] = positionX;
    translate.m[13] = positionY;
    Matrix_Multiply(&first, &origin, &scale);
    Matrix_Multiply(&second, &first, &rotate);
    Matrix_Multiply(&localMatrix, &second, &translate);
}
