// The game's music as the generator renders it from music/*.trk: whole bars long, never clipped,
// the same on every build, and looping without a seam.
#include "gamedata/game_sources.h"
#include "gamedata/music_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// The largest distance from zero, 0 for no samples. Working in 32 bits lets -32768 count as 32768,
// which an int16_t cannot hold.
int32_t Peak(const std::vector<int16_t>& samples)
{
    int32_t peak = 0;
    for (int16_t sample : samples) peak = std::max(peak, std::abs(int32_t(sample)));
    return peak;
}

// Stands in for reading a file: each text becomes one source line, numbered from 1 and split into
// words at white space.
std::vector<gamedata::SourceLine> Lines(const std::vector<std::string>& texts)
{
    std::vector<gamedata::SourceLine> lines;
    for (const std::string& text : texts) {
        gamedata::SourceLine line{"m.trk", int(lines.size()) + 1, {}};
        std::istringstream words(text);
        for (std::string word; words >> word;) line.words.push_back(word);
        lines.push_back(line);
    }
    return lines;
}

// The track is looked up at index 3, so the texts must begin with "track 3".
gamedata::MusicTrack ReadTrack(const std::vector<std::string>& texts)
{
    std::vector<std::optional<gamedata::MusicTrack>> tracks;
    gamedata::ReadMusicSource(Lines(texts), {}, tracks);
    return *tracks.at(3);
}

}  // namespace

TEST(MusicRendering, EveryTrackOfTheGameLastsItsBarsAndStaysBelowTheLimit)
{
    const gamedata::GameSources sources = gamedata::ReadGameSources(ZOROVE_ASSETS);
    struct Expected {
        size_t index;
        double shortest, longest;  // seconds
    };
    // The indices are the tracks' places in sources.music; the bounds are seconds, turned into
    // samples where they are compared.
    for (const Expected& e : {Expected{5, 45, 60}, Expected{11, 45, 60}, Expected{14, 10, 40}, Expected{15, 18, 22}}) {
        ASSERT_TRUE(sources.music.at(e.index).has_value()) << e.index;
        const gamedata::MusicTrack& track = *sources.music[e.index];
        const std::vector<int16_t> samples = gamedata::RenderTrack(track, 7);
        // A bar is four beats of 60 / tempo seconds each, so 2 seconds at tempo 120.
        const double bar = 240.0 / track.tempo;
        // The length of the whole track is rounded once; rounding bar by bar could drift from it
        // by some samples.
        EXPECT_EQ(samples.size(), size_t(std::lround(track.bars.size() * bar * gamedata::SampleRate))) << track.name;
        EXPECT_GE(samples.size(), e.shortest * gamedata::SampleRate) << track.name;
        EXPECT_LE(samples.size(), e.longest * gamedata::SampleRate) << track.name;
        EXPECT_LE(Peak(samples), int32_t(std::lround(gamedata::PeakLimit * 32767))) << track.name;
        EXPECT_GT(Peak(samples), 8000) << track.name << " is nearly silent";
        // Rendering again with the same arguments must give the same samples, or the data file
        // would differ between builds.
        EXPECT_EQ(gamedata::RenderTrack(track, 7), samples) << track.name;
    }
    EXPECT_EQ(sources.music[5]->tempo, sources.music[11]->tempo) << "the lab tracks share their tempo";
}

// A note's release that runs past the last bar is heard from the track's start, so a looping
// voice hears no seam.
TEST(MusicRendering, TheLastNotesReleaseWrapsToTheStart)
{
    // The bar lasts 1 second, so each of its 4 steps lasts 0.25. C4 starts at 0 and E4 at 0.75; E4
    // ends with the bar, and its release of 0.2 seconds has nowhere to go but the start.
    const gamedata::MusicTrack track = ReadTrack({"track 3 snd_loop", "tempo 240", "steps 4",
                                                  "instrument tone sine 0.5", "envelope 0.01 0 1 0.2",
                                                  "bar a", "tone C4 . . E4", "play a"});
    const std::vector<int16_t> samples = gamedata::RenderTrack(track, 1);
    // Must hold before the slices below are taken, as they reach up to sample 33000.
    ASSERT_EQ(samples.size(), size_t(gamedata::SampleRate)) << "a bar at 240 beats a minute lasts a second";
    const std::vector<int16_t> head(samples.begin(), samples.begin() + 2000);
    EXPECT_GT(Peak(head), 5000) << "the release of E4 sounds under the start of C4";
    // At 44,100 samples a second C4 and its release end at 0.45 seconds, sample 19845, and E4
    // starts at sample 33075. The slice lies between the two.
    const std::vector<int16_t> quiet(samples.begin() + 20000, samples.begin() + 33000);
    EXPECT_EQ(Peak(quiet), 0) << "between C4's release and E4 nothing sounds";
}

TEST(MusicRendering, NotesTakeTheirPitchAndHolds)
{
    struct NoteCase {
        std::string word;
        double hertz;
    };
    // Pitches are in equal temperament from A4 = 440: C4 is nine semitones lower, 440 * 2^(-9/12)
    // = 261.626. The word "x" names no pitch and gets 440.
    for (const NoteCase& c : {NoteCase{"A4", 440}, NoteCase{"C4", 261.626}, NoteCase{"F#3", 184.997},
                              NoteCase{"Bb2", 116.541}, NoteCase{"x", 440}}) {
        // The dot is a rest, so the note starts at step 1, and each dash holds it one step longer:
        // 1 + 2 gives the length 3. Playing "a" twice makes two bars.
        const gamedata::MusicTrack track = ReadTrack(
            {"track 3 snd_t", "steps 4", "instrument tone square 0.5", "bar a", "tone . " + c.word + " - -", "play a a"});
        ASSERT_EQ(track.bars.size(), 2u);
        ASSERT_EQ(track.bars[0].size(), 1u) << c.word;
        EXPECT_NEAR(track.bars[0][0].hertz, c.hertz, 0.001) << c.word;
        EXPECT_EQ(track.bars[0][0].step, 1);
        EXPECT_EQ(track.bars[0][0].length, 3);
    }
}
