/*
 * Exercises a single socket object against real loopback peers: connecting, queued sending,
 * datagrams, binding, and the client's side of the login handshake. Stream tests share a pattern
 * in which Listener opens a server on a free port, the client connects, and AcceptOne wraps the
 * accepted handle. Both ends live on one thread, so a test must push out queued bytes and wait on
 * a socket before it reads. Settings shared by all sockets sit behind Sockets() and have to be
 * restored by the tests that change them.
 */
#include "net/sockets/kw_socket.h"

#include "net/sockets/framed_packets.h"
#include "net/sockets/local_port.h"

#include "platform/net/net_socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWaitMs = 3000;  // every wait is on a socket, and this long only when the test fails

// Sockets() gives access to state shared by every test. The copy is made on construction, so this
// must be declared before a setting is changed, and the destructor puts the old values back even
// when an ASSERT leaves the test early.
struct ModuleSettings {
    SocketModule saved = Sockets();
    ~ModuleSettings() { Sockets() = saved; }
};

std::unique_ptr<kwSocket> Listener()
{
    auto server = std::make_unique<kwSocket>(eSocketType_tcp);
    EXPECT_EQ(server->Open(), 0);
    // Port 0 asks the system for a free port; tests find out which one with LocalPort.
    EXPECT_EQ(server->Bind(0), 0);
    EXPECT_EQ(server->Listen(8), 0);
    return server;
}

std::unique_ptr<kwSocket> AcceptOne(kwSocket& server)
{
    // Waits until a connection is ready, so the Accept below does not run against an empty
    // backlog.
    EXPECT_NE(NetSocket_Wait(int(server.handle), NetWait_Read, -1, kWaitMs) & NetWait_Read, 0u);
    int64_t accepted = server.Accept();
    EXPECT_NE(accepted, kwSocket::kNoHandle);
    return std::make_unique<kwSocket>(accepted, eSocketType_tcp, true);
}

// Reads until `length` bytes came or the peer closed, waiting on the socket between reads.
std::vector<uint8_t> ReadAll(kwSocket& socket, size_t length, kwSocket* writer = nullptr)
{
    std::vector<uint8_t> got;
    std::vector<uint8_t> block(65536);
    while (got.size() < length) {
        // With a writer given, its queued bytes are pushed on before each wait. Nothing else does
        // so on this thread, and a reader waiting for bytes still queued in the writer would time
        // out.
        if (writer != nullptr && !writer->FlushOutgoing()) break;
        if (NetSocket_Wait(int(socket.handle), NetWait_Read, -1, kWaitMs) == 0) break;
        int64_t n = socket.Read(block.data(), uint32_t(block.size()));
        if (n <= 0) break;
        // Takes whatever the read returned, so the result can be longer than asked for; callers
        // check the size to catch surplus bytes.
        got.insert(got.end(), block.begin(), block.begin() + n);
    }
    return got;
}


TEST(KwSocket, SynchronousConnectToLocalhostExchangesBytesBothWays)
{
    auto server = Listener();
    kwSocket client(eSocketType_tcp);
    ASSERT_EQ(client.RawConnect("localhost", LocalPort(*server)), 0);
    // The name was resolved: the socket keeps the numeric address and not "localhost".
    EXPECT_STREQ(client.ip, "127.0.0.1");
    EXPECT_EQ(client.port, LocalPort(*server));
    EXPECT_EQ(Sockets().lastError, 0);

    auto accepted = AcceptOne(*server);
    EXPECT_EQ(accepted->receiveBuffer.size(), 4096u);
    // Returns the peer's port and also fills in ip and otherPort, so the checks of those fields
    // must come after it.
    EXPECT_EQ(accepted->GetPeerAddress(), LocalPort(client));
    EXPECT_STREQ(accepted->ip, "127.0.0.1");
    EXPECT_EQ(accepted->otherPort, LocalPort(client));

    EXPECT_EQ(client.Write("hello", 5), 5);
    EXPECT_EQ(ReadAll(*accepted, 5), std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(accepted->Write("back", 4), 4);
    ASSERT_NE(NetSocket_Wait(int(client.handle), NetWait_Read, -1, kWaitMs), 0u);
    EXPECT_EQ(client.BytesAvailable(), 4u);
}

TEST(KwSocket, SynchronousConnectToAClosedPortFailsAndCloses)
{
    // A bound socket that does not listen holds the port, so nothing else can answer on it.
    kwSocket holder(eSocketType_tcp);
    ASSERT_EQ(holder.Open(), 0);
    ASSERT_EQ(holder.Bind(0), 0);
    kwSocket client(eSocketType_tcp);
    testing::internal::CaptureStdout();
    EXPECT_EQ(client.RawConnect("127.0.0.1", LocalPort(holder)), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Socket error connecting\n");
    // A failed synchronous connect gives up its handle, so the same object has none left to wait
    // on or to close.
    EXPECT_EQ(client.handle, kwSocket::kNoHandle);
    EXPECT_EQ(Sockets().lastError, -1);
}

TEST(KwSocket, NonBlockingConnectReportsItsOutcomeThroughPollConnect)
{
    ModuleSettings settings;
    Sockets().asyncConnect = true;
    auto server = Listener();
    kwSocket holder(eSocketType_tcp);
    ASSERT_EQ(holder.Open(), 0);
    ASSERT_EQ(holder.Bind(0), 0);

    struct Case {
        uint16_t port;
        int32_t outcome;
    } cases[] = {{LocalPort(*server), 1}, {LocalPort(holder), -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        kwSocket client(eSocketType_tcp);
        // Returns 0 for both ports, the refused one included: in this mode the result just says
        // that the attempt has begun.
        ASSERT_EQ(client.RawConnect("127.0.0.1", c.port), 0);
        EXPECT_TRUE(client.connecting);
        // A socket becomes writable when its connect ends, whether it succeeded or failed, so the
        // same wait serves both cases and PollConnect tells them apart.
        ASSERT_NE(NetSocket_Wait(int(client.handle), NetWait_Write, -1, kWaitMs), 0u);
        EXPECT_EQ(client.PollConnect(), c.outcome);
    }
}

TEST(KwSocket, ASendTheKernelCannotTakeIsQueuedAndArrivesWholeInOrder)
{
    auto server = Listener();
    kwSocket client(eSocketType_tcp);
    ASSERT_EQ(client.RawConnect("127.0.0.1", LocalPort(*server)), 0);
    auto accepted = AcceptOne(*server);

    std::vector<uint8_t> payload(16u << 20);
    // The second term changes the pattern every 4096 bytes. i * 7 alone repeats every 256 bytes,
    // so a lost or swapped block would go unnoticed: byte 0 is 0 and byte 4096 is 1.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i * 7 + (i >> 12));
    // The full size is returned although part of it is merely queued; a caller learns that from
    // OutgoingQueued and not from the result.
    EXPECT_EQ(client.Write(payload.data(), uint32_t(payload.size())), int64_t(payload.size()));
    EXPECT_GT(client.OutgoingQueued(), 0u);
    // Sent while older bytes are still queued, so it has to line up behind them; going straight to
    // the kernel would put it in the middle of the payload.
    EXPECT_EQ(client.Write("!", 1), 1);

    // Passes the client as writer, since reading has to alternate with flushing for 16 MiB to get
    // through.
    std::vector<uint8_t> got = ReadAll(*accepted, payload.size() + 1, &client);
    ASSERT_EQ(got.size(), payload.size() + 1);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), got.begin()));
    EXPECT_EQ(got.back(), '!');
    EXPECT_EQ(client.OutgoingQueued(), 0u);
}

TEST(KwSocket, ASendBeyondTheQueueLimitIsRefusedWhole)
{
    auto server = Listener();
    kwSocket client(eSocketType_tcp);
    client.id = 3;
    ASSERT_EQ(client.RawConnect("127.0.0.1", LocalPort(*server)), 0);
    // One byte above the limit. The send is refused as a whole and leaves nothing queued, so the
    // stream is not left with the front part of a message.
    std::vector<uint8_t> tooLarge(kSocketOutgoingLimit + 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(client.Write(tooLarge.data(), uint32_t(tooLarge.size())), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Socket(3): outgoing queue full, send refused\n");
    EXPECT_EQ(client.OutgoingQueued(), 0u);
}

TEST(KwSocket, ClosingAfterASendStillDeliversTheBytes)
{
    auto server = Listener();
    auto client = std::make_unique<kwSocket>(eSocketType_tcp);
    ASSERT_EQ(client->RawConnect("127.0.0.1", LocalPort(*server)), 0);
    auto accepted = AcceptOne(*server);
    EXPECT_EQ(client->Write("last words", 10), 10);
    // Destroying the socket closes it while the peer has read nothing yet.
    client.reset();
    // Asks for 100 so that reading continues to the close; exactly 10 bytes shows that nothing was
    // lost or added.
    EXPECT_EQ(ReadAll(*accepted, 100).size(), 10u);
}

TEST(KwSocket, DatagramsCarryTheirSenderAndAnEmptyOneStallsNothing)
{
    kwSocket receiver(eSocketType_udp);
    kwSocket sender(eSocketType_udp);
    ASSERT_EQ(receiver.Open(), 0);
    ASSERT_EQ(receiver.Bind(0), 0);
    ASSERT_EQ(sender.Open(), 0);
    ASSERT_EQ(sender.Bind(0), 0);

    EXPECT_EQ(sender.WriteTo("localhost", LocalPort(receiver), "", 0), 0);
    EXPECT_EQ(sender.WriteTo("127.0.0.1", LocalPort(receiver), "ping", 4), 0);

    char block[64];
    char ip[64] = {};
    uint32_t from = 0;
    ASSERT_NE(NetSocket_Wait(int(receiver.handle), NetWait_Read, -1, kWaitMs), 0u);
    // Here 0 is a datagram without content, not a closed connection. With no datagram waiting the
    // result is -1 and an error is set, as the last read shows, and a receive loop has to tell the
    // two apart.
    EXPECT_EQ(receiver.ReadFrom(block, sizeof block, ip, &from), 0);
    ASSERT_NE(NetSocket_Wait(int(receiver.handle), NetWait_Read, -1, kWaitMs), 0u);
    ASSERT_EQ(receiver.ReadFrom(block, sizeof block, ip, &from), 4);
    EXPECT_EQ(std::string(block, 4), "ping");
    EXPECT_STREQ(ip, "127.0.0.1");
    // The last argument receives the sender's port; its address goes to ip as text.
    EXPECT_EQ(from, LocalPort(sender));
    EXPECT_EQ(receiver.ReadFrom(block, sizeof block, ip, &from), -1);
    EXPECT_EQ(NetError_Last(), 10035);
}

TEST(KwSocket, BroadcastGoesToTheLayersBroadcastTarget)
{
    ModuleSettings settings;
    // Pointing the target at loopback lets the receiver get the datagram without a broadcast on a
    // real network.
    Sockets().broadcastTarget = "127.0.0.1";
    kwSocket receiver(eSocketType_udp);
    ASSERT_EQ(receiver.Open(), 0);
    ASSERT_EQ(receiver.Bind(0), 0);
    kwSocket sender(eSocketType_udp);
    ASSERT_EQ(sender.Open(), 0);
    EXPECT_EQ(sender.Broadcast(LocalPort(receiver), "all", 3), 0);
    EXPECT_NE(sender.broadcastHandle, kwSocket::kNoHandle);
    char block[16];
    char ip[64];
    uint32_t from = 0;
    ASSERT_NE(NetSocket_Wait(int(receiver.handle), NetWait_Read, -1, kWaitMs), 0u);
    EXPECT_EQ(receiver.ReadFrom(block, sizeof block, ip, &from), 3);
}

TEST(KwSocket, OnlyStreamSocketsRetryABindWithReuse)
{
    auto server = Listener();
    kwSocket udpHolder(eSocketType_udp);
    ASSERT_EQ(udpHolder.Open(), 0);
    // TCP and UDP have separate port spaces, so the listener and this socket can hold the same
    // number, and one port serves both cases below.
    ASSERT_EQ(udpHolder.Bind(LocalPort(*server)), 0);

    char inUse[64];
    // Has no line end, because the table completes it in two ways: a bare line end for the first
    // attempt, and " even with SO_REUSEADDR" for the retry that only the stream socket makes.
    std::snprintf(inUse, sizeof inUse, "Error (0x%8x): Can't bind port", unsigned(NetError_FromErrno(EADDRINUSE, false)));
    struct Case {
        uint32_t type;
        std::string printed;
    } cases[] = {
        {eSocketType_tcp, std::string(inUse) + "\nSetting SO_REUSEADDR and retrying..." + inUse + " even with SO_REUSEADDR\n"},
        {eSocketType_udp, std::string(inUse) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        kwSocket second(c.type);
        ASSERT_EQ(second.Open(), 0);
        testing::internal::CaptureStdout();
        EXPECT_NE(second.Bind(LocalPort(*server)), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

TEST(KwSocket, BindingEveryAddressMakesAServerReachableOnAnotherLocalAddress)
{
    ModuleSettings settings;
    for (bool everyAddress : {false, true}) {
        SCOPED_TRACE(everyAddress);
        // Must be set before Listener is called, so that it is in force when the server binds.
        Sockets().bindAllAddresses = everyAddress;
        auto server = Listener();
        kwSocket client(eSocketType_tcp);
        testing::internal::CaptureStdout();
        int32_t result = client.RawConnect("127.0.0.2", LocalPort(*server));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, everyAddress ? 0 : -1);
    }
}

TEST(KwSocket, TimeoutsAreStoredAndOnlyKnownTypesOpen)
{
    kwSocket stream(eSocketType_tcp);
    EXPECT_EQ(stream.receiveTimeout, 120u);
    EXPECT_EQ(stream.sendTimeout, 120u);
    ASSERT_EQ(stream.Open(), 0);
    EXPECT_EQ(stream.SetTimeouts(1500, 250), 0);
    EXPECT_EQ(stream.receiveTimeout, 1500u);
    EXPECT_EQ(stream.sendTimeout, 250u);
    EXPECT_EQ(stream.SetHardClose(), 0);

    for (uint32_t type : {2u, 3u, 4u, 5u}) {
        // Creating a socket of such a type works; it is Open that refuses, and it leaves no handle
        // behind.
        kwSocket other(type);
        EXPECT_EQ(other.Open(), -1) << type;
        EXPECT_EQ(other.handle, kwSocket::kNoHandle);
    }
}

}  // namespace

namespace {

// Members are built in this order, so the server is already listening when the constructor body
// connects. The accepted end plays the server by hand, with the tests writing its messages
// themselves.
struct HandshakePair {
    std::unique_ptr<kwSocket> server = Listener();
    kwSocket client{eSocketType_tcp};
    std::unique_ptr<kwSocket> accepted;

    HandshakePair()
    {
        client.id = 7;
        EXPECT_EQ(client.RawConnect("127.0.0.1", LocalPort(*server)), 0);
        accepted = AcceptOne(*server);
        // Without this flag ProcessVLSHandshake returns 2 immediately and exchanges nothing.
        client.handshakeRequired = true;
    }
    // Steps the client once its socket has something to read.
    int32_t StepWhenReadable()
    {
        EXPECT_NE(NetSocket_Wait(int(client.handle), NetWait_Read, -1, kWaitMs), 0u);
        return client.ProcessVLSHandshake();
    }
};

TEST(KwSocketHandshake, ClientGreetsLogsInAndCompletes)
{
    HandshakePair pair;
    testing::internal::CaptureStdout();
    // The first step announces the start. A step that finds nothing to read returns 1 again and
    // waits for nothing, so it can be repeated freely.
    EXPECT_EQ(pair.client.ProcessVLSHandshake(), 1);
    EXPECT_EQ(pair.client.ProcessVLSHandshake(), 1);  // nothing has arrived yet
    EXPECT_EQ(pair.accepted->Write(kHandshakeGreeting, kHandshakeGreetingSize), int64_t(kHandshakeGreetingSize));
    EXPECT_EQ(pair.StepWhenReadable(), 1);
    // One step consumed the greeting and also sent the login, which the accepted end can now read.
    EXPECT_EQ(pair.client.handshakeState, 3);

    uint8_t login[kLoginSize];
    ASSERT_NE(NetSocket_Wait(int(pair.accepted->handle), NetWait_Read, -1, kWaitMs), 0u);
    ASSERT_EQ(pair.accepted->ReadExact(login, sizeof login), 1);
    EXPECT_TRUE(Login_Matches(login, sizeof login));
    uint8_t reply[kReplySize];
    Reply_Write(reply);
    EXPECT_EQ(pair.accepted->Write(reply, sizeof reply), int64_t(sizeof reply));
    EXPECT_EQ(pair.StepWhenReadable(), 2);
    std::string printed = testing::internal::GetCapturedStdout();
    // The first line contains a time and cannot be compared exactly. It is cut off here and its
    // fixed beginning is checked on its own below.
    EXPECT_EQ(printed.substr(printed.find('\n') + 1),
              "Socket(7): Handshake step 1 completed.\n"
              "ProcessVLSHandshakeData2 returning true 7\n"
              "Socket(7): Handshake completed.\n");
    EXPECT_EQ(printed.rfind("Starting VLS handshake for socket(7) at t=", 0), 0u);
}

TEST(KwSocketHandshake, WrongGreetingOrReplyFails)
{
    {
        HandshakePair pair;
        testing::internal::CaptureStdout();
        pair.client.ProcessVLSHandshake();
        // The text has 17 characters, and its terminating zero makes up the 18 bytes of a
        // greeting. The length is right and the contents must cause the failure.
        EXPECT_EQ(pair.accepted->Write("VL:Studio-Connecx", kHandshakeGreetingSize), int64_t(kHandshakeGreetingSize));
        EXPECT_EQ(pair.StepWhenReadable(), 0);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("Socket(7): Handshake step 1 failed (format mismatch).\n"), std::string::npos);
    }
    {
        HandshakePair pair;
        testing::internal::CaptureStdout();
        pair.client.ProcessVLSHandshake();
        pair.accepted->Write(kHandshakeGreeting, kHandshakeGreetingSize);
        EXPECT_EQ(pair.StepWhenReadable(), 1);
        // The words are 1, 2 and 12, low byte first. The size is the correct one, so the two
        // leading words cause the mismatch, and the message prints all three.
        const uint8_t wrong[kReplySize] = {1, 0, 0, 0, 2, 0, 0, 0, 12, 0, 0, 0};
        pair.accepted->Write(wrong, sizeof wrong);
        EXPECT_EQ(pair.StepWhenReadable(), 0);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("ProcessVLSHandshakeData2 failed SIG1 1 SIG2 2 Size 12\n"
                               "Socket(7): Handshake step 2 failed (format mismatch).\n"),
                  std::string::npos);
    }
}

TEST(KwSocketHandshake, WithoutTheFlagThereIsNothingToDo)
{
    kwSocket socket(eSocketType_tcp);
    socket.id = 2;
    testing::internal::CaptureStdout();
    // Returns the same 2 as a completed handshake, so a caller looping until the end stops here
    // too.
    EXPECT_EQ(socket.ProcessVLSHandshake(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ProcessVLSHandshake shouldn't happen 2\n");
}

}  // namespace
