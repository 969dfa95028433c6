// The script classes of the sequence family. The property files define their accessors.
#pragma once

#include "sequences/model/sequence_object.h"
#include "sequences/model/track_keys.h"

extern SequenceScriptClass SequenceScriptClass_Sequence;
extern SequenceScriptClass SequenceScriptClass_Instance;
extern SequenceScriptClass SequenceScriptClass_Track;  // every track without a class of its own
extern SequenceScriptClass SequenceScriptClass_RealTrack;
extern SequenceScriptClass SequenceScriptClass_ColourTrack;
extern SequenceScriptClass SequenceScriptClass_ClipMaskTrack;
extern SequenceScriptClass SequenceScriptClass_Keyframe;
extern SequenceScriptClass SequenceScriptClass_AnimCurve;
extern SequenceScriptClass SequenceScriptClass_AnimCurveChannel;
extern SequenceScriptClass SequenceScriptClass_CurvePoint;
extern SequenceScriptClass SequenceScriptClass_EvalNode;

// By TrackKeyClass; moment keys share the plain key's class.
extern SequenceScriptClass SequenceScriptClass_Keys[int32_t(TrackKeyClass::MessageEvent) + 1];
