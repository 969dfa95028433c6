// The game's own data file as every build writes it: deterministic, valid, holding the game's
// tables, and run by the real executable from its build folder the way scripts/play starts it.
#include "datafile/validator.h"
#include "datafile/writer.h"
#include "gamedata/code_list.h"
#include "gamedata/game_assembly.h"
#include "gamedata/game_sources.h"
#include "gamedata/music_source.h"
#include "draw/frame/captured_frame.h"
#include "game/playback_script.h"
#include "tools/gamedata/real_executable.h"
#include "tools/gamedata/music_as_wav.h"

#include "temp_folder.h"

#include "core/data_image/data_image_reader.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/playback/sequence_chunks.h"
#include "sequences/playback/sequence_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

datafile::Game RealGame()
{
    return gamedata::AssembleGame(gamedata::ReadGameSources(ZOROVE_ASSETS), MusicAsWav);
}

std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The data file the generator program writes into a fresh folder, music encoded.
std::vector<uint8_t> GeneratedDataFile()
{
    const TempFolder folder("generated");
    const fs::path output = folder / "data.win";
    const std::string command = std::string(ZOROVE_GAMEDATA) + " " + ZOROVE_ASSETS + " " + output.string();
    return std::system(command.c_str()) == 0 ? ReadFile(output) : std::vector<uint8_t>{};
}

TEST(RealDataFile, TheBuildWritesTheSameValidFileEveryTime)
{
    const std::vector<uint8_t> image = GeneratedDataFile();
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(GeneratedDataFile(), image);
    EXPECT_EQ(ReadFile(fs::path(ZOROVE_EXECUTABLE).parent_path() / "data.win"), image);
    const std::optional<datafile::DataFileFault> fault = datafile::ValidateDataFile(image);
    EXPECT_FALSE(fault) << fault->Message();
}

TEST(RealDataFile, HoldsTheGamesTables)
{
    const datafile::Game game = RealGame();
    EXPECT_EQ(game.objects.size(), 39u);
    EXPECT_TRUE(std::all_of(game.objects.begin(), game.objects.end(), [](const auto& o) { return o.has_value(); }));
    ASSERT_EQ(game.rooms.size(), 7u);
    EXPECT_EQ(game.rooms[4]->name, "rm_lab");
    ASSERT_EQ(game.backgrounds.size(), 2u);
    EXPECT_EQ(game.backgrounds[1]->name, "ts_outside");
    EXPECT_EQ(game.texturePages.size(), 3u) << "the sprites and tiles, the opening's stills, and the dialogue font";
    // The four stills share a page that no other sprite uses, so the rooms of play never decode it.
    const std::set<size_t> stills = {62, 64, 67, 68};
    const int16_t stillPage = game.texturePageEntries[game.sprites[62]->frames[0].value()].page;
    for (size_t sprite = 0; sprite < game.sprites.size(); ++sprite) {
        if (!game.sprites[sprite]) continue;
        for (const std::optional<uint32_t>& entry : game.sprites[sprite]->frames)
            EXPECT_EQ(game.texturePageEntries[entry.value()].page == stillPage, stills.contains(sprite)) << "sprite " << sprite;
    }
    EXPECT_EQ(game.header.roomOrder, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6})) << "the title, the opening, then the game";
    EXPECT_EQ(game.header.optionFlags, 4u) << "the pads are read: the player walks with the left stick";
    EXPECT_EQ(game.header.lastInstanceId, 100401u);
    // The code list grows with the game's events (clean-up events join it); its last line stays
    // the last object's event.
    EXPECT_GE(gamedata::CodeNames().size(), 141u);
    EXPECT_EQ(gamedata::CodeNames().back(), "vsl_Object_obj_toolchest_Draw_0");
    ASSERT_EQ(game.scripts.size(), 8u);
    EXPECT_EQ(game.scripts[7]->name, "vsl_Script_check_y_collision");
    EXPECT_EQ(gamedata::CodeNames()[game.scripts[7]->codeIndex], "vsl_Script_check_y_collision");
    ASSERT_EQ(game.globalInitCodes.size(), 7u);
    EXPECT_EQ(gamedata::CodeNames()[game.globalInitCodes[6]], "vsl_GlobalScript_check_collisions");
    // The collision of a ball with a server has an entry though its body is empty.
    const datafile::Object& ball = *game.objects[8];
    EXPECT_EQ(ball.name, "obj_electro_ball");
    EXPECT_EQ(gamedata::CodeNames()[ball.events[4].codeIndex], "vsl_Object_obj_electro_ball_Collision_obj_server");
    EXPECT_EQ(ball.events[4].subtype, 35);
    // The full heart pulses at 6 frames a second; the green lamp is the red one recoloured.
    ASSERT_GT(game.sprites.size(), 47u);
    EXPECT_EQ(game.sprites[30]->frames.size(), 4u);
    EXPECT_EQ(game.sprites[30]->playbackSpeed, 6.0f);
    EXPECT_EQ(game.sprites[16]->width, game.sprites[47]->width);
    EXPECT_EQ(game.sprites[16]->masks, game.sprites[47]->masks);
    // The death title is text: its box spans most of its width, far less of its height.
    const datafile::Sprite& title = *game.sprites[82];
    EXPECT_GT(title.bboxRight - title.bboxLeft, 200);
    EXPECT_LT(title.bboxBottom - title.bboxTop, 40);
}

// obj_cutscene1 plays one sequence at each opening room's start, at a point of its own; the
// sequence runs once, and its origin is that point, so its sprites stand where the room has them.
TEST(RealDataFile, TheOpeningsSequencesLoadWithTheirNamesAndLengths)
{
    std::vector<uint8_t> image = ReadFile(fs::path(ZOROVE_EXECUTABLE).parent_path() / "data.win");
    const std::optional<datafile::ChunkLocation> location = datafile::FindChunk(image, "SEQN");
    ASSERT_TRUE(location);
    const DataChunk chunk{.header = location->header, .data = location->data, .length = location->length};
    const DataImageReader reader(image.data(), uint32_t(image.size()), chunk);
    ASSERT_EQ(reader.U32(chunk.data + 4, "count"), 5u);
    EXPECT_EQ(reader.U32(chunk.data + 8 + 4 * 3, "slot 3"), 0u) << "no room plays sequence 3";
    struct Played {
        int32_t sequence;
        const char* name;
        float length;
        int32_t x, y;
    };
    const Played played[] = {
        {1, "seq_intro_lab_night", 480, 664, 372},
        {4, "seq_intro_reactor_hall", 480, 704, 384},
        {0, "seq_intro_arrival", 480, 512, 384},
        {2, "seq_title", 1200, 512, 384},
    };
    for (const Played& expected : played) {
        SCOPED_TRACE(expected.name);
        CSequence* sequence = new CSequence;
        sequence->LoadHead(reader, reader.U32(chunk.data + 8 + 4 * uint32_t(expected.sequence), "slot"));
        EXPECT_STREQ(sequence->name, expected.name);
        EXPECT_EQ(sequence->loopMode, 0) << "played once";
        EXPECT_EQ(sequence->playbackSpeed, 60.0f);
        EXPECT_EQ(sequence->playbackSpeedType, 0);
        EXPECT_EQ(sequence->length, expected.length);
        EXPECT_EQ(sequence->originX, float(expected.x));
        EXPECT_EQ(sequence->originY, float(expected.y));
        sequence->Unroot();
    }
}

// The whole chunk through the loader's reader: each opening sequence is a scene of graphic tracks,
// its still drawn first, beneath the rest, each with a "position" sub-track (parameter 14) and only the parameters the
// sources key (scale 15, rotation 8, image_index 18, and the captions' fades: the multiplying colour 10,
// a colour track), and with the "Press Space" hint among them;
// slot 3 holds a default, unnamed sequence.
TEST(RealDataFile, TheOpeningsSequencesLoadWholeWithTheirTracks)
{
    std::vector<uint8_t> image = ReadFile(fs::path(ZOROVE_EXECUTABLE).parent_path() / "data.win");
    const std::optional<datafile::ChunkLocation> location = datafile::FindChunk(image, "SEQN");
    ASSERT_TRUE(location);
    const DataChunk chunk{.header = location->header, .data = location->data, .length = location->length};
    DataImageReader reader(image.data(), uint32_t(image.size()), chunk);
    ASSERT_TRUE(Sequence_LoadChunk(reader));
    ASSERT_EQ(Sequences.count, 5);
    ASSERT_NE(CSequenceManager::GetSequence(3), nullptr);
    EXPECT_EQ(CSequenceManager::GetSequence(3)->name, nullptr);
    EXPECT_EQ(CSequenceManager::GetSequence(3)->firstTrack, nullptr);
    constexpr int32_t HintSprite = 91;
    const std::map<int32_t, int32_t> stills = {{0, 68}, {1, 64}, {2, 62}, {4, 67}};
    for (const int32_t index : {0, 1, 2, 4}) {
        const CSequence* sequence = CSequenceManager::GetSequence(index);
        ASSERT_NE(sequence, nullptr);
        SCOPED_TRACE(sequence->name);
        std::vector<int32_t> sprites;
        for (CSequenceBaseTrack* track = sequence->firstTrack; track != nullptr; track = track->next) {
            ASSERT_EQ(track->type, TrackType_Graphic);
            ASSERT_GT(track->GetNumKeyframes(), 0);
            const Keyframe* keyframe = track->GetKeyframeStore()->keyframes[0];
            const CGraphicTrackKey* key = Keyframe_FirstKey(keyframe)->As<CGraphicTrackKey>();
            ASSERT_NE(key, nullptr);
            sprites.push_back(key->spriteIndex);
            std::set<int32_t> parameters;
            for (CSequenceBaseTrack* child = track->firstChild; child != nullptr; child = child->next) {
                EXPECT_EQ(child->type, child->subType == 10 ? TrackType_Colour : TrackType_Real);
                parameters.insert(child->subType);
            }
            EXPECT_TRUE(parameters.contains(14));
            for (const int32_t keyed : {14, 15, 8, 18, 10}) parameters.erase(keyed);
            EXPECT_TRUE(parameters.empty());
        }
        ASSERT_GE(sprites.size(), 3u) << "the still, its caption and the hint at least";
        EXPECT_EQ(sprites.front(), stills.at(index)) << "the runner draws its tracks in list order";
        EXPECT_EQ(std::count(sprites.begin(), sprites.end(), HintSprite), 1);
        EXPECT_TRUE(std::all_of(sprites.begin(), sprites.end(), [](int32_t sprite) { return sprite >= 0; }));
    }
    CSequenceManager::Clear();
    EXPECT_EQ(Sequences.count, 0);
}

namespace {

uint32_t U32At(std::span<const uint8_t> bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The header fields of one Ogg page that tell its stream and position.
struct OggPage {
    uint8_t flags = 0;
    int64_t granule = 0;
    uint32_t serial = 0;
    std::span<const uint8_t> body;
};

// The whole pages of an Ogg file from its start, stopping at the first byte that begins none.
std::vector<OggPage> OggPages(std::span<const uint8_t> data, size_t& end)
{
    std::vector<OggPage> pages;
    end = 0;
    while (end + 27 <= data.size() && std::memcmp(data.data() + end, "OggS", 4) == 0) {
        const size_t segments = data[end + 26];
        if (end + 27 + segments > data.size()) break;
        size_t length = 0;
        for (size_t i = 0; i < segments; ++i) length += data[end + 27 + i];
        const size_t body = end + 27 + segments;
        if (body + length > data.size()) break;
        OggPage page{.flags = data[end + 5], .serial = U32At(data, end + 14), .body = data.subspan(body, length)};
        std::memcpy(&page.granule, data.data() + end + 6, 8);
        pages.push_back(page);
        end = body + length;
    }
    return pages;
}

}  // namespace

// Each music track lies in AUDO as one mono Ogg Vorbis stream at 44,100 Hz, kept compressed,
// whose last page ends at the track's own sample count.
TEST(RealDataFile, TheMusicIsOggVorbisOfWholeTracks)
{
    const datafile::Game game = RealGame();
    for (size_t index : {5, 11, 14, 15}) EXPECT_EQ(game.sounds.at(index)->kind, 102) << "sound " << index;
    const std::vector<uint8_t> image = ReadFile(fs::path(ZOROVE_EXECUTABLE).parent_path() / "data.win");
    const std::optional<datafile::ChunkLocation> audo = datafile::FindChunk(image, "AUDO");
    ASSERT_TRUE(audo);
    std::vector<int64_t> ends;
    for (uint32_t i = 0; i < U32At(image, audo->data); ++i) {
        const uint32_t entry = U32At(image, audo->data + 4 + 4 * i);
        const std::span<const uint8_t> data = std::span(image).subspan(entry + 4, U32At(image, entry));
        if (data.size() < 4 || std::memcmp(data.data(), "OggS", 4) != 0) continue;
        size_t end = 0;
        const std::vector<OggPage> pages = OggPages(data, end);
        ASSERT_FALSE(pages.empty());
        EXPECT_EQ(end, data.size()) << "the entry is whole pages";
        const std::span<const uint8_t> identification = pages[0].body;
        ASSERT_GE(identification.size(), 16u);
        EXPECT_EQ(identification[0], 1);
        EXPECT_EQ(std::memcmp(identification.data() + 1, "vorbis", 6), 0);
        EXPECT_EQ(identification[11], 1) << "mono";
        EXPECT_EQ(U32At(identification, 12), 44100u);
        for (const OggPage& page : pages) EXPECT_EQ(page.serial, pages[0].serial);
        EXPECT_TRUE(pages.back().flags & 4) << "the stream ends";
        ends.push_back(pages.back().granule);
    }
    std::vector<int64_t> expected;
    for (const auto& track : gamedata::ReadGameSources(ZOROVE_ASSETS).music) {
        if (track) expected.push_back(static_cast<int64_t>(gamedata::TrackSampleCount(*track)));
    }
    EXPECT_EQ(ends, expected);
}

TEST(RealDataFile, TheExecutableRunsItFromItsBuildFolderUntilSigterm)
{
    const ExecutableRun run = RunExecutableUntil("Entering main loop.", {});
    ASSERT_TRUE(run.sawLine) << run.output;
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("###game_end###254"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
}

// The walking keys held in turn in the first room (the title), played back into the real
// executable: its frames run without an error line and it ends cleanly on SIGTERM.
TEST(RealDataFile, TheExecutablePlaysAWalkBack)
{
    const TempFolder folder("walk");
    const std::string stem = (folder / "walk").string();
    const int32_t leg = 60;
    std::vector<HeldKey> walk;
    for (int key : {68, 83, 65, 87}) walk.push_back({key, int32_t(walk.size()) * leg + 1, int32_t(walk.size() + 1) * leg});
    WritePlayback(stem + ".playback", walk, 4 * leg);
    const std::string last = std::to_string(4 * leg);
    const ExecutableRun run = RunExecutableUntil("Frame capture: frame " + last + " written to",
                                                 {{"ZOROVE_CAPTURE_FRAME", last + ":" + stem + ".pam"}},
                                                 {"-playback", stem + ".playback"}, PlaybackLimit(4 * leg));
    ASSERT_TRUE(run.sawLine) << run.output;
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
}

// The first room, the title with its sequence playing, as the real executable draws it: without
// error and not in one colour.
TEST(RealDataFile, TheExecutableDrawsTheFirstRoom)
{
    const TempFolder folder("first_room");
    const fs::path capture = folder / "frame.pam";
    const ExecutableRun run = RunExecutableUntil("Frame capture: frame 3 written to", {{"ZOROVE_CAPTURE_FRAME", "3:" + capture.string()}});
    ASSERT_TRUE(run.sawLine) << run.output;
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    const CapturedFrame picture = ReadCapturedFrame(capture);
    ASSERT_GT(picture.width, 0) << run.output;
    EXPECT_GT(picture.ColourCount(), 8u) << "the room draws in more than a few colours";
}
