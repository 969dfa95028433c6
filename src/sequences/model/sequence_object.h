// CSequenceBaseClass: the base of every script-visible object a sequence is made of (sequences,
// their instances, tracks, keyframe stores, keyframes, keys, animation curves, channels, points
// and evaluation nodes), with the change stamps that tell derived data (curve samples, baked
// track rows) when to rebuild, and the few helpers those classes share. Main thread only; the
// collector thread runs only destructors, which free the object's own buffers and touch nothing
// else.
// Invariant: g_SequenceChangeCounter only grows, and every stamp is a value it once had.
#pragma once

#include "core/objects/kw_object_base.h"

#include <cstdint>

constexpr int32_t ObjectKind_SequenceTrack = 10;
constexpr int32_t ObjectKind_AnimCurve = 11;
constexpr int32_t ObjectKind_AnimCurveChannel = 12;
constexpr int32_t ObjectKind_CurvePoint = 13;
constexpr int32_t ObjectKind_KeyframeStore = 14;
constexpr int32_t ObjectKind_Keyframe = 15;
constexpr int32_t ObjectKind_TrackKey = 16;
constexpr int32_t ObjectKind_EvalNode = 18;

// 64 bits: constructions and every change add one, and nothing outside the process keeps a stamp.
extern int64_t g_SequenceChangeCounter;

// A script class of the sequence family: its names, its accessors and the prototype they build
// on first use.
struct SequenceScriptClass {
    const char* name;
    const char* prototypeName;
    const NativeAccessorEntry* accessors;
    int32_t accessorCount;
    KWObjectBase* prototype;
};

class CSequenceBaseClass : public KWObjectBase {
public:
    // Registers the object with the collector and stamps it with the counter, which then grows.
    CSequenceBaseClass();
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, DeferralList* list) override;

    // Brings modifiedStamp up to date with what the object holds; containers only.
    virtual void UpdateChangeStamp() {}
    bool HasChangedSince(int64_t stamp);
    // Returns the counter after the increment.
    int64_t MarkChanged();

    void BecomeScriptClass(SequenceScriptClass& scriptClass);

    int64_t modifiedStamp = 0;
    int64_t validatedStamp = 0;
};

// Replaces an owned text with a copy of `text` (none for null).
void SequenceText_Set(char*& field, const char* text);
void SequenceText_Free(char*& field);

// Float to int32 for values from scripts and files: NaN gives 0, values past the range the
// nearest bound.
int32_t SequenceFloat_ToInt32(double value);

// A colour written as a number: its low 32 bits, so that colours with a high alpha byte (numbers
// past the int32 range) keep it. NaN and numbers past the int64 range give 0.
uint32_t SequenceColour_FromNumber(double value);

// A colour component of 0 to 1 as a byte; values outside stop at 0 and 255.
uint32_t SequenceColour_ComponentByte(double component);
