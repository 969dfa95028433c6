/*
 * Builds the key objects that keyframes hold, frees the texts they own and tells the garbage
 * collector what they refer to. A key's class is fixed at construction and selects its script
 * class, and the checked cast in the header trusts that same value. TrackKey_Create is the way in
 * for code that knows the kind only at run time. Keys refer to sequences and curves mostly by
 * table index, so their Mark methods look the object up before queuing it.
 */
#include "sequences/model/track_keys.h"

#include "core/gc/garbage_collector.h"
#include "core/memory/memory_manager.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/model/script_classes.h"
#include "sequences/playback/sequence_manager.h"

namespace {

// The enum value is used directly as an index, so the order of TrackKeyClass and of the script
// class table must agree. Moment keys show scripts the Base class, while their own keyClass stays
// MomentEvent and As still tells them apart.
SequenceScriptClass& KeyScriptClassOf(TrackKeyClass keyClass)
{
    const TrackKeyClass shown = keyClass == TrackKeyClass::MomentEvent ? TrackKeyClass::Base : keyClass;
    return SequenceScriptClass_Keys[int32_t(shown)];
}

}  // namespace

CTrackKeyBase::CTrackKeyBase(TrackKeyClass keyClass) : keyClass(keyClass)
{
    objectKind = ObjectKind_TrackKey;
    BecomeScriptClass(KeyScriptClassOf(keyClass));
}

// Each constructor passes its own Class constant; As relies on that when it casts without a
// run-time type check.
CGraphicTrackKey::CGraphicTrackKey() : CTrackKeyBase(Class) {}
CInstanceTrackKey::CInstanceTrackKey() : CTrackKeyBase(Class) {}
CSequenceTrackKey::CSequenceTrackKey() : CTrackKeyBase(Class) {}
CAudioTrackKey::CAudioTrackKey() : CTrackKeyBase(Class) {}
CSpriteFramesTrackKey::CSpriteFramesTrackKey() : CTrackKeyBase(Class) {}
CBoolTrackKey::CBoolTrackKey() : CTrackKeyBase(Class) {}
CStringTrackKey::CStringTrackKey() : CTrackKeyBase(Class) {}
CColorTrackKey::CColorTrackKey() : CTrackKeyBase(Class) {}
CRealTrackKey::CRealTrackKey() : CTrackKeyBase(Class) {}
CTextTrackKey::CTextTrackKey() : CTrackKeyBase(Class) {}
CMessageEventKey::CMessageEventKey() : CTrackKeyBase(Class) {}

CMomentEventKey::CMomentEventKey() : CTrackKeyBase(Class)
{
    AddRealMember(this, "event", -1, 7);
}

CStringTrackKey::~CStringTrackKey() { SequenceText_Free(value); }
CTextTrackKey::~CTextTrackKey() { SequenceText_Free(text); }
CMomentEventKey::~CMomentEventKey() { SequenceText_Free(eventName); }

CMessageEventKey::~CMessageEventKey() { SetEvents(nullptr, 0); }

// The old list goes first, because eventCount still describes it. Passing null and 0 just empties
// the key, which is how the destructor uses it.
void CMessageEventKey::SetEvents(char** texts, int32_t count)
{
    for (int32_t i = 0; i < eventCount; ++i) MemoryManager_Free(events[i]);
    MemoryManager_Free(events);
    events = texts;
    eventCount = count;
}

// The key holds only an index, so the sequence is looked up and queued here to stay alive as long
// as the key does. When the base class returns false, nothing is queued.
bool CSequenceTrackKey::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    GcQueueForMark(CSequenceManager::GetSequence(sequence), false);
    return true;
}

CAnimCurve* KeyCurve::Get() const
{
    // Both the flag and the pointer must be set; a flag without a curve falls back to the table.
    if (hasEmbeddedCurve != 0 && embeddedCurve != nullptr) return embeddedCurve;
    return CAnimCurveManager::GetCurve(curveId);
}

// Queues both curves whatever the flag says, so an embedded curve that is not in use survives too.
void KeyCurve::Mark() const
{
    GcQueueForMark(CAnimCurveManager::GetCurve(curveId), false);
    GcQueueForMark(embeddedCurve, false);
}

bool CColorTrackKey::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    curve.Mark();
    return true;
}

bool CRealTrackKey::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!KWObjectBase::Mark(bitmap, bitCount)) return false;
    curve.Mark();
    return true;
}

CTrackKeyBase* TrackKey_Create(TrackKeyClass keyClass)
{
    switch (keyClass) {
    case TrackKeyClass::Graphic: return new CGraphicTrackKey;
    case TrackKeyClass::Instance: return new CInstanceTrackKey;
    case TrackKeyClass::Sequence: return new CSequenceTrackKey;
    case TrackKeyClass::Audio: return new CAudioTrackKey;
    case TrackKeyClass::SpriteFrames: return new CSpriteFramesTrackKey;
    case TrackKeyClass::Bool: return new CBoolTrackKey;
    case TrackKeyClass::String: return new CStringTrackKey;
    case TrackKeyClass::Colour: return new CColorTrackKey;
    case TrackKeyClass::Real: return new CRealTrackKey;
    case TrackKeyClass::Text: return new CTextTrackKey;
    case TrackKeyClass::MessageEvent: return new CMessageEventKey;
    case TrackKeyClass::MomentEvent: return new CMomentEventKey;
    case TrackKeyClass::Base: break;
    }
    return nullptr;
}
