// Servers on 127.0.0.1 with clients in the same test: the handshake from both ends, raw and framed
// servers' events, the client limit and its farewell, the WebSocket upgrade and the frames of an
// upgraded client, and datagram servers. Every wait is on a socket and bounded.
#include "net/sockets/kw_server.h"

#include "net/sockets/framed_packets.h"
#include "net/console_capture.h"
#include "net/sockets/kw_socket.h"
#include "net/sockets/socket_table.h"
#include "net/websocket/websocket_frame.h"
#include "net/websocket/websocket_upgrade.h"
#include "platform/net/net_socket.h"
#include "net/sockets/network_event_log.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Together with the wait per round this bounds a condition at about 100 * 30 ms = 3 seconds;
// ReadSome uses the same product as its timeout.
constexpr int kRounds = 100;      // polls of a server before a test gives up
constexpr int kRoundWaitMs = 30;  // each waits on the server's sockets at most this long

// A server in a table slot, as the builtins make them; the slots are freed after each test.
class Servers : public ::testing::Test {
protected:
    // Tests index the seen events from 0, so anything left by an earlier test would shift their
    // expectations.
    void SetUp() override
    {
        AsyncEvents_Clear();
        NetworkEventsSeen().clear();
    }
    // Slots are freed inside a capture so that what the teardown prints stays out of the test's
    // output. The events are cleared after that, which also drops any that freeing the slots may
    // raise.
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        FreeAllSocketSlots();
        testing::internal::GetCapturedStdout();
        AsyncEvents_Clear();
        Buffer_FreeAll();
    }

    // Port 0 lets the system pick a free port, so tests read the real one from
    // server->listener->port. The server takes its slot before clients connect: in a test with one
    // server it sits in slot 0 and the first client in slot 1, which is why the expected messages
    // say Client(1) or Socket(1).
    kwServer* StartServer(uint32_t type, bool raw, uint32_t maxClients = kwServer::kMaxClients)
    {
        int32_t slot = AllocSocketSlot();
        auto* server = new kwServer(raw);
        server->SetId(uint32_t(slot));
        testing::internal::CaptureStdout();
        int32_t started = server->Start(type, 0, maxClients, false);
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(started, 0) << printed;
        // From here the slot table can reach the server, and freeing the slot is how it is
        // destroyed. The returned pointer must not be deleted by a test, nor used after
        // FreeSocketIndex.
        SocketSlotAt(slot)->server = server;
        server->SetId(uint32_t(slot));
        return server;
    }

    // Polls the server, waiting on its sockets between polls, until the condition holds.
    static bool PollUntil(kwServer& server, const std::function<bool()>& done)
    {
        // The condition is tested after the poll and before the wait, so one that already holds
        // costs no delay. The server runs on the test's own thread: nothing on its side moves
        // unless this loop, Handshake or a helper built on them polls it.
        for (int round = 0; round < kRounds; ++round) {
            server.Poll();
            TakeNetworkEvents();
            if (done()) return true;
            // The set holds the clients' sockets and not the listener, so a new connection does
            // not cut the wait short; it is picked up by the next round's Poll. With no clients
            // the set is empty and poll simply sleeps for the 30 ms. Entries of the client array
            // may be null or already closed, hence the filter.
            std::vector<pollfd> fds;
            for (kwSocket* client : server.clients)
                if (client != nullptr && client->handle != kwSocket::kNoHandle) fds.push_back({int(client->handle), POLLIN, 0});
            poll(fds.data(), fds.size(), kRoundWaitMs);
        }
        return false;
    }

    // Uses at least and not exactly, so that a surplus event ends the wait at once instead of
    // running it to its limit. A test that cares about the exact number has to assert it
    // separately.
    static bool EventCount(size_t count) { return NetworkEventsSeen().size() >= count; }

    // Reads from a client socket until `length` bytes came or the peer closed.
    static std::string ReadSome(kwSocket& client, size_t length)
    {
        std::string got;
        char block[4096];
        while (got.size() < length) {
            if (NetSocket_Wait(int(client.handle), NetWait_Read, -1, kRounds * kRoundWaitMs) == 0) break;
            // Asks for no more than is still wanted, so later bytes stay in the socket for the
            // next reader. With length 18 and 7 bytes already here it asks for 11.
            int64_t n = client.Read(block, sizeof block < length - got.size() ? sizeof block : uint32_t(length - got.size()));
            // Zero is the peer's close and a negative value an error; either way the bytes read so
            // far are returned. A caller therefore gets a short or empty string, never a failure
            // code.
            if (n <= 0) break;
            got.append(block, size_t(n));
        }
        return got;
    }

    // Reads what the server answers, polling it until that much has come.
    static std::string Answer(kwServer& server, kwSocket& client, size_t length)
    {
        // The wait's result is ignored on purpose: if too little came, ReadSome returns a short
        // string and the caller's comparison fails and shows it. Reading without polling first
        // would only wait for a server that cannot run.
        PollUntil(server, [&] { return client.BytesAvailable() >= length; });
        return ReadSome(client, length);
    }

    // The connect succeeds before the server has polled, because the kernel completes connections
    // to a listening socket by itself. The server learns of the client in a later Poll, so
    // clientCount is still unchanged when this returns.
    static std::unique_ptr<kwSocket> Connect(kwServer& server)
    {
        auto client = std::make_unique<kwSocket>(eSocketType_tcp);
        EXPECT_EQ(client->RawConnect("127.0.0.1", server.listener->port), 0);
        return client;
    }

    // Steps the client's handshake while the server polls.
    static int32_t Handshake(kwServer& server, kwSocket& client)
    {
        // ProcessVLSHandshake does nothing without this flag, so it must be set before the first
        // step.
        client.handshakeRequired = true;
        client.handshakeState = 0;
        // The steps return 1 while under way, 2 when done and 0 on failure. Starting at 1 enters
        // the loop, and a handshake that never finishes comes back as 1 when the rounds run out.
        int32_t step = 1;
        for (int round = 0; round < kRounds && step == 1; ++round) {
            server.Poll();
            step = client.ProcessVLSHandshake();
            if (step == 1) NetSocket_Wait(int(client.handle), NetWait_Read, -1, kRoundWaitMs);
        }
        return step;
    }
};

TEST_F(Servers, FramedServerGreetsLogsInAndReportsConnectDataAndDisconnect)
{
    kwServer* server = StartServer(eSocketType_tcp, false);
    auto client = Connect(*server);
    ConsoleCapture console;
    EXPECT_EQ(Handshake(*server, *client), 2);
    // The client can be done before the server's event has been taken, so the connect is awaited
    // separately.
    ASSERT_TRUE(PollUntil(*server, [] { return EventCount(1); }));
    std::string printed = console.Take();
    EXPECT_NE(printed.find("Client(1) Connected: 127.0.0.1\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Socket(0): Handshake completed.\n"), std::string::npos) << printed;

    // Copied, because the list grows while later polls add events and this record is needed after
    // them.
    const NetworkEventRecord connect = NetworkEventsSeen()[0];
    EXPECT_EQ(connect.type, eNetworkEvent_connect);
    // For a connect the id is the server's and the socket field names the client's slot. Likewise
    // port is the listening port and otherPort the one the system gave the client.
    EXPECT_EQ(connect.id, int(server->id));
    EXPECT_EQ(connect.socket, 1);
    EXPECT_EQ(connect.port, int(server->listener->port));
    EXPECT_EQ(connect.ip, "127.0.0.1");
    uint8_t address[4];
    uint16_t clientPort = 0;
    ASSERT_TRUE(NetSocket_LocalIPv4(int(client->handle), address, &clientPort));
    EXPECT_EQ(connect.otherPort, clientPort);

    // Two packets, the second cut between two sends.
    EXPECT_EQ(client->SendPacket(reinterpret_cast<const uint8_t*>("hello"), 5), 17);
    uint8_t second[kFramedHeaderSize + 3];
    FramedHeader_Write(second, 3);
    std::memcpy(second + kFramedHeaderSize, "abc", 3);
    // Sends 7 of the packet's 15 bytes, which ends inside the 12-byte header. The server must keep
    // them until the other 8 arrive, so the next wait expects just the event for "hello".
    EXPECT_EQ(client->Write(second, 7), 7);
    ASSERT_TRUE(PollUntil(*server, [] { return EventCount(2); }));
    EXPECT_EQ(client->Write(second + 7, sizeof second - 7), int64_t(sizeof second - 7));
    ASSERT_TRUE(PollUntil(*server, [] { return EventCount(3); }));
    // Data events carry the client's slot, 1, as their id, unlike the connect, which carried the
    // server's. The message type is -1 because a plain TCP stream has no text or binary kind.
    for (int i : {1, 2}) {
        EXPECT_EQ(NetworkEventsSeen()[i].type, eNetworkEvent_data);
        EXPECT_EQ(NetworkEventsSeen()[i].id, 1);
        EXPECT_EQ(NetworkEventsSeen()[i].messageType, -1);
    }
    EXPECT_EQ(NetworkEventsSeen()[1].payload, "hello");
    EXPECT_EQ(NetworkEventsSeen()[2].payload, "abc");
    EXPECT_EQ(NetworkEventsSeen()[2].size, 3);

    client->Close();
    // A new capture holds just what is printed from here on, which allows an exact comparison of
    // the whole output.
    ConsoleCapture console2;
    ASSERT_TRUE(PollUntil(*server, [] { return EventCount(4); }));
    EXPECT_EQ(console2.Take(), "Client(1) Disconnected: 127.0.0.1\n");
    const NetworkEventRecord gone = NetworkEventsSeen()[3];
    EXPECT_EQ(gone.type, eNetworkEvent_disconnect);
    EXPECT_EQ(gone.socket, 1);
    EXPECT_EQ(gone.otherPort, clientPort);
    // The server gives the client's slot back by itself when the peer leaves; the test frees
    // nothing here.
    EXPECT_FALSE(SocketSlotAt(1)->inUse);
    EXPECT_EQ(server->clientCount, 0u);
}

TEST_F(Servers, AWrongLoginWordIsRefusedWithoutAnEvent)
{
    kwServer* server = StartServer(eSocketType_tcp, false);
    auto client = Connect(*server);
    ConsoleCapture console;
    // The count rises at accept, before any login, so it tells that the greeting is on its way
    // while no connect has been reported.
    ASSERT_TRUE(PollUntil(*server, [&] { return server->clientCount == 1; }));
    EXPECT_EQ(ReadSome(*client, kHandshakeGreetingSize), std::string(kHandshakeGreeting, kHandshakeGreetingSize));
    uint8_t login[kLoginSize];
    Login_Write(login);
    // Byte 8 is the low byte of the third word, which turns its 16 into 17 and leaves the rest of
    // the login valid.
    login[8] = 17;
    client->Write(login, sizeof login);
    ASSERT_TRUE(PollUntil(*server, [&] { return server->clientCount == 0; }));
    std::string printed = console.Take();
    EXPECT_NE(printed.find("ERROR: login failed\n"), std::string::npos) << printed;
    EXPECT_FALSE(SocketSlotAt(1)->inUse);
    EXPECT_TRUE(TakeNetworkEvents().empty());
    EXPECT_EQ(ReadSome(*client, 1), "") << "the connection is closed";
}

TEST_F(Servers, RawServerReportsAtAcceptAndAClientLeavingBeforeItsLoginIsNotReported)
{
    kwServer* raw = StartServer(eSocketType_tcp, true);
    // Both servers report into the same event list, so the indices below run across the two of
    // them.
    kwServer* framed = StartServer(eSocketType_tcp, false);
    ConsoleCapture console;
    auto rawClient = Connect(*raw);
    // The client has sent nothing at this point: a raw server has no handshake to wait for and
    // reports the connect on its own.
    ASSERT_TRUE(PollUntil(*raw, [] { return EventCount(1); }));
    EXPECT_EQ(NetworkEventsSeen()[0].type, eNetworkEvent_connect);
    EXPECT_EQ(NetworkEventsSeen()[0].id, int(raw->id));
    rawClient->Write("x", 1);
    ASSERT_TRUE(PollUntil(*raw, [] { return EventCount(2); }));
    EXPECT_EQ(NetworkEventsSeen()[1].payload, "x");

    auto framedClient = Connect(*framed);
    // The close must come after the accept. Otherwise the count could still be 0 from the start
    // and the last wait would pass without the server having seen the client.
    ASSERT_TRUE(PollUntil(*framed, [&] { return framed->clientCount == 1; }));
    framedClient->Close();
    ASSERT_TRUE(PollUntil(*framed, [&] { return framed->clientCount == 0; }));
    console.Take();
    // The two are the raw client's connect and its data; the framed client added neither a connect
    // nor a disconnect.
    EXPECT_EQ(NetworkEventsSeen().size(), 2u) << "a client that never logged in leaves unreported";
}

TEST_F(Servers, AFullServerSaysByeAndTakesANewClientOnceOneLeaves)
{
    kwServer* server = StartServer(eSocketType_tcp, true, 2);
    ConsoleCapture console;
    auto first = Connect(*server);
    auto second = Connect(*server);
    // Both places must be taken before the third client connects, so that it is certainly the
    // third that is refused.
    ASSERT_TRUE(PollUntil(*server, [&] { return server->clientCount == 2; }));
    auto third = Connect(*server);
    ASSERT_TRUE(PollUntil(*server, [&] { return third->BytesAvailable() >= sizeof kFarewell; }));
    // Asks for far more than the farewell so that reading goes on to the end of the stream; stray
    // bytes after it would break the comparison.
    EXPECT_EQ(ReadSome(*third, 100), "VL:BYE") << "the farewell, then the end of the stream";
    std::string printed = console.Take();
    EXPECT_NE(printed.find("Client Refused: 127.0.0.1\n"), std::string::npos) << printed;
    EXPECT_EQ(server->clientCount, 2u);

    ConsoleCapture console2;
    first->Close();
    // The server notices the departure while polling. Connecting the fourth client before the
    // count has dropped would have it refused like the third.
    ASSERT_TRUE(PollUntil(*server, [&] { return server->clientCount == 1; }));
    auto fourth = Connect(*server);
    ASSERT_TRUE(PollUntil(*server, [&] { return server->clientCount == 2; }));
    printed = console2.Take();
    EXPECT_EQ(printed.find("Client Refused"), std::string::npos) << printed;
}

TEST_F(Servers, DestroyingAServerFreesItsClientsSlots)
{
    kwServer* server = StartServer(eSocketType_tcp, true);
    ConsoleCapture console;
    auto first = Connect(*server);
    auto second = Connect(*server);
    ASSERT_TRUE(PollUntil(*server, [&] { return server->clientCount == 2; }));
    console.Take();
    EXPECT_TRUE(SocketSlotAt(1)->inUse && SocketSlotAt(2)->inUse);
    // Slot 0 is the server's. Freeing it has to release the slots of its clients, 1 and 2, and
    // close their connections, which the read below sees as an empty result.
    FreeSocketIndex(0);
    for (int32_t slot : {0, 1, 2}) EXPECT_FALSE(SocketSlotAt(slot)->inUse) << slot;
    EXPECT_EQ(ReadSome(*first, 1), "");
}

TEST_F(Servers, ASecondServerOnAPortRetriesItsBindAndFails)
{
    kwServer* first = StartServer(eSocketType_tcp, false);
    // Lives on the stack and never enters the slot table, because it is not meant to start.
    kwServer second(false);
    ConsoleCapture console;
    // The first server is listening on the port, and SO_REUSEADDR does not let a second socket
    // share a port with a listener, so the retry fails as well. The output has to show both
    // attempts and the final error.
    EXPECT_NE(second.Start(eSocketType_tcp, first->listener->port, 4, false), 0);
    std::string printed = console.Take();
    EXPECT_NE(printed.find("Can't bind port\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Setting SO_REUSEADDR and retrying..."), std::string::npos) << printed;
    EXPECT_NE(printed.find("Can't bind port even with SO_REUSEADDR\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("cannot bind port "), std::string::npos) << printed;
}

TEST_F(Servers, ADatagramServerTakesEveryWaitingDatagramAnEmptyOneIncluded)
{
    kwServer* server = StartServer(eSocketType_udp, false);
    kwSocket sender(eSocketType_udp);
    sender.CreateHandle();
    uint8_t framed[kFramedHeaderSize + 4];
    FramedHeader_Write(framed, 4);
    std::memcpy(framed + kFramedHeaderSize, "ping", 4);
    // The empty datagram goes first: it makes no event, but it must not be taken for the end of
    // the input, or the two behind it would be left waiting.
    EXPECT_EQ(sender.WriteTo("127.0.0.1", server->listener->port, "", 0), 0);
    EXPECT_EQ(sender.WriteTo("127.0.0.1", server->listener->port, framed, sizeof framed), 0);
    EXPECT_EQ(sender.WriteTo("127.0.0.1", server->listener->port, "raw", 3), 0);
    ASSERT_TRUE(PollUntil(*server, [] { return EventCount(2); }));
    // EventCount accepts more than two, so the exact number is asserted here to show that the
    // empty datagram was not reported.
    ASSERT_EQ(NetworkEventsSeen().size(), 2u);
    EXPECT_EQ(NetworkEventsSeen()[0].payload, "ping");
    // A datagram without a header is delivered as it came, even by a framed server, while "ping"
    // arrived with its header removed.
    EXPECT_EQ(NetworkEventsSeen()[1].payload, "raw");
    // A datagram sender gets no client slot, so the id is the server's and the sender is known by
    // ip and port. Here port is the sender's, where a TCP connect event gives the listening port.
    EXPECT_EQ(NetworkEventsSeen()[1].id, int(server->id));
    EXPECT_EQ(NetworkEventsSeen()[1].ip, "127.0.0.1");
    uint8_t address[4];
    uint16_t senderPort = 0;
    ASSERT_TRUE(NetSocket_LocalIPv4(int(sender.handle), address, &senderPort));
    EXPECT_EQ(NetworkEventsSeen()[1].port, senderPort);
}

// A browser's side of a WebSocket server: the upgrade request, masked frames.
class WebSocketServer : public Servers {
protected:
    // The key is fixed because the server's accept value is derived from it; kResponse holds the
    // matching one, so changing either alone breaks the comparisons.
    static std::string Request(const std::string& connection = "Upgrade")
    {
        return "GET /game HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: " + connection +
               "\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    }
    // The last argument of the append asks for masking, which the protocol requires of frames sent
    // by a client.
    static std::string Frame(uint8_t opcode, const std::string& payload, bool final = true)
    {
        std::vector<uint8_t> frame;
        WebSocketFrame_Append(&frame, opcode, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), true);
        // Clears the top bit of the first byte, the FIN flag, to make a fragment with more to
        // follow: 0x82 becomes 0x02.
        if (!final) frame[0] &= 0x7F;
        return std::string(frame.begin(), frame.end());
    }
    // The frames the server sent, read until `count` came.
    static std::vector<WebSocketEvent> ReadFrames(kwSocket& client, WebSocketFrameReader& reader, size_t count)
    {
        std::vector<WebSocketEvent> events;
        WebSocketEvent event;
        // Frames already buffered in the reader are taken before the socket is touched, so the
        // same reader has to be passed for the whole connection.
        for (int round = 0; round < kRounds && events.size() < count; ++round) {
            while (events.size() < count && reader.Next(&event)) events.push_back(event);
            if (events.size() >= count) break;
            // Each round feeds a single byte, which leaves bytes after the wanted frame in the
            // socket. It also limits one call to about kRounds bytes: the greeting's frame of 2 +
            // 18 = 20 fits, a much longer answer would not.
            std::string got = ReadSome(client, 1);
            if (got.empty()) break;
            reader.Feed(reinterpret_cast<const uint8_t*>(got.data()), got.size());
        }
        return events;
    }
    static const std::string kResponse;
};
const std::string WebSocketServer::kResponse =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";

TEST_F(WebSocketServer, RawServerUpgradesThenReportsAndDecodesFrames)
{
    kwServer* server = StartServer(eSocketType_ws, true);
    auto client = Connect(*server);
    ConsoleCapture console;
    // Connection may hold a list; the upgrade must be found behind another entry.
    std::string request = Request("keep-alive, Upgrade");
    // The first 20 bytes are exactly the request line with its line end, so the server holds an
    // incomplete request and may neither answer nor report.
    client->Write(request.data(), 20);
    ASSERT_TRUE(PollUntil(*server, [&] { return server->clientCount == 1; }));
    EXPECT_TRUE(TakeNetworkEvents().empty()) << "no connect before the upgrade";
    client->Write(request.data() + 20, uint32_t(request.size() - 20));
    EXPECT_EQ(Answer(*server, *client, kResponse.size()), kResponse);
    ASSERT_TRUE(PollUntil(*server, [] { return EventCount(1); }));
    EXPECT_EQ(NetworkEventsSeen()[0].type, eNetworkEvent_connect);

    // A text message, then a binary one in three fragments with a ping between them.
    std::string frames = Frame(WebSocketOp_Text, "hi") + Frame(WebSocketOp_Binary, "one ", false) +
                         Frame(WebSocketOp_Continuation, "two ", false) + Frame(WebSocketOp_Ping, "p?") +
                         Frame(WebSocketOp_Continuation, "three");
    // All five frames go out in one write, so the server has to find several frames in what it
    // receives. They make two data events: the fragments are joined into one message, and the ping
    // between them neither ends nor enters it.
    client->Write(frames.data(), uint32_t(frames.size()));
    ASSERT_TRUE(PollUntil(*server, [] { return EventCount(3); }));
    EXPECT_EQ(NetworkEventsSeen()[1].payload, "hi");
    EXPECT_EQ(NetworkEventsSeen()[1].messageType, eNetworkMessage_text);
    EXPECT_EQ(NetworkEventsSeen()[2].payload, "one two three");
    EXPECT_EQ(NetworkEventsSeen()[2].messageType, eNetworkMessage_binary);

    // The pong, then the answer to a close with its status.
    uint8_t status[2] = {0x03, 0xE9};
    // The status is sent high byte first: 0x03E9 is 1001, the number expected in the answer and in
    // the console line.
    std::string close = Frame(WebSocketOp_Close, std::string(reinterpret_cast<char*>(status), 2));
    client->Write(close.data(), uint32_t(close.size()));
    // The pong is 2 header bytes and "p?", the close 2 header bytes and its status: 4 + 4 = 8.
    ASSERT_TRUE(PollUntil(*server, [&] { return client->BytesAvailable() >= 8; }));
    WebSocketFrameReader reader;
    std::vector<WebSocketEvent> answers = ReadFrames(*client, reader, 2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].kind, WebSocketEvent::Pong);
    EXPECT_EQ(std::string(answers[0].payload.begin(), answers[0].payload.end()), "p?");
    EXPECT_EQ(answers[1].kind, WebSocketEvent::Close);
    EXPECT_EQ(answers[1].closeStatus, 1001);

    client->Close();
    ASSERT_TRUE(PollUntil(*server, [] { return EventCount(4); }));
    std::string printed = console.Take();
    EXPECT_NE(printed.find("Socket(1): WebSocket handshake completed, switching to WS protocol.\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Socket(1): Connection closed, error code 1001.\n"), std::string::npos) << printed;
    EXPECT_EQ(NetworkEventsSeen()[3].type, eNetworkEvent_disconnect);
}

TEST_F(WebSocketServer, FramedServerGreetsInABinaryFrameAfterTheUpgrade)
{
    kwServer* server = StartServer(eSocketType_ws, false);
    auto client = Connect(*server);
    ConsoleCapture console;
    std::string request = Request();
    client->Write(request.data(), uint32_t(request.size()));
    // Reads exactly the HTTP response. The greeting follows in the same stream and must remain
    // there for the frame reader.
    EXPECT_EQ(Answer(*server, *client, kResponse.size()), kResponse);
    WebSocketFrameReader reader;
    ASSERT_TRUE(PollUntil(*server, [&] { return client->BytesAvailable() > 0; }));
    std::vector<WebSocketEvent> greeting = ReadFrames(*client, reader, 1);
    ASSERT_EQ(greeting.size(), 1u);
    EXPECT_FALSE(greeting[0].isText);
    EXPECT_EQ(std::string(greeting[0].payload.begin(), greeting[0].payload.end()),
              std::string(kHandshakeGreeting, kHandshakeGreetingSize));

    uint8_t login[kLoginSize];
    Login_Write(login);
    std::string loginFrame = Frame(WebSocketOp_Binary, std::string(reinterpret_cast<char*>(login), sizeof login));
    client->Write(loginFrame.data(), uint32_t(loginFrame.size()));
    // The connect is reported after the login here, not after the upgrade as on a raw server.
    ASSERT_TRUE(PollUntil(*server, [] { return EventCount(1); }));
    std::vector<WebSocketEvent> reply = ReadFrames(*client, reader, 1);
    ASSERT_EQ(reply.size(), 1u);
    ASSERT_EQ(reply[0].payload.size(), kReplySize);
    EXPECT_EQ(NetworkEventsSeen()[0].type, eNetworkEvent_connect);
    console.Take();
}

TEST_F(WebSocketServer, RefusedUpgradesAndFramesEndTheConnection)
{
    // A refused upgrade is never reported; a refused frame ends a connection the game knows of.
    struct Case {
        std::string sent;
        std::string printed;
        bool reported;
    } cases[] = {
        {"POST / HTTP/1.1\r\n\r\n", "Socket(1): WS handshake failed (first packet isn't a HTTP request).\nRequest data: P O S T", false},
        {"GET / HTTP/1.1\r\nconnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Key: x\r\n\r\n",
         "Socket(1): WS handshake failed ('Connection' was not sent).\n", false},
        {"GET / HTTP/1.1\r\nUpgrade:\r\n\r\n", "Socket(1): WS handshake failed ('Upgrade' is not 'websocket').\n", false},
        {Request() + Frame(WebSocketOp_Ping, std::string(126, 'p')), "Socket(1): WebSocket frame refused (bad control frame).\n", true},
        {Request() + std::string("\x83\x80\x00\x00\x00\x00", 6),
         "Socket(1): Unknown WebSocket opcode 3 (header is 0x83, length is 6)\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        kwServer* server = StartServer(eSocketType_ws, true);
        auto client = Connect(*server);
        ConsoleCapture console;
        client->Write(c.sent.data(), uint32_t(c.sent.size()));
        // Waits for the accept first, because the count is 0 before it too and the second wait
        // would pass at once. The count must also be seen at 1 after a Poll, so the accept and the
        // refusal have to fall in separate polls.
        ASSERT_TRUE(PollUntil(*server, [&] { return server->clientCount == 1; }));
        ASSERT_TRUE(PollUntil(*server, [&] { return server->clientCount == 0; }));
        std::string printed = console.Take();
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        std::vector<int> types;
        for (const NetworkEventRecord& event : TakeNetworkEvents()) types.push_back(event.type);
        // In the reported cases the upgrade itself succeeds and yields the connect; the bad frame
        // behind it then ends the connection and yields the disconnect.
        EXPECT_EQ(types, c.reported ? std::vector<int>({eNetworkEvent_connect, eNetworkEvent_disconnect}) : std::vector<int>());
        // Frees the server's slot so that the next case starts from the same slots; the expected
        // texts all name Socket(1).
        FreeSocketIndex(int32_t(server->id));
        NetworkEventsSeen().clear();
    }
}

}  // namespace
