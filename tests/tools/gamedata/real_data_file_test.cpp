// The game's own data file as every build writes it: deterministic, valid, holding the game's
// tables, and run by the real executable from its build folder the way scripts/play starts it.
#include "datafile/png.h"
#include "datafile/validator.h"
#include "datafile/writer.h"
#include "gamedata/code_list.h"
#include "gamedata/game_assembly.h"
#include "gamedata/game_sources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

datafile::Game RealGame()
{
    return gamedata::AssembleGame(gamedata::ReadGameSources(ZOROVE_ASSETS));
}

std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const fs::path& path)
{
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

}  // namespace

TEST(RealDataFile, TheBuildWritesTheSameValidFileEveryTime)
{
    const std::vector<uint8_t> image = datafile::WriteDataFile(RealGame());
    EXPECT_EQ(datafile::WriteDataFile(RealGame()), image);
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
    EXPECT_EQ(game.texturePages.size(), 2u) << "the sprites and tiles, and the dialogue font";
    EXPECT_EQ(game.header.roomOrder, (std::vector<uint32_t>{4, 5, 6}));
    EXPECT_EQ(game.header.lastInstanceId, 100331u);
    EXPECT_EQ(gamedata::CodeNames().size(), 141u);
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

namespace {

struct ExecutableRun {
    std::string output;
    int status = -1;
    bool sawLine = false;
};

// Starts the real executable from its build folder without "-game", the way scripts/play does,
// under SDL's offscreen driver with `environment` added; waits for `line` in its output, lets it
// run a little longer and ends it with SIGTERM.
ExecutableRun RunExecutableUntil(const std::string& line, const std::vector<std::pair<std::string, std::string>>& environment)
{
    const fs::path output = fs::temp_directory_path() / ("zorove_real_game_" + std::to_string(getpid()) + ".txt");
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        const char* asan = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
        execl(ZOROVE_EXECUTABLE, ZOROVE_EXECUTABLE, static_cast<char*>(nullptr));
        _exit(127);
    }
    ExecutableRun run;
    if (child <= 0) return run;
    for (int i = 0; i < 3000 && !run.sawLine; ++i) {
        run.sawLine = ReadText(output).find(line) != std::string::npos;
        if (!run.sawLine && waitpid(child, &run.status, WNOHANG) == child) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (run.sawLine) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child, SIGTERM);
    waitpid(child, &run.status, 0);
    run.output = ReadText(output);
    fs::remove(output);
    return run;
}

// A binary PAM image (P7, RGB_ALPHA) as the frame capture writes it.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

Picture ReadPam(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    Picture picture;
    std::string word;
    while (file >> word && word != "ENDHDR") {
        if (word == "WIDTH") file >> picture.width;
        if (word == "HEIGHT") file >> picture.height;
    }
    file.get();
    picture.rgba.resize(size_t(picture.width) * picture.height * 4);
    file.read(reinterpret_cast<char*>(picture.rgba.data()), std::streamsize(picture.rgba.size()));
    return file ? picture : Picture{};
}

}  // namespace

TEST(RealDataFile, TheExecutableRunsItFromItsBuildFolderUntilSigterm)
{
    const ExecutableRun run = RunExecutableUntil("Entering main loop.", {});
    ASSERT_TRUE(run.sawLine) << run.output;
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("###game_end###254"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
}

// The first room as the runner draws it, kept for review as screenshots/<room>.png beside
// data.win: drawn without error and not in one colour. Not compared with a stored picture.
TEST(RealDataFile, TheExecutableDrawsTheFirstRoom)
{
    const fs::path capture = fs::temp_directory_path() / ("zorove_first_room_" + std::to_string(getpid()) + ".pam");
    const ExecutableRun run = RunExecutableUntil("Frame capture: frame 3 written to", {{"ZOROVE_CAPTURE_FRAME", "3:" + capture.string()}});
    ASSERT_TRUE(run.sawLine) << run.output;
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    const Picture picture = ReadPam(capture);
    fs::remove(capture);
    ASSERT_GT(picture.width, 0u) << run.output;
    std::set<uint32_t> colours;
    for (size_t at = 0; at < picture.rgba.size(); at += 4) {
        colours.insert(uint32_t(picture.rgba[at]) << 16 | uint32_t(picture.rgba[at + 1]) << 8 | picture.rgba[at + 2]);
    }
    EXPECT_GT(colours.size(), 8u) << "the room draws in more than a few colours";
    const fs::path screenshots = fs::path(ZOROVE_EXECUTABLE).parent_path() / "screenshots";
    fs::create_directories(screenshots);
    const std::vector<uint8_t> png = datafile::EncodePng(picture.width, picture.height, picture.rgba);
    std::ofstream(screenshots / "rm_lab.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}
