// The real zorove executable on a builder-made game: under SDL's offscreen video driver it enters
// its main loop, runs frames until SIGTERM (which SDL turns into a quit) and ends cleanly; with
// "-headless" it starts the game and ends without a frame.
#include "datafile/bytecode_assembler.h"
#include "shell/frame/executable_run.h"
#include "shell/frame/room_scene_game.h"
#include "shell/frame/sprite_game.h"
#include "shell/rollback/rollback_script_game.h"

#include "counted_text.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr const char* kNoRoomTable = "Game ended before loading first room";

class RollbackExecutable : public Executable {
protected:
    // The bytecode rollback game over 600 frames of its recorded keys, to its own end: answers the
    // exit code, or -1 when the game was still running after a minute (it is killed then). A game
    // that keeps current_time runs on the real frame clock, so that its frames take the time they
    // would; the others step it.
    int RunRollbackGame(bool readTheClock)
    {
        UseGame(rollback_script::Game(readTheClock));
        const std::filesystem::path input = folder / "input.record";
        WritePlayback(input, rollback_script::RecordedKeys, rollback_script::LastFrame);
        int status = -1;
        std::vector<std::pair<std::string, std::string>> environment;
        if (!readTheClock) environment.emplace_back("ZOROVE_STEPPED_CLOCK", "1");
        pid_t child = Start({"-playback", input.string()}, environment);
        if (child <= 0) return -1;
        if (!EndsWithin(child, status, std::chrono::minutes(1))) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

}  // namespace

TEST_F(Executable, RunsFramesUntilSigtermAndEndsTheGameCleanly)
{
    int status = -1;
    pid_t child = Start({});
    ASSERT_GT(child, 0);
    if (!WaitFor(child, "Entering main loop.", status)) {
        if (status == -1) kill(child, SIGKILL), waitpid(child, &status, 0);
        FAIL() << "never entered the main loop:\n" << Output();
    }
    // The loop runs as long as the game does: a game that ended at once would have left it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_NE(waitpid(child, &status, WNOHANG), child) << "the game ended by itself:\n" << Output();
    kill(child, SIGTERM);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string output = Output();
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("###game_end###254"), std::string::npos) << output;
    EXPECT_EQ(output.find(kNoRoomTable), std::string::npos) << output;
}

// The software GL driver's threads can signal a draw's fence after the waiting thread freed it,
// corrupting the heap: the runner has that driver draw on its own thread, unless the user set the
// driver's thread count. Read from the running process's threads, by their names.
TEST_F(Executable, TheSoftwareGlDriverDrawsOnTheRunnersThreadUnlessTheUserChoseItsThreads)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> environment;
        int driverThreads;
    };
    for (const Case& c : {Case{{}, 0}, Case{{{"LP_NUM_THREADS", "2"}}, 2}}) {
        int status = -1;
        const pid_t child = Start({}, c.environment, c.environment.empty() ? std::vector<std::string>{"LP_NUM_THREADS"}
                                                                             : std::vector<std::string>{});
        ASSERT_GT(child, 0);
        const bool looping = WaitFor(child, "Entering main loop.", status);
        const std::filesystem::path process = "/proc/" + std::to_string(child);
        std::stringstream maps;
        maps << std::ifstream(process / "maps").rdbuf();
        int driverThreads = 0;
        for (const auto& task : std::filesystem::directory_iterator(process / "task")) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            driverThreads += name.starts_with("llvmpipe") ? 1 : 0;
        }
        kill(child, SIGTERM);
        waitpid(child, &status, 0);
        ASSERT_TRUE(looping) << Output();
        if (maps.str().find("swrast_dri.so") == std::string::npos) GTEST_SKIP() << "the GL driver is not the software one";
        EXPECT_EQ(driverThreads, c.driverThreads) << (c.environment.empty() ? "unset" : "LP_NUM_THREADS=2");
    }
}

TEST_F(Executable, HeadlessStartsTheGameAndEndsWithoutAFrame)
{
    int exitCode;
    const std::string output = RunHeadless(exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("Entering main loop."), std::string::npos) << output;
    EXPECT_EQ(output.find("###game_end###"), std::string::npos) << "no window, no frame:\n" << output;
    EXPECT_EQ(output.find(kNoRoomTable), std::string::npos) << output;
    EXPECT_NE(output.find("About to startroom"), std::string::npos) << output;
}

// The executable carries the compiled game, yet a data file with bytecode of its own runs that
// code: the create event prints what the file's script returns.
TEST_F(Executable, RunsTheBytecodeTheDataFileCarries)
{
    datafile::Game game = datafile::MinimalGame();
    const uint32_t script = datafile::AddAssembledCode(game, "scr_answer", "push.i 6\nconv.i.v\npush.i 7\nconv.i.v\nmul.v.v\nret.v\n");
    game.scripts = {datafile::Script{"scr_answer", script}};
    const uint32_t create = datafile::AddAssembledCode(game, "create_event",
        "call.i scr_answer 0\npush.s \"answer {0}\"\nconv.s.v\ncall.i show_debug_message 2\npopz.v\n");
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
    UseGame(game);
    int exitCode;
    const std::string output = RunHeadless(exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_NE(output.find("answer 42\n"), std::string::npos) << output;
}

// Ending the game carries its persistent instances out of the last room; shutdown then frees them
// with the object definitions, and nothing may reach a freed definition afterwards (the address
// sanitizer checks this under the asan preset).
TEST_F(Executable, AGameWithAPersistentManagedObjectClosesCleanly)
{
    datafile::Game game = datafile::MinimalGame();
    game.objects[0]->persistent = true;
    game.objects[0]->managed = true;
    UseGame(game);
    int status = -1;
    pid_t child = Start({});
    ASSERT_GT(child, 0);
    if (!WaitFor(child, "Entering main loop.", status)) {
        if (status == -1) kill(child, SIGKILL), waitpid(child, &status, 0);
        FAIL() << "never entered the main loop:\n" << Output();
    }
    kill(child, SIGINT);
    if (!EndsWithin(child, status, std::chrono::minutes(1))) {
        FAIL() << "still running a minute after SIGINT:\n" << Output();
    }
    const std::string output = Output();
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("###game_end###254"), std::string::npos) << output;
}

TEST_F(Executable, AGameWithSpritesRunsAndEndsCleanly)
{
    WriteImageFile(folder / "game.win", datafile::WriteDataFile(GameWithSprite()));
    int status = -1;
    pid_t child = Start({});
    ASSERT_GT(child, 0);
    if (!WaitFor(child, "Entering main loop.", status)) {
        if (status == -1) kill(child, SIGKILL), waitpid(child, &status, 0);
        FAIL() << "never entered the main loop:\n" << Output();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (waitpid(child, &status, WNOHANG) != child) {
        kill(child, SIGTERM);
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    const std::string output = Output();
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
}

TEST_F(Executable, ASpriteFrameOutsideTheTextureEntriesFailsTheLoad)
{
    Image image = datafile::WriteDataFile(GameWithSprite());
    const uint32_t record = ItemOf(image, ReaderChunkOf(image, "SPRT").data, 0);
    PutU32(image, record + 64, ReaderChunkOf(image, "TPAG").data);  // frame 1: the TPAG list's count word
    WriteImageFile(folder / "game.win", image);
    pid_t child = Start({});
    ASSERT_GT(child, 0);
    int status = -1;
    if (!WaitFor(child, "is not an entry of TPAG", status)) {
        if (status == -1) kill(child, SIGKILL), waitpid(child, &status, 0);
        FAIL() << "the damaged sprite was not reported:\n" << Output();
    }
    if (waitpid(child, &status, 0) != child) FAIL();
    EXPECT_EQ(Output().find("Entering main loop."), std::string::npos) << Output();
}

// A data file whose FORM header declares other than the bytes that follow it, cut short, grown or
// patched, is refused with the two sizes as they are: the bytes present, then the declared size.
TEST_F(Executable, AFileOfAnotherSizeThanItsFormDeclaresNamesBothSizes)
{
    const Image sound = datafile::WriteDataFile(datafile::MinimalGame());
    const uint32_t declared = uint32_t(sound.size()) - 8;
    struct Case {
        const char* name;
        std::function<void(Image&)> damage;
        uint32_t present;
        uint32_t stated;
    } cases[] = {
        {"cut by 8 bytes", [](Image& image) { image.resize(image.size() - 8); }, declared - 8, declared},
        {"cut by 100 bytes", [](Image& image) { image.resize(image.size() - 100); }, declared - 100, declared},
        {"grown by 8 bytes", [](Image& image) { image.resize(image.size() + 8); }, declared + 8, declared},
        {"declaring 4 GB", [](Image& image) { PutU32(image, 4, 0xFFFFFFFFu); }, declared, 0xFFFFFFFFu},
    };
    for (const Case& row : cases) {
        Image image = sound;
        row.damage(image);
        WriteImageFile(folder / "game.win", image);
        int exitCode = -1;
        const std::string output = RunHeadless(exitCode);
        EXPECT_EQ(exitCode, 1) << row.name;
        const std::string expected = "Error attempting to load wad file with unexpected size " + std::to_string(row.present) +
                                     " szFORM " + std::to_string(row.stated) + "\n";
        EXPECT_NE(output.find(expected), std::string::npos) << row.name << ": " << expected << "in:\n" << output;
    }
}

// A sequence element on an asset layer: its graphic track draws the red sprite at the position
// and twice the size its sub-tracks key, over the background.
TEST_F(Executable, ShowsASequenceElementsSpriteWhereItsKeysPlaceIt)
{
    using namespace room_scene;
    datafile::Game game = room_scene::Game();
    datafile::SequenceTrack position{.type = datafile::SequenceTrackType::Real, .name = "position",
        .keyframes = {{.frame = 0, .length = 60, .channels = {200, 300}}}};
    datafile::SequenceTrack scale{.type = datafile::SequenceTrackType::Real, .name = "scale",
        .keyframes = {{.frame = 0, .length = 60, .channels = {2, 2}}}};
    game.sequences = {datafile::Sequence{.name = "seq_red", .loopMode = 1,
        .tracks = {datafile::SequenceTrack{.name = "red", .subTracks = {position, scale},
            .keyframes = {{.frame = 0, .length = 60, .channels = {1}}}}}}};
    game.rooms[0]->layers.insert(game.rooms[0]->layers.begin(),
        datafile::Layer{.name = "Cutscene", .id = 4, .depth = -100,
            .content = datafile::LayerAssets{.sequences = std::vector<datafile::LayerSequence>{{.sequence = 0}}}});
    UseGame(game);
    const CapturedFrame picture = CaptureThirdFrame({});
    ASSERT_GT(picture.width, 0) << Output();
    const struct {
        const char* what;
        int32_t x, y;
        uint32_t colour;
    } points[] = {
        {"inside, near the origin", 202, 302, Red},
        {"inside, far corner", 229, 329, Red},
        {"right of it", 234, 316, Green},
        {"below it", 216, 334, Green},
        {"left of it", 197, 316, Green},
    };
    for (const auto& point : points)
        EXPECT_EQ(picture.At(point.x, point.y), point.colour) << point.what << " at " << point.x << ", " << point.y;
}

// The room as a player sees it: the real executable draws the background layer, the tilemap over
// it (a mirrored tile mirrored) and the instance's sprite over a tile, on its own, with no code.
TEST_F(Executable, ShowsTheRoomLayersBackToFront)
{
    UseGame(room_scene::Game());
    const CapturedFrame picture = CaptureThirdFrame({});
    ASSERT_GT(picture.width, 0) << Output();
    ASSERT_EQ(picture.width, 640) << Output();
    ASSERT_EQ(picture.height, 480);
    using namespace room_scene;
    const struct {
        const char* what;
        int32_t x, y;
        uint32_t colour;
    } points[] = {
        {"background", 300, 300, Green},
        {"background beside the tiles", 3 * Tile + 8, 2 * Tile + 8, Green},
        {"tile, left half", 2 * Tile + 3, 2 * Tile + 8, Blue},
        {"tile, right half", 2 * Tile + 12, 2 * Tile + 8, Yellow},
        {"mirrored tile, left half", 4 * Tile + 3, 2 * Tile + 8, Yellow},
        {"mirrored tile, right half", 4 * Tile + 12, 2 * Tile + 8, Blue},
        {"instance over a tile", 10 * Tile + 8, 2 * Tile + 8, Red},
    };
    for (const auto& point : points)
        EXPECT_EQ(picture.At(point.x, point.y), point.colour) << point.what << " at " << point.x << ", " << point.y;
}

// "-debug" shows the overlay's bar and fps line at the top of the window, and the captured frame
// is the one the player sees, the overlay included. The switch counts only while no game data
// file lies beside the executable.
TEST_F(Executable, TheCapturedFrameShowsTheDebugOverlayAtTheTop)
{
    UseGame(room_scene::Game());
    UseExecutableWithoutDataBeside();
    const CapturedFrame plain = CaptureThirdFrame({});
    const CapturedFrame debug = CaptureThirdFrame({"-debug"});
    ASSERT_GT(plain.width, 0) << Output();
    ASSERT_EQ(debug.width, plain.width) << Output();
    const auto changedIn = [&](int32_t top, int32_t bottom) {
        int32_t changed = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = 0; x < plain.width; ++x) changed += debug.At(x, y) != plain.At(x, y);
        return changed;
    };
    EXPECT_GT(changedIn(0, 16), plain.width / 4) << "the bar and the fps line";
    EXPECT_EQ(changedIn(64, plain.height), 0) << "the room below is untouched";
}

// A two-player sync test of managed players, shots and a shared struct, driven by recorded keys
// through the real executable: every frame simulated twice agrees, each room makes its player
// objects once, and the game ends itself with player 0 where its keys took it.
TEST_F(RollbackExecutable, ASyncTestOverRecordedInputRunsToTheGamesEnd)
{
    const int exitCode = RunRollbackGame(false);
    const std::string output = Output();
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_EQ(CountOf(output, rollback_script::RecordedEnd), 1u) << output;
    EXPECT_EQ(output.find("does not match"), std::string::npos) << output;
    EXPECT_EQ(CountOf(output, "Creating 2 player objects in room."), 2u) << output;
    EXPECT_EQ(CountOf(output, "change room to 1."), 1u) << output;
}

// The player keeps current_time in a managed variable, which the second run of a frame cannot
// repeat once a millisecond passes between the two: the sync test prints both states and the
// difference, and ends the game with exit code 1.
TEST_F(RollbackExecutable, ASyncTestOfAPlayerThatKeepsTheClockFails)
{
    const int exitCode = RunRollbackGame(true);
    const std::string output = Output();
    EXPECT_EQ(exitCode, 1) << output;
    EXPECT_EQ(CountOf(output, "** state summary **"), 2u) << output;
    EXPECT_NE(output.find("(obj_player) diff in varMap.clock:"), std::string::npos) << output;
    EXPECT_NE(output.find("does not match saved"), std::string::npos) << output;
    EXPECT_NE(output.find("Rollback sync test failed at frame"), std::string::npos) << output;
    EXPECT_EQ(output.find(rollback_script::EndLine), std::string::npos) << output;
}
