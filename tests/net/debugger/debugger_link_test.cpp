// The debug server on 127.0.0.1 with the test as its debugger: listening only when asked, the
// token in the login, packets answered over the connection, and the link's own commands (pause,
// resume, step, breakpoints, quit, the instance under the mouse, batches) with every count bounded
// by the packet; nothing a packet's command runs holds the game or serves the link again. Every
// wait is on a socket and bounded.
#include "net/debugger/debugger_link.h"

#include "core/collections/little_endian.h"
#include "core/consoles/console.h"
#include "core/consoles/debug_messages.h"
#include "core/data_image/game_header.h"
#include "net/console_capture.h"
#include "net/debugger/debug_packet.h"
#include "net/sockets/framed_packets.h"
#include "net/sockets/kw_server.h"
#include "net/sockets/kw_socket.h"
#include "platform/net/net_socket.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A TickUntil that never succeeds gives up after about 100 x 30 ms, or 3 seconds; ReadSome uses
// the product, 3000, as the limit of a single wait.
constexpr int kLinkRounds = 100;
constexpr int kLinkRoundWaitMs = 30;

// A debugger packet: header, command, then the data words.
class Packet {
public:
    // The third word is the packet's size. It starts as 0 and Raw fills it in, so a packet with no
    // data words ends up as 16 bytes with 16 in that word.
    explicit Packet(uint32_t command)
    {
        U32(kDebuggerMagic);
        U32(kDebuggerHeaderWord);
        U32(0);
        U32(command);
    }
    Packet& U32(uint32_t value)
    {
        Raw(&value, 4);
        return *this;
    }
    Packet& U64(uint64_t value)
    {
        Raw(&value, 8);
        return *this;
    }
    Packet& Raw(const void* data, size_t size)
    {
        const auto* from = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), from, from + size);
        // The size covers the header too and is rewritten after each append, so a packet can be
        // sent at any point of a chain: adding one U32 after the command turns 16 into 20. Below
        // 12 bytes the size word does not exist yet, and writing it would run past the vector.
        if (bytes_.size() >= 12) LittleEndian_Write<uint32_t>(bytes_.data() + 8, uint32_t(bytes_.size()));
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    // A reply that is too short gives 0xDEADDEAD instead of a read past its end, so the comparison
    // fails and the test goes on.
    return offset + 4 <= bytes.size() ? LittleEndian_Read<uint32_t>(bytes.data() + offset) : 0xDEADDEAD;
}

// Static because the service lambdas capture nothing and need a fixed place to record into. It
// outlives a test, so SetUp empties it.
std::vector<std::pair<uint32_t, std::string>>& Served()
{
    static std::vector<std::pair<uint32_t, std::string>> served;
    return served;
}

// What setBreakpoint received, in order of arrival; it outlives a test in the same way as Served.
std::vector<DebuggerBreakpointRequest>& Breakpoints()
{
    static std::vector<DebuggerBreakpointRequest> requests;
    return requests;
}

// Services and request belong to the process, not to a test, so both ends of the fixture reset
// them. A test drives the link in one of two ways: Run hands a packet straight to
// ProcessDebugPacket with no socket, while StartServer, then LogIn, then TickUntil take the whole
// path over loopback.
class DebuggerLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        Debugger_Services() = {};
        Debugger_Request() = {};
        Served().clear();
        Breakpoints().clear();
        // A read command answers its command number doubled, and records what it was given.
        Debugger_Services().command = [](uint32_t command, DebugPacketReader& in, DebugReply& out) {
            // Takes at most four bytes of arguments and never asks for more than is left, so a
            // command without data records an empty string. In a batch this also moves the reader
            // on to the next command.
            Served().push_back({command, in.Bytes(uint32_t(in.Left() < 4 ? in.Left() : 4))});
            out.U32(command * 2);
        };
        Debugger_Services().setBreakpoint = [](const DebuggerBreakpointRequest& request) {
            Breakpoints().push_back(request);
        };
        savedNewRuntime_ = NewRuntime;
        NewRuntime = true;
    }
    void TearDown() override
    {
        // The shutdown's own lines are captured and dropped. Googletest allows one stdout capture
        // at a time; a ConsoleCapture local to the test body is already destroyed when TearDown
        // runs.
        testing::internal::CaptureStdout();
        Debugger_Shutdown();
        testing::internal::GetCapturedStdout();
        Debugger_Services() = {};
        Debugger_Request() = {};
        NewRuntime = savedNewRuntime_;
    }

    // No server or login is needed. An empty result means the command produced no reply.
    static std::vector<uint8_t> Run(const Packet& packet)
    {
        std::vector<uint8_t> reply;
        ProcessDebugPacket(reply, packet.Bytes().data(), uint32_t(packet.Bytes().size()));
        return reply;
    }

    // Ticks the link, waiting on the server's sockets between ticks, until the condition holds.
    static bool TickUntil(const std::function<bool()>& done)
    {
        // The condition is checked after a tick and before the wait, so a state that already holds
        // costs no waiting. A missing server ends the loop at once, since no later tick could
        // change anything through it.
        for (int round = 0; round < kLinkRounds; ++round) {
            Debugger_Tick();
            if (done()) return true;
            kwServer* server = Debugger_Server();
            if (server == nullptr) return false;
            std::vector<pollfd> waits;
            // Only connected clients are polled, not the listener. Before the first client is
            // accepted the list is empty and poll simply sleeps its 30 ms, after which the next
            // tick can accept.
            for (kwSocket* entry : server->clients)
                if (entry != nullptr && entry->handle != kwSocket::kNoHandle) waits.push_back({int(entry->handle), POLLIN, 0});
            ::poll(waits.data(), waits.size(), kLinkRoundWaitMs);
        }
        // One last look after the final wait: a condition on the client's own BytesAvailable can
        // become true without another tick.
        return done();
    }

    // Returns fewer bytes than asked on a timeout, a close or an error, so callers check the size.
    // It does not tick the link: whatever makes the server send must have happened before, usually
    // through TickUntil.
    static std::string ReadSome(kwSocket& client, size_t length)
    {
        std::string got;
        char block[4096];
        while (got.size() < length) {
            if (NetSocket_Wait(int(client.handle), NetWait_Read, -1, kLinkRounds * kLinkRoundWaitMs) == 0) break;
            // Asks for no more than is still missing, so the bytes of a following reply stay in
            // the socket for the next call.
            int64_t n = client.Read(block, sizeof block < length - got.size() ? sizeof block : uint32_t(length - got.size()));
            if (n <= 0) break;
            got.append(block, size_t(n));
        }
        return got;
    }

    // Holds a stdout capture of its own while the server starts, so a test must call it before
    // creating its ConsoleCapture. Port 0 lets the system choose, and Debugger_Port then tells
    // which port it was.
    static std::string StartServer(uint32_t port = 0)
    {
        Debugger_Request().listen = true;
        Debugger_Request().port = port;
        ConsoleCapture console;
        EXPECT_TRUE(Debugger_Start(false));
        return console.Take();
    }

    // Connects, reads the greeting and sends the login with the given token.
    static std::unique_ptr<kwSocket> LogIn(uint32_t token)
    {
        auto client = std::make_unique<kwSocket>(eSocketType_tcp);
        EXPECT_EQ(client->RawConnect("127.0.0.1", Debugger_Port()), 0);
        // The server has to accept the client during a tick before the greeting can arrive,
        // because ReadSome below only waits and does not tick.
        TickUntil([] { return Debugger_Server()->clientCount == 1; });
        EXPECT_EQ(ReadSome(*client, kHandshakeGreetingSize), std::string(kHandshakeGreeting, kHandshakeGreetingSize));
        uint8_t login[kLoginSize];
        Login_Write(login);
        // Puts the token into bytes 12 to 15 of the login and so has to come after Login_Write.
        // The login is only sent here; the caller ticks until it is accepted or refused.
        LittleEndian_Write<uint32_t>(login + 12, token);
        client->Write(login, sizeof login);
        return client;
    }

    bool savedNewRuntime_ = false;
};

// The request keeps the defaults from SetUp. Not listening is no failure, so the start still
// returns true, and the tick and the dialog thread calls must cope with there being no server and
// print nothing.
TEST_F(DebuggerLink, WithoutTheSwitchNothingListensAndTheTickReturns)
{
    ConsoleCapture console;
    EXPECT_TRUE(Debugger_Start(false));
    EXPECT_FALSE(Debugger_HasServer());
    EXPECT_EQ(Debugger_Port(), 0u);
    Debugger_Tick();
    Debugger_StartDialogThread();
    Debugger_StopDialogThread();
    EXPECT_FALSE(Debugger_IsConnected());
    EXPECT_EQ(console.Take(), "");
}

// The argument true stands for game data that forbids debugging. It wins over the listen request,
// and here the start does return false.
TEST_F(DebuggerLink, GameDataThatDisablesDebuggingRefusesTheServer)
{
    Debugger_Request().listen = true;
    ConsoleCapture console;
    EXPECT_FALSE(Debugger_Start(true));
    EXPECT_EQ(console.Take(), "Debugger: disabled by the game data\n");
    EXPECT_FALSE(Debugger_HasServer());
}

TEST_F(DebuggerLink, AnyFreePortIsOnLoopbackOnlyAndPrintedWithTheToken)
{
    // A token from the environment would suppress the "Debugger token:" line that this test looks
    // for.
    unsetenv("ZOROVE_DEBUGGER_TOKEN");
    std::string printed = StartServer(0);
    ASSERT_TRUE(Debugger_HasServer());
    uint32_t port = Debugger_Port();
    EXPECT_NE(port, 0u);
    char token[64];
    std::snprintf(token, sizeof token, "Debugger token: %08x\n", unsigned(Debugger_Token()));
    EXPECT_NE(printed.find(token), std::string::npos) << printed;
    EXPECT_NE(printed.find("Debugger listening on 127.0.0.1:" + std::to_string(port) + "\n"), std::string::npos) << printed;
    uint8_t address[4] = {};
    uint16_t bound = 0;
    // Asks the socket itself for its bound address, since the printed line alone would not prove
    // that the listener is limited to loopback.
    ASSERT_TRUE(NetSocket_LocalIPv4(int(Debugger_Server()->listener->handle), address, &bound));
    EXPECT_EQ(address[0], 127);
    EXPECT_EQ(address[3], 1);
    EXPECT_EQ(bound, port);
}

TEST_F(DebuggerLink, TheTokenComesFromTheEnvironmentWhenSet)
{
    setenv("ZOROVE_DEBUGGER_TOKEN", "c0ffee42", 1);
    std::string printed = StartServer();
    // The environment is shared by the whole process, so the variable goes away as soon as the
    // server has read it. The text is parsed as hexadecimal, and a token the user already knows is
    // not printed.
    unsetenv("ZOROVE_DEBUGGER_TOKEN");
    EXPECT_EQ(Debugger_Token(), 0xC0FFEE42u);
    EXPECT_EQ(printed.find("Debugger token:"), std::string::npos) << printed;
}

TEST_F(DebuggerLink, AWrongTokenIsRefusedLikeAWrongLogin)
{
    StartServer();
    // Replaces the token picked at the start. The two values differ only in their last digit, so a
    // comparison that ignored the low byte would let the login through.
    Debugger_SetToken(0x12345678);
    ConsoleCapture console;
    auto client = LogIn(0x12345679);
    ASSERT_TRUE(TickUntil([] { return Debugger_Server()->clientCount == 0; }));
    std::string printed = console.Take();
    EXPECT_NE(printed.find("ERROR: login failed\n"), std::string::npos) << printed;
    EXPECT_FALSE(Debugger_IsConnected());
    EXPECT_EQ(ReadSome(*client, 1), "") << "the connection is closed";
}

TEST_F(DebuggerLink, ALoggedInDebuggerIsAnsweredAndItsLeavingResumesTheGame)
{
    StartServer();
    Debugger_SetToken(0xABCD);
    ConsoleCapture console;
    auto client = LogIn(0xABCD);
    ASSERT_TRUE(TickUntil([] { return Debugger_IsConnected(); }));
    // Takes the login's reply off the socket; otherwise the 16 bytes read later would begin with
    // it instead of the answer's header.
    EXPECT_EQ(ReadSome(*client, kReplySize).size(), kReplySize);
    // The shell's pick: an instance under a new press of the left button.
    Debugger_Services().pickInstanceUnderMouse = [](int32_t* mouseInstance) { *mouseInstance = 100005; };
    Packet pause(DebugCommand_Pause);
    client->Write(pause.Bytes().data(), uint32_t(pause.Bytes().size()));
    // Pause sends no reply, so its effect is awaited through the flag. Only then is the mouse
    // command sent, which proves that packets are still served while the game is paused.
    ASSERT_TRUE(TickUntil([] { return DebuggerPaused; }));
    Packet mouse(DebugCommand_MouseInstance);
    client->Write(mouse.Bytes().data(), uint32_t(mouse.Bytes().size()));
    TickUntil([&] { return client->BytesAvailable() >= 16; });
    std::string answer = ReadSome(*client, 16);
    ASSERT_EQ(answer.size(), 16u);
    std::vector<uint8_t> bytes(answer.begin(), answer.end());
    EXPECT_EQ(WordAt(bytes, 0), kDebuggerMagic);
    EXPECT_EQ(WordAt(bytes, 4), 16u);
    EXPECT_EQ(WordAt(bytes, 8), 15u);
    EXPECT_EQ(WordAt(bytes, 12), 100005u) << "picked while paused";
    // Empties whatever was gathered so far, so the comparison sees one line only. The same is done
    // after the disconnect, where the next line must no longer be gathered at all.
    DebugOutputTake();
    DebugConsolePrintf("a line for the debugger\n");
    EXPECT_EQ(DebugOutputTake(), "a line for the debugger\n");
    client->Close();
    ASSERT_TRUE(TickUntil([] { return !Debugger_IsConnected(); }));
    DebugOutputTake();
    DebugConsolePrintf("a line after it left\n");
    EXPECT_EQ(DebugOutputTake(), "");
    EXPECT_FALSE(DebuggerPaused);
    std::string printed = console.Take();
    EXPECT_NE(printed.find("Debugger connected\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Debugger disconnected\n"), std::string::npos) << printed;
}

// The debugger waits for a packet's reply, so nothing its command runs holds the game or serves
// the link again: the break loop answers 0 at once without a look at the link or the window, no
// dialog thread starts, and the packet after it is served after it, each reply whole and in order.
TEST_F(DebuggerLink, APacketsCommandNeitherHoldsTheGameNorServesTheLinkAgain)
{
    StartServer();
    Debugger_SetToken(0xABCD);
    ConsoleCapture console;
    auto client = LogIn(0xABCD);
    ASSERT_TRUE(TickUntil([] { return Debugger_IsConnected(); }));
    ASSERT_EQ(ReadSome(*client, kReplySize).size(), kReplySize);
    // Static for the lambdas without captures, and set to zero again below because statics keep
    // their values when the test is repeated in one process.
    static int depth = 0, deepest = 0, dialogStarts = 0, pumps = 0;
    static int32_t held = -1;
    depth = deepest = dialogStarts = pumps = 0;
    // Pausing the profiler is the visible trace of a dialog thread being started, so these calls
    // are counted in its place.
    Debugger_Services().setProfilerPaused = [](bool paused) { dialogStarts += paused ? 1 : 0; };
    // A break loop that did run would end after its first round: the application is quitting.
    Debugger_Services().pumpMessages = [] {
        ++pumps;
        return true;
    };
    Debugger_Services().command = [](uint32_t command, DebugPacketReader&, DebugReply& out) {
        // Depth rises on entry and falls on exit, so deepest stays at 1 unless a second packet is
        // served while the first is still running, which would make it 2.
        deepest = std::max(deepest, ++depth);
        if (command == 7) {
            held = Debugger_BreakLoop();
            Debugger_StartDialogThread();
        }
        out.U32(command * 2);
        --depth;
    };
    // Both packets are written before the link ticks again, so the second can already be waiting
    // while command 7 calls the break loop; that is when serving the link again would show.
    for (const uint32_t command : {7u, 8u}) {
        Packet packet(command);
        client->Write(packet.Bytes().data(), uint32_t(packet.Bytes().size()));
    }
    ASSERT_TRUE(TickUntil([&] { return client->BytesAvailable() >= 32; }));
    const std::string answer = ReadSome(*client, 32);
    ASSERT_EQ(answer.size(), 32u);
    const std::vector<uint8_t> bytes(answer.begin(), answer.end());
    // Two replies of 16 bytes lie back to back: command 7 with 14 at offset 0 and command 8 with
    // 16 at offset 16. A nested reply would break this order.
    for (const uint32_t at : {0u, 16u}) {
        const uint32_t command = at == 0 ? 7 : 8;
        EXPECT_EQ(WordAt(bytes, at), kDebuggerMagic) << command;
        EXPECT_EQ(WordAt(bytes, at + 4), 16u) << command;
        EXPECT_EQ(WordAt(bytes, at + 8), command);
        EXPECT_EQ(WordAt(bytes, at + 12), command * 2);
    }
    EXPECT_EQ(held, 0);
    EXPECT_EQ(pumps, 0) << "no round of the break loop";
    EXPECT_EQ(deepest, 1) << "no packet served inside another";
    EXPECT_EQ(dialogStarts, 0);
    EXPECT_FALSE(DebuggerPaused);
}

TEST_F(DebuggerLink, TheWaitForTheDebuggerEndsOnceItSetsBreakpoints)
{
    static int firstRooms = 0;
    firstRooms = 0;
    Debugger_Services().waitEnded = [] { ++firstRooms; };
    Debugger_Request().wait = true;
    StartServer();
    EXPECT_TRUE(DebuggerWaiting);
    // Set by hand to show that the end of the wait also lifts a pause, while a plain tick leaves
    // both flags alone.
    DebuggerPaused = true;
    Debugger_Tick();
    EXPECT_TRUE(DebuggerWaiting);
    EXPECT_EQ(firstRooms, 0);
    // A count of 0 is enough: the arrival of the breakpoints packet ends the wait, not a
    // breakpoint in it. The packet only marks this; the next tick clears the flags and calls
    // waitEnded, and the tick after that does not call it again.
    Run(Packet(DebugCommand_Breakpoints).U32(0));
    Debugger_Tick();
    EXPECT_FALSE(DebuggerWaiting);
    EXPECT_FALSE(DebuggerPaused);
    EXPECT_EQ(firstRooms, 1);
    Debugger_Tick();
    EXPECT_EQ(firstRooms, 1);
}

TEST_F(DebuggerLink, ThePingAnnouncesTheRunnerUntilADebuggerLogsIn)
{
    kwSocket listener(eSocketType_udp);
    listener.Open();
    // Port 0 gets a free port for the test's own receiver, which is then handed to the link as its
    // ping port, so no fixed port has to be free.
    ASSERT_EQ(listener.Bind(0), 0);
    uint8_t address[4];
    uint16_t port = 0;
    ASSERT_TRUE(NetSocket_LocalIPv4(int(listener.handle), address, &port));
    Debugger_Request().ping = true;
    Debugger_Request().pingPort = port;
    StartServer();
    Debugger_SetToken(7);
    ConsoleCapture console;
    Debugger_Tick();
    ASSERT_NE(NetSocket_Wait(int(listener.handle), NetWait_Read, -1, kLinkRounds * kLinkRoundWaitMs), 0u);
    uint8_t datagram[64];
    char from[64];
    uint32_t fromPort = 0;
    int64_t got = listener.ReadFrom(datagram, sizeof datagram, from, &fromPort);
    // The datagram is the framed header followed by the 8 characters of "VLS:Ping", without a
    // terminating zero.
    ASSERT_EQ(got, int64_t(kFramedHeaderSize + 8));
    EXPECT_EQ(LittleEndian_Read<uint32_t>(datagram), kFramedMagic);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(datagram) + kFramedHeaderSize, 8), "VLS:Ping");
    auto client = LogIn(7);
    ASSERT_TRUE(TickUntil([] { return Debugger_IsConnected(); }));
    std::string printed = console.Take();
    EXPECT_NE(printed.find("PingIP 127.0.0.1 Port:" + std::to_string(port) + "\n"), std::string::npos) << printed;
    // The ping's socket is given up once a debugger has logged in, and this line is the evidence.
    EXPECT_NE(printed.find("DebuggerDestroyIPSocket "), std::string::npos) << printed;
}

TEST_F(DebuggerLink, UnknownCommandsPrintOnlyTheirLine)
{
    // The fixture's command service would answer any number it is given, so the empty reply shows
    // that these two are not passed on to it.
    for (uint32_t command : {5u, 22u}) {
        ConsoleCapture console;
        EXPECT_TRUE(Run(Packet(command)).empty());
        EXPECT_EQ(console.Take(), "ProcessDebugPacket called with unknown command " + std::to_string(command) + "\n");
    }
}

TEST_F(DebuggerLink, ABatchAnswersItsCommandsInOrderInOneReply)
{
    // The reply is eight words: magic, size 32, command 19, count 2, then 15 with its answer and 7
    // with its answer. With no pick service the mouse answer is 0xFFFFFFFF; command 7 takes 99 as
    // its argument and answers 14.
    std::vector<uint8_t> reply = Run(Packet(DebugCommand_Batch).U32(2).U32(15).U32(7).U32(99));
    ASSERT_EQ(reply.size(), 32u);
    EXPECT_EQ(WordAt(reply, 4), 32u);
    EXPECT_EQ(WordAt(reply, 8), 19u);
    EXPECT_EQ(WordAt(reply, 12), 2u);
    EXPECT_EQ(WordAt(reply, 16), 15u);
    EXPECT_EQ(WordAt(reply, 20), 0xFFFFFFFFu);
    EXPECT_EQ(WordAt(reply, 24), 7u);
    EXPECT_EQ(WordAt(reply, 28), 14u);
    ASSERT_EQ(Served().size(), 1u);
    EXPECT_EQ(Served()[0].second, std::string("\x63\0\0\0", 4));
}

TEST_F(DebuggerLink, ABatchIsBoundedByItsPacketAndCannotNestABatch)
{
    // The reply's count is what was really answered, not what was asked. A count of 0xFFFFFFFF
    // over two commands gives 2. In the nested case 15 is answered, then 19 ends the batch, so the
    // 15 behind it is not reached and the count is 1. Command 3 in first place ends it with 0.
    struct Case {
        const char* name;
        Packet packet;
        uint32_t answered;
    };
    const Case cases[] = {
        {"a count past the packet", Packet(DebugCommand_Batch).U32(0xFFFFFFFF).U32(15).U32(15), 2},
        {"no count", Packet(DebugCommand_Batch), 0},
        {"a nested batch", Packet(DebugCommand_Batch).U32(3).U32(15).U32(19).U32(1).U32(15), 1},
        {"a command that is no read", Packet(DebugCommand_Batch).U32(2).U32(3).U32(15), 0},
    };
    for (const Case& entry : cases) {
        ConsoleCapture console;
        std::vector<uint8_t> reply = Run(entry.packet);
        console.Take();
        EXPECT_EQ(WordAt(reply, 12), entry.answered) << entry.name;
        // Even a batch that stopped early must carry its true length, or the debugger would lose
        // its place in the stream.
        EXPECT_EQ(WordAt(reply, 4), reply.size()) << entry.name;
        EXPECT_FALSE(DebuggerPaused) << entry.name;
    }
}

TEST_F(DebuggerLink, ReadCommandsGoToTheServiceAndTheSideFileReplyHasNoCommandWord)
{
    std::vector<uint8_t> status = Run(Packet(1).U32(7).U32(0));
    ASSERT_EQ(status.size(), 16u);
    EXPECT_EQ(WordAt(status, 8), 1u);
    EXPECT_EQ(WordAt(status, 12), 2u);
    // The service's answer follows the size word directly, so the reply is 12 bytes rather than
    // 16. The 42 at offset 8 is the fixture's doubled command number, here 21.
    std::vector<uint8_t> side = Run(Packet(DebugCommand_SideFile));
    ASSERT_EQ(side.size(), 12u);
    EXPECT_EQ(WordAt(side, 4), 12u);
    EXPECT_EQ(WordAt(side, 8), 42u);
}

TEST_F(DebuggerLink, BreakpointsAreReadWithinThePacket)
{
    std::string condition = "cond";
    // An entry is an 8-byte address, a word saying set or clear, the condition's length and then
    // its bytes without a terminator. The second entry has length 0 and so no condition bytes.
    Packet whole = Packet(DebugCommand_Breakpoints).U32(2);
    whole.U64(0x1000).U32(1).U32(uint32_t(condition.size())).Raw(condition.data(), condition.size());
    whole.U64(0x2000).U32(0).U32(0);
    EXPECT_TRUE(Run(whole).empty());
    ASSERT_EQ(Breakpoints().size(), 2u);
    EXPECT_EQ(Breakpoints()[0].address, 0x1000u);
    EXPECT_TRUE(Breakpoints()[0].set);
    EXPECT_EQ(Breakpoints()[0].condition, "cond");
    EXPECT_FALSE(Breakpoints()[1].set);

    // An entry reaches the service only when it is complete. The oversized count still delivers
    // the one whole entry; a length of 100 with no bytes behind it, or an entry without its length
    // word, delivers nothing.
    struct Case {
        const char* name;
        Packet packet;
        size_t taken;
    };
    const Case cases[] = {
        {"a count past the packet", Packet(DebugCommand_Breakpoints).U32(0xFFFFFFFF).U64(0x10).U32(1).U32(0), 1},
        {"a condition longer than the packet", Packet(DebugCommand_Breakpoints).U32(1).U64(0x10).U32(1).U32(100), 0},
        {"an entry cut short", Packet(DebugCommand_Breakpoints).U32(1).U64(0x10).U32(1), 0},
        {"no count", Packet(DebugCommand_Breakpoints), 0},
    };
    for (const Case& entry : cases) {
        Breakpoints().clear();
        Run(entry.packet);
        EXPECT_EQ(Breakpoints().size(), entry.taken) << entry.name;
    }
}

TEST_F(DebuggerLink, PauseResumeAndAStepWithNoScriptRunning)
{
    Run(Packet(DebugCommand_Pause));
    EXPECT_TRUE(DebuggerPaused);
    Run(Packet(DebugCommand_Resume));
    EXPECT_FALSE(DebuggerPaused);
    Run(Packet(DebugCommand_Pause));
    // A step also lifts the pause. With no stepPosition service there is no script to measure
    // from, so the mode is kept while the line is -1, the code null and the depth 0.
    Run(Packet(DebugCommand_Step).U32(1));
    EXPECT_FALSE(DebuggerPaused);
    EXPECT_EQ(Debugger_Step().mode, 1);
    EXPECT_EQ(Debugger_Step().line, -1);
    EXPECT_EQ(Debugger_Step().code, nullptr);
    EXPECT_EQ(Debugger_Step().depth, 0);
}

TEST_F(DebuggerLink, AStepTakesTheRunningScriptsPosition)
{
    // Only the variable's address matters: it stands in for the running script's code and must
    // come back unchanged.
    static int code;
    Debugger_Services().stepPosition = [](int32_t* line, const void** source, int32_t* depth) {
        *line = 12;
        *source = &code;
        *depth = 3;
        return true;
    };
    Run(Packet(DebugCommand_Step).U32(2));
    EXPECT_EQ(Debugger_Step().mode, 2);
    EXPECT_EQ(Debugger_Step().line, 12);
    EXPECT_EQ(Debugger_Step().code, &code);
    EXPECT_EQ(Debugger_Step().depth, 3);
}

TEST_F(DebuggerLink, QuitAsksTheGameToEnd)
{
    static bool quit = false;
    Debugger_Services().quitGame = [] { quit = true; };
    ConsoleCapture console;
    Run(Packet(DebugCommand_Quit));
    EXPECT_EQ(console.Take(), "Got Debugger quit command\n");
    EXPECT_TRUE(Debugger_KillRequested());
    EXPECT_TRUE(quit);
}

TEST_F(DebuggerLink, TheMessageQueueFlagsItsOverflowAndCutsLongTexts)
{
    // The fixture does not reset the queue or its flag, so the test does so itself before and
    // after.
    DebugMessages.clear();
    DebugMessagesOverflowed = false;
    // Exactly 4096 messages fit without raising the flag. The next one is dropped, leaving the
    // size at 4096, and raises it.
    for (int i = 0; i < 4096; ++i) DebugQueueMessage(1, "message %d", i);
    EXPECT_FALSE(DebugMessagesOverflowed);
    DebugQueueMessage(1, "one too many");
    EXPECT_TRUE(DebugMessagesOverflowed);
    EXPECT_EQ(DebugMessages.size(), 4096u);
    // The queue is full at this point and would refuse the long text. Emptied, it accepts it and
    // keeps 511 of the 600 characters.
    DebugMessages.clear();
    DebugMessagesOverflowed = false;
    DebugQueueMessage(1, "%s", std::string(600, 'x').c_str());
    EXPECT_EQ(DebugMessages.back().text.size(), 511u);
    DebugMessages.clear();
}

TEST_F(DebuggerLink, TheOutputTextDropsATextThatWouldPassItsLimit)
{
    DebugOutputTake();
    // 32760 + 7 = 32767 is too long, so that text is dropped whole rather than cut; 32760 + 6 =
    // 32766 still fits. A dropped text does not stop a shorter one after it.
    std::string nearly(32760, 'a');
    DebugOutputAppend(nearly.c_str());
    DebugOutputAppend("1234567");
    DebugOutputAppend("123456");
    EXPECT_EQ(DebugOutputTake(), nearly + "123456");
    EXPECT_EQ(DebugOutputTake(), "");
}

}  // namespace
