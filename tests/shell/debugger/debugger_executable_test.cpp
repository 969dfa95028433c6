// A debugger session with the real executable: the test is the debugger client over 127.0.0.1.
// The game waits for the debugger, which takes a script's code address from the game data, stops
// the script at a breakpoint, steps one line, reads its local each time and quits the game; a
// script error holds the game; a press picks an instance; watches and breakpoints' conditions
// that never end answer, also where the game is held as deep in its recursion as it reaches; long
// watches answer at a breakpoint wherever the debug loop's count towards its next check-in with
// the debugger stands, and a condition that runs the code it stands in is not held inside itself.
#include "build_slowdown.h"
#include "core/values/value.h"
#include "datafile/bytecode_assembler.h"
#include "datafile/debug_side_file.h"
#include "shell/debugger/debugger_client.h"
#include "shell/debugger/debugger_packet_body.h"
#include "shell/frame/executable_run.h"
#include "shell/frame/sprite_game.h"
#include "shell/input/input_recording.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kExecutableToken = 0x5eed1e55;
constexpr const char* kListening = "Debugger listening on 127.0.0.1:";
constexpr uint32_t kNone = 0xFFFFFFFF;
// How long a run may take to answer or end before the test calls it hung: the sanitized builds run
// the game's deepest recursion many times slower, beside the other test programs.
constexpr std::chrono::seconds kDeadline{int(10 * kBuildSlowdown)};

// The script's source, for the side file: a loop over four lines.
const std::string kSource = "var i = 0;\ndo { i += 1;\n} until (i >= 3);\nreturn i;\n";

std::string Position(const char* text) { return "pos " + std::to_string(kSource.find(text)) + "\n"; }

// The script's bytecode, each line's instructions placed at that line's text.
std::string ScriptCode()
{
    return Position("var i") + "push.i 0\nconv.i.v\npop.v.v local.i\nloop:\n" +
           Position("i += 1") + "push.v local.i\npush.i 1\nadd.i.v\npop.v.v local.i\n" +
           Position("} until") + "push.v local.i\npush.i 3\nset.i.v ge\nbf loop\n" +
           Position("return") + "push.v local.i\nret.v\n";
}

// The minimal game whose instance's create event prints what "scr_count" returns, and its side file.
datafile::Game CountingGame(std::vector<uint8_t>& sideFile)
{
    datafile::Game game = datafile::MinimalGame();
    game.header.debuggingDisabled = 0;
    const uint32_t script = datafile::AddAssembledCode(game, "scr_count", ScriptCode());
    game.scripts = {datafile::Script{"scr_count", script}};
    const uint32_t create = datafile::AddAssembledCode(game, "create_event",
        "call.i scr_count 0\npush.s \"count {0}\"\nconv.s.v\ncall.i show_debug_message 2\npopz.v\n");
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
    std::vector<datafile::CodeDebug> debug(game.code.entries.size());
    debug[script] = {datafile::AssembleBytecode(ScriptCode()).positions, kSource};
    sideFile = datafile::WriteDebugSideFile(game, debug);
    return game;
}

// The start address of a script's bytecode, from the game data reply's SCRT section.
std::optional<uint64_t> ScriptAddress(const std::vector<uint8_t>& gameData, const std::string& name)
{
    ReplyCursor reply(gameData);
    if (!SkipToGameDataSection(reply, kGameDataScripts)) return std::nullopt;
    for (uint32_t script = reply.U32(); script > 0 && !reply.AtEnd(); --script) {
        uint64_t start = 0;
        if (reply.U32() != kNone) {
            start = reply.U64();
            reply.U64();
        }
        if (reply.Text() == name) return start;
    }
    return std::nullopt;
}

// The code address of the first object's create event, from the game data reply's OBJ_ section.
uint64_t EventAddress(const std::vector<uint8_t>& gameData)
{
    ReplyCursor reply(gameData);
    if (!SkipToGameDataSection(reply, kGameDataObjects) || reply.U32() == 0) return 0;
    for (int word = 0; word < 6; ++word) reply.U32();
    reply.Text();
    if (reply.U32() == 0) return 0;  // no create event
    reply.U32();
    reply.U32();
    return reply.U64();
}

// scr_deep(n) prints "left n" and runs itself again through script_execute with n - 1, every
// level a run of its own on the native stack; at 0, from "pos 0" on, it returns 42. scr_nested
// runs itself again the same way without end, scr_rec calls itself without end.
const std::string kDeepScript =
    "push.v argbuiltin.argument0\npush.s \"left {0}\"\nconv.s.v\ncall.i show_debug_message 2\npopz.v\n"
    "push.v argbuiltin.argument0\npush.i 0\nset.i.v le\nbf deeper\n"
    "pos 0\npush.i 42\nconv.i.v\nret.v\n"
    "deeper:\npush.v argbuiltin.argument0\npush.i 1\nsub.i.v\npush.i 100000\nconv.i.v\n"
    "call.i script_execute 2\nret.v\n";

// The game whose instance's create event prints "result" and what scr_deep(depth) returns.
datafile::Game DeepGame(int32_t depth)
{
    datafile::Game game = datafile::MinimalGame();
    game.header.debuggingDisabled = 0;
    const std::pair<const char*, std::string> scripts[] = {
        {"scr_deep", kDeepScript},
        {"scr_nested", "push.i 100001\nconv.i.v\ncall.i script_execute 1\nret.v"},
        {"scr_rec", "call.i scr_rec 0\nret.v"},
    };
    for (const auto& [name, text] : scripts) {
        game.scripts.push_back(datafile::Script{name, datafile::AddAssembledCode(game, name, text)});
    }
    const uint32_t create = datafile::AddAssembledCode(game, "create_event",
        "push.i " + std::to_string(depth) + "\nconv.i.v\ncall.i scr_deep 1\n"
        "push.s \"result {0}\"\nconv.s.v\ncall.i show_debug_message 2\npopz.v\n");
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
    return game;
}

// The n of the last "left n" line in a game's output, or -1.
int32_t LastLeft(const std::string& output)
{
    const size_t at = output.rfind("left ");
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + 5);
}

// A self or other: an instance id, or u32 -1 and the value.
void SkipSelf(ReplyCursor& reply)
{
    if (reply.U32() != kNone) return;
    if ((reply.U32() & 0x0FFFFFFF) != ValueKind_Object) return;
    reply.U64();
    reply.U32();
}

double NumberOf(ReplyCursor& reply)
{
    switch (reply.U32() & 0x0FFFFFFF) {
    case ValueKind_Number:
    case ValueKind_Bool: return reply.F64();
    case ValueKind_Int32: return int32_t(reply.U32());
    case ValueKind_Int64: return double(int64_t(reply.U64()));
    default: return NAN;
    }
}

struct HeldRun {
    uint64_t code = 0;
    uint32_t offset = 0;
    std::vector<double> locals;
};

// Asks for the game state with the locals until the game is held in a run.
std::optional<HeldRun> WaitUntilHeld(const DebuggerClient& client)
{
    constexpr uint32_t kLocals = 16;
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < until) {
        const std::optional<std::vector<uint8_t>> bytes = client.Command(11, {kLocals});
        if (!bytes) return std::nullopt;
        ReplyCursor state(*bytes);
        if (state.U32() != 1) continue;
        state.U32();  // memory in use
        state.U64();  // pool bytes free
        HeldRun held{state.U64(), state.U32(), {}};
        if (held.code == ~uint64_t{0}) continue;  // paused before the first room, no run held
        SkipSelf(state);
        SkipSelf(state);
        for (uint32_t local = state.U32(); local > 0 && !state.AtEnd(); --local) {
            state.U32();
            held.locals.push_back(NumberOf(state));
        }
        return held;
    }
    return std::nullopt;
}

std::vector<uint32_t> Breakpoint(uint64_t address, bool set)
{
    return {1, uint32_t(address), uint32_t(address >> 32), set ? 1u : 0u, 0};
}

// Command 9's data: a breakpoint set at `address` that holds when `condition` (assembled) answers
// above 0.5 or fails.
std::vector<uint8_t> ConditionalBreakpoint(uint64_t address, const std::string& condition)
{
    PacketBody fragment;
    Fragment(fragment, condition, true);
    PacketBody body;
    body.U32(1).U64(address).U32(1).U32(uint32_t(fragment.Bytes().size())).Raw(fragment.Bytes());
    return body.Bytes();
}

// The held position with the locals and the call stack: the code addresses of the call stack's
// records.
std::vector<uint64_t> CallerRecords(const DebuggerClient& client)
{
    constexpr uint32_t kLocalsAndCallStack = 16 | 64;
    std::vector<uint64_t> addresses;
    const std::optional<std::vector<uint8_t>> bytes = client.Command(11, {kLocalsAndCallStack});
    if (!bytes) return addresses;
    ReplyCursor state(*bytes);
    if (state.U32() != 1) return addresses;
    state.U32();
    state.U64();
    state.U64();
    state.U32();
    SkipSelf(state);
    SkipSelf(state);
    for (uint32_t local = state.U32(); local > 0 && !state.AtEnd(); --local) {
        state.U32();
        NumberOf(state);
    }
    state.U32();  // no instance record asked for
    for (uint32_t argument = state.U32(); argument > 0 && !state.AtEnd(); --argument) NumberOf(state);
    for (uint32_t record = state.U32(); record > 0 && !state.AtEnd(); --record) {
        addresses.push_back(state.U64());
        state.U32();
        SkipSelf(state);
        SkipSelf(state);
        for (uint32_t argument = state.U32(); argument > 0 && !state.AtEnd(); --argument) NumberOf(state);
        for (uint32_t local = state.U32(); local > 0 && !state.AtEnd(); --local) {
            state.U32();
            NumberOf(state);
        }
    }
    return addresses;
}

// A frame file whose every frame holds the left button down at a window point.
void WriteLeftButtonHeld(const std::filesystem::path& path, int32_t x, int32_t y, int32_t frames)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    InputState state{};
    state.buttonDown[0] = 1;
    state.currentButton[0] = 1;
    state.pointerX[0] = state.mouseClientX = x;
    state.pointerY[0] = state.mouseClientY = y;
    for (int32_t frame = 0; frame < frames; ++frame) {
        state.buttonPressed[0] = frame == 0 ? 1 : 0;
        EXPECT_TRUE(InputFrame_Write(file, state));
    }
    std::fclose(file);
}

// The debug loop checks in with the debugger after every this many of the game's instructions,
// counted from where the game last went on from a hold; the debugger's own code counts none.
constexpr int32_t kCheckInPeriod = 20000;
// The instructions a watch may run before it answers "Unable to evaluate".
constexpr int64_t kWatchBudget = 20000000;

// scr_hold returns 0; the tests' breakpoint stands at its first instruction.
constexpr const char* kHoldScript = "push.i 0\nconv.i.v\nret.v\n";
// Of the game's counted instructions from one hold to the next, those around the pad: after the
// hold (the held instruction runs uncounted) scr_hold's two left and the create event's popz,
// before the next hold the call and the breakpoint's own word.
constexpr int32_t kAroundPad = 3 + 2;

// scr_down(n): n levels of calls below it, each adding one to what the level below answers: n.
// A level runs 11 instructions, the last 7.
const std::string kDownScript =
    "push.v argbuiltin.argument0\npush.i 0\nset.i.v le\nbf deeper\npush.i 0\nconv.i.v\nret.v\n"
    "deeper:\npush.v argbuiltin.argument0\npush.i 1\nsub.i.v\ncall.i scr_down 1\npush.i 1\nadd.i.v\nret.v\n";

// A count on the stack from 0 to `limit` (at least 1), answering `limit`: six instructions a
// step and two more.
std::string CountTo(int64_t limit)
{
    return "push.i 0\ntop:\npush.i 1\nadd.i.i\ndup.i 1\npush.i " + std::to_string(limit) +
           "\nset.i.i lt\nbt top\nret.i\n";
}
int64_t CountInstructions(int64_t limit) { return 6 * limit + 2; }

// Exactly `count` instructions that change nothing, their labels named apart by `tag`: a count
// down of six instructions a step and two more, then branches to the next instruction.
std::string Pad(int32_t count, const std::string& tag)
{
    std::string text;
    int32_t branches = count;
    if (count >= 8) {
        const int32_t steps = (count - 2) / 6;
        branches = (count - 2) % 6;
        text = "push.i " + std::to_string(steps) + "\n" + tag + "_down:\npush.i 1\nsub.i.i\ndup.i 1\npush.i 0\n"
               "set.i.i gt\nbt " + tag + "_down\npopz.i\n";
    }
    for (int32_t i = 0; i < branches; ++i) {
        const std::string label = tag + "_" + std::to_string(i);
        text += "b " + label + "\n" + label + ":\n";
    }
    return text;
}

// The game whose instance's create event calls scr_hold once, then once at each of `phases`: the
// debug loop's count stands at that phase when the call meets the breakpoint at scr_hold's start,
// the game having gone on from the hold before. Then it prints "holds done" and ends.
datafile::Game HoldingGame(const std::vector<int32_t>& phases)
{
    datafile::Game game = datafile::MinimalGame();
    game.header.debuggingDisabled = 0;
    game.scripts.push_back(datafile::Script{"scr_hold", datafile::AddAssembledCode(game, "scr_hold", kHoldScript)});
    game.scripts.push_back(datafile::Script{"scr_down", datafile::AddAssembledCode(game, "scr_down", kDownScript)});
    const std::string hold = "call.i scr_hold 0\npopz.v\n";
    std::string create = hold;
    for (size_t i = 0; i < phases.size(); ++i) {
        const int32_t pad = ((phases[i] - kAroundPad) % kCheckInPeriod + kCheckInPeriod) % kCheckInPeriod;
        create += Pad(pad, "pad" + std::to_string(i)) + hold;
    }
    create += "push.s \"holds done\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\ncall.i game_end 0\npopz.v\n";
    const uint32_t code = datafile::AddAssembledCode(game, "create_event", create);
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = code});
    return game;
}

// The executable started under the debugger and waiting for it, with the test logged in as its
// client. The child is killed at the end unless the test saw it end.
class DebuggedExecutable : public Executable {
protected:
    void TearDown() override
    {
        if (child_ > 0 && !ended_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
    }

    // A test may start one run after the other has ended.
    testing::AssertionResult StartAndConnect(const std::vector<std::string>& arguments = {})
    {
        std::vector<std::string> all = {"-debugger", "0", "-debuggerwait"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        child_ = Start(all, {{"ZOROVE_DEBUGGER_TOKEN", "5eed1e55"}});
        ended_ = false;
        if (child_ <= 0) return testing::AssertionFailure() << "not started";
        int status = -1;
        if (!WaitFor(child_, kListening, status)) {
            ended_ = status != -1;
            return testing::AssertionFailure() << "no listening line:\n" << Output();
        }
        const std::string output = Output();
        const int port = std::atoi(output.c_str() + output.find(kListening) + std::strlen(kListening));
        if (!client.Connect(uint16_t(port)) || !client.LogIn(kExecutableToken))
            return testing::AssertionFailure() << "no login on port " << port;
        return testing::AssertionSuccess();
    }

    // Waits for the game to end and checks that it exits with `code`.
    void ExpectExit(int code)
    {
        int status = -1;
        ASSERT_TRUE(WaitForChild(child_, status, kDeadline)) << Output();
        ended_ = true;
        ASSERT_TRUE(WIFEXITED(status)) << Output();
        EXPECT_EQ(WEXITSTATUS(status), code) << Output();
    }

    // Asks for the watch `text` and reads its whole answer: `answer`, or the number 5 when null.
    void ExpectWatchAnswer(const char* name, const char* text, const char* answer)
    {
        if (answer == nullptr) ExpectWatchNumber(name, text, 5);
        else ExpectWatchText(name, text, answer);
    }

    void ExpectWatchText(const std::string& name, const std::string& text, const std::string& answer)
    {
        std::optional<ReplyCursor> reply = AskWatch(name, text);
        if (!reply) return;
        EXPECT_EQ(reply->U32(), uint32_t(ValueKind_String)) << name;
        EXPECT_EQ(reply->Text(), answer) << name;
        EXPECT_TRUE(reply->AtEnd()) << name;
    }

    void ExpectWatchNumber(const std::string& name, const std::string& text, double answer)
    {
        std::optional<ReplyCursor> reply = AskWatch(name, text);
        if (!reply) return;
        EXPECT_EQ(NumberOf(*reply), answer) << name;
        EXPECT_TRUE(reply->AtEnd()) << name;
    }

    bool StillRunning() const
    {
        int status = -1;
        return waitpid(child_, &status, WNOHANG) != child_;
    }

    DebuggerClient client;

private:
    // Asks for the watch `text`: its reply after the count and id, which it checks; none when no
    // reply came.
    std::optional<ReplyCursor> AskWatch(const std::string& name, const std::string& text)
    {
        PacketBody body;
        body.U32(1);
        Watch(body, 7, text);
        const std::optional<std::vector<uint8_t>> bytes = client.CommandWithData(10, body.Bytes());
        EXPECT_TRUE(bytes) << name << "\n" << Output();
        if (!bytes) return std::nullopt;
        ReplyCursor reply(*bytes);
        EXPECT_EQ(reply.U32(), 1u) << name;
        EXPECT_EQ(reply.U32(), 7u) << name;
        return reply;
    }


    pid_t child_ = -1;
    bool ended_ = false;
};

}  // namespace

TEST_F(DebuggedExecutable, ADebuggerStopsAScriptStepsALineAndReadsItsLocal)
{
    std::vector<uint8_t> sideFile;
    UseGame(CountingGame(sideFile));
    std::ofstream(folder / "game.kwdebug", std::ios::binary).write(reinterpret_cast<const char*>(sideFile.data()), std::streamsize(sideFile.size()));
    const datafile::AssembledCode code = datafile::AssembleBytecode(ScriptCode());
    ASSERT_EQ(code.positions.size(), 4u);
    const uint32_t secondLine = code.positions[1].offset;
    const uint32_t thirdLine = code.positions[2].offset;

    ASSERT_TRUE(StartAndConnect());

    const std::optional<std::vector<uint8_t>> gameData = client.Command(2);
    ASSERT_TRUE(gameData);
    const std::optional<uint64_t> script = ScriptAddress(*gameData, "scr_count");
    ASSERT_TRUE(script.has_value() && *script != 0);
    client.Post(9, Breakpoint(*script + secondLine, true));

    std::optional<HeldRun> held = WaitUntilHeld(client);
    ASSERT_TRUE(held) << Output();
    EXPECT_EQ(held->code, *script);
    EXPECT_EQ(held->offset, secondLine);
    EXPECT_EQ(held->locals, std::vector<double>{0});
    EXPECT_EQ(CallerRecords(client), std::vector<uint64_t>{EventAddress(*gameData)})
        << "the create event that called the script, in the same run";
    const std::optional<std::vector<uint8_t>> statusReply = client.Command(1, {0, 0});
    ASSERT_TRUE(statusReply);
    EXPECT_EQ(ReplyCursor(*statusReply).U32(), 1u) << "paused";

    client.Post(6, {0});  // step into
    held = WaitUntilHeld(client);
    ASSERT_TRUE(held) << Output();
    EXPECT_EQ(held->code, *script);
    EXPECT_EQ(held->offset, thirdLine);
    EXPECT_EQ(held->locals, std::vector<double>{1});

    client.Post(9, Breakpoint(*script + secondLine, false));
    client.Post(4);   // resume
    client.Post(20);  // quit
    ExpectExit(0);
    EXPECT_NE(Output().find("count 3\n"), std::string::npos) << Output();
}

TEST_F(DebuggedExecutable, AScriptErrorGoesToTheConnectedDebuggerWhichHoldsTheGame)
{
    datafile::Game game = datafile::MinimalGame();
    game.header.debuggingDisabled = 0;
    const uint32_t create = datafile::AddAssembledCode(game, "create_event",
        "push.i 1\npush.s \"a\"\ndiv.s.i\npopz.v\n");
    game.objects[0]->events.push_back({.type = 0, .subtype = 0, .codeIndex = create});
    UseGame(game);

    ASSERT_TRUE(StartAndConnect());
    client.Post(9, {0});  // no breakpoints: the game goes on to its first room

    // The game state while held: no run, then the blocks left out, then the pending error.
    std::string pending;
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (pending.empty() && std::chrono::steady_clock::now() < until) {
        const std::optional<std::vector<uint8_t>> bytes = client.Command(11, {0});
        ASSERT_TRUE(bytes) << Output();
        ReplyCursor state(*bytes);
        if (state.U32() != 1) continue;
        state.U32();
        state.U64();
        if (state.U64() != ~uint64_t{0}) continue;
        state.U32();  // no globals
        state.Text();
        for (int table = 0; table < 6; ++table) state.U32();
        state.U32();  // no instance list
        state.U32();  // no render states
        state.U32();  // no textures
        state.U32();
        pending = state.Text();
    }
    EXPECT_NE(pending.find("ERROR in\n"), std::string::npos) << pending << "\n" << Output();
    const std::optional<std::vector<uint8_t>> again = client.Command(1, {0, 0});
    ASSERT_TRUE(again);
    EXPECT_EQ(ReplyCursor(*again).U32(), 1u) << "the game is still held";
    EXPECT_TRUE(StillRunning()) << Output();

    client.Post(4);  // resume: the error ends the game
    ExpectExit(1);
    EXPECT_NE(Output().find("ERROR!!! :: "), std::string::npos) << Output();
}

TEST_F(DebuggedExecutable, WhilePausedAPressOnAnInstancePicksIt)
{
    datafile::Game game = GameWithSprite();
    game.header.debuggingDisabled = 0;
    game.objects[0]->sprite = 0;
    game.sprites[0]->bboxRight = 3;   // the box of the opaque top rows
    game.sprites[0]->bboxBottom = 1;
    UseGame(game);
    const std::filesystem::path input = folder / "input.record";
    WriteLeftButtonHeld(input, 321, 240, 1200);  // on the sprite's opaque top rows at (320, 240)

    ASSERT_TRUE(StartAndConnect({"-playback", input.string()}));
    client.Post(9, {0});  // no breakpoints: the game goes on to its first room
    const std::optional<std::vector<uint8_t>> before = client.Command(15);
    ASSERT_TRUE(before);
    EXPECT_EQ(ReplyCursor(*before).U32(), kNone) << "nothing is picked while the game runs";

    client.Post(3);  // pause
    uint32_t picked = kNone;
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (picked == kNone && std::chrono::steady_clock::now() < until) {
        const std::optional<std::vector<uint8_t>> reply = client.Command(15);
        ASSERT_TRUE(reply) << Output();
        picked = ReplyCursor(*reply).U32();
    }
    EXPECT_EQ(picked, 100001u) << Output();

    client.Post(4);   // resume
    client.Post(20);  // quit
    ExpectExit(0);
}

TEST_F(DebuggedExecutable, WatchesThatLoopOrRecurseAnswerAndTheGameGoesOn)
{
    datafile::Game game = datafile::MinimalGame();
    game.header.debuggingDisabled = 0;
    const std::pair<const char*, const char*> scripts[] = {
        {"scr_loop", "top:\nb top\nret.v"},
        {"scr_rec", "call.i scr_rec 0\nret.v"},
        // Itself again through script_execute: every level a run of its own on the native stack.
        {"scr_nested", "push.i 100002\nconv.i.v\ncall.i script_execute 1\nret.v"},
    };
    for (const auto& [name, text] : scripts) {
        game.scripts.push_back(datafile::Script{name, datafile::AddAssembledCode(game, name, text)});
    }
    UseGame(game);
    ASSERT_TRUE(StartAndConnect());
    client.Post(9, {0});  // no breakpoints: the game goes on to its first room

    struct Case {
        const char* name;
        const char* text;
        const char* answer;  // null: the number 5
    };
    const Case cases[] = {
        {"a loop", "top:\nb top\nret.v", "Unable to evaluate"},
        {"a script that loops", "call.i scr_loop 0\nret.v", "Unable to evaluate"},
        {"a script that calls itself", "call.i scr_rec 0\nret.v", "Unable to evaluate"},
        {"a script that runs itself again", "call.i scr_nested 0\nret.v", "Unable to evaluate"},
        {"a sum", "push.i 2\npush.i 3\nadd.i.i\nret.i", nullptr},
    };
    for (const Case& entry : cases) ExpectWatchAnswer(entry.name, entry.text, entry.answer);
    const std::optional<std::vector<uint8_t>> running = client.Command(1, {0, 0});
    ASSERT_TRUE(running) << Output();
    EXPECT_EQ(ReplyCursor(*running).U32(), 0u) << "running";
    EXPECT_TRUE(StillRunning()) << Output();

    client.Post(20);  // quit
    ExpectExit(0);
    EXPECT_EQ(Output().find("Stack Overflow"), std::string::npos) << Output();
}

TEST_F(DebuggedExecutable, WatchesAndConditionsThatRecurseAnswerWhereverTheGameIsHeldAndTheGameGoesOn)
{
    // The deepest the game reaches under the debugger: it recurses without end until its own
    // overflow check ends it, and the last level that ran printed how many were left.
    constexpr int32_t kEndless = 1000000;
    UseGame(DeepGame(kEndless));
    ASSERT_TRUE(StartAndConnect());
    client.Post(9, {0});  // no breakpoints
    ExpectExit(1);
    ASSERT_NE(Output().find("Stack Overflow detected!!! exiting..."), std::string::npos) << Output();
    const int32_t deepest = kEndless - LastLeft(Output());
    ASSERT_GT(deepest, 1000) << Output();

    // A few levels short of the deepest: where the stack starts below its top moves by up to
    // 8 KiB from run to run.
    const int32_t nearDeepest = deepest - 16;
    const uint32_t baseCase = datafile::AssembleBytecode(kDeepScript).positions.at(0).offset;
    for (const int32_t depth : {std::min(4800, nearDeepest), nearDeepest}) {
        SCOPED_TRACE("held at depth " + std::to_string(depth) + " of " + std::to_string(deepest));
        UseGame(DeepGame(depth));
        ASSERT_TRUE(StartAndConnect());
        const std::optional<std::vector<uint8_t>> gameData = client.Command(2);
        ASSERT_TRUE(gameData);
        const std::optional<uint64_t> script = ScriptAddress(*gameData, "scr_deep");
        ASSERT_TRUE(script.has_value() && *script != 0);
        // The condition recurses too, where the game is: it fails, and so it holds.
        client.PostWithData(9, ConditionalBreakpoint(*script + baseCase, "call.i scr_nested 0\nret.v"));

        const std::optional<HeldRun> held = WaitUntilHeld(client);
        ASSERT_TRUE(held) << Output();
        EXPECT_EQ(held->code, *script);
        EXPECT_EQ(held->offset, baseCase);

        ExpectWatchAnswer("a script that runs itself again", "call.i scr_nested 0\nret.v", "Unable to evaluate");
        ExpectWatchAnswer("a script that calls itself", "call.i scr_rec 0\nret.v", "Unable to evaluate");
        ExpectWatchAnswer("a sum", "push.i 2\npush.i 3\nadd.i.i\nret.i", nullptr);
        EXPECT_TRUE(StillRunning()) << Output();

        client.Post(9, Breakpoint(*script + baseCase, false));
        client.Post(4);   // resume
        client.Post(20);  // quit
        ExpectExit(0);
        EXPECT_NE(Output().find("result 42\n"), std::string::npos) << Output();
        EXPECT_EQ(Output().find("Stack Overflow"), std::string::npos) << Output();
    }
}

// A watch asked at a breakpoint runs as the debugger's code: never held, counting none of the
// game's instructions towards its check-in with the debugger. A watch would meet a check-in only
// by where the count stands when it starts, so each is asked with the count at phases that put
// that check-in at the watch's first or second instruction (period - 1, - 2), just after one (0,
// 1, 2), at the recursion's last instruction and either side of it; every other phase puts it
// strictly inside a watch or past its end, as the seeded spread does. The endless watch and the
// count past 30,000 meet one at every phase. Counts either side of the budget answer by it.
TEST_F(DebuggedExecutable, LongWatchesAtABreakpointAnswerWhereverTheCheckInCountStands)
{
    const int32_t recursionInstructions = 4 + 1000 * 11 + 7;  // the watch's own four and scr_down's levels
    std::vector<int32_t> phases = {0, 1, 2, kCheckInPeriod - 2, kCheckInPeriod - 1,
                                   kCheckInPeriod - recursionInstructions - 1, kCheckInPeriod - recursionInstructions,
                                   kCheckInPeriod - recursionInstructions + 1};
    std::mt19937 random(127);
    for (int i = 0; i < 6; ++i) phases.push_back(int32_t(random() % kCheckInPeriod));
    UseGame(HoldingGame(phases));
    ASSERT_TRUE(StartAndConnect());
    const std::optional<std::vector<uint8_t>> gameData = client.Command(2);
    ASSERT_TRUE(gameData);
    const std::optional<uint64_t> script = ScriptAddress(*gameData, "scr_hold");
    ASSERT_TRUE(script.has_value() && *script != 0);
    client.Post(9, Breakpoint(*script, true));

    // The first hold: the count stands wherever the game's start left it.
    ASSERT_TRUE(WaitUntilHeld(client)) << Output();
    client.Post(4);
    const int64_t budgetSteps = (kWatchBudget - 2) / 6;
    ASSERT_EQ(CountInstructions(budgetSteps), kWatchBudget);
    for (size_t i = 0; i < phases.size(); ++i) {
        SCOPED_TRACE("the count at " + std::to_string(phases[i]));
        const std::optional<HeldRun> held = WaitUntilHeld(client);
        ASSERT_TRUE(held) << Output();
        EXPECT_EQ(held->code, *script);
        EXPECT_EQ(held->offset, 0u);
        ExpectWatchText("a loop", "top:\nb top\nret.v", "Unable to evaluate");
        ExpectWatchNumber("a count to 30000", CountTo(30000), 30000);
        ExpectWatchNumber("1000 levels of calls", "push.i 1000\nconv.i.v\ncall.i scr_down 1\nret.v", 1000);
        if (i == 0) {
            ExpectWatchNumber("a count that takes the whole budget", CountTo(budgetSteps), double(budgetSteps));
            ExpectWatchText("a count one step longer", CountTo(budgetSteps + 1), "Unable to evaluate");
        }
        ASSERT_TRUE(StillRunning()) << Output();
        client.Post(4);  // resume
    }
    ExpectExit(0);
    EXPECT_NE(Output().find("holds done\n"), std::string::npos) << Output();
}

// The debugger steps and resumes as before once long watches have answered at a breakpoint.
TEST_F(DebuggedExecutable, AfterLongWatchesAtABreakpointTheDebuggerStepsAndResumes)
{
    std::vector<uint8_t> sideFile;
    UseGame(CountingGame(sideFile));
    std::ofstream(folder / "game.kwdebug", std::ios::binary).write(reinterpret_cast<const char*>(sideFile.data()), std::streamsize(sideFile.size()));
    const datafile::AssembledCode code = datafile::AssembleBytecode(ScriptCode());
    ASSERT_TRUE(StartAndConnect());
    const std::optional<std::vector<uint8_t>> gameData = client.Command(2);
    ASSERT_TRUE(gameData);
    const std::optional<uint64_t> script = ScriptAddress(*gameData, "scr_count");
    ASSERT_TRUE(script.has_value() && *script != 0);
    client.Post(9, Breakpoint(*script + code.positions[1].offset, true));
    ASSERT_TRUE(WaitUntilHeld(client)) << Output();

    ExpectWatchText("a loop", "top:\nb top\nret.v", "Unable to evaluate");
    ExpectWatchNumber("a count to 30000", CountTo(30000), 30000);

    client.Post(6, {0});  // step into
    const std::optional<HeldRun> held = WaitUntilHeld(client);
    ASSERT_TRUE(held) << Output();
    EXPECT_EQ(held->code, *script);
    EXPECT_EQ(held->offset, code.positions[2].offset);
    EXPECT_EQ(held->locals, std::vector<double>{1});
    client.Post(9, Breakpoint(*script + code.positions[1].offset, false));
    client.Post(4);   // resume
    client.Post(20);  // quit
    ExpectExit(0);
    EXPECT_NE(Output().find("count 3\n"), std::string::npos) << Output();
}

// A breakpoint's condition that runs the very code its breakpoint stands in, and runs long,
// meets no breakpoint and is never held: the game holds once for each time it reaches the
// breakpoint, in the create event's call, and goes on to its end.
TEST_F(DebuggedExecutable, AConditionThatRunsItsOwnBreakpointsCodeHoldsOnce)
{
    constexpr int32_t kReaches = 3;
    UseGame(HoldingGame({7, 11}));
    ASSERT_TRUE(StartAndConnect());
    const std::optional<std::vector<uint8_t>> gameData = client.Command(2);
    ASSERT_TRUE(gameData);
    const std::optional<uint64_t> script = ScriptAddress(*gameData, "scr_hold");
    ASSERT_TRUE(script.has_value() && *script != 0);
    client.PostWithData(9, ConditionalBreakpoint(*script, "call.i scr_hold 0\npopz.v\n" + CountTo(30000)));
    for (int32_t reach = 0; reach < kReaches; ++reach) {
        SCOPED_TRACE("reach " + std::to_string(reach));
        const std::optional<HeldRun> held = WaitUntilHeld(client);
        ASSERT_TRUE(held) << Output();
        EXPECT_EQ(held->code, *script);
        EXPECT_EQ(held->offset, 0u);
        EXPECT_EQ(CallerRecords(client), std::vector<uint64_t>{EventAddress(*gameData)})
            << "held in the create event's call, not inside a condition";
        client.Post(4);
    }
    ExpectExit(0);
    EXPECT_NE(Output().find("holds done\n"), std::string::npos) << Output();
}
