// The sequence manager as far as layer sequence elements need it: the sequence assets by index
// and the running sequence instances by id. Until the sequence chunk and player are built, the
// asset table holds whatever the program (or a test) puts in it, and instances only keep their
// playback state. Main thread only.
// Invariant: an instance id names the same instance until FreeInstance; ids are not reused.
// Both classes are collector objects, since scripts hold them as values: an asset is a root until
// its owner unroots it, an instance while the manager's table holds it; the collector frees them
// once unrooted and unreachable.
#pragma once

#include "core/collections/robin_hood_map.h"
#include "sequences/model/keyframe_store.h"
#include "sequences/model/sequence_object.h"

#include <cstdint>

class CSequenceBaseTrack;
class DataImageReader;

constexpr int32_t ObjectKind_Sequence = 8;
constexpr int32_t ObjectKind_SequenceInstance = 9;

// A sequence carries eight ordinary members ("event_create", ...) holding -1 until a script
// gives them methods, and its two event stores from construction.
class CSequence : public CSequenceBaseClass {
public:
    CSequence();
    ~CSequence() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // The owner lets go; the collector frees the asset once no script holds it.
    void Unroot();

    // The fixed fields at the start of a sequence record, before its keyframes and tracks.
    static constexpr uint32_t HeadSize = 40;

    // Reads the head of the record at `record`; the reader checks every field.
    void LoadHead(const DataImageReader& reader, uint32_t record);

    void SetName(const char* text) { SequenceText_Set(name, text); }

    int32_t index = -1;  // -1 outside the table, so that a key naming it names no sequence
    char* name = nullptr;  // null when unnamed
    int32_t loopMode = 0;        // 0 once, 1 loop, 2 ping-pong
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;  // 0 frames per second, 1 frames per game frame
    float length = 0;
    float originX = 0;
    float originY = 0;
    float volume = 1.0f;
    bool fromData = false;
    CKeyFrameStore* messageEventKeyframes = nullptr;
    CKeyFrameStore* momentKeyframes = nullptr;
    // The top-level tracks; the head is the last one put in.
    CSequenceBaseTrack* firstTrack = nullptr;
    CSequenceBaseTrack* lastTrack = nullptr;
    int32_t functionCount = 0;
    IntHashMap<int32_t> functionMap{};  // stored event index to callable id
};

class CSequenceInstance : public CSequenceBaseClass {
public:
    CSequenceInstance();

    // Only the flag changes until sequences start sounds of their own.
    void Pause() { paused = true; }
    void Resume() { paused = false; }

    int32_t id = -1;
    int32_t sequenceIndex = -1;
    float headPosition = 0;
    float previousHeadPosition = 0;
    float headDirection = 1.0f;
    float speedScale = 1.0f;
    bool paused = false;
    bool finished = false;
};

struct SequenceTable {
    CSequence* const* sequences = nullptr;  // an entry may be null
    int32_t count = 0;
};

extern SequenceTable Sequences;

// The id (table slot) of the first asset of exactly that name; -1 when none.
int32_t Sequence_FindByName(const char* name);
bool Sequence_IndexValid(int32_t index);
// Null for an id that names no asset and for an unnamed one.
const char* Sequence_GetName(int32_t index);

class CSequenceManager {
public:
    // A new running instance with the next id.
    static CSequenceInstance* NewInstance();
    static CSequenceInstance* GetInstance(int32_t id);
    static CSequence* GetSequence(int32_t index);
    // The first asset of exactly that name; null when none.
    static CSequence* FindByName(const char* name);
    // Takes the instance out of the table and unroots it: a script still holding it keeps an
    // instance whose fields no longer change.
    static void FreeInstance(CSequenceInstance* instance);
    // Runs the sequence's event override for the instance (0 create, 1 destroy, 12 clean-up);
    // sequences carry no overrides yet.
    static void PerformInstanceEvent(CSequenceInstance* instance, int32_t event, int32_t argument);
};
