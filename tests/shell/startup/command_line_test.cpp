/*
 * Token lists go through ParseCommandLine here, and the tests then read back what it left in the
 * process-wide state: Startup, DebugOverlay_Flags, SleepMargin and the request behind
 * Debugger_Request(). The fixture's Parse puts a program path before the tokens, as a real
 * argument list has, so the stored parameter list is one longer than the tokens passed. Some
 * settings outlive a parse and others are reset by it, so whether a test clears the state between
 * two parses is part of what it checks.
 */
#include "gfx/device/debug_overlay.h"
#include "net/debugger/debugger_link.h"
#include "platform/system/clock.h"
#include "shell/startup/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Tokens = std::vector<std::string>;

// The parser writes to globals, so without this fixture the switches of one test would still be
// set in the next. It does not cover Debugger_Request(), which the debugger test clears by itself.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        Startup = StartupSettings{};
        // The flags live outside StartupSettings, so the assignment above does not clear them.
        DebugOverlay_Flags = 0;
    }
    void TearDown() override { SleepMargin = 10; }

    // Takes the tokens by value because it inserts the program path and hands the parser a pointer
    // to the list.
    static void Parse(Tokens tokens)
    {
        tokens.insert(tokens.begin(), "/opt/zorove/zorove");
        ParseCommandLine(&tokens);
    }
};

// The check is a plain function pointer, so its lambda can capture nothing; it gets Startup as its
// argument and reads DebugOverlay_Flags and SleepMargin as globals.
struct SwitchCase {
    Tokens tokens;
    bool (*holds)(const StartupSettings&);
};

}  // namespace

TEST_F(CommandLine, EverySwitchSetsItsSetting)
{
    const SwitchCase cases[] = {
        {{"-debug"}, [](const StartupSettings&) { return DebugOverlay_Flags == 2; }},
        {{"-trace"}, [](const StartupSettings& s) { return s.scriptCallTrace; }},
        {{"-ext"}, [](const StartupSettings& s) { return !s.extensionCalls; }},
        {{"-noerrors"}, [](const StartupSettings& s) { return !s.showErrorMessageBoxes; }},
        {{"-oldexec"}, [](const StartupSettings& s) { return !s.codeObjectExecution; }},
        {{"-noaudio"}, [](const StartupSettings& s) { return !s.audio; }},
        {{"-inawindow"}, [](const StartupSettings& s) { return s.inAWindow; }},
        {{"-minidump"}, [](const StartupSettings& s) { return s.crashDumps == CrashDump_Normal; }},
        {{"-fullminidump"}, [](const StartupSettings& s) { return s.crashDumps == CrashDump_Full; }},
        {{"-outputdebugstring"}, [](const StartupSettings& s) { return s.outputDebugString; }},
        {{"-minidumpdir", "/var/dumps"}, [](const StartupSettings& s) { return s.minidumpDir == "/var/dumps"; }},
        {{"-game", "g.win"}, [](const StartupSettings& s) { return s.gameDataFilePath == "g.win"; }},
        {{"-exit", "next.win"}, [](const StartupSettings& s) { return s.exitFile == "next.win"; }},
        {{"-record", "in.rec"}, [](const StartupSettings& s) {
            // Recording and playback share inputFile, so the two flags alone tell which mode the
            // file is for.
            return s.inputRecording && !s.inputPlayback && s.inputFile == "in.rec";
        }},
        {{"-playback", "in.rec"}, [](const StartupSettings& s) {
            return s.inputPlayback && !s.inputRecording && s.inputFile == "in.rec";
        }},
        {{"-steam"}, [](const StartupSettings& s) { return s.steamPlatform; }},
        {{"-audiodebug"}, [](const StartupSettings&) { return DebugOverlay_Flags == 0x10; }},
        {{"-networkdebug"}, [](const StartupSettings& s) { return s.networkDebug; }},
        {{"-output", "out.txt"}, [](const StartupSettings& s) { return s.consoleOutputFile == "out.txt"; }},
        {{"-debugoutput", "dbg.txt"}, [](const StartupSettings& s) { return s.debugOutputFile == "dbg.txt"; }},
        {{"-headless"}, [](const StartupSettings& s) {
            // One switch changes four settings: besides headless itself, it turns the error boxes
            // and the collector off and sets normal crash dumps.
            return s.headless && !s.showErrorMessageBoxes && s.crashDumps == CrashDump_Normal && !s.collectorEnabled;
        }},
        {{"-profiledump", "prof.txt", "25"}, [](const StartupSettings& s) {
            return s.profileDumpFile == "prof.txt" && s.profileDumpInterval == 25;
        }},
        {{"-sleepmargin", "4"}, [](const StartupSettings& s) { return SleepMargin == 4 && s.sleepMarginFromCommandLine; }},
        {{"-nodirectinput"}, [](const StartupSettings& s) { return !s.directInput; }},
        {{"-wallpaper"}, [](const StartupSettings& s) { return s.wallpaper; }},
    };
    for (const SwitchCase& c : cases) {
        // Settings such as steamPlatform and scriptCallTrace survive a parse, so without a fresh
        // start a row could pass on what an earlier row had set.
        Startup = StartupSettings{};
        DebugOverlay_Flags = 0;
        SleepMargin = 10;
        Parse(c.tokens);
        EXPECT_TRUE(c.holds(Startup)) << c.tokens[0];
        // The extra one is the program path: "-profiledump", "prof.txt" and "25" give a list of 4,
        // since arguments a switch consumes stay in the list.
        EXPECT_EQ(Startup.parameterList.size(), c.tokens.size() + 1) << c.tokens[0];
    }
}

// Switches match only whole and case-sensitively; switches that change nothing and the argument
// of "-dir" are consumed without touching any setting.
TEST_F(CommandLine, DebuggerSwitchesAskForTheServerTheWaitAndThePing)
{
    struct Case {
        Tokens tokens;
        bool listen;
        const char* address;
        uint32_t port;
        bool wait;
        bool ping;
        uint32_t pingPort;
    };
    // Port 0 still asks for a server after "-debugger", while "-debuggerping" with 0 asks for no
    // ping. 70000 is above 65535, the highest port, and becomes 0 with listening still on. An
    // argument without a host leaves the address at 127.0.0.1.
    const Case cases[] = {
        {{"-debugger", "6502"}, true, "127.0.0.1", 6502, false, false, 0},
        {{"-debugger", "0", "-debuggerwait"}, true, "127.0.0.1", 0, true, false, 0},
        {{"-debugger", "127.0.0.2:7000", "-debuggerping", "9000"}, true, "127.0.0.2", 7000, false, true, 9000},
        {{"-debugger", "70000"}, true, "127.0.0.1", 0, false, false, 0},
        {{"-debug"}, false, "127.0.0.1", 0, false, false, 0},
        {{"-debuggerping", "0"}, false, "127.0.0.1", 0, false, false, 0},
    };
    for (const Case& entry : cases) {
        // The request is not part of Startup, so each row clears it to keep the listen, wait and
        // ping of the row before from showing up here.
        Debugger_Request() = {};
        Parse(entry.tokens);
        const DebuggerRequest& request = Debugger_Request();
        EXPECT_EQ(request.listen, entry.listen) << entry.tokens[0];
        EXPECT_EQ(request.address, entry.address) << entry.tokens[0];
        EXPECT_EQ(request.port, entry.port) << entry.tokens[0];
        EXPECT_EQ(request.wait, entry.wait) << entry.tokens[0];
        EXPECT_EQ(request.ping, entry.ping) << entry.tokens[0];
        EXPECT_EQ(request.pingPort, entry.pingPort) << entry.tokens[0];
    }
    Debugger_Request() = {};
    Parse({"-kwdebugpath", "/games/a.kwdebug"});
    EXPECT_EQ(Startup.debugSideFilePath, "/games/a.kwdebug");
}

TEST_F(CommandLine, OtherTokensChangeNoSetting)
{
    Parse({"-Debug", "-debugx", "debug", "-software", "-vmtrace", "-multivb", "-novb", "-manualvsync",
           "-dir", "-headless", "-kwdebugpath", "-noaudio", "-intel", "-vanillaGFX", "-compresstextures", "-runTest",
           "-nosteamrestart"});
    EXPECT_EQ(DebugOverlay_Flags, 0u);
    EXPECT_FALSE(Startup.headless) << "consumed as the argument of -dir";
    EXPECT_TRUE(Startup.audio) << "consumed as the argument of -kwdebugpath";
    // 17 tokens and the program path; the two consumed as arguments count too.
    EXPECT_EQ(Startup.parameterList.size(), 18u);
}

TEST_F(CommandLine, ParameterListHoldsEveryTokenWithTheProgramFirst)
{
    // The space does not split a token, and the empty token keeps its place.
    Parse({"-game", "my game.win", "extra", "", "-Debug"});
    EXPECT_EQ(Startup.parameterList, (Tokens{"/opt/zorove/zorove", "-game", "my game.win", "extra", "", "-Debug"}));
    EXPECT_EQ(Startup.gameDataFilePath, "my game.win");
    EXPECT_EQ(DebugOverlay_Flags, 0u);
}

TEST_F(CommandLine, HoldsLongLinesAndLongTokensWhole)
{
    Tokens tokens(250, "word");
    std::string longPath(10000, 'p');
    tokens.push_back("-game");
    tokens.push_back(longPath);
    Parse(tokens);
    // 250 words, the switch, its path and the program path make 253.
    EXPECT_EQ(Startup.parameterList.size(), 253u);
    EXPECT_EQ(Startup.gameDataFilePath, longPath);
}

TEST_F(CommandLine, SwitchAtTheEndTakesEmptyArguments)
{
    Parse({"-game"});
    EXPECT_EQ(Startup.gameDataFilePath, "") << "a path is set, and it is empty";
    // The interval is missing here; it reads as empty text, which gives 0.
    Parse({"-profiledump", "p.txt"});
    EXPECT_EQ(Startup.profileDumpFile, "p.txt");
    EXPECT_EQ(Startup.profileDumpInterval, 0);
}

TEST_F(CommandLine, DebugWorksOnlyBeforeAGameDataFileIsKnown)
{
    Parse({"-game", "g.win", "-debug"});
    EXPECT_EQ(DebugOverlay_Flags, 0u);
    // A data file path already in Startup makes "-debug" do nothing, so the path left by the first
    // parse has to go before the other order is tried.
    Startup = StartupSettings{};
    DebugOverlay_Flags = 0;
    Parse({"-debug", "-game", "g.win"});
    EXPECT_EQ(DebugOverlay_Flags, 2u);
    Startup = StartupSettings{};
    DebugOverlay_Flags = 0;
    Startup.gameDataFilePath = "/opt/zorove/data.win";  // found beside the program
    Parse({"-debug"});
    EXPECT_EQ(DebugOverlay_Flags, 0u);
}

TEST_F(CommandLine, PlaybackWinsOverRecordingAndTheLaterFileWins)
{
    // In the second row "-record" comes after "-playback": the mode stays playback, yet the file
    // becomes "b".
    const struct {
        Tokens tokens;
        bool recording, playback;
        const char* file;
    } cases[] = {
        {{"-record", "a", "-playback", "b"}, false, true, "b"},
        {{"-playback", "a", "-record", "b"}, false, true, "b"},
        {{"-record", "a", "-record", "b"}, true, false, "b"},
    };
    for (const auto& c : cases) {
        Parse(c.tokens);
        EXPECT_EQ(Startup.inputRecording, c.recording) << c.tokens[0];
        EXPECT_EQ(Startup.inputPlayback, c.playback) << c.tokens[0];
        EXPECT_EQ(Startup.inputFile, c.file) << c.tokens[0];
    }
}

TEST_F(CommandLine, NumbersReadTheirLeadingDigits)
{
    // The margin is held within 0 to 3000: "-3" ends at 0 and the long number at 3000. "7ms" stops
    // at the first letter and gives 7; "x" has no digits and gives 0.
    const std::pair<const char*, int> margins[] = {{"25", 25}, {"7ms", 7}, {"x", 0}, {"-3", 0}, {"99999999999999", 3000}};
    for (auto [text, margin] : margins) {
        Parse({"-sleepmargin", text});
        EXPECT_EQ(SleepMargin.load(), margin) << text;
    }
    // Unlike the margin, the interval keeps its sign, and a number too large for 32 bits stops at
    // 2147483647.
    const std::pair<const char*, int> counts[] = {{"12", 12}, {"-4", -4}, {"", 0}, {"99999999999999", 2147483647}};
    for (auto [text, count] : counts) {
        Parse({"-profiledump", "f", text});
        EXPECT_EQ(Startup.profileDumpInterval, count) << text;
    }
}

// Every parse resets the per-run settings; a null line resets them and keeps the parameters.
TEST_F(CommandLine, EachParseResetsThePerRunSettings)
{
    Parse({"-noaudio", "-oldexec", "-ext", "-inawindow", "-audiodebug", "-record", "r", "-trace"});
    // A copy, so that the list can be compared after the null parse.
    Tokens before = Startup.parameterList;
    ParseCommandLine(nullptr);
    EXPECT_TRUE(Startup.audio);
    EXPECT_TRUE(Startup.codeObjectExecution);
    EXPECT_TRUE(Startup.extensionCalls);
    EXPECT_FALSE(Startup.inAWindow);
    EXPECT_EQ(DebugOverlay_Flags, 0u);
    EXPECT_FALSE(Startup.inputRecording);
    EXPECT_TRUE(Startup.scriptCallTrace) << "not a per-run setting";
    EXPECT_EQ(Startup.parameterList, before);
    // With only the program path passed, the list shrinks to that one entry: a parse replaces the
    // list and does not append to it.
    Parse({});
    EXPECT_EQ(Startup.parameterList, Tokens{"/opt/zorove/zorove"});
}

// A restart's line holds only the next game, yet "-steam" of an earlier line still holds.
TEST_F(CommandLine, TheSteamSwitchHoldsForLaterRuns)
{
    // Startup is deliberately not reset between the two parses, as the setting has to come from
    // the first.
    Parse({"-steam"});
    Parse({"-game", "next.win"});
    EXPECT_TRUE(Startup.steamPlatform);
}
