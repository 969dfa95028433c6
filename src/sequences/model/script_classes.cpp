/*
 * Holds the script class records that tracks, keyframes and keys take on. Each record starts with
 * its two names only, without accessors or a prototype. BecomeScriptClass hands a record's fields
 * to InitNativeClass, with the prototype by address, so objects of one class share one prototype
 * slot and the records must stay at a fixed place.
 */
#include "sequences/model/script_classes.h"

SequenceScriptClass SequenceScriptClass_Track{"SequenceTrack", "SequenceTrackPrototype", nullptr, 0, nullptr};
SequenceScriptClass SequenceScriptClass_RealTrack{"SequenceRealTrack", "SequenceRealTrackPrototype", nullptr, 0, nullptr};
SequenceScriptClass SequenceScriptClass_ColourTrack{"SequenceColourTrack", "SequenceColourPrototype", nullptr, 0,
    nullptr};
SequenceScriptClass SequenceScriptClass_ClipMaskTrack{"SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype",
    nullptr, 0, nullptr};
SequenceScriptClass SequenceScriptClass_Keyframe{"SequenceKeyframe", "SequenceKeyframePrototype", nullptr, 0, nullptr};

// The entries are matched to TrackKeyClass by position alone, so a new or moved enumerator needs
// the same change here. An entry left out at the end would still compile and leave a record with
// null names.
SequenceScriptClass SequenceScriptClass_Keys[int32_t(TrackKeyClass::MessageEvent) + 1] = {
    {"SequenceKeyframeData", "SequenceKeyframeDataPrototype", nullptr, 0, nullptr},
    {"SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype", nullptr, 0, nullptr},
    {"SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype", nullptr, 0, nullptr},
    {"SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype", nullptr, 0, nullptr},
    {"SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype", nullptr, 0, nullptr},
    {"SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype", nullptr, 0, nullptr},
    {"SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", nullptr, 0, nullptr},
    {"SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype", nullptr, 0, nullptr},
    {"SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype", nullptr, 0, nullptr},
    {"SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", nullptr, 0, nullptr},
    {"SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype", nullptr, 0, nullptr},
    {"SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype", nullptr, 0, nullptr},
};
