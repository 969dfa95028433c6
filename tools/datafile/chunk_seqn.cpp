// SEQN: the stored sequences, {u32 unused; i32 count; u32 offset[count]} and a record per present
// slot. Nothing gives a record's size, so the runner reads every field in order:
//   {name; i32 loopMode; f32 playbackSpeed; i32 playbackSpeedType; f32 length; i32 xorigin;
//    i32 yorigin; f32 volume; message keyframes; tracks; functions; moment keyframes},
// each list a signed count and its items. A keyframe starts {f32 frame; f32 length; i32 stretch;
// i32 disabled; i32 channel count}. A track is {model name "VL<type>"; name; i32 subType;
// i32 traits; i32 flag; i32 tag, resource and sub-track counts; the tags, the resources, the
// sub-tracks; key data by type, starting at a multiple of 4 from the file's start}.
#include "datafile/chunks.h"

#include "sequences/model/track_parameters.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace datafile {

namespace {

// The words of a keyframe's header, before its channel records.
constexpr uint32_t keyframeHeaderSize = 20;
// A track record without tags, resources, sub-tracks or key data.
constexpr uint32_t leastTrackSize = 32;
// Sub-tracks nest through the runner's recursive reader; no editor nests them this deep.
constexpr uint32_t deepestTrackNesting = 64;

struct TrackModel {
    SequenceTrackType type;
    const char* model;
};

constexpr std::array<TrackModel, 14> trackModels{{
    {SequenceTrackType::Graphic, "VLGraphicTrack"},
    {SequenceTrackType::Real, "VLRealTrack"},
    {SequenceTrackType::SpriteFrames, "VLSpriteFramesTrack"},
    {SequenceTrackType::Instance, "VLInstanceTrack"},
    {SequenceTrackType::Colour, "VLColourTrack"},
    {SequenceTrackType::Sequence, "VLSequenceTrack"},
    {SequenceTrackType::Audio, "VLAudioTrack"},
    {SequenceTrackType::Text, "VLTextTrack"},
    {SequenceTrackType::Group, "VLGroupTrack"},
    {SequenceTrackType::ClipMask, "VLClipMaskTrack"},
    {SequenceTrackType::ClipMaskMask, "VLClipMask_Mask"},
    {SequenceTrackType::ClipMaskSubject, "VLClipMask_Subject"},
    {SequenceTrackType::String, "VLStringTrack"},
    {SequenceTrackType::Bool, "VLBoolTrack"},
}};

const char* ModelName(SequenceTrackType type)
{
    for (const TrackModel& entry : trackModels)
        if (entry.type == type) return entry.model;
    throw std::invalid_argument("a sequence track of no known type");
}

bool Keyed(SequenceTrackType type)
{
    return type != SequenceTrackType::Group && type != SequenceTrackType::ClipMask &&
           type != SequenceTrackType::ClipMaskMask && type != SequenceTrackType::ClipMaskSubject;
}

bool Interpolated(SequenceTrackType type) { return type == SequenceTrackType::Real || type == SequenceTrackType::Colour; }

Text OptionalText(const std::string& text) { return text.empty() ? Text{} : Text{text}; }

// A channel record: the channel, then the key's words by the track's type.
void WriteKey(ImageWriter& writer, const SequenceKey& key, SequenceTrackType type)
{
    writer.I32(key.channel);
    switch (type) {
    case SequenceTrackType::Real:
    case SequenceTrackType::Colour:
        if (type == SequenceTrackType::Real) writer.F32(static_cast<float>(key.value));
        else writer.U32(static_cast<uint32_t>(static_cast<int64_t>(key.value)));
        writer.I32(key.curve ? 1 : 0);
        writer.I32(key.curveId);
        if (key.curve) WriteCurveBody(writer, *key.curve);
        break;
    case SequenceTrackType::Audio:
        writer.I32(static_cast<int32_t>(key.value));
        writer.I32(key.emitter);
        writer.I32(key.playbackMode);
        break;
    case SequenceTrackType::Text:
        writer.OptionalTextRef(OptionalText(key.text));
        writer.I32(key.wrap);
        writer.I32(key.alignment);
        writer.I32(key.font);
        break;
    case SequenceTrackType::String: writer.OptionalTextRef(OptionalText(key.text)); break;
    default: writer.I32(static_cast<int32_t>(key.value)); break;
    }
}

void WriteKeyframeHead(ImageWriter& writer, float frame, float length, bool stretch, bool disabled, size_t channels)
{
    writer.F32(frame);
    writer.F32(length);
    writer.I32(stretch ? 1 : 0);
    writer.I32(disabled ? 1 : 0);
    writer.I32(static_cast<int32_t>(channels));
}

void WriteKeyframe(ImageWriter& writer, const SequenceKeyframe& keyframe, SequenceTrackType type)
{
    std::vector<SequenceKey> numbered;
    const std::vector<SequenceKey>* keys = &keyframe.keys;
    if (keyframe.keys.empty()) {
        for (uint32_t channel = 0; channel < keyframe.channels.size(); ++channel)
            numbered.push_back({.channel = static_cast<int32_t>(channel), .value = keyframe.channels[channel]});
        keys = &numbered;
    }
    WriteKeyframeHead(writer, keyframe.frame, keyframe.length, keyframe.stretch, keyframe.disabled, keys->size());
    for (const SequenceKey& key : *keys) WriteKey(writer, key, type);
}

// Message keyframes give each channel its texts; moment keyframes none or one function name.
void WriteEventKeyframes(ImageWriter& writer, const std::vector<SequenceEventKeyframe>& keyframes)
{
    writer.I32(static_cast<int32_t>(keyframes.size()));
    for (const SequenceEventKeyframe& keyframe : keyframes) {
        WriteKeyframeHead(writer, keyframe.frame, keyframe.length, keyframe.stretch, keyframe.disabled,
            keyframe.channels.size());
        for (uint32_t channel = 0; channel < keyframe.channels.size(); ++channel) {
            writer.I32(static_cast<int32_t>(channel));
            writer.I32(static_cast<int32_t>(keyframe.channels[channel].size()));
            for (const std::string& text : keyframe.channels[channel]) writer.TextRef(text);
        }
    }
}

// Every field is a word and the chunk's data starts at a multiple of 4, so the key data's
// alignment holds without padding.
void WriteTrack(ImageWriter& writer, const SequenceTrack& track)
{
    writer.TextRef(ModelName(track.type));
    writer.TextRef(track.name);
    writer.I32(track.subType ? *track.subType : TrackParameter_SubTypeOf(track.name.c_str()));
    writer.I32(track.traits);
    writer.I32(track.flag);
    writer.I32(static_cast<int32_t>(track.tags.size()));
    writer.I32(static_cast<int32_t>(track.curves.size()));
    writer.I32(static_cast<int32_t>(track.subTracks.size()));
    for (const SequenceTag& tag : track.tags) {
        writer.I32(tag.type);
        if (tag.type == 0) writer.I32(tag.linkedTrack);
    }
    for (const AnimCurve& curve : track.curves) {
        writer.TextRef("VLAnimCurve");
        WriteCurveBody(writer, curve);
    }
    for (const SequenceTrack& subTrack : track.subTracks) WriteTrack(writer, subTrack);
    if (!Keyed(track.type)) return;
    if (Interpolated(track.type)) writer.I32(track.interpolation);
    writer.I32(static_cast<int32_t>(track.keyframes.size()));
    for (const SequenceKeyframe& keyframe : track.keyframes) WriteKeyframe(writer, keyframe, track.type);
}

}  // namespace

void WriteSequenceRecord(ImageWriter& writer, const Sequence& sequence)
{
    writer.OptionalTextRef(sequence.name.empty() ? Text{} : Text{sequence.name});
    writer.I32(sequence.loopMode);
    writer.F32(sequence.playbackSpeed);
    writer.I32(sequence.playbackSpeedType);
    writer.F32(sequence.length);
    writer.I32(sequence.xorigin);
    writer.I32(sequence.yorigin);
    writer.F32(sequence.volume);
    WriteEventKeyframes(writer, sequence.messages);
    writer.I32(static_cast<int32_t>(sequence.tracks.size()));
    for (const SequenceTrack& track : sequence.tracks) WriteTrack(writer, track);
    writer.I32(static_cast<int32_t>(sequence.functions.size()));
    for (const SequenceFunction& function : sequence.functions) {
        writer.I32(function.event);
        writer.TextRef(function.name);
    }
    WriteEventKeyframes(writer, sequence.moments);
}

void CheckSequenceRecord(ImageChecker& checker, uint32_t record, std::string_view slot);

namespace {

// How the key data of each track type is laid out; the runner tries the names in this order.
struct TrackLayout {
    std::string_view type;
    bool keyed;          // whether key data follows the sub-tracks
    bool interpolated;   // an interpolation word before the keyframe count
    uint32_t channelSize;
    bool textValue;      // the word after the channel is a text reference
    bool curveFlag;      // the third word says an embedded curve follows the channel record
};

constexpr std::array<TrackLayout, 14> trackLayouts{{
    {"RealTrack", true, true, 16, false, true},
    {"GraphicTrack", true, false, 8, false, false},
    {"InstanceTrack", true, false, 8, false, false},
    {"ColourTrack", true, true, 16, false, true},
    {"SpriteFramesTrack", true, false, 8, false, false},
    {"SequenceTrack", true, false, 8, false, false},
    {"AudioTrack", true, false, 16, false, false},
    {"TextTrack", true, false, 20, true, false},
    {"GroupTrack", false, false, 0, false, false},
    {"ClipMaskTrack", false, false, 0, false, false},
    {"ClipMask_Mask", false, false, 0, false, false},
    {"ClipMask_Subject", false, false, 0, false, false},
    {"StringTrack", true, false, 8, true, false},
    {"BoolTrack", true, false, 8, false, false},
}};

// Walks the records of SEQN field after field; `at` is always the next field.
class SequenceWalk {
public:
    SequenceWalk(ImageChecker& checker, uint32_t at) : checker(checker), at(at) {}

    uint32_t Position() const { return at; }

    void Sequence()
    {
        checker.OptionalTextRef(Skip(4, "name"), "name");
        const int32_t loopMode = Word("loop mode");
        if (loopMode < 0 || loopMode > 2) Fail(at - 4, "loop mode", Format("is %d, not 0 (once), 1 (loop) or 2 (ping-pong)", loopMode));
        Finite("playback speed");
        const int32_t speedType = Word("playback speed type");
        if (speedType != 0 && speedType != 1) Fail(at - 4, "playback speed type", Format("is %d, not 0 (per second) or 1 (per game frame)", speedType));
        Finite("length");
        Skip(12, "origin and volume");
        Keyframes("message keyframe", [&] { EventTexts(); });
        const uint32_t tracks = Count(leastTrackSize, "track count");
        for (uint32_t i = 0; i < tracks; ++i) Track(i, 0);
        const uint32_t functions = Count(8, "function count");
        for (uint32_t i = 0; i < functions; ++i) Function(i);
        Keyframes("moment keyframe", [&] { MomentText(); });
    }

private:
    uint32_t Skip(uint32_t size, std::string_view field)
    {
        checker.Need(at, size, field);
        const uint32_t fieldAt = at;
        at += size;
        return fieldAt;
    }
    int32_t Word(std::string_view field) { return checker.I32(Skip(4, field), field); }
    void Finite(std::string_view field)
    {
        const float value = checker.Read<float>(Skip(4, field), field);
        if (!std::isfinite(value)) Fail(at - 4, field, "is not a finite number");
    }
    // A signed count whose items, each at least `leastSize` bytes, must fit in the chunk; 0 or
    // less means none.
    uint32_t Count(uint64_t leastSize, std::string_view field)
    {
        const int32_t count = Word(field);
        if (count <= 0) return 0;
        checker.NeedAt(at, leastSize * uint64_t(count), at - 4, field);
        return static_cast<uint32_t>(count);
    }
    [[noreturn]] void Fail(uint32_t where, std::string_view field, std::string problem) const
    {
        checker.Fail(where, field, std::move(problem));
    }

    template <typename CheckChannel>
    void Keyframes(std::string_view kind, CheckChannel checkChannel)
    {
        const uint32_t count = Count(keyframeHeaderSize, std::string(kind) + " count");
        for (uint32_t i = 0; i < count; ++i) {
            ImageChecker::Record scope(checker, kind, i);
            Finite("frame");
            Finite("length");
            Skip(8, "stretch and disabled");
            const uint32_t channels = Count(8, "channel count");
            for (uint32_t channel = 0; channel < channels; ++channel) checkChannel();
        }
    }

    void EventTexts()
    {
        Skip(4, "channel");
        const uint32_t texts = Count(4, "event count");
        for (uint32_t i = 0; i < texts; ++i) checker.OptionalTextRef(Skip(4, "event"), "event");
    }

    void MomentText()
    {
        Skip(4, "channel");
        const int32_t texts = Word("event count");
        if (texts > 1) Fail(at - 4, "event count", Format("is %d; a moment names at most one function", texts));
        if (texts == 1) checker.OptionalTextRef(Skip(4, "event"), "event");
    }

    void Function(uint32_t index)
    {
        ImageChecker::Record scope(checker, "function", index);
        const int32_t event = Word("event index");
        if (event < -1 || event > 6) Fail(at - 4, "event index", Format("is %d, not -1 or an event from 0 to 6", event));
        checker.OptionalTextRef(Skip(4, "function name"), "function name");
    }

    const TrackLayout& Layout()
    {
        const uint32_t field = Skip(4, "model name");
        const std::string_view model = checker.TextRef(field, "model name");
        for (const TrackLayout& layout : trackLayouts) {
            if (model.size() >= 2 && model.substr(2) == layout.type) return layout;
        }
        Fail(field, "model name", "is \"" + std::string(model) + "\", which names no track type");
    }

    void Track(uint32_t index, uint32_t nesting)
    {
        ImageChecker::Record scope(checker, "track", index);
        if (nesting > deepestTrackNesting) Fail(at, "sub-tracks", Format("nest deeper than %u tracks", deepestTrackNesting));
        const TrackLayout& layout = Layout();
        checker.OptionalTextRef(Skip(4, "name"), "name");
        Skip(12, "sub-type, traits and flag");
        const uint32_t tags = Count(4, "tag count");
        const uint32_t resources = Count(4, "resource count");
        const uint32_t subTracks = Count(leastTrackSize, "sub-track count");
        for (uint32_t i = 0; i < tags; ++i) {
            if (Word("tag type") == 0) Skip(4, "linked track id");
        }
        for (uint32_t i = 0; i < resources; ++i) {
            const uint32_t field = Skip(4, "resource");
            if (checker.OptionalTextRef(field, "resource") == "VLAnimCurve") Curve();
        }
        for (uint32_t i = 0; i < subTracks; ++i) Track(i, nesting + 1);
        if (!layout.keyed) return;
        at += (4 - at % 4) % 4;
        if (layout.interpolated) Skip(4, "interpolation");
        Keyframes("keyframe", [&] { Key(layout); });
    }

    void Key(const TrackLayout& layout)
    {
        const uint32_t key = Skip(layout.channelSize, "key");
        if (layout.textValue) checker.OptionalTextRef(key + 4, "key text");
        if (layout.curveFlag && checker.I32(key + 8, "embedded curve") != 0) Curve();
    }

    // The curve layout of ACRV without the curve's name: {unused; channels {name; curve type;
    // iterations; points of six words}}.
    void Curve()
    {
        Skip(4, "curve");
        const uint32_t channels = Count(16, "curve channel count");
        for (uint32_t i = 0; i < channels; ++i) {
            ImageChecker::Record scope(checker, "curve channel", i);
            checker.OptionalTextRef(Skip(4, "name"), "name");
            Skip(8, "curve type and iterations");
            const uint32_t points = Count(24, "point count");
            Skip(24 * points, "points");
        }
    }

    ImageChecker& checker;
    uint32_t at;
};

void CheckSeqn(ImageChecker& checker, const ChunkView& chunk)
{
    checker.Need(chunk.data, 4, "unused word");
    const uint32_t list = chunk.data + 4;
    const uint32_t count = checker.Count(list, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        const std::string slot = Format("sequence %u", i);
        const uint32_t record = checker.OptionalRecordRef(list + 4 + 4 * i, 48, slot);
        if (record == 0) continue;
        ImageChecker::Record scope(checker, "sequence", i);
        CheckSequenceRecord(checker, record, slot);
    }
}

}  // namespace

void CheckSequenceRecord(ImageChecker& checker, uint32_t record, std::string_view slot)
{
    SequenceWalk walk(checker, record);
    walk.Sequence();
    checker.ClaimRecord("sequence", record, walk.Position() - record, slot);
}

const ChunkKind chunkSeqn = {
    "SEQN",
    4,
    [](const Game& game) { return !game.sequences.empty(); },
    [](ImageWriter& writer, const Game& game) {
        writer.U32(0);
        WriteRecordSlots(writer, game.sequences, WriteSequenceRecord);
    },
    CheckSeqn,
    nullptr,
};

}  // namespace datafile
