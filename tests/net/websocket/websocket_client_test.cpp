/*
 * Runs the WebSocket client against a real server on the loopback address. The client works on a
 * thread of its own, while the test's thread plays both the server and the socket layer that polls
 * the client. After opening a client a test calls the server's Accept before it waits for the
 * connection, because the upgrade is answered inside Accept. Much of the outcome shows only in
 * printed lines, so standard output is captured around the steps. The secure tests make a fresh
 * certificate and have the client trust it through the environment.
 */
#include "net/websocket/websocket_client.h"

#include "net/websocket/loopback_websocket_server.h"
#include "net/websocket/test_certificate.h"
#include "net/websocket/websocket_url.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

// A function that returns a value cannot use ASSERT_TRUE, so a bad URL is recorded as a failure
// with the parser's message and the test goes on.
WebSocketUrl UrlOf(const std::string& text)
{
    WebSocketUrl url;
    std::string error;
    EXPECT_TRUE(ParseWebSocketUrl(text, false, &url, &error)) << error;
    return url;
}

// Polls until the condition holds, at most five seconds; the client's thread does the socket work.
template <typename Condition>
bool Eventually(Condition condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        // The condition may have effects, such as taking a message, so it is not called again once
        // it has held.
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

struct Received {
    std::string text;
    bool isText = false;
};

// Copies the message out inside the condition, since Receive only lends a pointer to the client's
// bytes.
bool ReceiveOne(WebSocketClient& client, Received* out)
{
    return Eventually([&] {
        const uint8_t* bytes = nullptr;
        size_t length = 0;
        if (!client.Receive(&bytes, &length, &out->isText)) return false;
        out->text.assign(reinterpret_cast<const char*>(bytes), length);
        return true;
    });
}

std::string Text(const WebSocketEvent& event) { return std::string(event.payload.begin(), event.payload.end()); }

TEST(WebSocketClient, ExchangesBinaryAndTextWithAServer)
{
    // Declared before the client, so the client is destroyed and its thread joined while the
    // server still exists.
    LoopbackWebSocketServer server;
    testing::internal::CaptureStdout();
    auto client = WebSocketClient_Open(7, UrlOf("ws://127.0.0.1:" + std::to_string(server.Port()) + "/game"), "chat");
    ASSERT_TRUE(server.Accept());
    // Across these tests 1 means connected, 2 failed and 0 not decided yet.
    EXPECT_EQ(client->WaitForConnection(5000), 1);
    EXPECT_EQ(client->CheckConnection(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Socket(7): WebSocket connection established\n");
    EXPECT_NE(server.Request().find("GET /game HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(server.Request().find("Sec-WebSocket-Protocol: chat\r\n"), std::string::npos);

    // The zero and 0xFF show that a binary payload is neither cut at a zero byte nor treated as
    // text.
    const uint8_t binary[3] = {0, 0xFF, 7};
    ASSERT_TRUE(client->Send(binary, sizeof binary, false));
    WebSocketEvent event;
    ASSERT_TRUE(server.ReadEvent(&event));
    EXPECT_EQ(event.kind, WebSocketEvent::Message);
    EXPECT_FALSE(event.isText);
    EXPECT_EQ(event.payload, std::vector<uint8_t>(binary, binary + 3));

    // A text message in three fragments with a ping between them comes out once, whole.
    ASSERT_TRUE(server.Write(std::vector<uint8_t>{0x01, 3, 'o', 'n', 'e'}));
    // 0x89 is a complete ping, which the protocol allows between fragments. The message around it
    // opens with 0x01, text without the final bit, goes on with 0x00 and ends with 0x80, a
    // continuation with the final bit.
    ASSERT_TRUE(server.Write(std::vector<uint8_t>{0x89, 2, 'h', 'i'}));
    ASSERT_TRUE(server.Write(std::vector<uint8_t>{0x00, 1, '+'}));
    ASSERT_TRUE(server.Write(std::vector<uint8_t>{0x80, 3, 't', 'w', 'o'}));
    Received received;
    ASSERT_TRUE(ReceiveOne(*client, &received));
    EXPECT_TRUE(received.isText);
    EXPECT_EQ(received.text, "one+two");
    // The pong must carry the ping's own payload back.
    ASSERT_TRUE(server.ReadEvent(&event));
    EXPECT_EQ(event.kind, WebSocketEvent::Pong);
    EXPECT_EQ(Text(event), "hi");
}

TEST(WebSocketClient, QueuedSendsLeaveInOrderAsTheSocketLayerPolls)
{
    LoopbackWebSocketServer server;
    testing::internal::CaptureStdout();
    auto client = WebSocketClient_Open(1, UrlOf("ws://127.0.0.1:" + std::to_string(server.Port())), "");
    ASSERT_TRUE(server.Accept());
    ASSERT_EQ(client->WaitForConnection(5000), 1);
    testing::internal::GetCapturedStdout();
    // All three are sent before the server reads anything, so the later ones have to wait in the
    // client's queue.
    for (const char* text : {"a", "bb", "ccc"})
        ASSERT_TRUE(client->Send(reinterpret_cast<const uint8_t*>(text), std::strlen(text), true));
    WebSocketEvent event;
    for (const char* expected : {"a", "bb", "ccc"}) {
        const uint8_t* bytes;
        size_t length;
        bool isText;
        // The socket layer polls until the packet leaves: a poll that comes while the client thread
        // still finishes the previous write hands over nothing.
        ASSERT_TRUE(Eventually([&] {
            // Called for its effect of handing over the next queued packet. The server has sent
            // nothing, so the result is ignored.
            client->Receive(&bytes, &length, &isText);
            // PollEvent returns at once when nothing has come. ReadEvent would block for up to
            // five seconds, and no poll could move the queue meanwhile.
            return server.PollEvent(&event);
        }));
        EXPECT_EQ(Text(event), expected);
        EXPECT_TRUE(event.isText);
    }
}

TEST(WebSocketClient, AfterTheServerClosesSendingFails)
{
    LoopbackWebSocketServer server;
    testing::internal::CaptureStdout();
    auto client = WebSocketClient_Open(3, UrlOf("ws://127.0.0.1:" + std::to_string(server.Port())), "");
    ASSERT_TRUE(server.Accept());
    ASSERT_EQ(client->WaitForConnection(5000), 1);
    // A complete close frame with a two-byte status, high byte first: 0x03E8 is 1000, a normal
    // closure. The client is expected to answer with the same status.
    ASSERT_TRUE(server.Write(std::vector<uint8_t>{0x88, 2, 0x03, 0xE8}));
    ASSERT_TRUE(Eventually([&] { return client->IsPeerClosed(); }));
    WebSocketEvent event;
    ASSERT_TRUE(server.ReadEvent(&event));
    EXPECT_EQ(event.kind, WebSocketEvent::Close);
    EXPECT_EQ(event.closeStatus, 1000);
    const uint8_t byte = 1;
    EXPECT_FALSE(client->Send(&byte, 1, false));
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Socket(3) - Lost connection to 127.0.0.1\n"), std::string::npos);
    EXPECT_NE(printed.find("Attempted to send packet on closed WebSocket\n"), std::string::npos);
}

TEST(WebSocketClient, AMessageAboveTheCapEndsTheConnection)
{
    LoopbackWebSocketServer server;
    testing::internal::CaptureStdout();
    auto client = WebSocketClient_Open(4, UrlOf("ws://127.0.0.1:" + std::to_string(server.Port())), "");
    ASSERT_TRUE(server.Accept());
    ASSERT_EQ(client->WaitForConnection(5000), 1);
    // A length byte of 127 means that eight bytes of length follow. They give 0x01000001, or
    // 16777217, one more than 16 MiB. No payload is sent, so the client has to refuse on the
    // header alone.
    ASSERT_TRUE(server.Write(std::vector<uint8_t>{0x82, 127, 0, 0, 0, 0, 0x01, 0, 0, 1}));
    ASSERT_TRUE(Eventually([&] { return client->IsPeerClosed(); }));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Socket(4): WebSocket message too large\n"), std::string::npos);
}

TEST(WebSocketClient, FailedOpenings)
{
    struct Case {
        const char* name;
        std::string response;  // empty: nothing listens
        const char* line;
    } cases[] = {
        {"closed port", "", "Socket(2): WebSocket connection failed\n"},
        {"not found", "HTTP/1.1 404 Not Found\r\n\r\n", "Socket(2): Bad response (error code 0)\n"},
        {"no upgrade", "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: x\r\n\r\n",
         "Socket(2): WebSocket upgrade failed (error code 0)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t port;
        std::unique_ptr<WebSocketClient> client;
        testing::internal::CaptureStdout();
        // An empty response cannot go to Accept, which would take it as a request for the correct
        // 101 answer and let the connection succeed.
        if (c.response.empty()) {
            port = LoopbackWebSocketServer().Port();  // listened once, closed now
            client = WebSocketClient_Open(2, UrlOf("ws://127.0.0.1:" + std::to_string(port)), "");
            EXPECT_EQ(client->WaitForConnection(5000), 2);
        } else {
            // This server is gone before CheckConnection runs below, but the failure is settled by
            // then.
            LoopbackWebSocketServer server;
            client = WebSocketClient_Open(2, UrlOf("ws://127.0.0.1:" + std::to_string(server.Port())), "");
            // Accept succeeds because the response was written; the refusal is the client's. In
            // the last row the status is right, but the accept value "x" does not match the key.
            ASSERT_TRUE(server.Accept(c.response));
            EXPECT_EQ(client->WaitForConnection(5000), 2);
        }
        EXPECT_EQ(client->CheckConnection(), 2);
        const uint8_t byte = 1;
        EXPECT_FALSE(client->Send(&byte, 1, false));
        // The whole output is compared, so the failure is printed once, and Send on a connection
        // that never opened returns false without a line of its own.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
}

TEST(WebSocketClient, LocalhostTriesEachAddressInTurn)
{
    // The server listens on 127.0.0.1 only; where "localhost" names ::1 first, that connect is refused
    // and the client goes on to the next address.
    LoopbackWebSocketServer server;
    testing::internal::CaptureStdout();
    auto client = WebSocketClient_Open(5, UrlOf("ws://localhost:" + std::to_string(server.Port())), "");
    ASSERT_TRUE(server.Accept());
    EXPECT_EQ(client->WaitForConnection(5000), 1);
    // The Host header keeps the name from the URL, not the address that was reached.
    EXPECT_NE(server.Request().find("Host: localhost:" + std::to_string(server.Port()) + "\r\n"), std::string::npos);
    testing::internal::GetCapturedStdout();
}

TEST(WebSocketClient, DestroyingAClientThatWaitsForItsUpgradeReturns)
{
    LoopbackWebSocketServer server;
    auto client = WebSocketClient_Open(6, UrlOf("ws://127.0.0.1:" + std::to_string(server.Port())), "");
    // A wait of zero returns at once. Accept is never called, so the upgrade stays unanswered and
    // the state stays 0.
    EXPECT_EQ(client->WaitForConnection(0), 0);
    client.reset();  // the thread waits on the socket and the wake-up, and is joined here
}

// SSL_CERT_FILE belongs to the whole process, so its old value is saved before each test and put
// back afterwards, or later tests would look for a certificate in a folder that is gone.
class SecureWebSocketClient : public testing::Test {
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("SSL_CERT_FILE");
        // Copied, because a later setenv may invalidate the pointer from getenv. The separate flag
        // tells a variable that was unset from one that was set but empty.
        if (previous != nullptr) previous_ = previous;
        hadPrevious_ = previous != nullptr;
    }
    void TearDown() override
    {
        if (hadPrevious_) setenv("SSL_CERT_FILE", previous_.c_str(), 1);
        else unsetenv("SSL_CERT_FILE");
    }
    // A certificate for the names, trusted through SSL_CERT_FILE.
    std::unique_ptr<TestCertificate> Trust(const std::string& names)
    {
        std::string pem = (folder_ / "trusted.pem").string();
        auto certificate = std::make_unique<TestCertificate>("test", names, pem);
        // Has to happen before the client opens, or its handshake would not find this certificate.
        setenv("SSL_CERT_FILE", pem.c_str(), 1);
        return certificate;
    }

    const TempFolder folder_{"wss"};
    std::string previous_;
    bool hadPrevious_ = false;
};

TEST_F(SecureWebSocketClient, ReachesAServerWhoseCertificateNamesTheAddress)
{
    // The URL gives an address, so the IP entry is the one that has to match.
    auto certificate = Trust("DNS:localhost,IP:127.0.0.1");
    LoopbackWebSocketServer server(certificate->ServerContext());
    testing::internal::CaptureStdout();
    auto client = WebSocketClient_Open(8, UrlOf("wss://127.0.0.1:" + std::to_string(server.Port()) + "/"), "");
    ASSERT_TRUE(server.Accept());
    ASSERT_EQ(client->WaitForConnection(5000), 1);
    // 70000 bytes exceed 65535, so the frame needs the eight-byte length, and they exceed the
    // 16384 bytes of a TLS record, so the client has to join several reads.
    ASSERT_TRUE(server.SendFrame(WebSocketOp_Binary, std::string(70000, 'z')));
    Received received;
    ASSERT_TRUE(ReceiveOne(*client, &received));
    EXPECT_EQ(received.text, std::string(70000, 'z'));
    ASSERT_TRUE(client->Send(reinterpret_cast<const uint8_t*>("back"), 4, true));
    WebSocketEvent event;
    ASSERT_TRUE(server.ReadEvent(&event));
    EXPECT_EQ(Text(event), "back");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Socket(8): WebSocket connection established\n");
}

TEST_F(SecureWebSocketClient, ACertificateForAnotherNameFails)
{
    // The certificate is trusted and in date, so only the name check can fail.
    auto certificate = Trust("DNS:elsewhere.test");
    LoopbackWebSocketServer server(certificate->ServerContext());
    testing::internal::CaptureStdout();
    auto client = WebSocketClient_Open(9, UrlOf("wss://127.0.0.1:" + std::to_string(server.Port())), "");
    EXPECT_FALSE(server.Accept());  // the client ends the handshake
    EXPECT_EQ(client->WaitForConnection(5000), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Socket(9): WebSocket connection failed\n");
}

}  // namespace
