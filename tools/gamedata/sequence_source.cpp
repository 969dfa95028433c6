#include "gamedata/sequence_source.h"

namespace gamedata {

namespace {

// No still runs longer than ten minutes of frames.
constexpr double LongestSequence = 36000;

datafile::SequenceTrack SpriteTrack(const SourceLine& line, const GameSources& sources)
{
    if (line.words.size() < 4) line.Fail("a sprite is a sprite name, x and y");
    line.ExpectOptions(4, {"xscale", "yscale"});
    const std::optional<int32_t> sprite = FindSprite(sources, line.words[1]);
    if (!sprite) line.Fail("no sprite is named " + line.words[1]);
    datafile::SequenceTrack track{.name = line.words[1], .keyframes = {{.channels = {static_cast<float>(*sprite)}}}};
    const float x = ParseFloat(line, line.words[2]), y = ParseFloat(line, line.words[3]);
    track.subTracks.push_back({.type = datafile::SequenceTrackType::Real, .name = "position", .keyframes = {{.channels = {x, y}}}});
    const std::optional<std::string> xscale = line.Option("xscale", 4), yscale = line.Option("yscale", 4);
    if (xscale || yscale) {
        const float scaleX = xscale ? ParseFloat(line, *xscale) : 1.0f, scaleY = yscale ? ParseFloat(line, *yscale) : 1.0f;
        track.subTracks.push_back({.type = datafile::SequenceTrackType::Real, .name = "scale", .keyframes = {{.channels = {scaleX, scaleY}}}});
    }
    return track;
}

// Every key of a still lasts the whole sequence.
void SpanKeys(datafile::SequenceTrack& track, float length)
{
    for (datafile::SequenceKeyframe& keyframe : track.keyframes) keyframe.length = length;
    for (datafile::SequenceTrack& subTrack : track.subTracks) SpanKeys(subTrack, length);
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
            sequence.tracks.push_back(SpriteTrack(*line, sources));
        } else {
            line->Fail("unknown sequence line \"" + key + "\"");
        }
    }
    if (!(sequence.length >= 1)) head.Fail("the sequence " + sequence.name + " has no length");
    for (datafile::SequenceTrack& track : sequence.tracks) SpanKeys(track, sequence.length);
    sources.sequences[index] = std::move(sequence);
}

}  // namespace gamedata
