// The real zorove executable under a debugger: the test is the debugger client over 127.0.0.1. A
// builder-made game whose object calls a bytecode script with its side file is started with
// "-debugger 0 -debuggerwait"; the client logs in, takes the script's address from the game data,
// sets a breakpoint at the script's second line, reads the held run's locals, steps one line,
// reads them again, resumes and quits. Every read has a deadline, and the child is killed if it
// outlives the test.
#include "core/collections/little_endian.h"
#include "datafile/bytecode_assembler.h"
#include "datafile/debug_side_file.h"
#include "datafile/writer.h"
#include "net/sockets/framed_packets.h"

#include "data_file_image.h"
#include "shell/debugger/debugger_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kToken = 0x5eed1e55;

// Four source lines; the script's "pos" directives name where each starts.
constexpr char kSource[] = "var i = 0;\ni = i + 1;\ni = i + 1;\nreturn i;\n";
constexpr char kScript[] =
    "pos 0\npush.i 0\npop.v.i local.i\n"
    "pos 11\npush.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\n"
    "pos 22\npush.v local.i\npush.d 1\nadd.d.v\npop.v.v local.i\n"
    "pos 33\npush.v local.i\nret.v\n";

// The script's address from the SCRT section of the game data.
uint64_t ScriptAddress(ReplyCursor reply, const std::string& name)
{
    constexpr uint32_t kScripts = 0x53435254;
    // VER_ and CODE come first; walk the sections in order.
    reply.U32();
    reply.U32();
    reply.U32();
    reply.U32();  // CODE
    for (uint32_t count = reply.U32(); count > 0; --count) {
        reply.U32();
        reply.Text();
    }
    reply.U32();  // OBJ_
    for (uint32_t count = reply.U32(); count > 0; --count) {
        for (int i = 0; i < 6; ++i) reply.U32();
        reply.Text();
        for (int type = 0; type < 15; ++type) {
            for (uint32_t events = reply.U32(); events > 0; --events) {
                reply.U32();
                reply.U32();
                reply.U64();
                reply.Text();
            }
        }
    }
    if (reply.U32() != kScripts) return 0;
    for (uint32_t count = reply.U32(); count > 0; --count) {
        uint64_t address = 0;
        if (reply.U32() != 0xFFFFFFFF) {
            address = reply.U64();
            reply.U64();
        }
        if (reply.Text() == name) return address;
    }
    return 0;
}

struct HeldRun {
    uint64_t code = 0;
    uint32_t offset = 0;
    std::vector<double> locals;
};

// Game state (11) with the locals bit, while paused.
std::optional<HeldRun> ReadHeldRun(const DebuggerClient& client)
{
    std::optional<std::vector<uint8_t>> bytes = client.Command(11, {16});
    if (!bytes) return std::nullopt;
    ReplyCursor reply(*bytes);
    if (reply.U32() != 1) return std::nullopt;  // not paused
    reply.U32();
    reply.U64();
    HeldRun held;
    held.code = reply.U64();
    if (held.code == ~uint64_t{0}) return std::nullopt;
    held.offset = reply.U32();
    for (int side = 0; side < 2; ++side)
        if (reply.U32() == 0xFFFFFFFF) reply.Value();
    for (uint32_t count = reply.U32(); count > 0; --count) {
        reply.U32();
        held.locals.push_back(reply.Value());
    }
    return held;
}

class DebuggerExecutable : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zorove_debugger_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        fs::create_directory(folder_ / "bare");
        executable_ = (folder_ / "bare" / "zorove").string();
        fs::copy_file(ZOROVE_EXECUTABLE, executable_);
    }

    void TearDown() override
    {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        fs::remove_all(folder_);
    }

    // The game: its object's create event calls the script; the side file beside it.
    void WriteGame(datafile::AssembledCode* assembled)
    {
        datafile::Game game = datafile::MinimalGame();
        game.header.debuggingDisabled = 0;
        *assembled = datafile::AssembleBytecode(kScript);
        datafile::CodeEntry entry;
        entry.locals = 1;
        const uint32_t script = datafile::AddAssembledCode(game, "scr_loop_code", kScript, entry);
        std::vector<datafile::CodeDebug> debug(script + 1);
        debug[script] = {assembled->positions, kSource};
        game.scripts.push_back(datafile::Script{.name = "scr_loop", .codeIndex = script});
        const uint32_t create = datafile::AddAssembledCode(game, "create_event", "call.i scr_loop 0\npopz.v\n");
        game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
        WriteImageFile(folder_ / "game.win", datafile::WriteDataFile(game));
        WriteImageFile(folder_ / "game.kwdebug", datafile::WriteDebugSideFile(game, debug));
    }

    void Start()
    {
        const std::string out = (folder_ / "out.txt").string();
        const std::string game = (folder_ / "game.win").string();
        child_ = fork();
        if (child_ == 0) {
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            char token[16];
            std::snprintf(token, sizeof token, "%08x", kToken);
            setenv("ZOROVE_DEBUGGER_TOKEN", token, 1);
            const char* asan = getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
            std::vector<std::string> arguments{executable_, "-debugger", "0", "-debuggerwait", "-game", game};
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }

    std::string Output() const
    {
        std::stringstream text;
        text << std::ifstream(folder_ / "out.txt").rdbuf();
        return text.str();
    }

    // The port of the listening line, or 0 when it did not come before the deadline.
    uint16_t ListeningPort() const
    {
        const std::regex line("Debugger listening on 127\\.0\\.0\\.1:([0-9]+)\n");
        for (int i = 0; i < kDebuggerClientDeadlineMs / 10; ++i) {
            std::smatch found;
            const std::string output = Output();
            if (std::regex_search(output, found, line)) return uint16_t(std::stoi(found[1]));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    // Game state until the run is held somewhere other than `after`.
    std::optional<HeldRun> WaitHeld(const DebuggerClient& client, uint32_t after) const
    {
        for (int i = 0; i < kDebuggerClientDeadlineMs / 20; ++i) {
            if (std::optional<HeldRun> held = ReadHeldRun(client); held && held->offset != after) return held;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    // The child's exit status once it ends, or -1 after the deadline.
    int WaitExit()
    {
        for (int i = 0; i < kDebuggerClientDeadlineMs / 10; ++i) {
            int status = 0;
            if (waitpid(child_, &status, WNOHANG) == child_) {
                child_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    fs::path folder_;
    std::string executable_;
    pid_t child_ = -1;
};

}  // namespace

TEST_F(DebuggerExecutable, StopsAtABreakpointStepsALineAndReadsTheLocals)
{
    datafile::AssembledCode assembled;
    WriteGame(&assembled);
    ASSERT_EQ(assembled.positions.size(), 4u);
    const uint32_t secondLine = assembled.positions[1].offset;
    const uint32_t thirdLine = assembled.positions[2].offset;
    Start();
    const uint16_t port = ListeningPort();
    ASSERT_NE(port, 0) << Output();

    DebuggerClient client;
    ASSERT_TRUE(client.Connect(port));
    ASSERT_TRUE(client.LogIn(kToken)) << Output();

    std::optional<std::vector<uint8_t>> gameData = client.Command(2);
    ASSERT_TRUE(gameData) << Output();
    const uint64_t script = ScriptAddress(ReplyCursor(*gameData), "scr_loop");
    ASSERT_NE(script, 0u) << Output();

    // One breakpoint, no condition: the wait ends and the first room's instance calls the script.
    std::vector<uint32_t> breakpoint = {1, uint32_t(script + secondLine), uint32_t((script + secondLine) >> 32), 1, 0};
    client.SendOnly(9, breakpoint);

    std::optional<HeldRun> held = WaitHeld(client, ~0u);
    ASSERT_TRUE(held) << "never stopped at the breakpoint:\n" << Output();
    EXPECT_EQ(held->code, script);
    EXPECT_EQ(held->offset, secondLine);
    ASSERT_EQ(held->locals.size(), 1u) << "the loop variable";
    EXPECT_EQ(held->locals[0], 0);

    client.SendOnly(6, {0});
    held = WaitHeld(client, secondLine);
    ASSERT_TRUE(held) << "never stopped after the step:\n" << Output();
    EXPECT_EQ(held->offset, thirdLine);
    ASSERT_EQ(held->locals.size(), 1u);
    EXPECT_EQ(held->locals[0], 1);

    client.SendOnly(4);
    client.SendOnly(20);
    EXPECT_EQ(WaitExit(), 0) << Output();
}
