// The network builtins through the builtin table, as compiled code calls them, with both ends of
// every connection in the test on 127.0.0.1: the table's limits and reports, connects that are
// synchronous (to the game's own server) or not, framed and raw sends, and WebSocket servers and
// clients. Every wait is on a socket and bounded.
#include "net/sockets/network_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/runtime/startup_settings.h"
#include "core/values/value_test_support.h"
#include "error_capture.h"
#include "net/sockets/framed_packets.h"
#include "net/sockets/kw_server.h"
#include "net/sockets/kw_socket.h"
#include "net/sockets/network_event_log.h"
#include "net/sockets/network_poll.h"
#include "net/sockets/socket_table.h"
#include "platform/net/net_socket.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// PollUntil makes at most 200 rounds that each wait up to 20 ms, so a condition that never holds
// costs about four seconds of waiting before it gives up.
constexpr int kBuiltinRounds = 200;
constexpr int kBuiltinRoundWaitMs = 20;

// Tests call builtins by name through Number, then use PollUntil to move what the sockets did into
// the NetworkEventsSeen() log, which they read by index. The socket table, its settings, the event
// queue, the log and the buffers belong to the process and not to the fixture, so SetUp and
// TearDown have to put them back or one test would see the slots and events of another.
class NetworkBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The builtin table outlives a single test, so the lookup keeps the registration from
        // running again for each one.
        if (Builtin_FindIndex("network_create_socket") < 0) Network_RegisterBuiltins();
        // A copy of the whole module state, taken before the timeout below is changed, so that
        // TearDown also undoes what a test sets itself, such as broadcastTarget.
        saved = Sockets();
        Sockets().connectTimeoutMs = 3000;
        // Tests read events by position, so one left in the queue or the log would shift every
        // index after it.
        AsyncEvents_Clear();
        NetworkEventsSeen().clear();
    }
    void TearDown() override
    {
        // What the shutdown prints is captured and dropped. A test must have ended its own capture
        // by now, because gtest allows only one capture of stdout at a time.
        testing::internal::CaptureStdout();
        // The sockets close while the test's settings are still in force. The saved settings come
        // back afterwards, and the buffers go last, after the pending events that refer to them by
        // index.
        NetworkShutdown();
        testing::internal::GetCapturedStdout();
        Sockets() = saved;
        AsyncEvents_Clear();
        Buffer_FreeAll();
    }

    // Looks the builtin up by name and calls it with no self or other, as a plain function. The
    // arguments stay alive until the call returns and are then freed here, so a caller passes
    // fresh values each time. Only a numeric result can be returned.
    static double Number(const char* name, std::initializer_list<RValue> arguments)
    {
        // The elements of an initializer_list are const, while the builtin and RValueFree take
        // them through non-const pointers.
        std::vector<RValue> args(arguments);
        const char* entryName;
        BuiltinFn function;
        int32_t count;
        int32_t index = Builtin_FindIndex(name);
        EXPECT_GE(index, 0) << name;
        Function_GetEntry(index, &entryName, &function, &count);
        RValue result = MakeValue(ValueKind_Undefined);
        BuiltinNameScope scope(name);
        function(result, nullptr, nullptr, int(args.size()), args.data());
        for (RValue& argument : args) RValueFree(&argument);
        // A result that is no number becomes -999, which cannot be mistaken for the 0, -1, slot or
        // byte count that the tests expect.
        double number = RValueKind(&result) == ValueKind_Number ? result.real : -999;
        RValueFree(&result);
        return number;
    }
    static RValue S(const std::string& text) { return MakeString(text.c_str()); }
    static RValue N(double number) { return MakeNumber(number); }

    // The console and error lines of the builtin call, errors shown instead of thrown.
    static std::string Reported(const std::function<void()>& action)
    {
        ErrorsShown shown;
        return ErrorsOf(action);
    }

    // The tests open servers on port 0 and let the system choose, so the port to connect to has to
    // be read from the listener. The slot must hold a server.
    static uint16_t ServerPort(int32_t server) { return uint16_t(SocketSlotAt(server)->server->listener->port); }

    // The buffer is exactly as long as the text, so a send of even one byte more asks for more
    // than it holds. Copying by size keeps zero bytes, which a packet header may contain. TearDown
    // frees the buffer.
    static int32_t Buffer(const std::string& bytes)
    {
        int32_t buffer = Buffer_Create(int32_t(bytes.size()), BufferKind_Fixed, 1);
        std::memcpy(Buffer_Get(buffer)->data, bytes.data(), bytes.size());
        return buffer;
    }

    // Polls the table as the tick does, waiting on its sockets between polls, until the condition holds.
    static bool PollUntil(const std::function<bool()>& done)
    {
        for (int round = 0; round < kBuiltinRounds; ++round) {
            // The poll posts events and the next call moves them to the log, so the condition sees
            // this round's events. It is first tested after one full poll, which means a condition
            // that is true at once still polls exactly once.
            NetworkPoll();
            TakeNetworkEvents();
            if (done()) return true;
            std::vector<pollfd> fds;
            // The list is rebuilt each round because a poll can accept a client into a new slot or
            // close a socket.
            for (int32_t id = 0; id < kSocketSlotCount; ++id) {
                SocketSlot* slot = SocketSlotAt(id);
                if (!slot->inUse) continue;
                // A slot in use without a socket of its own is a server, and its listener becomes
                // readable when a client is waiting to be accepted.
                kwSocket* socket = slot->socket != nullptr ? slot->socket : slot->server->listener.get();
                // A socket that was closed after an error keeps its slot but has no handle to wait
                // on.
                if (socket->handle != kwSocket::kNoHandle) fds.push_back({int(socket->handle), POLLIN, 0});
            }
            // A WebSocket client's bytes come through its thread, not a table socket: then this
            // waits its bound.
            poll(fds.data(), fds.size(), kBuiltinRoundWaitMs);
        }
        return false;
    }
    // At least this many, since one poll can deliver several events at once. The count runs from
    // the last time the log was cleared.
    static bool EventCount(size_t count) { return NetworkEventsSeen().size() >= count; }

    SocketModule saved;
};

// Sockets and servers share one table, so once it is full both kinds of creation fail, each with
// its own wording. Freeing slot 5 makes it the only free one, and the next socket has to land
// there.
TEST_F(NetworkBuiltins, TheTableHoldsAThousandAndTwentyFourSockets)
{
    // The fixture starts with an empty table, so slots are handed out in order from 0. The
    // assertion stops the loop at the first slot that differs.
    for (int i = 0; i < kSocketSlotCount; ++i) ASSERT_EQ(Number("network_create_socket", {N(0)}), i);
    double socket = 0;
    double server = 0;
    std::string printed = Reported([&] { socket = Number("network_create_socket", {N(0)}); });
    EXPECT_EQ(socket, -1);
    EXPECT_TRUE(Mentions(printed, "Cannot allocate any more sockets")) << printed;
    printed = Reported([&] { server = Number("network_create_server", {N(0), N(0), N(4)}); });
    EXPECT_EQ(server, -1);
    EXPECT_TRUE(Mentions(printed, "Cannot allocate anymore sockets")) << printed;
    Number("network_destroy", {N(5)});
    EXPECT_EQ(Number("network_create_socket", {N(1)}), 5);
}

// Each row is one call with the result and the report it must give. The accepted call after the
// loop marks the edge of the client limit: 1014 passes where 1015 is refused.
TEST_F(NetworkBuiltins, ArgumentsRefusedWithTheirReports)
{
    struct Case {
        const char* builtin;
        std::vector<double> arguments;
        double result;
        const char* printed;
    } cases[] = {
        {"network_create_server", {0, 0, 1015}, -1, "Maximum number of clients for server must be less than 1014 on this platform"},
        {"network_create_server", {0, 0, 0}, -1, "Maximum number of clients for server cannot be less than 1"},
        {"network_create_server", {2, 0, 4}, -1, "Error: Bluetooth not yet implemented"},
        {"network_create_server", {7, 0, 4}, -1, "Error: WSS not yet implemented"},
        {"network_create_socket", {2}, -1, "Error: Bluetooth not yet implemented"},
        {"network_set_config", {9}, -1, "network_set_config : unknown parameter"},
        {"network_connect_raw", {77, 0, 80}, -1, "Illegal socket index"},
        {"network_connect_async", {1024, 0, 80}, -1, "Illegal socket index"},
        {"network_connect", {-1, 0, 80}, -1, "Illegal socket index"},
        {"network_connect", {0, 0}, 0, "Illegal argument count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        double result = 0;
        std::string printed = Reported([&] {
            // Number takes a braced list fixed at compile time. The rows differ in argument count
            // at run time, so the call is made by hand here.
            std::vector<RValue> args;
            for (double value : c.arguments) args.push_back(N(value));
            // The rows hold numbers only, so for any builtin whose name begins with
            // network_connect the second one is replaced by a host string. The row with two
            // arguments gets it as well and is therefore refused for its count alone.
            if (std::string(c.builtin).rfind("network_connect", 0) == 0 && args.size() > 1) args[1] = S("127.0.0.1");
            const char* entryName;
            BuiltinFn function;
            int32_t count;
            Function_GetEntry(Builtin_FindIndex(c.builtin), &entryName, &function, &count);
            RValue out = MakeValue(ValueKind_Undefined);
            BuiltinNameScope scope(c.builtin);
            function(out, nullptr, nullptr, int(args.size()), args.data());
            result = out.real;
            for (RValue& argument : args) RValueFree(&argument);
            RValueFree(&out);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(Mentions(printed, c.printed)) << printed;
    }
    EXPECT_GE(Number("network_create_server", {N(0), N(0), N(1014)}), 0);
}

// The server takes slot 0 and the client slot 1, hence the "Socket(1)" in the expected line. The
// connection accepted from the client gets a slot of its own, which is known only from the connect
// event.
TEST_F(NetworkBuiltins, AGameConnectsToItsOwnServerAndTheyExchangeFramedPackets)
{
    double server = Number("network_create_server", {N(0), N(0), N(4)});
    ASSERT_GE(server, 0);
    double client = Number("network_create_socket", {N(0)});
    testing::internal::CaptureStdout();
    // Nothing polls the table between creating the server and this result, so the call has to
    // complete the connection by itself.
    double connected = Number("network_connect", {N(client), S("127.0.0.1"), N(ServerPort(int32_t(server)))});
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(connected, 0) << printed;
    EXPECT_TRUE(Mentions(printed, "Socket(1): Synchronous connection completed\n")) << printed;

    int32_t message = Buffer("ping!");
    // A framed send counts its 12-byte header: 12 + 5 = 17. The two refused sends below must put
    // nothing on the stream, or the events that follow would not match.
    EXPECT_EQ(Number("network_send_packet", {N(client), N(message), N(5)}), 17);
    EXPECT_EQ(Number("network_send_packet", {N(client), N(message), N(6)}), -1) << "more than the buffer holds";
    EXPECT_EQ(Number("network_send_packet", {N(client), N(message), N(-1)}), -1);
    ASSERT_TRUE(PollUntil([] { return EventCount(2); }));
    // Copied, not referenced, because later polls append to the log and may move its records.
    const NetworkEventRecord connect = NetworkEventsSeen()[0];
    EXPECT_EQ(connect.type, eNetworkEvent_connect);
    // A connect event carries the server in id and the new client's slot in socket. A data event
    // carries the receiving socket in id, so here it names that same new slot.
    EXPECT_EQ(connect.id, int(server));
    const NetworkEventRecord data = NetworkEventsSeen()[1];
    EXPECT_EQ(data.type, eNetworkEvent_data);
    EXPECT_EQ(data.id, connect.socket);
    EXPECT_EQ(data.payload, "ping!");

    // The server answers its client through the client's slot.
    int32_t answer = Buffer("pong");
    // 12 bytes of header and 4 of payload.
    EXPECT_EQ(Number("network_send_packet", {N(connect.socket), N(answer), N(4)}), 16);
    ASSERT_TRUE(PollUntil([] { return EventCount(3); }));
    EXPECT_EQ(NetworkEventsSeen()[2].id, int(client));
    EXPECT_EQ(NetworkEventsSeen()[2].payload, "pong");

    // Destroying the game's end closes the connection, and the server's side then reports the
    // disconnect under the slot it had given that client.
    Number("network_destroy", {N(client)});
    ASSERT_TRUE(PollUntil([] { return EventCount(4); }));
    EXPECT_EQ(NetworkEventsSeen()[3].type, eNetworkEvent_disconnect);
    EXPECT_EQ(NetworkEventsSeen()[3].socket, connect.socket);
}

// The same call is made to a port that accepts and to one that refuses. Each must post a single
// event that differs only in its succeeded value and its port.
TEST_F(NetworkBuiltins, ANonBlockingConnectPostsExactlyOneOutcome)
{
    double server = Number("network_create_server_raw", {N(0), N(0), N(4)});
    // A bound stream socket that does not listen holds a port nothing answers on.
    double holder = Number("network_create_socket_ext", {N(0), N(0)});
    uint8_t address[4];
    uint16_t closedPort = 0;
    ASSERT_TRUE(NetSocket_LocalIPv4(int(SocketSlotAt(int32_t(holder))->socket->handle), address, &closedPort));
    struct Case {
        uint16_t port;
        int succeeded;
    } cases[] = {{ServerPort(int32_t(server)), 1}, {closedPort, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        // Outcomes are counted over the whole log, so those of the previous case have to go first.
        NetworkEventsSeen().clear();
        double socket = Number("network_create_socket", {N(0)});
        testing::internal::CaptureStdout();
        // The asynchronous call returns the socket's own index at once. Whether it connected is
        // told only by the later event.
        EXPECT_EQ(Number("network_connect_raw_async", {N(socket), S("127.0.0.1"), N(c.port)}), socket);
        // Counts by type, because the listening server posts a connect event of its own when the
        // attempt succeeds.
        auto outcomes = [&] {
            int count = 0;
            for (const NetworkEventRecord& event : NetworkEventsSeen()) count += event.type == eNetworkEvent_nonBlockingConnect;
            return count;
        };
        // The result is kept and asserted only after the capture has ended. A failing ASSERT
        // returns from the test, and TearDown could not start its own capture while this one was
        // open.
        bool done = PollUntil([&] { return outcomes() == 1; });
        // Five more single polls, each ending at once because the condition is true, give a second
        // outcome the chance to appear before the count is checked again.
        for (int round = 0; round < 5; ++round) PollUntil([] { return true; });
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(done);
        EXPECT_EQ(outcomes(), 1);
        for (const NetworkEventRecord& event : NetworkEventsSeen()) {
            if (event.type != eNetworkEvent_nonBlockingConnect) continue;
            EXPECT_EQ(event.succeeded, c.succeeded);
            EXPECT_EQ(event.socket, int(socket));
            EXPECT_EQ(event.id, int(socket));
            EXPECT_EQ(event.ip, "127.0.0.1");
            EXPECT_EQ(event.port, c.port);
        }
        Number("network_destroy", {N(socket)});
    }
}

// On a stream socket the binary option, 1, is reported but the 3 bytes still go out. Asking for
// binary and text together, 1 + 2 = 3, is refused with -1 and sends nothing.
TEST_F(NetworkBuiltins, RawSendsOfWebSocketOptionsOnAStreamStillSendAndReport)
{
    double server = Number("network_create_server_raw", {N(0), N(0), N(4)});
    double client = Number("network_create_socket", {N(0)});
    ASSERT_EQ(Number("network_connect_raw", {N(client), S("localhost"), N(ServerPort(int32_t(server)))}), 0);
    int32_t bytes = Buffer("raw");
    double sent = 0;
    std::string printed = Reported([&] { sent = Number("network_send_raw", {N(client), N(bytes), N(3), N(1)}); });
    EXPECT_EQ(sent, 3);
    EXPECT_TRUE(Mentions(printed, "network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket")) << printed;
    printed = Reported([&] { sent = Number("network_send_raw", {N(client), N(bytes), N(3), N(3)}); });
    EXPECT_EQ(sent, -1);
    EXPECT_TRUE(Mentions(printed, "Invalid combined use of network_send_binary and network_send_text")) << printed;
    testing::internal::CaptureStdout();
    // Waits for a data event and not for a count, since the server's connect event is logged as
    // well.
    bool arrived = PollUntil([] {
        for (const NetworkEventRecord& event : NetworkEventsSeen())
            if (event.type == eNetworkEvent_data) return true;
        return false;
    });
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(NetworkEventsSeen().back().payload, "raw");
}

// The receiver is bound to a port the system chose, and the sender names that port in each call.
// Both ends are later switched to reliable sending and the same payload is sent again.
TEST_F(NetworkBuiltins, UdpSocketsSendFramedAndRawDatagramsToEachOther)
{
    double receiver = Number("network_create_socket_ext", {N(1), N(0)});
    double sender = Number("network_create_socket", {N(1)});
    uint8_t address[4];
    uint16_t port = 0;
    ASSERT_TRUE(NetSocket_LocalIPv4(int(SocketSlotAt(int32_t(receiver))->socket->handle), address, &port));
    int32_t bytes = Buffer("datagram");
    // The framed datagram counts 12 + 8 = 20 bytes, yet the receiver's event holds only the 8 of
    // the payload. The raw one sends just the first 4 bytes, "data".
    EXPECT_EQ(Number("network_send_udp", {N(sender), S("127.0.0.1"), N(port), N(bytes), N(8)}), 20);
    EXPECT_EQ(Number("network_send_udp_raw", {N(sender), S("127.0.0.1"), N(port), N(bytes), N(4)}), 4);
    ASSERT_TRUE(PollUntil([] { return EventCount(2); }));
    EXPECT_EQ(NetworkEventsSeen()[0].payload, "datagram");
    EXPECT_EQ(NetworkEventsSeen()[1].payload, "data");
    EXPECT_EQ(NetworkEventsSeen()[1].ip, "127.0.0.1");
    EXPECT_EQ(Number("network_set_config", {N(2), N(sender)}), 0);
    EXPECT_EQ(Number("network_set_config", {N(2), N(receiver)}), 0);
    // After the switch the result is the payload's 8 bytes, without the 12 of the header that the
    // same call counted before.
    EXPECT_EQ(Number("network_send_udp", {N(sender), S("127.0.0.1"), N(port), N(bytes), N(8)}), 8) << "reliable";
    ASSERT_TRUE(PollUntil([] { return EventCount(3); }));
    EXPECT_EQ(NetworkEventsSeen()[2].payload, "datagram");
}

// Runs once with the framed builtins and once with the raw ones. Over a WebSocket both must give
// the same results.
TEST_F(NetworkBuiltins, AWebSocketClientConnectsToTheGamesOwnWebSocketServer)
{
    for (bool framed : {true, false}) {
        SCOPED_TRACE(framed);
        // Each pass reads its events from index 0.
        NetworkEventsSeen().clear();
        double server = Number(framed ? "network_create_server" : "network_create_server_raw", {N(6), N(0), N(4)});
        ASSERT_GE(server, 0);
        double client = Number("network_create_socket", {N(6)});
        // The URL carries the port and the path, so the port argument of the connect is just 0.
        std::string url = "ws://127.0.0.1:" + std::to_string(ServerPort(int32_t(server))) + "/game";
        testing::internal::CaptureStdout();
        double connected = Number(framed ? "network_connect" : "network_connect_raw", {N(client), S(url), N(0)});
        std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(connected, 0) << printed;

        int32_t bytes = Buffer("hello");
        // The result is 5 in both passes, so no 12-byte header is counted here as it is on a plain
        // stream. Without an option the message arrives as binary.
        EXPECT_EQ(Number(framed ? "network_send_packet" : "network_send_raw", {N(client), N(bytes), N(5)}), 5);
        testing::internal::CaptureStdout();
        bool arrived = PollUntil([] { return EventCount(2); });
        printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(arrived) << printed;
        const NetworkEventRecord connect = NetworkEventsSeen()[0];
        EXPECT_EQ(connect.type, eNetworkEvent_connect);
        EXPECT_EQ(NetworkEventsSeen()[1].payload, "hello");
        EXPECT_EQ(NetworkEventsSeen()[1].messageType, eNetworkMessage_binary);

        // A text message from the server's side reaches the client as text.
        int32_t answer = Buffer("back");
        // Option 2 sends the message as text. It goes through the slot from the connect event,
        // which is the server's end of the connection.
        EXPECT_EQ(Number("network_send_raw", {N(connect.socket), N(answer), N(4), N(2)}), 4);
        testing::internal::CaptureStdout();
        arrived = PollUntil([] { return EventCount(3); });
        printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(arrived) << printed;
        EXPECT_EQ(NetworkEventsSeen()[2].id, int(client));
        EXPECT_EQ(NetworkEventsSeen()[2].payload, "back");
        EXPECT_EQ(NetworkEventsSeen()[2].messageType, eNetworkMessage_text);
        Number("network_destroy", {N(client)});
        Number("network_destroy", {N(server)});
    }
}

}  // namespace

namespace {

TEST_F(NetworkBuiltins, ServersListenOnLoopbackUnlessToldToBindEveryAddress)
{
    // 127.0.0.2 is another local address of the loopback network, reached only by a server that
    // binds every address.
    for (bool everyAddress : {false, true}) {
        SCOPED_TRACE(everyAddress);
        // Set before the server is created, as the address is chosen when its listener is bound.
        EXPECT_EQ(Number("network_set_config", {N(6), N(everyAddress ? 1 : 0)}), 0);
        double server = Number("network_create_server_raw", {N(0), N(0), N(4)});
        ASSERT_GE(server, 0);
        // This client stands outside the socket table, so only the server's binding decides the
        // result.
        kwSocket client(eSocketType_tcp);
        testing::internal::CaptureStdout();
        // The server need not be polled for this, because the system completes a TCP connection to
        // a listening socket before the program accepts it.
        int32_t connected = client.RawConnect("127.0.0.2", ServerPort(int32_t(server)));
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(connected, everyAddress ? 0 : -1) << printed;
        Number("network_destroy", {N(server)});
    }
}

TEST_F(NetworkBuiltins, TheNetworkDebugSwitchDumpsWhatIsSentAndReceived)
{
    // The switch is global, so the destructor turns it off even when an ASSERT leaves the test
    // early.
    struct DebugSwitch {
        DebugSwitch() { Startup.networkDebug = true; }
        ~DebugSwitch() { Startup.networkDebug = false; }
    } on;
    double receiver = Number("network_create_socket_ext", {N(1), N(0)});
    double sender = Number("network_create_socket", {N(1)});
    uint8_t address[4];
    uint16_t port = 0;
    ASSERT_TRUE(NetSocket_LocalIPv4(int(SocketSlotAt(int32_t(receiver))->socket->handle), address, &port));
    // 21 bytes, chosen to fill one row of 16 and leave 5 for a second row at offset 00000010,
    // which is 16 in hexadecimal. The comma, the space and the 0xff byte must each show as a dot
    // in the text column.
    std::string bytes = "Hi, 0123456789abcdef\xff";
    int32_t buffer = Buffer(bytes);
    testing::internal::CaptureStdout();
    Number("network_send_udp_raw", {N(sender), S("127.0.0.1"), N(port), N(buffer), N(double(bytes.size()))});
    PollUntil([] { return EventCount(1); });
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Mentions(printed, "RCV : 00000000 ::  48 69 2c 20 30 31 32 33 34 35 36 37 38 39 61 62\t H i . . 0 1 2 3 4 5 6 7 8 9 a b\n"
                                  "00000010 ::  63 64 65 66 ff\t c d e f .\n"))
        << printed;
}

}  // namespace

namespace {

// A broadcast returns 3 for its 3 bytes, so it carries no header. An empty framed packet is the
// 12-byte header alone and must still reach the game, as an event of size 0.
TEST_F(NetworkBuiltins, BroadcastsAndEmptyPacketsReachTheGame)
{
    Sockets().broadcastTarget = "127.0.0.1";  // never the real broadcast address in a test
    double receiver = Number("network_create_socket_ext", {N(1), N(0)});
    double sender = Number("network_create_socket", {N(1)});
    uint8_t address[4];
    uint16_t port = 0;
    ASSERT_TRUE(NetSocket_LocalIPv4(int(SocketSlotAt(int32_t(receiver))->socket->handle), address, &port));
    int32_t bytes = Buffer("all");
    EXPECT_EQ(Number("network_send_broadcast", {N(sender), N(port), N(bytes), N(3)}), 3);
    EXPECT_EQ(Number("network_send_udp", {N(sender), S("127.0.0.1"), N(port), N(bytes), N(0)}), 12);
    ASSERT_TRUE(PollUntil([] { return EventCount(2); }));
    EXPECT_EQ(NetworkEventsSeen()[0].payload, "all");
    EXPECT_EQ(NetworkEventsSeen()[1].size, 0);
    EXPECT_EQ(NetworkEventsSeen()[1].payload, "");
}

// The server sends the client a handmade header whose length is one byte over the limit: 16777216
// + 1 = 16777217. No payload follows, so the client has to refuse on the header alone.
TEST_F(NetworkBuiltins, AClientSentAHeaderClaimingMoreThanSixteenMebibytesClosesItsSocket)
{
    double server = Number("network_create_server_raw", {N(0), N(0), N(4)});
    double client = Number("network_create_socket", {N(0)});
    ASSERT_EQ(Number("network_connect_raw", {N(client), S("127.0.0.1"), N(ServerPort(int32_t(server)))}), 0);
    testing::internal::CaptureStdout();
    // The server's end of the connection has no slot until a poll accepts it, so this has to come
    // before the send.
    bool accepted = PollUntil([] { return EventCount(1); });
    uint8_t header[kFramedHeaderSize];
    FramedHeader_Write(header, uint32_t(kPacketLengthLimit + 1));
    int32_t claim = Buffer(std::string(reinterpret_cast<char*>(header), sizeof header));
    // With no connect event there is no slot to name, and -1 avoids reading an empty log. The
    // assertions wait until the capture below has ended.
    double sent = Number("network_send_raw", {N(NetworkEventsSeen().empty() ? -1 : NetworkEventsSeen()[0].socket), N(claim), N(12)});
    // The refused client keeps its table slot. Only its handle goes, and that is what shows the
    // close.
    bool closed = PollUntil([&] { return SocketSlotAt(int32_t(client))->socket->handle == kwSocket::kNoHandle; });
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(sent, 12);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(Mentions(printed, "Socket(1): packet of 16777217 bytes refused\n")) << printed;
}

}  // namespace

namespace {

TEST_F(NetworkBuiltins, SocketsOfTypesThreeFourAndFiveAreHarmlessToPoll)
{
    // Types 4 and 5 hold a stream socket yet are polled as datagram sockets: each poll's read of an
    // unconnected stream fails quietly.
    std::vector<double> sockets;
    for (int type : {3, 4, 5}) sockets.push_back(Number("network_create_socket", {N(type)}));
    for (double socket : sockets) EXPECT_GE(socket, 0);
    testing::internal::CaptureStdout();
    // Polls directly instead of through PollUntil, since there is no event to wait for and only
    // silence is expected.
    for (int round = 0; round < 5; ++round) NetworkPoll();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // This returns the whole log, which SetUp emptied, so it shows that none of the five polls
    // posted an event.
    EXPECT_TRUE(TakeNetworkEvents().empty());
    double server = 0;
    std::string printed = Reported([&] { server = Number("network_create_server", {N(4), N(0), N(4)}); });
    EXPECT_EQ(server, -1) << "no server of these types opens";
    EXPECT_TRUE(Mentions(printed, "Error: Can't open main server socket\n")) << printed;
}

}  // namespace
