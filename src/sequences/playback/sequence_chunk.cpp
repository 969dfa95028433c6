// The SEQN reader: every stored sequence with its tracks, tags, curves, keyframes, event keys and
// override functions. Nothing gives a record's size, so the cursor reads every field in order;
// each count is held to what the rest of the chunk can carry, and a bad record fails the load.
// Function names wait in the image until the prepare phase links them.
#include "sequences/playback/sequence_chunks.h"

#include "core/data_image/record_claims.h"
#include "core/gc/garbage_collector.h"
#include "sequences/curves/acrv_chunk.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/playback/sequence_manager.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Indexed by a function entry's event number, so the order is part of the format: event 3 links to
// "event_step".
constexpr const char* EventMemberNames[] = {"event_create", "event_destroy", "event_clean_up", "event_step",
    "event_step_begin", "event_step_end", "event_async_system"};

struct TrackTypeName {
    const char* name;
    int32_t type;
};

// Names as they stand after the two-character prefix that TrackTypeOf skips.
constexpr TrackTypeName TrackTypeNames[] = {{"RealTrack", TrackType_Real}, {"GraphicTrack", TrackType_Graphic},
    {"InstanceTrack", TrackType_Instance}, {"ColourTrack", TrackType_Colour},
    {"SpriteFramesTrack", TrackType_SpriteFrames}, {"SequenceTrack", TrackType_Sequence},
    {"AudioTrack", TrackType_Audio}, {"TextTrack", TrackType_Text}, {"GroupTrack", TrackType_Group},
    {"ClipMaskTrack", TrackType_ClipMask}, {"ClipMask_Mask", TrackType_ClipMaskMask},
    {"ClipMask_Subject", TrackType_ClipMaskSubject}, {"StringTrack", TrackType_String},
    {"BoolTrack", TrackType_Bool}};

// Frame, length, stretch, disabled and channel count, at four bytes each.
constexpr uint32_t KeyframeHeaderSize = 20;
// The eight four-byte fields each track starts with: model name, name, subType, traits, flag and
// the three list counts. Sub-tracks and keys come on top, so this is only a lower bound.
constexpr uint32_t LeastTrackSize = 32;

// A function entry waiting for the scripts: the name lies in the image.
struct PendingFunction {
    // A bare pointer, so the sequence has to exist until the entry is linked or forgotten.
    CSequence* sequence;
    int32_t eventIndex;
    const char* name;
};

std::vector<PendingFunction> pendingFunctions;

// A read position that moves past each field as it is read, so the order of calls is the layout of
// the record. It keeps a reference to the reader and must not outlive it.
class Cursor {
public:
    Cursor(const DataImageReader& reader, uint32_t at) : reader_(reader), at_(at) {}

    uint32_t At() const { return at_; }
    const DataImageReader& Reader() const { return reader_; }
    void MoveTo(uint32_t at) { at_ = at; }

    int32_t I32(const char* field)
    {
        const int32_t value = reader_.I32(at_, field);
        at_ += 4;
        return value;
    }
    float F32(const char* field)
    {
        const float value = reader_.Read<float>(at_, field);
        at_ += 4;
        return value;
    }
    // A float that must be a number: the runner computes heads and spans from it.
    float Finite(const char* field)
    {
        // Kept from before the read, since F32 moves on and a failure should point at the field
        // itself.
        const uint32_t at = at_;
        const float value = F32(field);
        if (!std::isfinite(value)) reader_.Fail(at, field, "is not a finite number");
        return value;
    }
    // The field is a four-byte reference to text stored elsewhere in the image, so the cursor
    // moves by 4 whatever the text's length. The result may be null.
    const char* Text(const char* field)
    {
        const char* text = reader_.OptionalText(at_, field);
        at_ += 4;
        return text;
    }
    // A signed count; none for 0 or less. Each item takes at least `leastSize` bytes of the rest
    // of the chunk.
    int32_t Count(uint32_t leastSize, const char* field)
    {
        const uint32_t at = at_;
        const int32_t count = I32(field);
        if (count <= 0) return 0;
        // The cursor is already past the count here. Taking the smaller offset keeps the unsigned
        // subtraction from wrapping if the cursor stands beyond the chunk's end.
        const uint64_t rest = reader_.Chunk().End() - std::min(at_, reader_.Chunk().End());
        // Multiplied in 64 bits so that a huge count cannot wrap to a small size. Three keyframes
        // of 20 bytes need 60 bytes left; with 59 the load fails.
        if (uint64_t(count) * leastSize > rest) reader_.Fail(at, field, "%d does not fit in the chunk", count);
        return count;
    }
    // To the next multiple of 4 from the file's start.
    void Align() { at_ = (at_ + 3) & ~3u; }

private:
    const DataImageReader& reader_;
    uint32_t at_;
};

// With `intoTable` the curve is created through the curve manager, so that it can be found by id;
// otherwise it is a loose object that the caller must attach to something the collector reaches.
// The body carries no size, so the cursor continues at the offset that AnimCurve_ReadBody returns.
CAnimCurve* Sequence_LoadEmbeddedCurve(Cursor& cursor, bool intoTable)
{
    CAnimCurve* curve = intoTable ? CAnimCurveManager::CreateCurve() : new CAnimCurve;
    cursor.MoveTo(AnimCurve_ReadBody(cursor.Reader(), cursor.At(), curve));
    return curve;
}

// Frames of the event lists: one a hair short of the end is at the end, and every key is a point.
float SnapEventFrame(float frame, float length) { return length > frame && frame > length - 0.0002f ? length : frame; }

// The channel map of a keyframe being read: a keyframe that takes it leaves it empty, and a read that
// fails half-way through the channels unwinds past it, so it is freed either way.
struct PendingChannels {
    KeyChannelMap map{};
    PendingChannels() { map.Init(1); }
    ~PendingChannels() { map.Free(); }
    PendingChannels(const PendingChannels&) = delete;
    PendingChannels& operator=(const PendingChannels&) = delete;
};

// Reads one of the two event stores, which share a keyframe header and differ only in their keys:
// a message key holds a list of texts, a moment key one function name. The sequence's length must
// be set before this runs, because frames are snapped against it.
void ReadEventKeyframes(Cursor& cursor, CSequence* sequence, bool moments)
{
    const int32_t count = cursor.Count(KeyframeHeaderSize, moments ? "moment keyframe count" : "message keyframe count");
    for (int32_t k = 0; k < count; ++k) {
        const float frame = SnapEventFrame(cursor.Finite("keyframe frame"), sequence->length);
        // Read to move the cursor and to reject a bad number, then dropped: the keyframe is added
        // with length 0.
        cursor.Finite("keyframe length");
        const bool stretch = cursor.I32("stretch") != 0;
        const bool disabled = cursor.I32("disabled") != 0;
        // A channel takes at least 8 bytes, its number and its event count.
        const int32_t channels = cursor.Count(8, "channel count");
        PendingChannels pending;
        for (int32_t c = 0; c < channels; ++c) {
            const int32_t channel = cursor.I32("channel");
            // With a least size of 0 the count of a moment key is not held to the chunk. It serves
            // only as a yes or no, since a single name follows for any count above 0.
            const int32_t texts = cursor.Count(moments ? 0 : 4, "event count");
            if (moments) {
                auto* key = new CMomentEventKey;
                if (texts > 0) SequenceText_Set(key->eventName, cursor.Text("moment function name"));
                key->channel = channel;
                pending.map.Insert(channel, key);
                continue;
            }
            auto* key = new CMessageEventKey;
            key->channel = channel;
            pending.map.Insert(channel, key);
            // The key owns the text list before the first text is read, so a text cut short frees it.
            auto** copies = static_cast<char**>(MemoryManager_Alloc(sizeof(char*) * uint64_t(texts + 1), __FILE__, __LINE__, true));
            key->SetEvents(copies, texts);
            for (int32_t t = 0; t < texts; ++t) SequenceText_Set(copies[t], cursor.Text("message"));
        }
        CKeyFrameStore* store = moments ? sequence->momentKeyframes : sequence->messageEventKeyframes;
        // The store takes the channels out of the map if it accepts the keyframe; whatever is left
        // is freed when `pending` goes out of scope.
        store->AddKeyframe(frame, 0, stretch, disabled, pending.map);
    }
}

int32_t TrackTypeOf(Cursor& cursor)
{
    const uint32_t at = cursor.At();
    const char* model = cursor.Text("track model name");
    // The length test keeps `model + 2` inside the string. A model name of "XXRealTrack" matches
    // "RealTrack", whatever its first two characters are.
    if (model != nullptr && std::strlen(model) >= 2)
        for (const TrackTypeName& entry : TrackTypeNames)
            if (std::strcmp(model + 2, entry.name) == 0) return entry.type;
    // No return follows, so this relies on Fail not coming back.
    cursor.Reader().Fail(at, "track model name", "names no track type");
}

// Reads one channel's key. `keyClass` must be the class that belongs to `type`, because the casts
// below go by `type` alone. The fields of each case are read in file order, and ChannelRecordSize
// has to agree with their sum.
CTrackKeyBase* ReadChannelRecord(Cursor& cursor, int32_t type, TrackKeyClass keyClass)
{
    const int32_t channel = cursor.I32("channel");
    CTrackKeyBase* key = TrackKey_Create(keyClass);
    key->channel = channel;
    switch (type) {
    case TrackType_Graphic: static_cast<CGraphicTrackKey*>(key)->spriteIndex = cursor.I32("sprite"); break;
    case TrackType_Instance: static_cast<CInstanceTrackKey*>(key)->objectIndex = cursor.I32("object"); break;
    case TrackType_Sequence: static_cast<CSequenceTrackKey*>(key)->sequence = cursor.I32("sequence"); break;
    case TrackType_SpriteFrames: static_cast<CSpriteFramesTrackKey*>(key)->imageIndex = cursor.I32("image index"); break;
    case TrackType_Bool: static_cast<CBoolTrackKey*>(key)->value = cursor.I32("bool value"); break;
    case TrackType_String: SequenceText_Set(static_cast<CStringTrackKey*>(key)->value, cursor.Text("string value")); break;
    case TrackType_Audio: {
        auto* audio = static_cast<CAudioTrackKey*>(key);
        audio->soundIndex = cursor.I32("sound");
        audio->emitterIndex = cursor.I32("emitter");
        audio->playbackMode = cursor.I32("playback mode");
        break;
    }
    case TrackType_Text: {
        auto* text = static_cast<CTextTrackKey*>(key);
        SequenceText_Set(text->text, cursor.Text("text"));
        // Only a stored 1 turns wrapping on; any other value gives 0.
        text->wrap = cursor.I32("wrap") == 1;
        text->alignment = cursor.I32("alignment");
        text->fontIndex = cursor.I32("font");
        break;
    }
    case TrackType_Real:
    case TrackType_Colour: {
        KeyCurve* curve;
        if (type == TrackType_Real) {
            auto* real = static_cast<CRealTrackKey*>(key);
            real->value = cursor.F32("real value");
            curve = &real->curve;
        } else {
            auto* colour = static_cast<CColorTrackKey*>(key);
            // The cast keeps the bit pattern, so a stored -1 becomes 0xFFFFFFFF, opaque white.
            colour->colour = uint32_t(cursor.I32("colour"));
            curve = &colour->curve;
        }
        curve->hasEmbeddedCurve = cursor.I32("embedded curve flag");
        curve->curveId = cursor.I32("curve id");
        // The curve's body follows inline only when the flag is set, so skipping it or reading it
        // wrongly would shift every later field. The key owns this curve outside the table, and
        // the write barrier tells the collector about the new reference.
        if (curve->hasEmbeddedCurve != 0) {
            curve->embeddedCurve = Sequence_LoadEmbeddedCurve(cursor, false);
            GcWriteBarrier(key, curve->embeddedCurve);
        }
        break;
    }
    default: break;
    }
    return key;
}

// The least bytes a channel's record takes, used to bound the channel count. Text has five fields,
// so 20; audio, real and colour have four, so 16; the others have the channel and one value. An
// embedded curve comes on top and is not counted.
uint32_t ChannelRecordSize(int32_t type)
{
    switch (type) {
    case TrackType_Audio:
    case TrackType_Real:
    case TrackType_Colour: return 16;
    case TrackType_Text: return 20;
    default: return 8;
    }
}

// Reads the keyframes of a track into the store that is to hold them, which may belong to another
// track when this one is a link. Records are read to the end even when their keys are not wanted,
// since there is no other way to find where the next record starts.
void ReadKeyData(Cursor& cursor, CSequenceBaseTrack* track)
{
    const int32_t type = track->type;
    // These four kinds store no key data at all, so the cursor must not even be aligned for them.
    if (type == TrackType_Group || type == TrackType_ClipMask || type == TrackType_ClipMaskMask ||
        type == TrackType_ClipMaskSubject)
        return;
    cursor.Align();
    // Only real and colour tracks carry this field, and only they are parameter tracks for the
    // cast.
    if (type == TrackType_Real || type == TrackType_Colour)
        static_cast<CSequenceParameterTrack*>(track)->interpolation = cursor.I32("interpolation");
    // The root store comes first; the track's own store is the fallback when there is none.
    CKeyFrameStore* store = Track_GetRootKeyframeStore(track);
    if (store == nullptr) store = track->GetKeyframeStore();
    const TrackKeyClass keyClass = Track_KeyClass(type);
    const int32_t keyframes = cursor.Count(KeyframeHeaderSize, "keyframe count");
    for (int32_t k = 0; k < keyframes; ++k) {
        const float frame = cursor.Finite("keyframe frame");
        const float length = cursor.Finite("keyframe length");
        const bool stretch = cursor.I32("stretch") != 0;
        const bool disabled = cursor.I32("disabled") != 0;
        const int32_t channels = cursor.Count(ChannelRecordSize(type), "channel count");
        PendingChannels pending;
        // Table curves used by this keyframe's real keys, gathered now because the keys pass to
        // the store before the barriers are raised.
        std::vector<int32_t> curveIds;
        for (int32_t c = 0; c < channels; ++c) {
            CTrackKeyBase* key = ReadChannelRecord(cursor, type, keyClass);
            if (auto* real = key->As<CRealTrackKey>()) curveIds.push_back(real->curve.curveId);
            pending.map.Insert(key->channel, key);
        }
        // A link to a track of another kind: its store cannot hold these keys.
        if (store->keyClass != keyClass) continue;
        // A refused keyframe leaves its keys in `pending`, which frees the map, and needs no
        // barriers.
        if (!store->AddKeyframe(frame, length, stretch, disabled, pending.map)) continue;
        for (int32_t id : curveIds)
            if (CAnimCurve* curve = CAnimCurveManager::GetCurve(id)) GcWriteBarrier(store, curve);
    }
}

// Reads a track and, by recursion, its sub-tracks. Top-level tracks have depth 0, and the limit
// keeps a deeply nested file from using up the call stack.
CSequenceBaseTrack* Sequence_LoadTrack(Cursor& cursor, int32_t depth)
{
    if (depth > SequenceNestingLimit)
        cursor.Reader().Fail(cursor.At(), "sub-track", "nests more than %d deep", SequenceNestingLimit);
    cursor.Reader().NeedInChunk(cursor.At(), LeastTrackSize, "track");
    CSequenceBaseTrack* track = Track_Create(TrackTypeOf(cursor));
    SequenceText_Set(track->name, cursor.Text("track name"));
    track->subType = cursor.I32("subType");
    track->traits = cursor.I32("traits");
    track->trackFlag = cursor.I32("track flag") != 0;
    // All three counts stand together ahead of their lists. Each is checked on its own against the
    // rest of the chunk, with the smallest size one of its items can have.
    const int32_t tags = cursor.Count(4, "tag count");
    const int32_t resources = cursor.Count(4, "resource count");
    const int32_t subTracks = cursor.Count(LeastTrackSize, "sub-track count");
    for (int32_t t = 0; t < tags; ++t) {
        // Only a link tag carries a further field. Other tag types consist of the type alone, and
        // unknown ones are passed over.
        const int32_t tagType = cursor.I32("tag type");
        if (tagType == TrackTag_Link) {
            const int32_t linked = cursor.I32("linked track");
            auto* link = new TagLink;
            link->linkedTrackId = linked;
            track->SetTag(link);
        } else if (tagType == TrackTag_Invisible || tagType == TrackTag_Disable) {
            track->SetTag(new TrackTag(tagType));
        }
    }
    for (int32_t r = 0; r < resources; ++r) {
        // Only an animation curve has a body after its model name. Such curves go into the table
        // before ReadKeyData looks curves up by id.
        const char* model = cursor.Text("resource model name");
        if (model != nullptr && std::strcmp(model, "VLAnimCurve") == 0)
            track->AddOwnedCurve(Sequence_LoadEmbeddedCurve(cursor, true));
    }
    for (int32_t s = 0; s < subTracks; ++s) {
        CSequenceBaseTrack* child = Sequence_LoadTrack(cursor, depth + 1);
        child->parent = track;
        // Each child goes in at the front, so the list runs against file order: A, B, C in the
        // file gives C, B, A, with A as the last child. Tracks of a sequence are chained the same
        // way.
        child->next = track->firstChild;
        if (track->firstChild != nullptr) track->firstChild->prev = child;
        else track->lastChild = child;
        track->firstChild = child;
        GcWriteBarrier(track, child);
    }
    // Key data lies after all the sub-tracks in the record, so this has to come last.
    ReadKeyData(cursor, track);
    return track;
}

// Reads the record at `record` into `sequence`; returns the offset after it.
uint32_t ReadSequence(const DataImageReader& reader, uint32_t record, CSequence* sequence)
{
    Cursor cursor(reader, record);
    reader.NeedInChunk(record, CSequence::HeadSize + 8, "sequence");
    // The head is read strictly in file order, then message keyframes, tracks, functions and
    // finally moment keyframes.
    SequenceText_Set(sequence->name, cursor.Text("sequence name"));
    sequence->loopMode = cursor.I32("loop mode");
    sequence->playbackSpeed = cursor.Finite("playback speed");
    sequence->playbackSpeedType = cursor.I32("playback speed type");
    // Needed before either event list is read, because their frames snap to it.
    sequence->length = cursor.Finite("sequence length");
    sequence->originX = float(cursor.I32("x origin"));
    sequence->originY = float(cursor.I32("y origin"));
    sequence->volume = cursor.F32("volume");
    ReadEventKeyframes(cursor, sequence, false);
    const int32_t tracks = cursor.Count(LeastTrackSize, "track count");
    for (int32_t t = 0; t < tracks; ++t) {
        CSequenceBaseTrack* track = Sequence_LoadTrack(cursor, 0);
        track->next = sequence->firstTrack;
        if (sequence->firstTrack != nullptr) sequence->firstTrack->prev = track;
        else sequence->lastTrack = track;
        sequence->firstTrack = track;
        GcWriteBarrier(sequence, track);
    }
    const int32_t functions = cursor.Count(8, "function count");
    sequence->functionCount = 0;
    for (int32_t f = 0; f < functions; ++f) {
        const int32_t eventIndex = cursor.I32("function event");
        const char* name = cursor.Text("function name");
        // An entry without a name is not counted. One with a name is counted even if its event
        // number is out of range, though it is then never queued for linking.
        if (name == nullptr || name[0] == 0) continue;
        ++sequence->functionCount;
        // Only the seven events have members to link to.
        if (eventIndex >= 0 && eventIndex <= 6) pendingFunctions.push_back({sequence, eventIndex, name});
    }
    ReadEventKeyframes(cursor, sequence, true);
    sequence->fromData = true;
    // The caller learns the record's size only from this offset.
    return cursor.At();
}

}  // namespace

uint32_t CSequence::LoadFromRecord(const DataImageReader& reader, uint32_t record)
{
    return ReadSequence(reader, record, this);
}

// Walks the list of offsets and loads each record into a new sequence. The number of sequences
// sits 4 bytes into the chunk's data and the offsets start at 8, so sequence 2 has its offset at
// data + 16.
bool Sequence_LoadChunk(DataImageReader& reader)
{
    const uint32_t data = reader.Chunk().data;
    reader.NeedInChunk(data, 8, "sequence list");
    const int32_t stored = reader.I32(data + 4, "sequence count");
    // A zero or negative count means an empty list, not an error; only a positive one goes through
    // the reader's own check.
    const uint32_t count = stored <= 0 ? 0 : reader.Count(data + 4, 4, "sequence count");
    CSequenceManager::ReserveSequences(int32_t(count));
    RecordClaims claims;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t slot = data + 8 + 4 * i;
        const uint32_t record = reader.U32(slot, "sequence offset");
        CSequence* sequence = CSequenceManager::CreateSequence();
        // An offset of 0 leaves the sequence just created at its defaults. It is created all the
        // same, so that later sequences keep the index by which sequence keys refer to them.
        if (record == 0) continue;
        reader.SetRecord("sequence", i);
        const uint32_t end = sequence->LoadFromRecord(reader, record);
        // Claimed only after loading, since the extent of a record is unknown until it has been
        // read.
        claims.Claim(reader, slot, record, end - record, "sequence offset");
    }
    reader.SetRecord(nullptr, 0);
    return true;
}

// Turns the stored function names into methods, for the events of sequences first and then for
// moment keys. It has to run while the image is still there, because the queued names point into
// it.
void Sequence_LinkFunctions(SequenceMethodMaker makeMethod)
{
    for (const PendingFunction& entry : pendingFunctions) {
        RValue method;
        int32_t function = -1;
        // A name that yields no method is skipped, and the sequence gets neither the member nor
        // the map entry for that event.
        if (!makeMethod(entry.name, function, method)) continue;
        KWObjectBase::AddValueMember(entry.sequence, EventMemberNames[entry.eventIndex], &method, 7);
        entry.sequence->functionMap.Insert(entry.eventIndex, function);
    }
    pendingFunctions.clear();
    for (int32_t i = 0; i < Sequences.count; ++i) {
        CSequence* sequence = Sequences.sequences[i];
        if (sequence == nullptr) continue;
        CKeyFrameStore* moments = sequence->momentKeyframes;
        for (int32_t k = 0; k < moments->count; ++k) {
            // Only the first key of each moment keyframe is linked.
            CTrackKeyBase* first = Keyframe_FirstKey(moments->keyframes[k]);
            auto* moment = first != nullptr ? first->As<CMomentEventKey>() : nullptr;
            if (moment == nullptr || moment->eventName == nullptr) continue;
            RValue method;
            int32_t function = -1;
            // Replaces the -1 that the constructor gave "event"; without a method the -1 stays.
            // The name is freed in both cases.
            if (makeMethod(moment->eventName, function, method)) KWObjectBase::AddValueMember(moment, "event", &method, 7);
            SequenceText_Free(moment->eventName);
        }
    }
}

// For dropping the queue without linking. Entries hold bare pointers to sequences and into the
// image, so they must be gone before either is.
void Sequence_ForgetPendingFunctions() { pendingFunctions.clear(); }
