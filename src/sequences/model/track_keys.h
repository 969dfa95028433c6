// The keys a keyframe holds per channel: one class per kind of track, each a script object of
// its own class, plus the message and moment keys of a sequence's two event stores. A key knows
// its class, so that code handed a keyframe from a script can refuse keys of another kind
// instead of misreading them.
#pragma once

#include "sequences/model/sequence_object.h"

#include <cstdint>

class CAnimCurve;

enum class TrackKeyClass : int32_t {
    Base,
    Graphic,
    Instance,
    Sequence,
    Audio,
    SpriteFrames,
    Bool,
    String,
    Colour,
    Real,
    Text,
    MessageEvent,
    MomentEvent,
};

class CTrackKeyBase : public CSequenceBaseClass {
public:
    explicit CTrackKeyBase(TrackKeyClass keyClass = TrackKeyClass::Base);

    // The key as a `Key` class, or null when it is of another class.
    template <typename Key>
    Key* As()
    {
        return keyClass == Key::Class ? static_cast<Key*>(this) : nullptr;
    }

    const TrackKeyClass keyClass;
    int32_t channel = -1;
};

class CGraphicTrackKey : public CTrackKeyBase {
public:
    static constexpr TrackKeyClass Class = TrackKeyClass::Graphic;
    CGraphicTrackKey();
    int32_t spriteIndex = -1;
};

class CInstanceTrackKey : public CTrackKeyBase {
public:
    static constexpr TrackKeyClass Class = TrackKeyClass::Instance;
    CInstanceTrackKey();
    int32_t objectIndex = -1;
};

class CSequenceTrackKey : public CTrackKeyBase {
public:
    static constexpr TrackKeyClass Class = TrackKeyClass::Sequence;
    CSequenceTrackKey();
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    int32_t sequence = -1;  // an index of the sequence table
};

class CAudioTrackKey : public CTrackKeyBase {
public:
    static constexpr TrackKeyClass Class = TrackKeyClass::Audio;
    CAudioTrackKey();
    int32_t soundIndex = -1;
    int32_t emitterIndex = -1;
    int32_t playbackMode = 0;
};

class CSpriteFramesTrackKey : public CTrackKeyBase {
public:
    static constexpr TrackKeyClass Class = TrackKeyClass::SpriteFrames;
    CSpriteFramesTrackKey();
    int32_t imageIndex = 0;
};

class CBoolTrackKey : public CTrackKeyBase {
public:
    static constexpr TrackKeyClass Class = TrackKeyClass::Bool;
    CBoolTrackKey();
    int32_t value = 0;
};

class CStringTrackKey : public CTrackKeyBase {
public:
    static constexpr TrackKeyClass Class = TrackKeyClass::String;
    CStringTrackKey();
    ~CStringTrackKey() override;
    char* value = nullptr;
};

// The curve of a real or colour key: its own embedded curve when it has one, else an entry of
// the curve table.
struct KeyCurve {
    int32_t hasEmbeddedCurve = 0;
    int32_t curveId = -1;
    CAnimCurve* embeddedCurve = nullptr;

    CAnimCurve* Get() const;
    void Mark() const;
};

class CColorTrackKey : public CTrackKeyBase {
public:
    static constexpr TrackKeyClass Class = TrackKeyClass::Colour;
    CColorTrackKey();
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    uint32_t colour = 0xFFFFFFFFu;  // red in bits 0-7, green 8-15, blue 16-23, alpha 24-31
    KeyCurve curve;
};

class CRealTrackKey : public CTrackKeyBase {
public:
    static constexpr TrackKeyClass Class = TrackKeyClass::Real;
    CRealTrackKey();
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    float value = 0;
    KeyCurve curve;
};

class CTextTrackKey : public CTrackKeyBase {
public:
    static constexpr TrackKeyClass Class = TrackKeyClass::Text;
    CTextTrackKey();
    ~CTextTrackKey() override;
    char* text = nullptr;
    int32_t wrap = 0;
    int32_t alignment = 0;  // bits 0-7 horizontal, 8 and up vertical
    int32_t fontIndex = -1;
};

class CMessageEventKey : public CTrackKeyBase {
public:
    static constexpr TrackKeyClass Class = TrackKeyClass::MessageEvent;
    CMessageEventKey();
    ~CMessageEventKey() override;
    // Takes over `count` owned texts.
    void SetEvents(char** texts, int32_t count);
    int32_t eventCount = 0;
    char** events = nullptr;
};

// Carries the ordinary member "event" (-1 until a script gives it a method).
class CMomentEventKey : public CTrackKeyBase {
public:
    static constexpr TrackKeyClass Class = TrackKeyClass::MomentEvent;
    CMomentEventKey();
    ~CMomentEventKey() override;
    char* eventName = nullptr;
};

// A new key of that class; null for TrackKeyClass::Base.
CTrackKeyBase* TrackKey_Create(TrackKeyClass keyClass);
