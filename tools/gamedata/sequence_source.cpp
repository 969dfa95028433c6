#include "gamedata/sequence_source.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace gamedata {

namespace {

// No still runs longer than ten minutes of frames.
constexpr double LongestSequence = 36000;

// The runner holds a real key's value until the next key, so a stretch that moves is written as a
// key every this many frames: at 60 frames a second a step this short reads as a glide.
constexpr float SampleFrames = 2;

// The parameters a key line may move, with the channels each takes. Alpha, from 0 to 1, becomes the
// alpha byte of the sprite's multiplying colour.
const std::map<std::string, size_t, std::less<>> KeyedParameters = {
    {"position", 2}, {"scale", 2}, {"rotation", 1}, {"image_index", 1}, {"alpha", 1}};

struct KeyPoint {
    float frame;
    std::vector<float> values;
    const SourceLine* line;
};

// A sprite line and the lines under it, turned into its track once the sequence's length is known.
struct SpriteLines {
    datafile::SequenceTrack track{};
    std::vector<std::pair<std::string, std::vector<KeyPoint>>> parameters{};  // in the order first named
    std::vector<std::pair<float, float>> spans{};                              // shown from, until
    std::vector<const SourceLine*> spanLines{};

    std::vector<KeyPoint>& Points(const std::string& parameter)
    {
        for (auto& [name, points] : parameters)
            if (name == parameter) return points;
        return parameters.emplace_back(parameter, std::vector<KeyPoint>{}).second;
    }
};

SpriteLines SpriteTrack(const SourceLine& line, const GameSources& sources)
{
    if (line.words.size() < 4) line.Fail("a sprite is a sprite name, x and y");
    line.ExpectOptions(4, {"xscale", "yscale"});
    const std::optional<int32_t> sprite = FindSprite(sources, line.words[1]);
    if (!sprite) line.Fail("no sprite is named " + line.words[1]);
    SpriteLines source{.track = {.name = line.words[1], .keyframes = {{.channels = {static_cast<float>(*sprite)}}}}};
    const float x = ParseFloat(line, line.words[2]), y = ParseFloat(line, line.words[3]);
    source.Points("position").push_back({0, {x, y}, &line});
    const std::optional<std::string> xscale = line.Option("xscale", 4), yscale = line.Option("yscale", 4);
    if (xscale || yscale) {
        const float scaleX = xscale ? ParseFloat(line, *xscale) : 1.0f, scaleY = yscale ? ParseFloat(line, *yscale) : 1.0f;
        source.Points("scale").push_back({0, {scaleX, scaleY}, &line});
    }
    return source;
}

// key <parameter> <frame> <value>...
void ReadKey(const SourceLine& line, SpriteLines& sprite)
{
    if (line.words.size() < 3) line.Fail("a key is a parameter, a frame and its values");
    const auto parameter = KeyedParameters.find(line.words[1]);
    if (parameter == KeyedParameters.end()) line.Fail("no parameter is named " + line.words[1]);
    line.ExpectWords(3 + parameter->second);
    const float frame = static_cast<float>(ParseBounded(line, 2, LongestSequence));
    std::vector<float> values;
    for (size_t i = 0; i < parameter->second; ++i) values.push_back(ParseFloat(line, line.words[3 + i]));
    if (parameter->first == "alpha" && !(values[0] >= 0 && values[0] <= 1)) line.Fail("an alpha lies from 0 to 1, not " + line.words[3]);
    std::vector<KeyPoint>& points = sprite.Points(parameter->first);
    if (!points.empty() && !(frame > points.back().frame)) line.Fail("the key at frame " + line.words[2] + " does not come after the one before");
    points.push_back({frame, std::move(values), &line});
}

// show <from> <until>
void ReadShow(const SourceLine& line, SpriteLines& sprite)
{
    line.ExpectWords(3);
    const float from = static_cast<float>(ParseBounded(line, 1, LongestSequence));
    const float until = static_cast<float>(ParseBounded(line, 2, LongestSequence));
    if (!(until > from)) line.Fail("a sprite shown from frame " + line.words[1] + " must go after it");
    if (!sprite.spans.empty() && from < sprite.spans.back().second) line.Fail("the sprite is shown already at frame " + line.words[1]);
    sprite.spans.emplace_back(from, until);
    sprite.spanLines.push_back(&line);
}

// Keys from `points` to the sequence's end: each stretch between two points moves in a straight
// line, written a key every SampleFrames; the last point holds to the end, and the first holds from
// frame 0 when it comes later.
std::vector<datafile::SequenceKeyframe> Glide(const std::vector<KeyPoint>& points, float length)
{
    std::vector<datafile::SequenceKeyframe> keys;
    for (size_t i = 0; i < points.size(); ++i) {
        const KeyPoint& point = points[i];
        if (!(point.frame < length)) point.line->Fail("the key at frame " + point.line->words[2] + " lies past the sequence's end");
        const float start = i == 0 ? 0 : point.frame;
        const float end = i + 1 < points.size() ? points[i + 1].frame : length;
        if (i + 1 == points.size() || points[i + 1].values == point.values) {
            keys.push_back({.frame = start, .length = end - start, .channels = point.values});
            continue;
        }
        if (start < point.frame) keys.push_back({.frame = start, .length = point.frame - start, .channels = point.values});
        for (float frame = point.frame; frame < end; frame += SampleFrames) {
            const float along = (frame - point.frame) / (end - point.frame);
            std::vector<float> channels;
            for (size_t c = 0; c < point.values.size(); ++c) channels.push_back(point.values[c] + (points[i + 1].values[c] - point.values[c]) * along);
            keys.push_back({.frame = frame, .length = std::min(SampleFrames, end - frame), .channels = std::move(channels)});
        }
    }
    return keys;
}

// The multiplying colour's track: white, with each glided alpha in its top byte (the colour's
// words are 0xAABBGGRR). A colour does not fit a float channel, so each keyframe keys it whole.
datafile::SequenceTrack AlphaTrack(const std::vector<KeyPoint>& points, float length)
{
    datafile::SequenceTrack track{.type = datafile::SequenceTrackType::Colour, .name = "blend_multiply", .keyframes = Glide(points, length)};
    for (datafile::SequenceKeyframe& keyframe : track.keyframes) {
        const uint32_t alpha = static_cast<uint32_t>(std::lround(keyframe.channels.at(0) * 255.0f));
        keyframe.keys = {{.channel = 0, .value = static_cast<double>((alpha << 24) | 0xFFFFFFu)}};
        keyframe.channels.clear();
    }
    return track;
}

datafile::SequenceTrack FinishTrack(SpriteLines& sprite, float length)
{
    datafile::SequenceTrack track = std::move(sprite.track);
    const float spriteIndex = track.keyframes.front().channels.front();
    if (sprite.spans.empty()) sprite.spans.emplace_back(0, length);
    track.keyframes.clear();
    for (size_t i = 0; i < sprite.spans.size(); ++i) {
        const auto [from, until] = sprite.spans[i];
        if (until > length) sprite.spanLines[i]->Fail("the sprite is shown past the sequence's end");
        track.keyframes.push_back({.frame = from, .length = until - from, .channels = {spriteIndex}});
    }
    for (const auto& [name, points] : sprite.parameters) {
        if (name == "alpha") track.subTracks.push_back(AlphaTrack(points, length));
        else track.subTracks.push_back({.type = datafile::SequenceTrackType::Real, .name = name, .keyframes = Glide(points, length)});
    }
    return track;
}

}  // namespace

void ReadSequenceSource(const std::vector<SourceLine>& lines, GameSources& sources)
{
    const SourceLine& head = lines.front();
    if (head.words[0] != "sequence" || head.words.size() != 3) head.Fail("a sequence starts \"sequence <index> <name>\"");
    const int32_t index = head.Int(1);
    if (index < 0 || index > 1000) head.Fail("sequence index " + head.words[1] + " is out of range");
    if (sources.sequences.size() <= static_cast<size_t>(index)) sources.sequences.resize(index + 1);
    if (sources.sequences[index]) head.Fail("sequence index " + head.words[1] + " is taken");
    datafile::Sequence sequence{.name = head.words[2], .length = 0};
    std::vector<SpriteLines> sprites;
    for (auto line = lines.begin() + 1; line != lines.end(); ++line) {
        const std::string& key = line->words[0];
        if (key == "length") {
            line->ExpectWords(2);
            sequence.length = static_cast<float>(ParseBounded(*line, 1, LongestSequence));
        } else if (key == "origin") {
            line->ExpectWords(3);
            sequence.xorigin = line->Int(1);
            sequence.yorigin = line->Int(2);
        } else if (key == "sprite") {
            sprites.push_back(SpriteTrack(*line, sources));
        } else if (key == "key" || key == "show") {
            if (sprites.empty()) line->Fail("a " + key + " line belongs under a sprite line");
            if (key == "key") ReadKey(*line, sprites.back());
            else ReadShow(*line, sprites.back());
        } else {
            line->Fail("unknown sequence line \"" + key + "\"");
        }
    }
    if (!(sequence.length >= 1)) head.Fail("the sequence " + sequence.name + " has no length");
    // The runner draws the first track stored in front, so the last line goes first.
    for (auto sprite = sprites.rbegin(); sprite != sprites.rend(); ++sprite) sequence.tracks.push_back(FinishTrack(*sprite, sequence.length));
    sources.sequences[index] = std::move(sequence);
}

}  // namespace gamedata
