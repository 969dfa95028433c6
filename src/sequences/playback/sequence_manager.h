// The sequence manager: the sequence assets by index and the running sequence instances by id,
// and the per-frame update that moves each instance's play head, rebuilds its evaluation tree and
// queues the keys it crossed. Main thread only.
// Invariant: an instance id names the same instance until FreeInstance; a new instance takes the
// lowest free slot.
// Both classes are collector objects, since scripts hold them as values: an asset is a root until
// its owner unroots it, an instance while the manager's table holds it; the collector frees them
// once unrooted and unreachable.
#pragma once

#include "core/collections/robin_hood_map.h"
#include "sequences/model/keyframe_store.h"
#include "sequences/model/sequence_object.h"
#include "sequences/playback/track_path_map.h"

#include <cstdint>

class CSequenceBaseTrack;
class DataImageReader;
class TrackEvalNode;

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
    // Reads the whole record at `record`; returns the offset after it.
    uint32_t LoadFromRecord(const DataImageReader& reader, uint32_t record);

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

// The sound one key channel of an audio track plays, on an emitter of its own.
struct SequenceAudioVoice {
    int32_t voiceId = -1;
    int32_t startDirection = 1;
    int32_t emitterId = -1;
};

// The instance one key channel of an instance track drives.
struct SequenceTrackInstance {
    const void* channel = nullptr;  // the key that asked for it; never followed
    int32_t objectIndex = -1;       // an object still to create; -1 when none
    int32_t instanceId = -1;
    bool owned = false;  // made by the sequence, which destroys it
};

class CSequenceInstance : public CSequenceBaseClass {
public:
    CSequenceInstance();
    ~CSequenceInstance() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Stops the voices and frees the emitters on the main thread, before the collector's free.
    void PrepareFree() override;

    // Pausing also pauses the sounds and lets the instances go; resuming resumes the sounds, and
    // the next evaluation takes the instances again.
    void Pause();
    void Resume();
    // Marks (owner set) or releases the instances the tracks drive.
    void SetInstancesInSequence(bool flag);
    // Walks the tracks (sub-tracks, clip masks and nested sequences included) and makes one entry,
    // and for a filter that does not match one instance, per instance-track key channel.
    // `objectFilter` -3 or an object index replaces those entries: `replacement` up to 9999 names
    // an object to create, above it an existing instance.
    void CreateTrackInstances(CSequenceBaseTrack* tracks, int32_t objectFilter, int32_t replacement, int32_t layerId);
    void CreateAudioEmitters(CSequenceBaseTrack* tracks);
    // Destroys the owned instances and releases the others.
    void ReleaseInstances();
    void StopVoices();
    void FreeEmitters();

    int32_t id = -1;
    TrackEvalNode* rootNode = nullptr;
    int32_t sequenceIndex = -1;
    float headPosition = 0;
    float previousHeadPosition = 0;
    float headDirection = 1.0f;
    float speedScale = 1.0f;
    float volume = 1.0f;
    bool paused = false;
    bool finished = false;
    bool started = false;
    bool wrapped = false;
    int32_t elementId = -1;
    bool nestingReported = false;  // the console has heard of its nesting beyond the limit
    TrackPathMap<SequenceAudioVoice> activeAudio{};
    TrackPathMap<SequenceTrackInstance> trackInstances{};
};

// What the update reads of a sequence element and its layer, filled in by the rooms. The dirty
// word carries 1 << parameter id for each placement a script changed since the last update.
struct SequenceElementView {
    int32_t elementId = -1;
    int32_t instanceId = -1;
    int32_t layerId = -1;
    float x = 0, y = 0;
    float xscale = 1, yscale = 1;
    float angle = 0;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1;
    float layerOffsetX = 0, layerOffsetY = 0;
    int32_t* dirty = nullptr;
};

// Keeps the head in the sequence by its loop mode (0 once, 1 loop, 2 ping-pong). `finished` and
// `wrapped` are only ever set. `motionSign` is the sign of the speed scale: a ping-pong bounce
// turns the direction so that the head moves away from the end it passed.
void Sequence_ApplyLoopMode(const CSequence* sequence, float& head, float& direction, bool& finished, bool& wrapped,
    float motionSign = 1.0f);

// Nested sequences and embedded sprite sequences may name their ancestors: walks stop this deep.
constexpr int32_t SequenceNestingLimit = 64;
// One console line per instance whose sequences nest beyond the limit.
void Sequence_ReportNesting(CSequenceInstance* instance);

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
    // A new running instance in the lowest free slot.
    static CSequenceInstance* CreateInstance();
    static CSequenceInstance* GetInstance(int32_t id);
    static CSequence* GetSequence(int32_t index);
    // The first asset of exactly that name; null when none.
    static CSequence* FindByName(const char* name);
    // Releases what the instance drives and plays, takes it out of the table and unroots it: a
    // script still holding it keeps an instance whose fields no longer change.
    static void FreeInstance(CSequenceInstance* instance);
    // A new empty sequence in the lowest free slot of the loaded table, which becomes the sequence
    // table; `index` is its slot.
    static CSequence* CreateSequence();
    // Whether the sequence table holds this very sequence.
    static bool IsSequence(const CSequence* sequence);
    // Empties the sequence's slot and unroots it, so that the collector frees it once no script
    // holds it; nothing when the table does not hold it.
    static void FreeSequence(CSequence* sequence);
    static void ReserveSequences(int32_t slots);
    // Frees every instance and every loaded sequence left in the tables, at shutdown and when a
    // loaded game is forgotten; the collector calls it too when it lets the roots go, so that no
    // slot is left pointing at what it frees.
    static void Clear();
    // Runs the sequence's event override for the instance (0 create, 1 destroy, 12 clean-up,
    // 3 with subtypes 0 step, 1 step_begin, 2 step_end).
    static void PerformInstanceEvent(CSequenceInstance* instance, int32_t event, int32_t subtype);
    // One override of a room event for a playing instance (type 3 subtypes 0-2, type 7 subtypes 75
    // and 76); nothing for a paused or finished instance or one without a sequence.
    static void PerformRoomEvent(CSequenceInstance* instance, int32_t event, int32_t subtype);
    // Moves the element's head (not in the draw pass), applies the loop mode, rebuilds the
    // evaluation tree and queues the keys crossed. The draw pass updates only a dirty element.
    static void UpdateElement(SequenceElementView& element, bool drawPass);
};
